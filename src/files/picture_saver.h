#pragma once

#include <QImage>
#include <QString>

class QWidget;

#include "common/program_places.h"

namespace pixvane {

class Dialogs;

enum class SaveOutcome { Cancelled, Saved, UnknownFormat, Failed };

// Asks for a file name and saves `picture` there, the format chosen by the
// name's extension (any letter case). A name typed without an extension gets
// the one of the selected type entry. An unknown extension or a failed write
// is told to the user, a failure with its reason; a failed write leaves any
// earlier file under the name as it was.
SaveOutcome SavePicture(const QImage& picture, Dialogs& dialogs, QWidget* owner, const ProgramPlaces& places);

}  // namespace pixvane
