#pragma once

#include "cli/command_line.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace pixvane {

// Who asked for a capture decides when the screen is read: the keys and the
// toolbar wait for the screen to settle and for the set delay, the menu
// also for itself to go from the screen, and a command from outside has a
// delay of its own.
enum class CaptureAsker { Keys, Menu, CommandLine };

// Where a captured picture goes.
struct PictureDestination {
    // Empty: where the options say, exactly as after a hotkey (marked first,
    // copied, saved at once or shown). "-": as PNG for standard output.
    // Otherwise the file to write.
    std::string file;
    // To the clipboard as well, whatever the options say.
    bool clipboard = false;
    // Into the main window, brought forward.
    bool show = false;
};

struct CaptureRequest {
    CaptureArea area = CaptureArea::Full;
    CaptureAsker asker = CaptureAsker::Keys;
    PictureDestination to;
    // Before the capture takes its turn.
    int delaySeconds = 0;
};

// How a capture ended for whoever asked.
struct CaptureOutcome {
    enum class Ended {
        Delivered,
        Cancelled,  // the selection was left, or the marking was dropped
        NoWindow,   // a window capture found none active
        Failed,
        Gone,  // the program ended before the capture's turn
    };
    Ended ended = Ended::Delivered;
    // Delivered: the file written, if one was.
    QString savedPath;
    // Delivered to "-": the PNG.
    QByteArray standardOutput;
    // Failed: why, for the user.
    QString trouble;
    // Failed after the picture was taken (an automatic save): the picture
    // is where the options put it otherwise, and the user is told gently.
    bool pictureKept = false;

    static CaptureOutcome endedBy(Ended how, const QString& trouble = QString(), bool pictureKept = false) {
        CaptureOutcome outcome;
        outcome.ended = how;
        outcome.trouble = trouble;
        outcome.pictureKept = pictureKept;
        return outcome;
    }
    static CaptureOutcome failure(const QString& trouble, bool pictureKept = false) {
        return endedBy(Ended::Failed, trouble, pictureKept);
    }
};

}  // namespace pixvane
