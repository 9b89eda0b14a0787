#pragma once

#include <QString>

#include "common/program_places.h"

namespace pixvane {

// config.ini and the working folders beside a test's program folder.
inline ProgramPlaces placesBeside(const QString& programDir) {
    return placesBesideProgram(programDir.toStdString());
}

}  // namespace pixvane
