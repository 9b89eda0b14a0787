// The pin of a region marked first, on the real X server: F12, a region
// dragged, "钉在桌面" in the editor that opens; the pin covers the region's
// place on the screen, showing the very pixels that were there.
#include "app/x11_main_window.h"
#include "capture/region_overlay.h"
#include "editor/editor_window.h"
#include "editor/pin_window.h"
#include "support/x11_helpers.h"
#include "widgets/drawing_board.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace pixvane {
namespace {

using namespace testing_x11;

TEST(PinOfARegionOnX11, CoversThePlaceTheRegionWasCutFrom) {
    X11MainWindow app;
    ASSERT_TRUE(app.showMarkingRegions());
    ASSERT_TRUE(app.startRegion());
    const QImage frozen = app.window.capture().overlay()->board().content().copy();

    // The editor holds the event loop until it closes: driven from a timer.
    bool done = false;
    bool busy = false;
    QRect pinnedAt;
    QImage onScreen;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* editor = qobject_cast<EditorWindow*>(QApplication::activeModalWidget());
        if (busy || done || editor == nullptr || !editor->isVisible()) {
            return;
        }
        busy = true;
        QTest::qWait(200);
        editor->pin();
        QPointer<PinWindow> pinned;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* pin = qobject_cast<PinWindow*>(widget); pin != nullptr && pin->isVisible()) {
                pinned = pin;
            }
        }
        if (pinned != nullptr && QTest::qWaitForWindowExposed(pinned)) {
            QTest::qWait(300);
            pinnedAt = clientRect(QString::number(pinned->winId()));
            onScreen = rootDump();
            delete pinned.data();
        }
        editor->reject();
        done = true;
        busy = false;
    });
    driver.start(50);
    pointerTo(QPoint(100, 120));
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    pointerTo(QPoint(300, 270));
    pointerTo(QPoint(500, 420));
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));

    // Inside the rubber band's two-pixel outline.
    const QRect region(102, 122, 396, 296);
    EXPECT_EQ(pinnedAt, region);
    ASSERT_FALSE(onScreen.isNull());
    const QImage shown = onScreen.copy(region);
    const QImage was = frozen.copy(region).convertToFormat(QImage::Format_RGB32);
    int differ = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < region.height(); ++y) {
        for (int x = 0; x < region.width(); ++x) {
            if (shown.pixel(x, y) != was.pixel(x, y)) {
                first = differ++ == 0 ? QPoint(x, y) : first;
            }
        }
    }
    EXPECT_EQ(differ, 0) << "the region's pixels where they were; the first differs at " << first.x() << ","
                         << first.y() << ": " << std::hex << shown.pixel(first) << " for "
                         << was.pixel(first);
}

}  // namespace
}  // namespace pixvane
