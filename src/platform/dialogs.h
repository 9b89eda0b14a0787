#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace pixvane {

// One entry of a file dialog's type list: the label the user reads and the
// pattern it filters by.
struct FileFilter {
    QString label;
    QString pattern;
};

struct FileDialogRequest {
    QString title;
    QString folder;       // initial folder
    QString defaultName;  // file name offered at first
    std::vector<FileFilter> filters;
    int selectedFilter = 0;  // index into filters
    QString defaultSuffix;   // added to a typed name without extension, when not empty
};

struct FileChoice {
    QString path;
    int filterIndex = 0;  // the filter entry selected when the user confirmed
};

// Every modal dialog and message box goes through this seam so that tests can
// answer them. An empty optional means the user cancelled.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual std::optional<FileChoice> openFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual std::optional<FileChoice> saveFile(QWidget* parent, const FileDialogRequest& request) = 0;
    virtual std::optional<QString> browseFolder(QWidget* parent, const QString& title,
                                                const QString& start) = 0;
    // OK and Cancel with the question icon; true for OK.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // OK with the information icon. An empty title means the program's name.
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // OK with the error icon: something the user asked for was not done.
    // An empty title means the program's name.
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // A text of one or more lines, starting from `current`.
    virtual std::optional<QString> askText(QWidget* parent, const QString& title, const QString& current) = 0;
    virtual std::optional<QColor> chooseColour(QWidget* parent, const QColor& current) = 0;
};

// The real dialogs, made with Qt.
class QtDialogs : public Dialogs {
  public:
    std::optional<FileChoice> openFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<FileChoice> saveFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> browseFolder(QWidget* parent, const QString& title, const QString& start) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> askText(QWidget* parent, const QString& title, const QString& current) override;
    std::optional<QColor> chooseColour(QWidget* parent, const QColor& current) override;
};

// Qt's own dialog (so it speaks the program's language) with icons and type
// names taken from the name alone: browsing never opens a file to look at its
// contents, which in /proc or on a dead network share would hang the program.
// The type list shows the labels without Qt's pattern details, and dates and
// sizes are written in the default (Chinese) locale.
void configureFileDialog(QFileDialog& dialog);

// "label (pattern)": Qt reads the pattern from the last parentheses of the
// text, and the dialogs hide that part, so the user reads the label as it is
// written. Patterns separated by ';' are separated by spaces for Qt.
QString qtNameFilter(const FileFilter& filter);

}  // namespace pixvane
