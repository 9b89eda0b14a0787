#pragma once

#include "common/program_places.h"

#include <QString>

namespace pixvane {

// config.ini and the working folders beside a test's program folder.
inline ProgramPlaces placesBeside(const QString& programDir) {
    return placesBesideProgram(programDir.toStdString());
}

}  // namespace pixvane
