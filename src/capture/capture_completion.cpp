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

void ScreenCapture::FinishCapture() {
    const AutoSavePlan plan = readAutoSavePlan(m_host.places());
    if (!plan.automatic) {
        restoreHostWindow();
        return;
    }
    const QString target = QString::fromStdString(plan.fileName(timeStampText()));
    const WriteOutcome outcome =
        writePicture(m_host.viewerBoard().BoardSnapshot(), target,
                     plan.format == AutoSaveFormat::Bmp ? PictureFormat::Bmp : PictureFormat::Jpeg);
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
