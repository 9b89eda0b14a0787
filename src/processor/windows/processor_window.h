#pragma once

#include "common/picture_bytes.h"
#include "processor/core/pixel_layout.h"
#include "processor/windows/edit_history.h"
#include "processor/windows/picture_edit.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

#include "common/program_places.h"

namespace pixvane {

class Clipboard;
class Dialogs;
class DrawingBoard;
class DropDownToolButton;
class PictureViewer;

// The picture editor, opened modally over the main window with a copy of its
// picture. Edits happen on this window's board (画板1) only: the main
// window's picture is never touched, and "另存为" is the way to keep one.
class ProcessorWindow : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kToolbarPositions = 16;
    enum ToolbarIndex {
        Open = 0,
        SaveAs = 1,
        Undo = 3,
        Redo = 4,
        Resize = 6,
        Rotate = 7,
        Flip = 8,
        Negative = 10,
        Saturation = 11,
        Brightness = 12,
        Contrast = 13,
        Exit = 15,
    };

    // `mainPicture` is the main window's current picture, copied when the
    // main window counts it as a picture (larger than the empty board on
    // either side); the board takes its size either way (the empty one's
    // for none).
    ProcessorWindow(const QImage& mainPicture, Dialogs& dialogs, Clipboard& clipboard,
                    const ProgramPlaces& places, QWidget* owner);
    ~ProcessorWindow() override;

    DrawingBoard& board() const;
    EditHistory& history() { return m_history; }
    const EditHistory& history() const { return m_history; }
    QAction* toolbarAction(int index) const;
    QMenu& primaryColourMenu() const { return *m_primaryMenu; }

    // What a toolbar click at `index` does (separators do nothing), and the
    // drop-down arrow of "饱和度".
    void onToolbarClick(int index);
    void onSaturationArrow();
    // Ctrl+C: the picture being edited to the clipboard (nothing when empty).
    void copyPicture();
    // Opens AdjustDialog on `mode` when there is a picture to edit.
    void openAdjustDialog(AdjustMode mode);
    // Opens the annotation editor on the picture; "完成" is an edit here.
    void annotate();

    // A dialog's edit applied to the picture as one undoable edit.
    void applyEdit(const PictureEdit& edit);

    // Puts `image` on the board at the image's size.
    void showOnBoard(const QImage& image);
    void CentreProcessorBoard();

    // Esc, "退出" and the close button: edits not kept since the picture was
    // opened or last saved are asked about first.
    void reject() override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The edit protocol every edit follows. beginEdit() keeps the picture as
    // it is now for Undo and returns it; finishEdit() keeps the picture after
    // the edit for Redo (the board must already show it), records the size
    // change if there was one (and re-centres the board), and enables Undo.
    const PictureBytes& beginEdit();
    void finishEdit(PictureBytes after, std::optional<PictureSize> sizeBefore);

    void createToolbar();
    // Whether there is a picture to edit; without one the user is told to open one.
    bool pictureToEdit();
    // Whether the board shows something other than the picture as it was
    // opened or last saved.
    bool hasUnkeptEdits() const { return m_shownVersion != m_keptVersion; }
    void layOut();
    void openPicture();
    void updateTitle();
    void savePicture();
    void undo();
    void redo();
    // Shows one side of the last edit; `undone` says which way it went.
    void showEditSide(const PictureSize& size, const PictureBytes& picture, bool undone);
    void negative();
    void openResizeDialog();

    Dialogs& m_dialogs;
    Clipboard& m_clipboard;
    ProgramPlaces m_places;
    EditHistory m_history;
    // The file the picture being edited was read from when that file is
    // damaged; empty otherwise.
    QString m_damagedFile;
    // A picture was copied from the main window or opened. The board's size
    // cannot tell: a picture of 2 x 2 pixels or less is one once a file
    // gave it, while the board of an empty processor has that size too.
    bool m_holdsPicture = false;
    // Each picture the board can show gets a number: the one opened, and
    // each edit's result (an edit that changed nothing keeps the number of
    // what it started from). Undo and Redo show the numbers of the last
    // edit's two sides; what was opened or saved last is the kept one.
    std::uint64_t m_lastVersion = 0;
    std::uint64_t m_shownVersion = 0;
    std::uint64_t m_beforeVersion = 0;
    std::uint64_t m_afterVersion = 0;
    std::uint64_t m_keptVersion = 0;
    QToolBar* m_toolbar = nullptr;
    std::array<QAction*, kToolbarPositions> m_actions{};
    DropDownToolButton* m_saturationButton = nullptr;
    QMenu* m_primaryMenu = nullptr;
    PictureViewer* m_viewer = nullptr;  // 图片框1
};

}  // namespace pixvane
