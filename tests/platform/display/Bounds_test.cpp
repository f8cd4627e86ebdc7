// Bounds are kept from frame to frame; whatever changes deep inside a subtree must show in them
// (and in the hit tests that skip subtrees by them) as if measured afresh.
#include <gtest/gtest.h>

#include <functional>

#include "platform/display/BitmapData.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "tests/support/Boxes.h"

using namespace platform;
using testsupport::filledRect;

namespace {

// Bounds measured from nothing kept: every drawing and child mapped on its own.
Rect measured(const DisplayObject& o, const Matrix& toSpace) {
    // The reference the kept bounds are compared with. It walks the whole subtree on each call and
    // stores nothing, so it cannot go stale.
    Rect r;
    bool any = false;
    Rect own = o.contentBounds();
    // Either side is enough: a drawing with width but no height still has an extent and counts.
    if (own.width > 0 || own.height > 0) {
        r = toSpace.applyBounds(own);
        any = true;
    }
    if (auto* c = dynamic_cast<const Container*>(&o))
        for (auto& child : c->children()) {
            // The matrices are joined on the way down, so each drawing is mapped once, straight
            // into the target space. Mapping boxes of boxes would give looser results: a 10 x 10
            // square turned by 45 degrees needs a box about 14.1 wide, and that box turned by 45
            // more needs 20, though the square itself then needs 10.
            Rect cb = measured(*child, child->matrix().then(toSpace));
            // A child with no extent comes back as a point at its origin; joining that in would
            // stretch the box towards a place where nothing is drawn.
            if (!(cb.width > 0 || cb.height > 0)) continue;
            // The first box is taken as it is. Joined with the initial rectangle at 0, 0, a box
            // starting at x = 100 would wrongly reach back to 0.
            if (!any) {
                r = cb;
                any = true;
            } else {
                double l = std::min(r.x, cb.x), t = std::min(r.y, cb.y);
                r = {l, t, std::max(r.right(), cb.right()) - l, std::max(r.bottom(), cb.bottom()) - t};
            }
        }
    if (!any) {
        // Nothing drawn anywhere: the result is an empty rectangle where the origin lands, e.g.
        // {3, -50, 0, 0} under a shift by 3 and -50.
        Point p = toSpace.apply({0, 0});
        return {p.x, p.y, 0, 0};
    }
    return r;
}

::testing::AssertionResult same(const Rect& a, const Rect& b) {
    // The margin grows with the values, as rounding does: 1e-9 near zero, about 1e-5 around 5000.
    auto close = [](double p, double q) { return std::abs(p - q) <= 1e-9 * (1 + std::abs(p) + std::abs(q)); };
    if (close(a.x, b.x) && close(a.y, b.y) && close(a.width, b.width) && close(a.height, b.height))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "{" << a.x << ", " << a.y << ", " << a.width << ", " << a.height
                                         << "}, measured {" << b.x << ", " << b.y << ", " << b.width << ", "
                                         << b.height << "}";
}

}  // namespace

