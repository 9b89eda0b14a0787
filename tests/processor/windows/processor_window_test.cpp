// ProcessorWindow through its real widgets: layout, toolbar, the empty
// state, scrolling, the negative and the undo and redo it shares with every
// edit, opening and saving files.
#include "editor/editor_window.h"
#include "processor/core/pixel_adjustments.h"
#include "processor/windows/adjust_dialog.h"
#include "processor_fixture.h"
#include "support/modal_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace pixvane::test {
namespace {

// The exact text shown through the scripted dialogs whenever a command needs a picture and the
// board holds none. The tests below compare recorded call text against it character for character,
// so any change to the window's message must be made here too.
const QString kEmptyMessage = QStringLiteral("没有需要处理的图片,请先打开一幅图片！");

// Checks the title prefix, the maximised state, and that both the board and the history start from
// the given picture with nothing to undo. It then walks all sixteen toolbar positions and the
// saturation drop-down.
TEST_F(ProcessorTest, OpensMaximisedWithItsToolbarAndACopyOfThePicture) {
    const QImage picture = asymmetricImage(120, 90);
    ProcessorWindow& w = open(picture);
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Pixvane---图片处理器  ")));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(boardImage(), picture);
    // The history keeps the picture as bytes, so it is compared with imageToPicture of the same
    // image. An empty undoPicture means no step can be undone yet.
    EXPECT_EQ(w.history().processorPicture, imageToPicture(picture));
    EXPECT_TRUE(w.history().undoPicture.empty());

    // One expected toolbar slot. The index is passed to toolbarAction, and the loop also compares
    // it with ProcessorWindow::Undo and ::Redo, so the test assumes those names stand for
    // positions 3 and 4.
    struct Position {
        int index;
        const char* text;  // nullptr: separator
        const char* tooltip;
    };
    const Position positions[] = {
        {0, "打开", "打开一幅图片"},
        {1, "另存为", "图片另存为"},
        {2, nullptr, nullptr},
        {3, "撤消", "撤消"},
        {4, "重做", "重做"},
        {5, nullptr, nullptr},
        {6, "调整大小", "调整图片大小"},
        {7, "旋转", "旋转图片"},
        {8, "翻转", "翻转图片"},
        {9, nullptr, nullptr},
        {10, "底片", "底片效果"},
        {11, "饱和度", "饱和度调整"},
        {12, "亮度", "亮度调整"},
        {13, "对比度", "对比度调整"},
        {14, nullptr, nullptr},
        {15, "退出", "退出图片处理器"},
    };
    auto* toolbar = w.findChild<QToolBar*>(QStringLiteral("工具条1"));
    ASSERT_NE(toolbar, nullptr);
    // Twelve buttons and four separators. An entry added or removed anywhere fails here before the
    // per-position checks run.
    ASSERT_EQ(toolbar->actions().size(), 16);
    EXPECT_EQ(toolbar->iconSize(), QSize(16, 15));
    for (const Position& p : positions) {
        SCOPED_TRACE(p.index);
        QAction* action = w.toolbarAction(p.index);
        ASSERT_NE(action, nullptr);
        if (p.text == nullptr) {
            EXPECT_TRUE(action->isSeparator());
            continue;
        }
        EXPECT_EQ(action->text(), QString::fromUtf8(p.text));
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(p.tooltip));
        EXPECT_FALSE(action->icon().isNull());
        // Only Undo and Redo start disabled, because an opened picture has no history. Every other
        // button is already enabled before any edit.
        EXPECT_EQ(action->isEnabled(), p.index != ProcessorWindow::Undo && p.index != ProcessorWindow::Redo);
    }
    // "饱和度" carries the drop-down of "基色调整".
    auto* saturation = qobject_cast<QToolButton*>(toolbar->widgetForAction(toolbar->actions().at(11)));
    ASSERT_NE(saturation, nullptr);
    EXPECT_EQ(saturation->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(saturation->menu(), &w.primaryColourMenu());
    // The order of these entries matters elsewhere too. The adjust-dialog test triggers them by
    // position 0, 1 and 2 to reach the red, green and blue pages.
    QStringList entries;
    for (QAction* entry : w.primaryColourMenu().actions()) entries << entry->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("红色调整"), QStringLiteral("绿色调整"),
                                    QStringLiteral("蓝色调整")}));
}

