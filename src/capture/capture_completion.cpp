#include "capture/capture_host.h"
#include "capture/screen_capture.h"
#include "files/picture_writer.h"
#include "platform/drawing_board.h"
#include "settings/save_settings.h"

#include <QWidget>

namespace pixvane {

void ScreenCapture::FinishCapture() {
    const AutoSavePlan plan = readAutoSavePlan(m_host.programDirectory().toStdString());
    if (!plan.automatic) {
        QWidget& window = m_host.hostWindow();
        window.setWindowState(window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        window.show();
        window.raise();
        window.activateWindow();
        return;
    }
    // Failures (a missing folder, no permission, a full disk) leave the
    // picture in the viewer; the window stays as the capture left it.
    const PictureBytes snapshot = m_host.viewerBoard().BoardSnapshot();
    const QString target = QString::fromStdString(plan.fileName(timeStampText()));
    static_cast<void>(writePicture(
        snapshot, target, plan.format == AutoSaveFormat::Bmp ? PictureFormat::Bmp : PictureFormat::Jpeg));
}

}  // namespace pixvane
