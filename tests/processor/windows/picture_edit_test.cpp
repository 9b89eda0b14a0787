// A dialog's edit applied to the picture without any window: each page
// does exactly what its kernel does, and says when it turns the picture.
#include "processor/windows/picture_edit.h"

#include "processor/core/geometry.h"
#include "processor/core/picture_fixtures.h"
#include "processor/core/pixel_adjustments.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace pixvane {
namespace {

// applyAdjustment writes the edited bytes and returns whether anything changed. It sets `turned`
// to the new size only for a quarter turn, and clears it otherwise. A -270 turn matches a 90 turn
// and gives 3x7 from 7x3. A half turn keeps 7x3, so no size is reported.
TEST(PictureEdit, EachPageDoesWhatItsKernelDoesAndTellsATurn) {
    const PictureSize size{7, 3};
    const PictureBytes picture = test::distinctPicture(size);
    using Kernel = std::function<bool(PictureBytes&)>;
    struct Case {
        const char* what;
        PictureEdit edit;
        Kernel kernel;  // none: the edit changes nothing
        std::optional<PictureSize> turned;
    };
    // Builds a PictureEdit for `page` with its other fields left at their defaults, then lets
    // `change` set the one field the case needs.
    const auto edit = [](AdjustMode page, auto change) {
        PictureEdit e;
        e.page = page;
        change(e);
        return e;
    };
    const Case cases[] = {
        {"saturation +30", edit(AdjustMode::Saturation, [](PictureEdit& e) { e.offset = 30; }),
         [&](PictureBytes& o) { return AdjustSaturation(picture, size, 30, o); }, std::nullopt},
        {"blue -40", edit(AdjustMode::Blue, [](PictureEdit& e) { e.offset = -40; }),
         [&](PictureBytes& o) { return AdjustPrimaryColour(picture, size, -40, ColourChannel::Blue, o); },
         std::nullopt},
        {"both flips",
         edit(AdjustMode::Flip, [](PictureEdit& e) { e.flipHorizontal = e.flipVertical = true; }),
         [&](PictureBytes& o) { return ApplyPendingFlips(picture, size, true, true, o); }, std::nullopt},
        {"a quarter-turn clockwise", edit(AdjustMode::Rotate, [](PictureEdit& e) { e.rotationAngle = 90; }),
         [&](PictureBytes& o) { return RotateClockwise(picture, size, o); }, PictureSize{3, 7}},
        {"three quarter-turns back", edit(AdjustMode::Rotate, [](PictureEdit& e) { e.rotationAngle = -270; }),
         [&](PictureBytes& o) { return RotateClockwise(picture, size, o); }, PictureSize{3, 7}},
        {"a half turn keeps the size",
         edit(AdjustMode::Rotate, [](PictureEdit& e) { e.rotationAngle = 180; }),
         [&](PictureBytes& o) { return Rotate180(picture, size, o); }, std::nullopt},
        {"turned all the way round", edit(AdjustMode::Rotate, [](PictureEdit& e) { e.rotationAngle = 0; }),
         nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBytes after;
        // `turned` starts non-empty, so an expected nullopt proves the call clears it rather than
        // leaving it as it was.
        std::optional<PictureSize> turned = PictureSize{1, 1};
        const bool changed = applyAdjustment(c.edit, picture, size, after, turned);
        EXPECT_EQ(turned, c.turned);
        // A case with no kernel expects no change. `after` is not compared, because the call may
        // leave it unset.
        if (!c.kernel) {
            EXPECT_FALSE(changed);
            continue;
        }
        ASSERT_TRUE(changed);
        PictureBytes expected;
        ASSERT_TRUE(c.kernel(expected));
        EXPECT_EQ(after, expected);
    }
}

}  // namespace
}  // namespace pixvane