// One tree goes through all the steps in turn. The checks after each step leave bounds kept, and
// the next step then has to make them out of date.
TEST(KeptBounds, FollowEveryChangeDeepInside) {
    auto stage = Stage::create(400, 400);
    auto page = Container::create();
    stage->addChild(page);
    std::vector<std::shared_ptr<Container>> rows;
    for (int i = 0; i < 40; ++i) {  // enough children for the per-child list
        auto row = Container::create();
        row->setY(i * 30);
        row->addChild(filledRect(0, 0, 100, 20));
        page->addChild(row);
        rows.push_back(row);
    }
    // Changes happen below stage > page > rows[7] > deep, so each must be noticed several
    // containers further up.
    auto deep = Container::create();
    rows[7]->addChild(deep);
    auto leaf = filledRect(5, 5, 10, 10);
    deep->addChild(leaf);
    auto text = TextField::create();
    deep->addChild(text);
    auto pixels = BitmapData::create(8, 8, true, 0xFF000000);
    auto picture = Bitmap::create(pixels);
    deep->addChild(picture);
    // Moves the page off the origin, so that its own space and the stage's give different numbers
    // and cannot be confused unnoticed.
    page->setX(3);
    page->setY(-50);

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The order matters: the disposed bitmap is the 50 x 900 one set just before, the child
    // removed last is the one just added at x = -1000, and the row taken out near the end is the
    // one that received the deep subtree.
    const Step steps[] = {
        {"as built", [] {}},
        {"a deep drawing grows", [&] { leaf->graphics().drawRect(-300, 0, 5, 5); }},
        {"a deep drawing is cleared", [&] { leaf->graphics().clear(); }},
        {"a deep drawing is assigned", [&] { leaf->graphics() = filledRect(0, 0, 500, 3)->graphics(); }},
        {"a deep object moves", [&] { deep->setX(-40); }},
        {"a deep object scales", [&] { deep->setScaleY(3); }},
        {"a deep object turns", [&] { deep->setRotation(30); }},
        {"a deep matrix is set", [&] { deep->setMatrix({1, 0.5, 0, 1, 4, 4}); }},
        {"the timeline places it", [&] { deep->setTransformByTimeline(10, 900, 2, 1, 0, 1); }},
        {"a text box widens", [&] { text->setWidth(700); }},
        {"a picture changes", [&] { picture->bitmapData = BitmapData::create(50, 900, true, 0); }},
        {"a shown bitmap is disposed", [&] { picture->bitmapData->dispose(); }},
        {"a child is added deep", [&] { deep->addChild(filledRect(-1000, 0, 1, 1)); }},
        {"a child is removed deep", [&] { deep->removeChildAt(deep->numChildren() - 1); }},
        {"a subtree moves to another row", [&] { rows[39]->addChild(deep); }},
        {"rows swap", [&] { page->swapChildrenAt(0, 39); }},
        {"a row goes to the front", [&] { page->setChildIndex(rows[1].get(), 0); }},
        {"a row is removed", [&] { page->removeChild(rows[39]); }},
        {"the page itself moves", [&] { page->setY(-5000); }},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_TRUE(same(page->getBounds(page.get()), measured(*page, Matrix{}))) << step.what;
        EXPECT_TRUE(same(page->getBounds(stage.get()), measured(*page, page->matrix()))) << step.what;
        // Also watches the row that loses the deep subtree halfway through: its box must shrink
        // again when the subtree moves to rows[39].
        EXPECT_TRUE(same(rows[7]->getBounds(stage.get()), measured(*rows[7], rows[7]->concatenatedMatrix())))
            << step.what;
        // Height is measured in the parent's space, so the page's own matrix takes part.
        EXPECT_DOUBLE_EQ(page->height(), measured(*page, page->matrix()).height) << step.what;
        // Turned spaces are measured piece by piece, as before.
        Matrix turned = page->matrix();
        // A turn rules out simply mapping one kept box for the whole page, which would come out
        // too large.
        turned.rotate(0.4);
        EXPECT_TRUE(same(page->boundsIn(turned), measured(*page, turned))) << step.what;
    }
}

TEST(KeptBounds, HitTestsSkipWhatLiesOutsideAndFindWhatLiesInside) {
    auto stage = Stage::create(400, 400);
    auto page = Container::create();
    stage->addChild(page);
    std::vector<std::shared_ptr<Container>> rows;
    // Rows are 40 high but 50 apart, which leaves a gap of 10 below each one.
    for (int i = 0; i < 200; ++i) {
        auto row = Container::create();
        row->graphics().beginFill(0xFFFFFF);
        row->graphics().drawRect(0, 0, 300, 40);
        row->setY(i * 50);
        page->addChild(row);
        rows.push_back(row);
    }
    page->setY(-4000);  // row 80 at the top
    EXPECT_EQ(stage->interactiveTargetAt({10, 10}), rows[80].get());
    // y = 45 is 4045 within the page: row 80 ends at 4040 and row 81 starts at 4050. The page
    // draws nothing itself, so nothing takes the pointer.
    EXPECT_EQ(stage->interactiveTargetAt({10, 45}), nullptr);  // the gap between rows
    EXPECT_EQ(stage->getObjectsUnderPoint({10, 60}).size(), 2u);  // the page and row 81
    // A row that moves under the point is found there at once.
    rows[199]->setY(4000);
    // The row went from 9950 to 4000 and now covers row 80. It comes later in the child list, so
    // it lies in front and wins.
    EXPECT_EQ(stage->interactiveTargetAt({10, 10}), rows[199].get());
    EXPECT_TRUE(rows[199]->hitTestPoint(10, 10, true));
    // Row 5 sits at 250 - 4000 = -3750 on the stage, far from the point.
    EXPECT_FALSE(rows[5]->hitTestPoint(10, 10, true));
    // A hit area may lie anywhere: the row takes the pointer there.
    auto area = Container::create();
    area->graphics().beginFill(0);
    area->graphics().drawRect(0, 0, 20, 20);
    area->setX(350);
    area->setY(350);
    stage->addChild(area);
    // Row 3 lies at 150 - 4000 = -3850, so skipping it by its own bounds would miss the hit area,
    // which covers 350 to 370 on the stage.
    rows[3]->mouseChildren = false;
    rows[3]->hitArea = area;
    // The area is itself on the stage at that point; with the mouse turned off it does not take
    // the pointer in place of the row.
    area->mouseEnabled = false;
    EXPECT_EQ(stage->interactiveTargetAt({360, 360}), rows[3].get());
}
