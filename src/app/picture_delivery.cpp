#include "app/picture_delivery.h"

#include "bridge/file_name.h"
#include "editor/editor_window.h"
#include "files/format_table.h"
#include "files/picture_writer.h"
#include "settings/config/capture_settings.h"
#include "settings/config/hotkey_settings.h"
#include "settings/config/save_settings.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace pixvane {

namespace {

// Far more than hands or scripts press in a second; past it the folder is
// full of someone else's names, and the capture is told as not saved.
constexpr int kMaxCopiesASecond = 1000;

CaptureOutcome savedAt(const QString& path) {
    CaptureOutcome outcome;
    outcome.savedPath = path;
    return outcome;
}

QString supportedExtensions() {
    QStringList names;
    for (const FormatEntry& entry : formatTable()) {
        names << QString::fromUtf8(entry.extension);
    }
    return names.join(QLatin1Char(' '));
}

}  // namespace

PictureDelivery::PictureDelivery(ProgramPlaces places, Dialogs& dialogs, Clipboard& clipboard,
                                 PictureOutlets outlets)
    : m_places(std::move(places)),
      m_dialogs(dialogs),
      m_clipboard(clipboard),
      m_outlets(std::move(outlets)) {}

bool PictureDelivery::needsWindow(const PictureDestination& to, const ProgramPlaces& places) {
    return to.show ||
           (to.file.empty() && (!readAutoSavePlan(places).automatic || showsCaptureWindow(places)));
}

CaptureOutcome PictureDelivery::deliver(const QImage& captured, CaptureKind kind,
                                        const PictureDestination& to, QRect place) const {
    if (!to.file.empty()) {
        if (to.clipboard) {
            m_outlets.copy(captured);
        }
        CaptureOutcome written = writeTo(captured, to.file);
        if (to.show && m_outlets.view) {
            m_outlets.view(captured, true);
        }
        return written;
    }
    return FinishCapture(captured, kind, to, place);
}

CaptureOutcome PictureDelivery::FinishCapture(const QImage& captured, CaptureKind kind,
                                              const PictureDestination& to, QRect place) const {
    QImage picture = captured;
    if (kind == CaptureKind::Region && readAnnotateAfterRegion(m_places)) {
        // Left without "完成", the capture is dropped as a cancelled
        // selection is.
        std::optional<QImage> marked = markedFirst(picture, place);
        if (!marked) {
            return CaptureOutcome::endedBy(CaptureOutcome::Ended::Cancelled);
        }
        picture = std::move(*marked);
    }
    if (to.clipboard || readCopyToClipboard(m_places)) {
        m_outlets.copy(picture);
    }
    CaptureOutcome outcome = saveAutomatically(picture);
    const bool saved = !outcome.savedPath.isEmpty();
    if (!m_outlets.view) {
        // Only a process with the window keeps a picture that is not saved.
        return saved || outcome.ended == CaptureOutcome::Ended::Failed
                   ? outcome
                   : CaptureOutcome::failure(QStringLiteral("保存方式刚被改成了手动保存，截图没有保存。"));
    }
    // Saved: the window stays where it is unless the user asked to see
    // every capture; not saved, the user is to see the picture.
    const bool bringForward =
        to.show || (saved ? showsCaptureWindow(m_places) : outcome.ended != CaptureOutcome::Ended::Failed);
    m_outlets.view(picture, bringForward);
    return outcome;
}

std::optional<QImage> PictureDelivery::markedFirst(const QImage& picture, QRect place) const {
    // A window of its own: the main window may be out of the way, or there
    // is none in this process.
    EditorWindow editor(picture, m_dialogs, m_clipboard, m_places);
    if (!place.isNull()) {
        editor.setPictureOnScreen(place);
    }
    QTimer::singleShot(0, &editor, [&editor] {
        editor.raise();
        editor.activateWindow();
    });
    if (editor.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return editor.result();
}

CaptureOutcome PictureDelivery::saveAutomatically(const QImage& picture) const {
    const AutoSavePlan plan = readAutoSavePlan(m_places);
    if (!plan.automatic) {
        return CaptureOutcome{};
    }
    // Captures come faster than one a second: a name already taken, by
    // this program or anyone, is never replaced; the next capture of that
    // second gets the next number.
    // The working folder is made where it is first needed too: a key bound
    // in the desktop may capture before the window ever made it.
    QDir().mkpath(QString::fromStdString(m_places.screenshots));
    const PictureFormat format =
        plan.format == AutoSaveFormat::Bmp ? PictureFormat::Bmp : PictureFormat::Jpeg;
    const std::string stamp = timeStampText();
    QString target = QString::fromStdString(plan.fileName(stamp));
    const WriteOutcome written = writePictureUnderFreeName(
        picture, format, [&](int copy) { return QString::fromStdString(plan.fileName(stamp, copy)); },
        kMaxCopiesASecond, target);
    if (written.ok) {
        return savedAt(target);
    }
    return CaptureOutcome::failure(QStringLiteral("截图没有保存：%1\n%2").arg(target, written.reason), true);
}

CaptureOutcome PictureDelivery::writeTo(const QImage& picture, const std::string& target) {
    if (target == "-") {
        CaptureOutcome outcome;
        QBuffer buffer(&outcome.standardOutput);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG")) {
            return CaptureOutcome::failure(QStringLiteral("无法把图片写成 PNG。"));
        }
        return outcome;
    }
    const QString path = fileNameFromBytes(target);
    if (QFileInfo(path).isDir()) {
        return CaptureOutcome::failure(
            QStringLiteral("%1 是一个文件夹；请在 -o 后面给出图片文件的名字。").arg(path));
    }
    PictureFormat format{};
    if (!formatForExtension(extensionOf(target), format)) {
        return CaptureOutcome::failure(
            QStringLiteral("不认识文件 %1 的类型；可用的扩展名：%2").arg(path, supportedExtensions()));
    }
    const WriteOutcome written = writePicture(picture, path, format);
    return written.ok
               ? savedAt(path)
               : CaptureOutcome::failure(QStringLiteral("图片没有保存：%1\n%2").arg(path, written.reason));
}

}  // namespace pixvane
