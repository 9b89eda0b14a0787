#include "app/finish_capture.h"

#include "files/picture_writer.h"
#include "settings/config/hotkey_settings.h"
#include "settings/config/save_settings.h"

#include <QDir>

namespace pixvane {

namespace {
// Far more than hands or scripts press in a second; past it the folder is
// full of someone else's names, and the capture is told as not saved.
constexpr int kMaxCopiesASecond = 1000;
}  // namespace

CaptureCompletion FinishCapture(const QImage& picture, const ProgramPlaces& places) {
    const AutoSavePlan plan = readAutoSavePlan(places);
    if (!plan.automatic) {
        return {true, QString(), QString()};
    }
    // Captures come faster than one a second: a name already taken, by
    // this program or anyone, is never replaced; the next capture of that
    // second gets the next number.
    // The working folder is made where it is first needed too: a key bound
    // in the desktop may capture before the window ever made it.
    QDir().mkpath(QString::fromStdString(places.screenshots));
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
        return {showsCaptureWindow(places), QString(), target};
    }
    return {false, QStringLiteral("截图没有保存：%1\n%2").arg(target, outcome.reason), QString()};
}

}  // namespace pixvane
