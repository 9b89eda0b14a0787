// AdjustDialog through its real widgets: the previews' geometry, the slider
// labels and previews, OK at full size against the kernels, flips and turns,
// and Cancel.
#include "processor/windows/adjust_dialog.h"

#include "processor/core/geometry.h"
#include "processor/core/pixel_adjustments.h"
#include "processor_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

namespace pixvane::test {
namespace {

// Looks a child widget up by its object name, so the dialog's widgets are reached as the dialog
// itself names them; Qt's findChild gives null when no child matches the name and type.
template <typename T>
T* part(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromUtf8(name));
}

// What the kernel gives for the whole of `picture`.
using Kernel = std::function<bool(const PictureBytes&, PictureSize, PictureBytes&)>;
// Converts `picture` to bytes and runs `kernel` on the whole picture at its own size. It checks
// that the kernel reports success and that the output size is `resultSize`, then returns the image
// anyway, so a failed kernel shows up as a mismatch in the caller's comparison.
QImage kernelResult(const QImage& picture, const Kernel& kernel, PictureSize resultSize) {
    PictureBytes out;
    EXPECT_TRUE(kernel(imageToPicture(picture), {picture.width(), picture.height()}, out));
    QImage image = pictureToImage(out);
    EXPECT_EQ(image.size(), QSize(resultSize.width, resultSize.height));
    return image;
}

// The preview box is 160 by 160 inside a 164 by 164 frame, so a preview is offset by 2 and
// centred. For example, 1366x768 scales to 160 by 89 (160*768/1366 = 89.9, truncated), and its top
// is (160-89)/2 + 2 = 37.
TEST_F(ProcessorTest, PreviewsKeepThePictureProportionsCentredInTheirBoxes) {
    struct Case {
        QSize picture;
        QRect preview;
    };
    const Case cases[] = {
        {{1024, 768}, {2, 22, 160, 120}},
        {{600, 800}, {22, 2, 120, 160}},
        {{300, 300}, {2, 2, 160, 160}},
        {{1366, 768}, {2, 37, 160, 89}},
    };
    for (const Case& c : cases) {
        // The picture widths are all different, so the width alone identifies the failing case.
        SCOPED_TRACE(c.picture.width());
        ProcessorWindow& w = open(asymmetricImage(c.picture.width(), c.picture.height()));
        AdjustDialog dialog(w.board().content(), AdjustMode::Saturation, &w);
        EXPECT_EQ(dialog.beforePreview().geometry(), c.preview);
        EXPECT_EQ(dialog.afterPreview().geometry(), c.preview);
        // Before any slider moves, the after-preview starts as a copy of the before-preview.
        EXPECT_EQ(dialog.beforePreview().content(), dialog.afterPreview().content());
        // The before-preview is the picture scaled down.
        const QImage expected =
            boardImage().scaled(c.preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Only the size is compared with the smoothly scaled board image, not the pixels.
        EXPECT_EQ(dialog.beforePreview().content().size(), expected.size());
        // The after-preview sits left, the before-preview right.
        EXPECT_EQ(part<QWidget>(dialog, "图片框2")->geometry(), QRect(10, 17, 164, 164));
        EXPECT_EQ(part<QWidget>(dialog, "图片框1")->geometry(), QRect(181, 17, 164, 164));
        EXPECT_EQ(dialog.height(), 320);
    }
}

// A 2000x10 picture scaled into the 160 box is 160*10/2000 = 0.8 pixels high, which truncates to
// 0. The edit must still be applied to the full picture.
TEST_F(ProcessorTest, APictureTooWideForAPreviewStillTakesItsEditAtFullSize) {
    const QImage picture = asymmetricImage(2000, 10);
    ProcessorWindow& w = open(picture);
    AdjustDialog dialog(w.board().content(), AdjustMode::Brightness, &w);
    EXPECT_EQ(dialog.beforePreview().height(), 0);
    auto* slider = part<QSlider>(dialog, "亮度滑块条");
    // Slider position 150 is offset 50, because 100 is the middle of the 0..200 range.
    slider->setValue(150);
    w.applyEdit(dialog.edit());  // as OK does
    EXPECT_EQ(boardImage(),
              kernelResult(picture, [](auto& p, auto s, auto& o) { return AdjustBrightness(p, s, 50, o); },
                           {2000, 10}));
}

// Each slider runs from 0 to 200 with 100 as zero, and its label shows position minus 100: 60
// shows -40 and 200 shows 100. The label stays empty until the first move.
TEST_F(ProcessorTest, SliderLabelsShowTheOffsetAndThePreviewStartsFromTheBeforePreview) {
    ProcessorWindow& w = open(asymmetricImage(320, 240));
    struct Slider {
        AdjustMode mode;
        const char* slider;
        const char* label;
    };
    const Slider sliders[] = {
        {AdjustMode::Saturation, "饱和度滑块条", "饱和度标签"},
        {AdjustMode::Brightness, "亮度滑块条", "亮度标签"},
        {AdjustMode::Contrast, "对比度滑块条", "对比度标签"},
        {AdjustMode::Red, "红色滑块条", "红色标签"},
        {AdjustMode::Green, "绿色滑块条", "绿色标签"},
        {AdjustMode::Blue, "蓝色滑块条", "蓝色标签"},
    };
    for (const Slider& s : sliders) {
        SCOPED_TRACE(s.slider);
        // A new dialog is built for each mode on the same window, so each slider starts from
        // position 100.
        AdjustDialog dialog(w.board().content(), s.mode, &w);
        auto* slider = part<QSlider>(dialog, s.slider);
        auto* label = part<QLabel>(dialog, s.label);
        ASSERT_TRUE(slider && label);
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 200);
        EXPECT_EQ(slider->value(), 100);
        EXPECT_TRUE(label->text().isEmpty());
        slider->setValue(60);
        EXPECT_EQ(label->text(), QStringLiteral("-40"));
        slider->setValue(200);
        EXPECT_EQ(label->text(), QStringLiteral("100"));
        // Applied once to the unchanged before-preview, not on top of -40.
        const QImage before = dialog.beforePreview().content();
        slider->setValue(130);
        PictureBytes expected;
        const PictureBytes snapshot = imageToPicture(before);
        const PictureSize size{before.width(), before.height()};
        switch (s.mode) {
            case AdjustMode::Saturation:
                AdjustSaturation(snapshot, size, 30, expected);
                break;
            case AdjustMode::Brightness:
                AdjustBrightness(snapshot, size, 30, expected);
                break;
            case AdjustMode::Contrast:
                AdjustContrast(snapshot, size, 30, expected);
                break;
            case AdjustMode::Red:
                AdjustPrimaryColour(snapshot, size, 30, ColourChannel::Red, expected);
                break;
            case AdjustMode::Green:
                AdjustPrimaryColour(snapshot, size, 30, ColourChannel::Green, expected);
                break;
            // Blue is the only mode left in the table, so it falls through here.
            default:
                AdjustPrimaryColour(snapshot, size, 30, ColourChannel::Blue, expected);
                break;
        }
        EXPECT_EQ(dialog.afterPreview().content(), pictureToImage(expected));
        slider->setValue(100);
        EXPECT_EQ(label->text(), QStringLiteral("0"));
        // Only these three kernels are expected to return the before-preview unchanged at offset
        // 0; the primary-colour pages are not checked here.
        if (s.mode == AdjustMode::Saturation || s.mode == AdjustMode::Brightness ||
            s.mode == AdjustMode::Contrast) {
            EXPECT_EQ(dialog.afterPreview().content(), before) << "offset 0 shows the picture unchanged";
        }
    }
}

// Each case reaches the dialog the way the toolbar does. openAdjustDialog runs the dialog modally
// while the scripted callback sets the slider and clicks 按钮1. The board, the history and the
// undo/redo actions are then checked against the kernel applied once to the full picture.
TEST_F(ProcessorTest, OkAppliesExactlyTheKernelToTheWholePictureAsOneEdit) {
    const QImage picture = asymmetricImage(97, 61);
    struct Case {
        AdjustMode mode;
        const char* slider;
        int position;
        Kernel kernel;
    };
    const Case cases[] = {
        {AdjustMode::Saturation, "饱和度滑块条", 170,
         [](auto& p, auto s, auto& o) { return AdjustSaturation(p, s, 70, o); }},
        {AdjustMode::Saturation, "饱和度滑块条", 25,
         [](auto& p, auto s, auto& o) { return AdjustSaturation(p, s, -75, o); }},
        {AdjustMode::Contrast, "对比度滑块条", 140,
         [](auto& p, auto s, auto& o) { return AdjustContrast(p, s, 40, o); }},
        // Offset 0: no change, still an edit.
        {AdjustMode::Brightness, "亮度滑块条", 100,
         [](auto& p, auto s, auto& o) { return AdjustBrightness(p, s, 0, o); }},
        // Offset 0 on a primary colour still clamps the channel.
        {AdjustMode::Green, "绿色滑块条", 100,
         [](auto& p, auto s, auto& o) { return AdjustPrimaryColour(p, s, 0, ColourChannel::Green, o); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        // Every case opens a new window, so the history holds only this one edit.
        ProcessorWindow& w = open(picture);
        // Opened as the toolbar opens it: OK hands back the edit, and the
        // window applies it.
        int result = -1;
        whenModalOpens([&](QWidget& dialog) {
            part<QSlider>(dialog, c.slider)->setValue(c.position);
            part<QPushButton>(dialog, "按钮1")->click();
            // The result is read inside the callback, while the dialog still exists.
            result = static_cast<QDialog&>(dialog).result();
        });
        w.openAdjustDialog(c.mode);
        const QImage expected = kernelResult(picture, c.kernel, {97, 61});
        EXPECT_EQ(boardImage(), expected);
        EXPECT_EQ(result, QDialog::Accepted);
        // After one edit, processorPicture holds the picture before the edit and undoPicture holds
        // the picture after it.
        EXPECT_EQ(w.history().processorPicture, imageToPicture(picture));
        EXPECT_EQ(w.history().undoPicture, imageToPicture(expected));
        // Colour adjustments keep the size, so the edit is not marked as a resize.
        EXPECT_FALSE(w.history().lastEditResized);
        EXPECT_TRUE(undoEnabled());
        EXPECT_FALSE(redoEnabled());
    }
}

// Each case is run twice. First it is cancelled on a window that already holds an edit, and
// nothing may change. Then it is accepted on a new window and must match the kernel. Three
// clockwise turns equal one counter-clockwise turn, two flips equal a half turn, and presses that
// cancel out need no kernel.
TEST_F(ProcessorTest, FlipsAndTurnsAreAppliedOnOkAndCancelChangesNothing) {
    const QImage picture = asymmetricImage(45, 20);
    const PictureSize size{45, 20};
    struct Case {
        const char* what;
        AdjustMode mode;
        std::vector<const char*> presses;
        Kernel kernel;  // empty: no change
        bool resized;
    };
    const Case cases[] = {
        {"one clockwise turn",
         AdjustMode::Rotate,
         {"顺时针旋转按钮"},
         [](auto& p, auto s, auto& o) { return RotateClockwise(p, s, o); },
         true},
        {"three clockwise turns",
         AdjustMode::Rotate,
         {"顺时针旋转按钮", "顺时针旋转按钮", "顺时针旋转按钮"},
         [](auto& p, auto s, auto& o) { return RotateCounterClockwise(p, s, o); },
         true},
        {"half a turn",
         AdjustMode::Rotate,
         {"逆时针旋转按钮", "逆时针旋转按钮"},
         [](auto& p, auto s, auto& o) { return Rotate180(p, s, o); },
         false},
        {"there and back", AdjustMode::Rotate, {"逆时针旋转按钮", "顺时针旋转按钮"}, {}, false},
        {"both flips",
         AdjustMode::Flip,
         {"水平翻转按钮", "垂直翻转按钮"},
         [](auto& p, auto s, auto& o) { return Rotate180(p, s, o); },
         false},
        {"one flip twice", AdjustMode::Flip, {"水平翻转按钮", "水平翻转按钮"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cancel first: nothing changes, whatever was pressed.
        ProcessorWindow& w = open(picture);
        // A prior edit puts something in the history and enables undo, so the cancel check can
        // show that both are left as they were.
        w.onToolbarClick(ProcessorWindow::Negative);
        const EditHistory history = w.history();
        const QImage edited = boardImage();
        const QPoint position = w.board().pos();
        {
            AdjustDialog dialog(w.board().content(), c.mode, &w);
            for (const char* press : c.presses) part<QToolButton>(dialog, press)->click();
            part<QPushButton>(dialog, "按钮2")->click();
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        }
        EXPECT_EQ(boardImage(), edited);
        EXPECT_EQ(w.board().pos(), position);
        EXPECT_EQ(w.history().processorPicture, history.processorPicture);
        EXPECT_EQ(w.history().undoPicture, history.undoPicture);
        EXPECT_TRUE(undoEnabled());

        // Then OK on a fresh window.
        ProcessorWindow& fresh = open(picture);
        AdjustDialog dialog(fresh.board().content(), c.mode, &fresh);
        for (const char* press : c.presses) part<QToolButton>(dialog, press)->click();
        fresh.applyEdit(dialog.edit());  // as OK does
        // Only a quarter turn swaps the sides: 45x20 becomes 20x45. A half turn and the flips keep
        // 45x20.
        const PictureSize after = c.resized ? quarterTurnedSize(size) : size;
        const QImage expected = c.kernel ? kernelResult(picture, c.kernel, after) : picture;
        EXPECT_EQ(boardImage(), expected);
        EXPECT_EQ(fresh.history().lastEditResized, c.resized);
        if (c.resized) {
            EXPECT_EQ(fresh.history().sizeBefore, size);
            EXPECT_EQ(fresh.history().sizeAfter, after);
            // After a resize, the board must sit at the centred position for the new size inside
            // the window's 图片框1 frame.
            const QPoint centred = centreBoard(fresh.findChild<QWidget*>(QStringLiteral("图片框1"))->size(),
                                               {after.width, after.height});
            EXPECT_EQ(fresh.board().pos(), centred) << "re-centred";
            // Undo and Redo restore the old and the new picture, and with them the two sizes
            // recorded in the history.
            fresh.onToolbarClick(ProcessorWindow::Undo);
            EXPECT_EQ(boardImage(), picture);
            fresh.onToolbarClick(ProcessorWindow::Redo);
            EXPECT_EQ(boardImage(), expected);
        }
        EXPECT_TRUE(undoEnabled());
    }
}

// In rotate mode the whole 300x100 picture is squeezed into the full 160 by 160 square rather than
// kept in proportion. This way a quarter turn keeps the preview square, and the pixel at (0,0)
// moves to (159,0).
TEST_F(ProcessorTest, TheRotatePreviewIsTheWholePictureInTheSquareAndTurnsWithThePresses) {
    ProcessorWindow& w = open(asymmetricImage(300, 100));
    AdjustDialog dialog(w.board().content(), AdjustMode::Rotate, &w);
    EXPECT_EQ(dialog.beforePreview().geometry(), QRect(0, 0, 160, 160));
    const QImage square = dialog.afterPreview().content();
    part<QToolButton>(dialog, "顺时针旋转按钮")->click();
    EXPECT_EQ(dialog.rotationAngle(), 90);
    EXPECT_EQ(dialog.afterPreview().size(), QSize(160, 160));
    EXPECT_EQ(dialog.afterPreview().content().pixel(159, 0), square.pixel(0, 0)) << "top-left went top-right";
    // Three more clockwise turns make four in all, so the angle wraps back to 0 and the preview
    // matches the original square.
    for (int i = 0; i < 3; ++i) part<QToolButton>(dialog, "顺时针旋转按钮")->click();
    EXPECT_EQ(dialog.rotationAngle(), 0);
    EXPECT_EQ(dialog.afterPreview().content(), square);
}

}  // namespace
}  // namespace pixvane::test
