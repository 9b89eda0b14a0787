/*
 * Checks the about window's fixed layout, that its two pictures are drawn at the window's device
 * pixel ratio, that the notes picture changes with each hotkey passed in, and that only a
 * left-button press on the notes closes it.
 */
#include "app/about_window.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

// The baseline key set, in AboutKeys order; the other tests change one entry at a time against it.
const AboutKeys kDefaultKeys = {QStringLiteral("F10"), QStringLiteral("F11"), QStringLiteral("F12"),
                                QStringLiteral("F5")};

TEST(AboutWindow, ShowsTheNameStripAndTheNotes) {
    AboutWindow window(kDefaultKeys);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("关于"));
    EXPECT_EQ(window.size(), QSize(305, 295));
    // The labels are found by their object names, so renaming them in the window breaks these
    // lookups.
    auto* strip = window.findChild<QLabel*>(QStringLiteral("标签1"));
    auto* notes = window.findChild<QLabel*>(QStringLiteral("图片框1"));
    ASSERT_TRUE(strip && notes);
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 80, 295));
    // The notes start at x=79, overlapping the 80-wide strip by one column, and end at 79+226=305,
    // the window's width.
    EXPECT_EQ(notes->geometry(), QRect(79, 0, 226, 295));
    // Drawn with one pixel of the picture to each pixel of the screen, at
    // any scale (main_window_scaled runs this at 2).
    const qreal scale = window.devicePixelRatioF();
    for (const QLabel* label : {strip, notes}) {
        EXPECT_EQ(label->pixmap().devicePixelRatio(), scale);
        EXPECT_EQ(QSizeF(label->pixmap().size()), label->pixmap().deviceIndependentSize() * scale);
    }
    // The pictures' logical sizes are checked apart from the labels': the strip's 83x296 is larger
    // than its 80x295 label.
    EXPECT_EQ(strip->pixmap().deviceIndependentSize(), QSizeF(83, 296));
    EXPECT_EQ(notes->pixmap().deviceIndependentSize(), QSizeF(209, 277));
    // Light yellow behind the black text.
    const QImage image = notes->pixmap().toImage();
    // The rightmost pixel halfway down the notes is the background colour.
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() / 2), QColor(255, 255, 192));
}

TEST(AboutWindow, TheNotesNameTheKeysInUse) {
    const AboutKeys chosen = {QStringLiteral("Ctrl+F9"), QStringLiteral("F11"), QStringLiteral("Shift+F12"),
                              QStringLiteral("Alt+F4")};
    AboutWindow window(chosen);
    // Converted to RGB32 so the comparison with aboutNotes is on pixels, not on image formats.
    const QImage shown = window.findChild<QLabel*>(QStringLiteral("图片框1"))
                             ->pixmap()
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const qreal scale = window.devicePixelRatioF();
    EXPECT_EQ(shown, aboutNotes(chosen, scale));
    EXPECT_NE(shown, aboutNotes(kDefaultKeys, scale));
    // Each key changes what is drawn, the stop key in its sentence too.
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        AboutKeys one = kDefaultKeys;
        // F11 is the same in both sets, so entry 1 is set to Ctrl+F1 instead; every index then
        // differs from the baseline.
        one[i] = chosen[i] == kDefaultKeys[i] ? QStringLiteral("Ctrl+F1") : chosen[i];
        EXPECT_NE(aboutNotes(one), aboutNotes(kDefaultKeys)) << i;
    }
}

TEST(AboutWindow, ClosesOnAPressOnTheNotesOnly) {
    AboutWindow window(kDefaultKeys);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* strip = window.findChild<QLabel*>(QStringLiteral("标签1"));
    auto* notes = window.findChild<QLabel*>(QStringLiteral("图片框1"));

    // A full click on the strip must leave the window open.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(40, 100));
    EXPECT_TRUE(window.isVisible());
    QTest::mousePress(notes, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_TRUE(window.isVisible());
    // A press alone is sent, so the window has to close on the button going down, before any
    // release.
    QTest::mousePress(notes, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(window.isVisible()) << "closes when the button goes down";
}

}  // namespace
}  // namespace pixvane