// With a null picture, each of the eight commands that need a picture must produce exactly one
// Information call carrying kEmptyMessage, and nothing else.
TEST_F(ProcessorTest, AnEmptyPictureAnswersEveryCommandThatNeedsOneWithTheMessage) {
    ProcessorWindow& w = open(QImage());
    EXPECT_FALSE(holdsPicture(w.board()));
    EXPECT_FALSE(undoEnabled());
    EXPECT_FALSE(redoEnabled());
    // Every toolbar button except Open, Undo, Redo, Exit and the separators.
    const int needPicture[] = {ProcessorWindow::SaveAs,     ProcessorWindow::Resize,
                               ProcessorWindow::Rotate,     ProcessorWindow::Flip,
                               ProcessorWindow::Negative,   ProcessorWindow::Saturation,
                               ProcessorWindow::Brightness, ProcessorWindow::Contrast};
    for (const int index : needPicture) {
        SCOPED_TRACE(index);
        m_dialogs.calls.clear();
        w.onToolbarClick(index);
        // Counting all calls, not only Information ones, catches a command that shows the message
        // and then opens its own dialog anyway.
        ASSERT_EQ(m_dialogs.calls.size(), 1u) << "no dialog but the message opens";
        EXPECT_EQ(m_dialogs.calls[0].kind, ScriptedDialogs::Kind::Information);
        EXPECT_EQ(m_dialogs.calls[0].text, kEmptyMessage);
    }
    m_dialogs.calls.clear();
    // The saturation arrow is a separate entry point. It too must answer with the message, and it
    // must leave the primary-colour menu hidden.
    w.onSaturationArrow();
    ASSERT_EQ(m_dialogs.calls.size(), 1u);
    EXPECT_EQ(m_dialogs.calls[0].text, kEmptyMessage);
    EXPECT_FALSE(w.primaryColourMenu().isVisible());
    // Separators do nothing; the board stays as it was.
    m_dialogs.calls.clear();
    // 2, 5, 9 and 14 are the separator positions from the table above. Clicking them must record
    // no dialog call at all.
    for (const int separator : {2, 5, 9, 14}) w.onToolbarClick(separator);
    EXPECT_TRUE(m_dialogs.calls.empty());
    // An empty processor's board still measures 2 × 2. Size alone therefore cannot tell an empty
    // board from a 2 × 2 picture, which the tiny-picture test below depends on.
    EXPECT_EQ(w.board().size(), QSize(2, 2));
}

// Uses a 3000 × 40 picture, so only the horizontal axis overflows the viewport.
TEST_F(ProcessorTest, TheBoardIsCentredAndScrollsOnlyWhereItIsLargerThanTheViewport) {
    // Wider than any viewport, lower than all of them.
    ProcessorWindow& w = open(asymmetricImage(3000, 40));
    auto* viewport = w.findChild<QWidget*>(QStringLiteral("图片框1"));
    auto* horizontal = w.findChild<QScrollBar*>(QStringLiteral("横向滚动条1"));
    auto* vertical = w.findChild<QScrollBar*>(QStringLiteral("纵向滚动条1"));
    ASSERT_TRUE(viewport && horizontal && vertical);
    // W and H come from whatever size the maximised window gets, so every expected value below is
    // derived from them rather than fixed.
    const int W = viewport->width();
    const int H = viewport->height();
    // The layout leaves 16-pixel scroll bars on the right and bottom and a 38-pixel band at the
    // top. For example, a 1920 × 1000 window gives a 1904 × 946 viewport.
    EXPECT_EQ(W, w.width() - 16);
    EXPECT_EQ(H, w.height() - 38 - 16);
    EXPECT_EQ(horizontal->geometry(), QRect(0, w.height() - 16, W, 16));
    EXPECT_EQ(vertical->geometry(), QRect(w.width() - 16, 38, 16, H));

    // The board sits at half the viewport minus half the picture, truncated to int. With W = 1904,
    // x = 952 − 1500 = −548, so the board starts left of the viewport. With H = 946, y = 473 − 20
    // = 453.
    const QPoint centred(static_cast<int>(W / 2.0 - 1500), static_cast<int>(H / 2.0 - 20));
    EXPECT_EQ(w.board().pos(), centred);
    // The horizontal range runs three pixels past the overflow: with W = 1904 the maximum is 3000
    // − 1904 + 3 = 1099. The bar's value is minus the board's x, 548 in that example.
    EXPECT_EQ(horizontal->maximum(), 3000 - W + 3);
    EXPECT_EQ(horizontal->value(), -centred.x());
    // A value of 100 puts the board at x = −100, confirming that the position follows the bar
    // directly.
    horizontal->setValue(100);
    EXPECT_EQ(w.board().x(), -100) << "the wide board scrolls";
    // The 40-row picture fits vertically, so moving the vertical bar must leave the board's y
    // where centring put it.
    vertical->setValue(vertical->value() + 5);
    EXPECT_EQ(w.board().y(), centred.y()) << "the low board does not";
}

