// ResizeDialog through its real widgets: what it opens with, the coupling of
// the boxes, OK as one undoable edit with area-averaging, and the sizes it
// refuses.
#include "processor/windows/resize_dialog.h"

#include "processor_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace pixvane::test {
namespace {

// Types `text` into `box` as a user does: the box gets the focus (which
// selects its text), then the keys replace it.
void typeInto(ResizeDialog& dialog, QLineEdit& box, const QString& text) {
    // Tab focus makes a QLineEdit select all its text on focus-in, which is what a user who tabs
    // into the box sees.
    box.setFocus(Qt::TabFocusReason);
    // Delivers the focus change before any key arrives, so the dialog already knows which box is
    // being edited when the text starts to change; the height-box check below depends on this.
    QApplication::processEvents();
    // Focus-in selects nothing when the box already has the focus, so the text is selected here as
    // well; otherwise the keys would be added to the old text.
    box.selectAll();
    // Each character is a separate key event, so the dialog sees every value on the way: typing
    // 300 passes through 3 and 30, and the coupled box ends on the value for 300.
    QTest::keyClicks(&box, text);
    Q_UNUSED(dialog);
}

// Opens the processor window through ProcessorTest and keeps the resize dialog alive across the
// calls a test makes.
class ResizeTest : public ProcessorTest {
  protected:
    // Builds the dialog from the board's pixel size and m_dialogs, which records each message
    // shown. It then shows and activates the dialog and processes events, so the first focus and
    // selection exist before any check. A second call replaces and destroys the previous dialog.
    ResizeDialog& openDialog(int width, int height) {
        ProcessorWindow& w = open(asymmetricImage(width, height));
        m_resize = std::make_unique<ResizeDialog>(w.board().pixelSize(), m_dialogs);
        m_resize->show();
        m_resize->activateWindow();
        QApplication::processEvents();
        return *m_resize;
    }
    // Owns the dialog, so the reference openDialog returns stays valid until the next openDialog
    // or the end of the test.
    std::unique_ptr<ResizeDialog> m_resize;
};

// The ratio shown is width over height to three decimals: 1024/768 = 1.3333 shows as 1.333, and
// 300/500 = 0.6 shows as 0.600.
TEST_F(ResizeTest, OpensWithTheSizeAndTheRatioAndTheWidthReadyToBeTyped) {
    struct Case {
        int width, height;
        const char* ratio;
        const char* shownHeight;
    };
    const Case cases[] = {
        {1024, 768, "1.333", "768"}, {800, 600, "1.333", "600"}, {300, 500, "0.600", "500"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ResizeDialog& d = openDialog(c.width, c.height);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("图片处理器---调整大小"));
        EXPECT_EQ(d.height(), 145);
        EXPECT_EQ(d.widthBox().text(), QString::number(c.width));
        EXPECT_EQ(d.heightBox().text(), QString::fromUtf8(c.shownHeight));
        EXPECT_EQ(d.ratioBox().text(), QString::fromUtf8(c.ratio));
        // The stored ratio is the rounded value on screen, 1.333 rather than 1.3333, so later
        // coupling uses exactly what the user sees.
        EXPECT_FLOAT_EQ(d.ratio(), QString::fromUtf8(c.ratio).toFloat());
        EXPECT_TRUE(d.keepRatio().isChecked());
        EXPECT_TRUE(d.ratioBox().isEnabled());
        // The width box starts with the focus and all its text selected, so typing replaces the
        // width at once.
        EXPECT_TRUE(d.widthBox().hasFocus());
        EXPECT_TRUE(d.widthBoxActive());
        EXPECT_FALSE(d.heightBoxActive());
        EXPECT_EQ(d.widthBox().selectedText(), d.widthBox().text());
    }
}

TEST_F(ResizeTest, TheBoxesFollowEachOtherOnlyWhileTheRatioIsKept) {
    ResizeDialog& d = openDialog(1024, 768);
    typeInto(d, d.widthBox(), QStringLiteral("1024"));
    // The height follows as width over ratio: 1024 / 1.333 = 768.19 gives 768.
    EXPECT_EQ(d.heightBox().text(), QStringLiteral("768"));
    typeInto(d, d.heightBox(), QStringLiteral("300"));
    EXPECT_TRUE(d.heightBoxActive());
    // The width follows as height times ratio: 300 × 1.333 = 399.9 gives 400, so the result is
    // rounded, not cut down to 399.
    EXPECT_EQ(d.widthBox().text(), QStringLiteral("400"));
    // A typed ratio recomputes the height from the width; the width stays.
    typeInto(d, d.ratioBox(), QStringLiteral("2"));
    EXPECT_FALSE(d.widthBoxActive() || d.heightBoxActive());
    EXPECT_EQ(d.widthBox().text(), QStringLiteral("400"));
    // The height is recomputed from the width that was kept: 400 / 2 = 200.
    EXPECT_EQ(d.heightBox().text(), QStringLiteral("200"));

    // Unchecked: no box changes another, and checking again recomputes nothing.
    d.keepRatio().click();
    // While unchecked, the ratio box is disabled, so the ratio cannot be typed while the boxes are
    // free.
    EXPECT_FALSE(d.ratioBox().isEnabled());
    typeInto(d, d.widthBox(), QStringLiteral("500"));
    EXPECT_EQ(d.heightBox().text(), QStringLiteral("200"));
    d.keepRatio().click();
    EXPECT_TRUE(d.ratioBox().isEnabled());
    // Had checking recomputed, the height would now read 500 / 2 = 250.
    EXPECT_EQ(d.widthBox().text(), QStringLiteral("500"));
    EXPECT_EQ(d.heightBox().text(), QStringLiteral("200"));
    // The next width edit uses the ratio still shown.
    typeInto(d, d.widthBox(), QStringLiteral("600"));
    // The ratio 2 outlasted the unchecked spell: 600 / 2 = 300.
    EXPECT_EQ(d.heightBox().text(), QStringLiteral("300"));
}

TEST_F(ResizeTest, OkScalesThePictureAsOneEditThatUndoAndRedoTakeBack) {
    ResizeDialog& d = openDialog(400, 300);
    ProcessorWindow& w = *m_processor;
    const QImage original = boardImage();
    typeInto(d, d.widthBox(), QStringLiteral("200"));
    // 200 / 1.333 = 150.04, shown as 150.
    EXPECT_EQ(d.heightBox().text(), QStringLiteral("150"));
    // Clicking the button with this object name accepts the dialog, as the result check shows.
    d.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    w.applyEdit(d.edit());  // what the window does with an accepted dialog
    EXPECT_EQ(w.board().size(), QSize(200, 150));
    // The history keeps both sizes, so undo and redo restore the board's size as well as its
    // pixels.
    EXPECT_TRUE(w.history().lastEditResized);
    EXPECT_EQ(w.history().sizeBefore, (PictureSize{400, 300}));
    EXPECT_EQ(w.history().sizeAfter, (PictureSize{200, 150}));
    EXPECT_TRUE(undoEnabled());
    const QImage scaled = boardImage();
    auto* viewport = w.findChild<QWidget*>(QStringLiteral("图片框1"));
    // The board is centred again in the viewport for its new size, and after undo for the old one.
    EXPECT_EQ(w.board().pos(), centreBoard(viewport->size(), {200, 150}));

    w.onToolbarClick(ProcessorWindow::Undo);
    EXPECT_EQ(w.board().size(), QSize(400, 300));
    // Undo gives back the original pixels exactly, not a copy scaled back up.
    EXPECT_EQ(boardImage(), original);
    EXPECT_EQ(w.board().pos(), centreBoard(viewport->size(), {400, 300}));
    w.onToolbarClick(ProcessorWindow::Redo);
    EXPECT_EQ(w.board().size(), QSize(200, 150));
    // Redo reproduces the same pixels as the first OK.
    EXPECT_EQ(boardImage(), scaled);

    // Opening again shows the new size.
    ResizeDialog again(w.board().pixelSize(), m_dialogs);
    EXPECT_EQ(again.widthBox().text(), QStringLiteral("200"));
    EXPECT_EQ(again.heightBox().text(), QStringLiteral("150"));
}

TEST_F(ResizeTest, ShrinkingAveragesThePixelsItMerges) {
    // Black and white columns, halved: every pixel the grey between them.
    QImage stripes(64, 8, QImage::Format_RGB32);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 8; ++y) stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ProcessorWindow& w = open(stripes);
    ResizeDialog d(w.board().pixelSize(), m_dialogs);
    // Unchecked first, so setting one box's text cannot make the ratio rewrite the other.
    d.keepRatio().setChecked(false);
    d.widthBox().setText(QStringLiteral("32"));
    d.heightBox().setText(QStringLiteral("8"));
    // acceptSizes takes the typed sizes directly, without showing the dialog or clicking a button.
    d.acceptSizes();
    w.applyEdit(d.edit());
    ASSERT_EQ(w.board().size(), QSize(32, 8));
    // The edge columns are skipped. Each inner output pixel merges one black and one white column,
    // which averages 127.5, so 128 within 2 accepts either rounding.
    for (int x = 1; x < 31; ++x) {
        const int grey = qRed(boardImage().pixel(x, 4));
        EXPECT_NEAR(grey, 128, 2) << "column " << x;
    }
}

