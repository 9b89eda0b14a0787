#include "app/about_window.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

TEST(AboutWindow, ShowsTheNameStripAndTheNotes) {
    AboutWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("关于"));
    EXPECT_EQ(window.size(), QSize(305, 295));
    auto* strip = window.findChild<QLabel*>(QStringLiteral("标签1"));
    auto* notes = window.findChild<QLabel*>(QStringLiteral("图片框1"));
    ASSERT_TRUE(strip && notes);
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 80, 295));
    EXPECT_EQ(notes->geometry(), QRect(79, 0, 226, 295));
    EXPECT_EQ(strip->pixmap().size(), QSize(83, 296));
    EXPECT_EQ(notes->pixmap().size(), QSize(209, 277));
    // Light yellow behind the black text.
    const QImage image = notes->pixmap().toImage();
    EXPECT_EQ(image.pixelColor(208, 140), QColor(255, 255, 192));
}

TEST(AboutWindow, ClosesOnAPressOnTheNotesOnly) {
    AboutWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* strip = window.findChild<QLabel*>(QStringLiteral("标签1"));
    auto* notes = window.findChild<QLabel*>(QStringLiteral("图片框1"));

    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(40, 100));
    EXPECT_TRUE(window.isVisible());
    QTest::mousePress(notes, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_TRUE(window.isVisible());
    QTest::mousePress(notes, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(window.isVisible()) << "closes when the button goes down";
}

}  // namespace
}  // namespace pixvane