// There is one level of history: Undo and Redo swap between the picture before and after the last
// edit. A new edit made after an Undo replaces both pictures and turns Redo off.
TEST_F(ProcessorTest, NegativeUndoAndRedoAlternateAndANewEditReplacesBothPictures) {
    const QImage picture = asymmetricImage(33, 17);
    ProcessorWindow& w = open(picture);
    QImage inverted = picture;
    inverted.invertPixels();

    w.onToolbarClick(ProcessorWindow::Negative);
    EXPECT_EQ(boardImage(), inverted);
    EXPECT_TRUE(undoEnabled());
    EXPECT_FALSE(redoEnabled());
    // The negative keeps the picture's size, so the history records no resize for this edit.
    EXPECT_FALSE(w.history().lastEditResized);
    w.onToolbarClick(ProcessorWindow::Undo);
    EXPECT_EQ(boardImage(), picture);
    EXPECT_FALSE(undoEnabled());
    EXPECT_TRUE(redoEnabled());
    w.onToolbarClick(ProcessorWindow::Redo);
    EXPECT_EQ(boardImage(), inverted);
    EXPECT_TRUE(undoEnabled());
    EXPECT_FALSE(redoEnabled());

    // After Undo, a new edit starts from the picture shown then.
    w.onToolbarClick(ProcessorWindow::Undo);
    w.onToolbarClick(ProcessorWindow::Negative);
    EXPECT_EQ(boardImage(), inverted);
    EXPECT_FALSE(redoEnabled());
    w.onToolbarClick(ProcessorWindow::Undo);
    EXPECT_EQ(boardImage(), picture) << "the picture just before that edit";
    w.onToolbarClick(ProcessorWindow::Redo);
    EXPECT_EQ(boardImage(), inverted) << "the edit's result";
}

// The editor runs modally from the "标注图片" action. A 10 ms timer therefore polls for it and drives
// it from inside the modal loop. The box and the crop are finished together and produce a single
// result.
TEST_F(ProcessorTest, TheMarkedPictureIsAnEditUndoneInOneStepEvenWhenCropped) {
    const QImage picture = asymmetricImage(60, 40);
    ProcessorWindow& w = open(picture);
    QImage marked;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Until the editor is shown, the active modal widget is null or something else. The tick
        // then returns and the next one tries again.
        auto* editor = qobject_cast<EditorWindow*>(QApplication::activeModalWidget());
        if (editor == nullptr || !editor->isVisible()) {
            return;
        }
        // Stopped before anything else, so the editor is driven only once.
        poll.stop();
        Mark box;
        box.kind = MarkKind::SolidBox;
        box.box = QRectF(5, 5, 10, 10);
        editor->scene().addMark(box);
        editor->scene().crop(QRect(0, 0, 30, 20));
        editor->finish();
        marked = editor->result();
    });
    poll.start(10);
    QAction* annotate = w.findChild<QAction*>(QStringLiteral("标注图片"));
    ASSERT_NE(annotate, nullptr);
    EXPECT_EQ(annotate->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    // The checks below rely on trigger() returning only after the editor's modal loop has ended.
    // If the editor never appeared, marked stays null and the next assertion fails.
    annotate->trigger();
    ASSERT_FALSE(marked.isNull()) << "the editor did not open";
    // The crop shrinks 60 × 40 to 30 × 20. Even so, one Undo restores the whole original and one
    // Redo brings back the cropped result: box and crop count as one edit.
    EXPECT_EQ(marked.size(), QSize(30, 20));
    EXPECT_EQ(boardImage(), marked);
    w.onToolbarClick(ProcessorWindow::Undo);
    EXPECT_EQ(boardImage(), picture);
    w.onToolbarClick(ProcessorWindow::Redo);
    EXPECT_EQ(boardImage(), marked);
}