TEST_F(ResizeTest, SizesThatCannotBeUsedAreRefusedAndTheDialogStays) {
    struct Case {
        const char* what;
        const char* width;
        const char* height;
        const char* ratio;  // nullptr: untouched
        const char* says;
    };
    // Width 0 and an empty height fail the size check, ratio 0 fails the ratio check, and 100000 ×
    // 100000 is 10,000,000,000 pixels.
    const Case cases[] = {
        {"width 0", "0", "100", nullptr, "宽度和高度"},
        {"empty height", "100", "", nullptr, "宽度和高度"},
        {"ratio 0", "100", "100", "0", "外观比例"},
        {"too large", "100000", "100000", nullptr, "太大"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResizeDialog& d = openDialog(64, 48);
        // The ratio box is enabled only while the ratio is kept. So the box is checked just to
        // type the ratio, unchecked again so the sizes cannot be rewritten, and checked last so
        // the ratio is in force at OK.
        d.keepRatio().setChecked(false);
        if (c.ratio != nullptr) {
            d.keepRatio().setChecked(true);
            d.ratioBox().setText(QString::fromUtf8(c.ratio));
        }
        d.keepRatio().setChecked(false);
        d.widthBox().setText(QString::fromUtf8(c.width));
        d.heightBox().setText(QString::fromUtf8(c.height));
        if (c.ratio != nullptr) d.keepRatio().setChecked(true);
        // Clears the messages left by earlier cases, so only the message from this click is
        // counted.
        m_dialogs.calls.clear();
        d.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
        ASSERT_EQ(m_dialogs.calls.size(), 1u);
        EXPECT_TRUE(m_dialogs.calls[0].text.contains(QString::fromUtf8(c.says)))
            << m_dialogs.calls[0].text.toStdString();
        // A refused size keeps the dialog open, leaves the board at 64 × 48 and adds no undo step.
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
        EXPECT_EQ(m_processor->board().size(), QSize(64, 48));
        EXPECT_FALSE(undoEnabled());
    }
}

}  // namespace
}  // namespace pixvane::test
