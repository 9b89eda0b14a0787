/*
 * Asks the user where to save a captured picture, starting in the screenshots folder with one type
 * filter for each format-table entry, then saves it. The format comes from the final name's
 * extension, and the picture is written through writePicture. Cancelling, an unknown extension and
 * a failed write each end with their own SaveOutcome; the last two also show an error dialog.
 */
#include "files/picture_saver.h"

#include "files/format_table.h"
#include "files/picture_writer.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFileInfo>

namespace pixvane {

namespace {

FileDialogRequest saveRequest(const ProgramPlaces& places) {
    FileDialogRequest request;
    request.title = QStringLiteral("保存抓屏图片");
    request.defaultName = QStringLiteral("未命名");
    request.folder = QString::fromStdString(places.screenshots);
    // Filters follow formatTable's order, so the chosen filter index picks the same table entry
    // later.
    for (const FormatEntry& entry : formatTable()) {
        request.filters.push_back(
            {QString::fromUtf8(entry.label), QStringLiteral("*.") + QString::fromUtf8(entry.extension)});
    }
    request.selectedFilter = 0;
    return request;
}

}  // namespace

SaveOutcome SavePicture(const QImage& picture, Dialogs& dialogs, QWidget* owner,
                        const ProgramPlaces& places) {
    const std::optional<FileChoice> choice = dialogs.saveFile(owner, saveRequest(places));
    if (!choice || choice->path.isEmpty()) {
        return SaveOutcome::Cancelled;
    }
    QString path = choice->path;
    const auto& table = formatTable();
    // Only the file name is checked for a dot, not its folders: "shot" with filter 2 becomes
    // "shot." plus entry 2's extension, while "a.b" is kept and ends as UnknownFormat.
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')) && choice->filterIndex >= 0 &&
        choice->filterIndex < static_cast<int>(table.size())) {
        path += QStringLiteral(".") +
                QString::fromUtf8(table[static_cast<std::size_t>(choice->filterIndex)].extension);
    }

    const std::string extension = extensionOf(path.toStdString());
    PictureFormat format = PictureFormat::Bmp;
    if (!formatForExtension(extension, format)) {
        dialogs.error(
            owner, QString(),
            QStringLiteral("无法识别的图片格式“%1”，图片没有保存。\n请使用扩展名 bmp、jpg、tiff、png、"
                           "ppm、pgm、pbm、pcx、pics 或 sgi。")
                .arg(QString::fromStdString(extension)));
        return SaveOutcome::UnknownFormat;
    }

    // The default ExistingFile::Replace applies here.
    const WriteOutcome written = writePicture(picture, path, format);
    if (!written.ok) {
        dialogs.error(owner, QString(), QStringLiteral("图片保存失败：%1\n%2").arg(path, written.reason));
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

}  // namespace pixvane