// A picture of a pixel or two opened from a file is a picture like any
// other: the empty board's size is no sign of "nothing" once a file was read.
TEST_F(ProcessorTest, TinyPicturesOpenedFromFilesAreAnnotatedAndEditedLikeAnyOther) {
    // Each size fits within the empty board's 2 × 2, so board size cannot be what marks them as
    // pictures.
    for (const QSize size : {QSize(1, 1), QSize(2, 2), QSize(2, 1), QSize(1, 2)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const QImage tiny = asymmetricImage(size.width(), size.height());
        // Opened empty, then loaded through openFromFile. The picture thus comes from a file
        // rather than from the main window, which would count these sizes as no picture.
        ProcessorWindow& w = open(QImage());
        openFromFile(w, tiny, QStringLiteral("tiny-%1x%2.png").arg(size.width()).arg(size.height()));
        ASSERT_EQ(boardImage(), tiny);
        m_dialogs.calls.clear();

        QImage given;
        QImage marked;
        // The handler is registered before Ctrl+E, because the editor runs modally and must be
        // driven from inside its own loop.
        whenModalOpens<EditorWindow>(&w, [&](EditorWindow& editor) {
            given = editor.scene().picture();
            Mark box;
            box.kind = MarkKind::SolidBox;
            box.box = QRectF(QPointF(0, 0), QSizeF(size));
            editor.scene().addMark(box);
            editor.finish();
            marked = editor.result();
        });
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
        EXPECT_TRUE(m_dialogs.calls.empty()) << "no message, the editor";
        ASSERT_FALSE(marked.isNull()) << "Ctrl+E did not open the editor";
        // Converted to RGB32 so that only the pixels are compared, whatever format the editor's
        // picture uses.
        EXPECT_EQ(given.convertToFormat(QImage::Format_RGB32), tiny);
        // The box spans the whole picture, so the marked result must differ from the tiny original
        // in every case.
        EXPECT_NE(marked.convertToFormat(QImage::Format_RGB32), tiny) << "the box covers the picture";
        EXPECT_EQ(boardImage(), marked.convertToFormat(QImage::Format_RGB32));
        EXPECT_TRUE(undoEnabled());

        // The toolbar's edits, "另存为" and Ctrl+C take it too.
        QImage inverted = boardImage();
        inverted.invertPixels();
        w.onToolbarClick(ProcessorWindow::Negative);
        EXPECT_EQ(boardImage(), inverted);
        const QString saved =
            m_dir.filePath(QStringLiteral("saved-%1x%2.png").arg(size.width()).arg(size.height()));
        m_dialogs.chooseFile(saved);
        w.onToolbarClick(ProcessorWindow::SaveAs);
        EXPECT_EQ(QImage(saved).convertToFormat(QImage::Format_RGB32), inverted);
        w.copyPicture();
        EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), inverted);
        // Checks every call recorded since the clear after loading, covering the editor, negative,
        // save and copy. None of them may have shown the empty message.
        for (const ScriptedDialogs::Call& call : m_dialogs.calls) {
            EXPECT_NE(call.text, kEmptyMessage);
        }
    }
}

