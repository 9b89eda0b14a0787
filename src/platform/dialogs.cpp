#include "platform/dialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>

namespace pixvane {

QString qtNameFilter(const FileFilter& filter) {
    // Patterns may be written "*.bmp;*.jpg"; Qt separates them by spaces.
    QString pattern = filter.pattern;
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    return QStringLiteral("%1 (%2)").arg(filter.label, pattern);
}

namespace {

// The default provider asks the MIME database, which reads the first bytes
// of every file without a known extension.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
  public:
    QIcon icon(const QFileInfo& info) const override {
        return QAbstractFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) {
            return QStringLiteral("文件夹");
        }
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
};

// Qt's file list writes dates and sizes in the system's locale, which under
// C.UTF-8 gives English dates beside Chinese headers. Every other widget of
// the program follows the default locale (Chinese); the list does too.
class LocalisedFileDetails : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr || !index.isValid()) {
            return QIdentityProxyModel::data(index, role);
        }
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
            case kSizeColumn:
                return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
            case kModifiedColumn:
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            default:
                return QIdentityProxyModel::data(index, role);
        }
    }

  private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int kSizeColumn = 1;
    static constexpr int kModifiedColumn = 3;
};

}  // namespace

void configureFileDialog(QFileDialog& dialog) {
    static NameOnlyIconProvider provider;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The type list shows our labels alone: most of them name their patterns
    // already, and Qt's own "(patterns)" after them doubled the text.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setIconProvider(&provider);
    dialog.setProxyModel(new LocalisedFileDetails(&dialog));
}

namespace {

// The index of the type entry selected in `dialog`. With the details hidden,
// Qt 6 names the entry by its label alone (simplified), not by the filter it
// was given.
int chosenFilter(const QFileDialog& dialog, const FileDialogRequest& request) {
    const QString selected = dialog.selectedNameFilter();
    for (std::size_t i = 0; i < request.filters.size(); ++i) {
        const FileFilter& filter = request.filters[i];
        if (selected == qtNameFilter(filter) || selected == filter.label.simplified()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<FileChoice> runFileDialog(QWidget* parent, const FileDialogRequest& request, bool save) {
    QFileDialog dialog(parent, request.title, request.folder);
    configureFileDialog(dialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    for (const FileFilter& filter : request.filters) {
        filters << qtNameFilter(filter);
    }
    dialog.setNameFilters(filters);
    if (request.selectedFilter >= 0 && request.selectedFilter < filters.size()) {
        dialog.selectNameFilter(filters.at(request.selectedFilter));
    }
    if (!request.defaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(request.defaultSuffix);
    }
    // An open dialog can only open a file that is there: a name that is not
    // there would keep its button greyed out until the user cleared it.
    if (!request.defaultName.isEmpty() &&
        (save || QFileInfo(QDir(request.folder), request.defaultName).isFile())) {
        dialog.selectFile(request.defaultName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return FileChoice{dialog.selectedFiles().constFirst(), chosenFilter(dialog, request)};
}

}  // namespace

std::optional<FileChoice> QtDialogs::openFile(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request, false);
}

std::optional<FileChoice> QtDialogs::saveFile(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request, true);
}

std::optional<QString> QtDialogs::browseFolder(QWidget* parent, const QString& title, const QString& start) {
    QFileDialog dialog(parent, title, start);
    configureFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title.isEmpty() ? QApplication::applicationName() : title, text);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title.isEmpty() ? QApplication::applicationName() : title, text);
}

std::optional<QString> QtDialogs::askText(QWidget* parent, const QString& title, const QString& current) {
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(parent, title, QString(), current, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

std::optional<QColor> QtDialogs::chooseColour(QWidget* parent, const QColor& current) {
    const QColor colour = QColorDialog::getColor(current, parent, QStringLiteral("选择颜色"));
    if (!colour.isValid()) {
        return std::nullopt;
    }
    return colour;
}

}  // namespace pixvane
