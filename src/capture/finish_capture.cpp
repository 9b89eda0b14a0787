#include "capture/capture_host.h"
#include "capture/screen_capture.h"
#include "files/picture_writer.h"
#include "platform/dialogs.h"
#include "platform/drawing_board.h"
#include "platform/notifier.h"
#include "settings/config/hotkey_settings.h"
#include "settings/config/save_settings.h"

#include <QWidget>

namespace pixvane {

namespace {
// Far more than hands or scripts press in a second; past it the folder is
// full of someone else's names, and the capture is told as not saved.
constexpr int kMaxCopiesASecond = 1000;
}  // namespace

void ScreenCapture::FinishCapture() {
    const AutoSavePlan plan = readAutoSavePlan(m_host.places());
    if (!plan.automatic) {
        restoreHostWindow();
        return;
    }
    // Captures come faster than one a second: a name already taken, by
    // this program or anyone, is never replaced; the next capture of that
    // second gets the next number.
    const PictureBytes picture = m_host.viewerBoard().BoardSnapshot();
    const PictureFormat format =
        plan.format == AutoSaveFormat::Bmp ? PictureFormat::Bmp : PictureFormat::Jpeg;
    const std::string stamp = timeStampText();
    QString target = QString::fromStdString(plan.fileName(stamp));
    const WriteOutcome outcome = writePictureUnderFreeName(
        picture, format, [&](int copy) { return QString::fromStdString(plan.fileName(stamp, copy)); },
        kMaxCopiesASecond, target);
    if (outcome.ok) {
        // Saved: the window stays down unless the user asked to see every
        // capture at once.
        if (showsCaptureWindow(m_host.places())) {
            restoreHostWindow();
        }
        return;
    }
    // The user believes the capture is kept: say that it is not, without
    // pulling them away from their work when the desktop can show a
    // notification. The picture stays in the viewer either way.
    const QString text = QStringLiteral("截图没有保存：%1\n%2").arg(target, outcome.reason);
    if (m_host.notifier().notify(QStringLiteral("截图没有保存"), text)) {
        return;
    }
    restoreHostWindow();
    m_host.dialogs().information(&m_host.hostWindow(), QString(), text);
}

}  // namespace pixvane
