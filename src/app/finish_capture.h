#pragma once

#include "common/program_places.h"

#include <QImage>
#include <QString>

namespace pixvane {

// What became of a new picture once FinishCapture had it.
struct CaptureCompletion {
    // The user is to see the window with the picture: manual saving, or
    // automatic saving with the window asked for after every capture.
    bool showWindow = false;
    // An automatic save that failed: what to tell the user. The picture
    // stays in the viewer.
    QString unsavedText;
    // Where an automatic save put it.
    QString savedPath;
};

// Saves a new picture at once when the settings ask for automatic saving,
// under a date-and-time name that nobody holds yet.
CaptureCompletion FinishCapture(const QImage& picture, const ProgramPlaces& places);

}  // namespace pixvane