// The processor starts with what the main window counts as its picture: one
// pixel wide or high is a picture, up to 2 x 2 is none there and here (the
// board only takes its size), and a null one is none.
TEST_F(ProcessorTest, TheMainWindowsPictureIsCopiedWhenTheMainWindowCountsItAsOne) {
    // held says whether the main window's picture should become the processor's picture.
    struct Case {
        QSize size;
        bool held;
    };
    // A picture is held only when one side exceeds 2. So 1 × 5 and 40 × 2 are held, while 1 × 1, 2
    // × 2 and 1 × 2 are not, and neither is a null image.
    const Case cases[] = {
        {QSize(), false},    {QSize(1, 1), false}, {QSize(2, 2), false}, {QSize(1, 2), false},
        {QSize(1, 5), true}, {QSize(5, 1), true},  {QSize(3, 3), true},  {QSize(40, 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.size.width()).arg(c.size.height()).toStdString());
        const QImage picture = c.size.isValid() ? asymmetricImage(c.size.width(), c.size.height()) : QImage();
        ProcessorWindow& w = open(picture);
        // The board takes the picture's size even when the picture is not held: a 1 × 2 picture
        // gives a 1 × 2 board showing nothing. Only a null image falls back to kEmptyBoardSize.
        EXPECT_EQ(w.board().pixelSize(), c.size.isValid() ? c.size : kEmptyBoardSize);
        m_dialogs.calls.clear();
        if (c.held) {
            EXPECT_EQ(boardImage(), picture);
            EXPECT_EQ(w.history().processorPicture, imageToPicture(picture));
            QImage inverted = picture;
            inverted.invertPixels();
            w.onToolbarClick(ProcessorWindow::Negative);
            EXPECT_EQ(boardImage(), inverted);
            EXPECT_TRUE(m_dialogs.calls.empty());
        } else {
            // Called directly: for a picture that is not held, annotate must show the message
            // instead of opening the editor.
            w.annotate();
            ASSERT_EQ(m_dialogs.calls.size(), 1u) << "the message, no editor";
            EXPECT_EQ(m_dialogs.calls[0].text, kEmptyMessage);
            w.onToolbarClick(ProcessorWindow::Negative);
            ASSERT_EQ(m_dialogs.calls.size(), 2u);
            EXPECT_EQ(m_dialogs.calls[1].text, kEmptyMessage);
            // The negative was refused with the message, so there is still nothing to undo.
            EXPECT_FALSE(undoEnabled());
        }
    }
}

// A magenta marker is put on the clipboard first. Ctrl+C in an empty processor must leave it there
// unchanged.
TEST_F(ProcessorTest, CtrlCCopiesThePictureBeingEdited) {
    QImage marker(3, 3, QImage::Format_RGB32);
    marker.fill(Qt::magenta);
    QGuiApplication::clipboard()->setImage(marker);
    ProcessorWindow& empty = open(QImage());
    empty.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&empty));
    QTest::keyClick(&empty, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), marker);

    ProcessorWindow& w = open(asymmetricImage(21, 13));
    w.onToolbarClick(ProcessorWindow::Negative);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    // The clipboard receives the board as it now stands, after the negative, not the picture that
    // was opened.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), boardImage());
}

// The shortcuts follow the buttons' enabled state. A key pressed while its button is off must
// change nothing.
TEST_F(ProcessorTest, CtrlZUndoesAndCtrlYOrCtrlShiftZRedoesOnlyWhenTheButtonWould) {
    const QImage picture = asymmetricImage(25, 19);
    QImage inverted = picture;
    inverted.invertPixels();
    ProcessorWindow& w = open(picture);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const auto press = [&w](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(&w, key, modifiers);
    };
    // Before any edit both are off: the keys change nothing.
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(boardImage(), picture);
    EXPECT_FALSE(undoEnabled() || redoEnabled());

    w.onToolbarClick(ProcessorWindow::Negative);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool inverted;  // what the board shows after the key
        const char* what;
    };
    // Each step gives the board expected after the key. With a single history level, Undo is on
    // exactly when the board shows the inverted picture and Redo is on exactly when it does not.
    // The loop checks both against that one flag.
    const Step steps[] = {
        {Qt::Key_Z, Qt::ControlModifier, false, "Ctrl+Z undoes"},
        {Qt::Key_Z, Qt::ControlModifier, false, "a second Ctrl+Z finds Undo off"},
        {Qt::Key_Y, Qt::ControlModifier, true, "Ctrl+Y redoes"},
        {Qt::Key_Y, Qt::ControlModifier, true, "a second Ctrl+Y finds Redo off"},
        {Qt::Key_Z, Qt::ControlModifier, false, "Ctrl+Z again"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, true, "Ctrl+Shift+Z redoes"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        press(step.key, step.modifiers);
        EXPECT_EQ(boardImage(), step.inverted ? inverted : picture);
        EXPECT_EQ(undoEnabled(), step.inverted);
        EXPECT_EQ(redoEnabled(), !step.inverted);
    }
}

