/*
 * Checks that fillToolbar turns an array of entries into toolbar actions in the same order, with a
 * default-constructed entry becoming a separator, and that it gives the toolbar a fixed look:
 * 16x15 icons, text under the icon, neither movable nor floatable. The icon factory receives each
 * entry's shade, as the colour read back from each icon shows, and the click callback receives the
 * entry's index in the array.
 */
#include "widgets/toolbar_builder.h"

#include <QAction>
#include <QImage>
#include <QPixmap>
#include <QToolBar>

#include <gtest/gtest.h>

#include <vector>

namespace pixvane {
namespace {

enum class Shade { Red, Blue };

// Solid 16x15 fill, the toolbar's icon size, so iconColour later asks for the icon at its own
// size.
QIcon shadeIcon(Shade shade) {
    QImage image(16, 15, QImage::Format_RGB32);
    image.fill(shade == Shade::Red ? Qt::red : Qt::blue);
    return QIcon(QPixmap::fromImage(image));
}

// Samples pixel (8,7) near the centre of the icon rendered at 16x15; on a solid fill it gives the
// entry's colour.
QRgb iconColour(const QAction& action) { return action.icon().pixmap(QSize(16, 15)).toImage().pixel(8, 7); }

TEST(ToolbarBuilder, EachEntryBecomesANamedActionOrASeparator) {
    // The empty middle entry is the one expected to become a separator.
    const std::array<ToolbarEntry<Shade>, 3> entries = {{
        {"红", "红色按钮", Shade::Red},
        {},
        {"蓝", "蓝色按钮", Shade::Blue},
    }};
    QToolBar toolbar;
    std::vector<int> clicked;
    const std::array<QAction*, 3> actions =
        fillToolbar(toolbar, entries, shadeIcon, [&clicked](int position) { clicked.push_back(position); });

    EXPECT_EQ(toolbar.iconSize(), QSize(16, 15));
    EXPECT_EQ(toolbar.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(toolbar.isMovable());
    EXPECT_FALSE(toolbar.isFloatable());
    ASSERT_EQ(toolbar.actions().size(), 3);
    for (int position = 0; position < 3; ++position) {
        // The returned array lines up with the entries, so index 1 holds the separator action.
        EXPECT_EQ(toolbar.actions().at(position), actions[static_cast<std::size_t>(position)]);
    }
    EXPECT_TRUE(actions[1]->isSeparator());

    struct Expected {
        int position;
        const char* caption;
        const char* tooltip;
        QRgb colour;
    };
    for (const Expected& e :
         {Expected{0, "红", "红色按钮", qRgb(255, 0, 0)}, Expected{2, "蓝", "蓝色按钮", qRgb(0, 0, 255)}}) {
        SCOPED_TRACE(e.position);
        const QAction& action = *actions[static_cast<std::size_t>(e.position)];
        // Names count separators too, so the second button is toolbar2, not toolbar1.
        EXPECT_EQ(action.objectName(), QStringLiteral("toolbar%1").arg(e.position));
        EXPECT_EQ(action.text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(action.toolTip(), QString::fromUtf8(e.tooltip));
        EXPECT_EQ(iconColour(action), e.colour);
    }

    // Triggering in the order 2, 0, 1 shows the callback reports each action's position rather
    // than the trigger order, and that the separator reports nothing.
    actions[2]->trigger();
    actions[0]->trigger();
    actions[1]->trigger();
    EXPECT_EQ(clicked, (std::vector<int>{2, 0})) << "a click tells its position; a separator none";
}

}  // namespace
}  // namespace pixvane
