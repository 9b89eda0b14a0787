/*
 * Builds the save dialog for an export and keeps the chosen name's extension in step with the
 * chosen format filter. exportFormatFilters is the one list of formats; withFormatSuffix reads
 * each filter's trailing "(*.ext)" to learn the known extensions, and the dialog uses that same
 * rule both for its default suffix and for the name it returns.
 */
#include "player/export_target_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace pixvane {

QStringList exportFormatFilters() {
    return {
        QStringLiteral("MP4 视频 (H.264) (*.mp4)"),
        QStringLiteral("WebM 视频 (VP9) (*.webm)"),
        QStringLiteral("GIF 动画 (*.gif)"),
        QStringLiteral("APNG 动画，无损 (*.apng)"),
    };
}

QString withFormatSuffix(const QString& name, const QString& filter) {
    // Captures the extension inside a trailing "(*.ext)", so "GIF 动画 (*.gif)" gives "gif"; a
    // filter without that tail gives an empty capture.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.(\\w+)\\)$"));
    QStringList known;
    for (const QString& each : exportFormatFilters()) {
        known << pattern.match(each).captured(1);
    }
    // Compared in lower case, so "demo.MP4" is kept as it is rather than becoming "demo.MP4.mp4".
    if (known.contains(QFileInfo(name).suffix().toLower())) {
        return name;
    }
    const QString wanted = pattern.match(filter).captured(1);
    // A filter that names no extension falls back to the first format's, "mp4".
    return name + QLatin1Char('.') + (wanted.isEmpty() ? known.first() : wanted);
}

ExportTargetChooser qtExportTargetChooser() {
    return [](QWidget* parent, const QString& suggested) {
        QFileDialog dialog(parent, QStringLiteral("导出为视频"), suggested);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(exportFormatFilters());
        // The suffix is added before the dialog asks about replacing a file,
        // so the question is about the file that will be written.
        const auto suffixOf = [](const QString& filter) {
            // The extension a bare name "x" would get, so the dialog's default suffix follows
            // exactly the rule used for the returned name.
            return QFileInfo(withFormatSuffix(QStringLiteral("x"), filter)).suffix();
        };
        dialog.setDefaultSuffix(suffixOf(exportFormatFilters().first()));
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, suffixOf](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return QString();
        }
        return withFormatSuffix(dialog.selectedFiles().first(), dialog.selectedNameFilter());
    };
}

}  // namespace pixvane
