#pragma once

#include "app/capture_request.h"
#include "capture/screen_capture.h"
#include "common/program_places.h"

#include <QImage>

#include <functional>
#include <optional>

namespace pixvane {

class Clipboard;
class Dialogs;

// What the process that captured can do with a picture besides files.
struct PictureOutlets {
    // Into the main window's viewer, the window brought forward when asked;
    // empty in a process without the window.
    std::function<void(const QImage& picture, bool bringForward)> view;
    // Onto the clipboard.
    std::function<void(const QImage& picture)> copy;
};

// The one step from a captured picture to wherever it was asked to go, for
// the keys, the menu, the toolbar and the command line alike.
class PictureDelivery {
  public:
    PictureDelivery(ProgramPlaces places, Dialogs& dialogs, Clipboard& clipboard, PictureOutlets outlets);

    // `place`: where a region's picture was on the desktop, if known.
    CaptureOutcome deliver(const QImage& picture, CaptureKind kind, const PictureDestination& to,
                           QRect place = QRect()) const;

    // Whether a picture for `to` would end in the main window, as the
    // options stand now: a process without it hands such a capture over.
    static bool needsWindow(const PictureDestination& to, const ProgramPlaces& places);

  private:
    // Where the options send a new picture, as after a hotkey: marked first
    // (a region, when asked), copied when asked, then saved at once under a
    // date-and-time name, or shown in the main window.
    CaptureOutcome FinishCapture(const QImage& picture, CaptureKind kind, const PictureDestination& to,
                                 QRect place) const;
    // The picture as the user marked it in the editor; none when the
    // marking was dropped. A pin made there covers `place`.
    std::optional<QImage> markedFirst(const QImage& picture, QRect place) const;
    // Saved at once under a date-and-time name nobody holds yet, when the
    // options ask for automatic saving; otherwise nothing happens.
    CaptureOutcome saveAutomatically(const QImage& picture) const;
    static CaptureOutcome writeTo(const QImage& picture, const std::string& target);

    ProgramPlaces m_places;
    Dialogs& m_dialogs;
    // The editor's, for a picture marked first.
    Clipboard& m_clipboard;
    PictureOutlets m_outlets;
};

}  // namespace pixvane
