// The layout that wraps the editor's bars: one row at the width it asks
// for, a new row only where the next control would not fit.
#include "widgets/flow_layout.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>

namespace pixvane {
namespace {

TEST(FlowLayout, OneRowAtTheWidthItAsksForAndARowMoreOnlyWhereAControlWouldNotFit) {
    QWidget bars;
    auto* layout = new FlowLayout(&bars, 2);
    std::vector<QPushButton*> buttons;
    for (const int width : {40, 25, 60, 33, 50}) {
        auto* button = new QPushButton(&bars);
        button->setFixedSize(width, 20);
        layout->addWidget(button);
        buttons.push_back(button);
    }
    const auto rows = [&](int width) {
        bars.resize(width, layout->heightForWidth(width));
        layout->setGeometry(bars.rect());
        std::set<int> tops;
        for (const QPushButton* button : buttons) {
            EXPECT_TRUE(bars.rect().contains(button->geometry())) << "at " << width;
            tops.insert(button->y());
        }
        return tops.size();
    };
    const int oneRow = 40 + 25 + 60 + 33 + 50 + 4 * 2;
    EXPECT_EQ(layout->sizeHint(), QSize(oneRow, 20));
    EXPECT_EQ(rows(oneRow), 1u);
    EXPECT_EQ(layout->heightForWidth(oneRow), 20);
    EXPECT_EQ(rows(oneRow - 1), 2u) << "the last one a row lower";
    EXPECT_EQ(layout->heightForWidth(oneRow - 1), 42);
    EXPECT_EQ(rows(60), 5u) << "the widest alone on its row, no narrower than itself";
    EXPECT_EQ(layout->minimumSize().width(), 60);
}

}  // namespace
}  // namespace pixvane