// Eight entries share one adjust dialog, each opening it on its own page: 0–2 saturation,
// brightness and contrast, 3 flip, 4 rotate, 5–7 red, green and blue.
TEST_F(ProcessorTest, ToolbarButtonsOpenTheAdjustDialogOnTheirPage) {
    ProcessorWindow& w = open(asymmetricImage(64, 48));
    struct Case {
        std::function<void()> click;
        const char* caption;
        int page;
    };
    const Case cases[] = {
        {[&] { w.onToolbarClick(ProcessorWindow::Saturation); }, "图片处理器---饱和度调整", 0},
        {[&] { w.onToolbarClick(ProcessorWindow::Brightness); }, "图片处理器---亮度调整", 1},
        {[&] { w.onToolbarClick(ProcessorWindow::Contrast); }, "图片处理器---对比度调整", 2},
        {[&] { w.onToolbarClick(ProcessorWindow::Flip); }, "图片处理器---翻转", 3},
        {[&] { w.onToolbarClick(ProcessorWindow::Rotate); }, "图片处理器---旋转", 4},
        {[&] { w.primaryColourMenu().actions().at(0)->trigger(); }, "图片处理器---红色调整", 5},
        {[&] { w.primaryColourMenu().actions().at(1)->trigger(); }, "图片处理器---绿色调整", 6},
        {[&] { w.primaryColourMenu().actions().at(2)->trigger(); }, "图片处理器---蓝色调整", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QString caption;
        int page = -1;
        // Records the modal widget's title and, if it is an AdjustDialog, its current page. A
        // modal widget of any other type leaves page at −1, so the page check fails.
        whenModalOpens([&](QWidget& dialog) {
            caption = dialog.windowTitle();
            if (auto* adjust = qobject_cast<AdjustDialog*>(&dialog)) page = adjust->pages().currentIndex();
        });
        c.click();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(page, c.page);
    }
    // Closed by its title bar: nothing was edited.
    EXPECT_FALSE(undoEnabled());
}

TEST_F(ProcessorTest, OpeningAPictureShowsItAndABadFileChangesNothing) {
    ProcessorWindow& w = open(asymmetricImage(40, 30));
    w.onToolbarClick(ProcessorWindow::Negative);
    const QImage edited = boardImage();
    // Copied after the negative so that both history pictures can be compared once each bad open
    // has been refused.
    const EditHistory history = w.history();

    struct Bad {
        const char* what;
        QString path;
        const char* reason;
    };
    // Named .bmp but holding plain text, so the extension alone must not make it readable.
    const QString text = m_dir.filePath(QStringLiteral("notes.bmp"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture at all");
    notes.close();
    // A BMP whose header claims 16000 x 16000 pixels: more than a picture
    // may take (Qt's allocation limit), though the format allows it.
    const QString huge = m_dir.filePath(QStringLiteral("huge.bmp"));
    {
        // A 54-byte BMP header written field by field in little-endian order: the "BM" signature,
        // file size, pixel offset 54, a 40-byte info header, 16000 × 16000 pixels, one plane and
        // 24 bits. Only 300 pixel bytes follow.
        QByteArray header(54, '\0');
        const auto put = [&header](int at, quint32 value) {
            for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(value >> (8 * i));
        };
        header[0] = 'B';
        header[1] = 'M';
        put(2, 54 + 300);
        put(10, 54);
        put(14, 40);
        put(18, 16000);
        put(22, 16000);
        header[26] = 1;
        header[28] = 24;
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(header);
        f.write(QByteArray(300, '\x7f'));
    }
    const Bad bad[] = {
        {"no picture", text, "不是可以读取的图片"},
        {"missing", m_dir.filePath(QStringLiteral("gone.png")), ""},
        {"too large", huge, "图片太大"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        m_dialogs.calls.clear();
        m_dialogs.chooseFile(b.path);
        w.onToolbarClick(ProcessorWindow::Open);
        // Two calls: the file dialog, then an Error message naming the path.
        ASSERT_EQ(m_dialogs.calls.size(), 2u);
        EXPECT_EQ(m_dialogs.calls[1].kind, ScriptedDialogs::Kind::Error);
        EXPECT_TRUE(m_dialogs.calls[1].text.contains(b.path));
        EXPECT_TRUE(m_dialogs.calls[1].text.contains(QString::fromUtf8(b.reason)))
            << m_dialogs.calls[1].text.toStdString();
        // The board, both history pictures and the enabled Undo must all be exactly as they were
        // after the negative.
        EXPECT_EQ(boardImage(), edited);
        EXPECT_EQ(w.history().processorPicture, history.processorPicture);
        EXPECT_EQ(w.history().undoPicture, history.undoPicture);
        EXPECT_TRUE(undoEnabled());
    }

    // A good one: its bytes become the picture Undo shows.
    const QString good = m_dir.filePath(QStringLiteral("good.png"));
    const QImage other = asymmetricImage(70, 20);
    ASSERT_TRUE(other.save(good, "PNG"));
    m_dialogs.calls.clear();
    m_dialogs.chooseFile(good);
    w.onToolbarClick(ProcessorWindow::Open);
    // The first recorded call is the file dialog. Its filters and default name are checked through
    // the request it was given.
    const FileDialogRequest& request = m_dialogs.calls.at(0).request;
    ASSERT_GE(request.filters.size(), 2u);
    // The first filter's label lists extensions separated by commas, while its pattern uses
    // semicolons; both are compared exactly.
    EXPECT_EQ(request.filters[0].label, QStringLiteral("图象文件(*.bmp,*.jpg,*.gif)"));
    EXPECT_EQ(request.filters[0].pattern, QStringLiteral("*.bmp;*.jpg;*.gif"));
    EXPECT_TRUE(request.filters[1].pattern.contains(QStringLiteral("*.png")));
    EXPECT_EQ(request.defaultName, QStringLiteral("未命名"));
    EXPECT_EQ(boardImage(), other);
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = goodFile.readAll();
    // The history holds the file's own bytes, not a re-encoding of the decoded image.
    EXPECT_EQ(w.history().processorPicture, PictureBytes(goodBytes.begin(), goodBytes.end()));
    // A new picture, a new history.
    EXPECT_TRUE(w.history().undoPicture.empty());
    EXPECT_FALSE(undoEnabled());
    EXPECT_FALSE(redoEnabled());
    // The new 70 × 20 picture is re-centred in the viewport, using the same centreBoard
    // calculation.
    EXPECT_EQ(w.board().pos(),
              centreBoard(w.findChild<QWidget*>(QStringLiteral("图片框1"))->size(), {70, 20}));
}

TEST_F(ProcessorTest, SaveAsWritesTheEditedPictureAndClosingLeavesTheMainPicture) {
    const QImage picture = asymmetricImage(50, 21);
    ProcessorWindow& w = open(picture);
    w.onToolbarClick(ProcessorWindow::Negative);
    const QString path = m_dir.filePath(QStringLiteral("negative.png"));
    m_dialogs.chooseFile(path);
    w.onToolbarClick(ProcessorWindow::SaveAs);
    QImage inverted = picture;
    inverted.invertPixels();
    // The saved PNG is read back and converted to RGB32, so only its pixels are compared with the
    // inverted picture.
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), inverted);

    w.onToolbarClick(ProcessorWindow::Exit);
    EXPECT_FALSE(w.isVisible());
    // After Exit the main window's picture is still the original. The negative was applied only to
    // the processor's copy.
    EXPECT_EQ(m_main, picture);
}

}  // namespace
}  // namespace pixvane::test
