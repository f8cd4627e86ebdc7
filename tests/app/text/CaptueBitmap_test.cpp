// Bitmap strips of tall text areas, and the single snapshots.
#include "app/CaptueBitmap.h"

#include <gtest/gtest.h>

#include "platform/core/Trace.h"
#include "platform/display/Container.h"

using platform::Bitmap;
using platform::Container;
using platform::Shape;
using platform::String;

namespace {

// A filled area: red on its first 10 units of height, blue below.
std::shared_ptr<Shape> area(const String& name, double w, double h) {
    auto s = Shape::create();
    s->graphics().beginFill(0x0000FF);
    s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    // Drawn second, so it covers the top of the blue. The colour of a pixel then tells how far
    // down the area it was taken. An area under 10 high is red throughout.
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(0, 0, w, std::min(10.0, h));
    s->graphics().endFill();
    s->setName(name);
    return s;
}

// Lists the names from back to front, so one comparison checks both which strips exist and how
// they are stacked.
std::vector<String> childNames(const Container& c) {
    std::vector<String> out;
    for (const auto& ch : c.children()) out.push_back(ch->name());
    return out;
}

// At scale 2 the 5000 units become 10000 pixels, which are cut into 4000 + 4000 + 2000.
TEST(CaptueBitmap, TallAreaGetsStripsOfAtMost4000Pixels) {
    auto box = Container::create();
    auto a = area(u"body", 10, 5000);
    a->setX(3);
    a->setY(7);
    box->addChild(a);
    auto last = CaptueBitmap::captureBigTextFields(a, 2);
    ASSERT_TRUE(last);
    const auto strips = CaptueBitmap::stripsOf(*a);
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(last, strips[2]);
    const int heights[] = {4000, 4000, 2000};
    // The area starts at y = 7, and 4000 pixels at scale 2 cover 2000 units, so the strips start
    // at 7, 7 + 2000 and 7 + 4000.
    const double tops[] = {7, 2007, 4007};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(strips[i]->name(), u"addedImage_havetoremove_body" + platform::S(std::to_string(i + 1)));
        EXPECT_EQ(strips[i]->bitmapData->width(), 20);
        EXPECT_EQ(strips[i]->bitmapData->height(), heights[i]);
        EXPECT_EQ(strips[i]->x(), 3);
        EXPECT_EQ(strips[i]->y(), tops[i]);
        // Half scale undoes the double resolution: 20 pixels show as the 10 units of the area.
        EXPECT_EQ(strips[i]->scaleX(), 0.5);
        EXPECT_TRUE(strips[i]->smoothing);
        EXPECT_EQ(box->getChildIndex(strips[i].get()), i + 1);  // on top, in order
    }
    // The strips stand in for the area, so it is hidden while they are shown.
    EXPECT_FALSE(a->visible());
    // The picture is the area itself: red at the top of the first strip, blue further down.
    EXPECT_EQ(strips[0]->bitmapData->getPixel32(5, 5), 0xFFFF0000u);
    // Row 100 is 50 units down, well below the 10 red units.
    EXPECT_EQ(strips[0]->bitmapData->getPixel32(5, 100), 0xFF0000FFu);
    // Row 1999 is the last one of a 2000 pixel strip, so the picture reaches its lower edge.
    EXPECT_EQ(strips[2]->bitmapData->getPixel32(5, 1999), 0xFF0000FFu);

    // A fractional height is covered by whole units.
    auto small = area(u"small", 10, 150.4);
    box->addChild(small);
    CaptueBitmap::captureBigTextFields(small, 1);
    ASSERT_EQ(CaptueBitmap::stripsOf(*small).size(), 1u);
    // At scale 1 the 150.4 units need 151 rows; rounding down would lose the last part of a line.
    EXPECT_EQ(CaptueBitmap::stripsOf(*small)[0]->bitmapData->height(), 151);
}

TEST(CaptueBitmap, StripsBelongToTheirOwnArea) {
    auto box = Container::create();
    // The names are chosen to clash: the first strip of "A1" ends in "A11", which also begins like
    // a strip of "A". Matching by prefix alone would mix the two areas up.
    auto a = area(u"A", 10, 30), a1 = area(u"A1", 10, 30);
    a1->setY(40);
    box->addChild(a);
    box->addChild(a1);
    CaptueBitmap::captureBigTextFields(a, 1);
    CaptueBitmap::captureBigTextFields(a1, 1);
    // Capturing again replaces the area's strips; the other area's stay.
    CaptueBitmap::captureBigTextFields(a, 1);
    // The new strip of "A" is added on top, so it now comes after the strip of "A1".
    EXPECT_EQ(childNames(*box), (std::vector<String>{u"A", u"A1", u"addedImage_havetoremove_A11",
                                                     u"addedImage_havetoremove_A1"}));
    CaptueBitmap::deleteCapturedBigText(*a);
    EXPECT_TRUE(a->visible());
    EXPECT_EQ(childNames(*box), (std::vector<String>{u"A", u"A1", u"addedImage_havetoremove_A11"}));
    // Showing "A" again must not bring back "A1", whose own strip still covers it.
    EXPECT_FALSE(a1->visible());
    // An area without strips is only shown again.
    a->setVisible(false);
    CaptueBitmap::deleteCapturedBigText(*a);
    EXPECT_TRUE(a->visible());
    // Two areas and the strip of "A1" remain.
    EXPECT_EQ(box->numChildren(), 3);
}

TEST(CaptueBitmap, TheContainersMaskIsSetAsideForTheCapture) {
    auto outer = Container::create();
    auto box = Container::create();
    outer->addChild(box);
    auto a = area(u"masked", 10, 40);
    box->addChild(a);
    auto mask = Shape::create();  // above the area: drawn, it would blacken the text
    mask->graphics().beginFill(0);
    mask->graphics().drawRect(0, 0, 10, 5);
    mask->graphics().endFill();
    box->addChild(mask);
    // The mask is 5 units high and the area 40, so a capture with the mask in force would lose
    // most of the area.
    box->setMask(mask);
    auto strip = CaptueBitmap::captureBigTextFields(a, 1);
    ASSERT_TRUE(strip);
    // Below the mask's rectangle the text is there, and the mask shape itself is not drawn.
    EXPECT_EQ(strip->bitmapData->getPixel32(5, 30), 0xFF0000FFu);
    // Row 2 lies inside the mask's rectangle: red means the area was drawn there and not the black
    // shape above it.
    EXPECT_EQ(strip->bitmapData->getPixel32(5, 2), 0xFFFF0000u);
    // The capture must put the mask back, or the container would be shown unclipped afterwards.
    EXPECT_EQ(box->mask(), mask);
    EXPECT_TRUE(mask->visible());
}

TEST(CaptueBitmap, AreasThatCannotBeCapturedAreLeftShown) {
    platform::TraceCapture log;
    auto loose = area(u"loose", 10, 10);
    // Strips are added beside the area, so without a parent there is no place for them and the
    // result is null.
    EXPECT_EQ(CaptueBitmap::captureBigTextFields(loose, 2), nullptr);
    EXPECT_TRUE(log.contains("in no container"));
    auto box = Container::create();
    // Nothing is drawn in this shape, so it has no size to make a bitmap from.
    auto flat = Shape::create();
    box->addChild(flat);
    EXPECT_EQ(CaptueBitmap::captureBigTextFields(flat, 2), nullptr);
    EXPECT_TRUE(flat->visible());
    // Wider than any bitmap can be: nothing half done.
    auto wide = area(u"wide", 40000, 10);
    box->addChild(wide);
    EXPECT_EQ(CaptueBitmap::captureBigTextFields(wide, 1), nullptr);
    EXPECT_TRUE(wide->visible());
    // Only the two areas are left: a refused capture adds no strip.
    EXPECT_EQ(box->numChildren(), 2);
}

TEST(CaptueBitmap, SingleSnapshots) {
    auto box = Container::create();
    auto a = area(u"pic", 20, 30);
    a->setX(5);
    a->setY(6);
    box->addChild(a);

    auto one = CaptueBitmap::capture(*a, 2);
    // 20 x 30 units at scale 2 give 40 x 60 pixels, shown at half scale.
    EXPECT_EQ(one->bitmapData->width(), 40);
    EXPECT_EQ(one->bitmapData->height(), 60);
    EXPECT_EQ(one->scaleX(), 0.5);
    EXPECT_EQ(one->bitmapData->getPixel32(1, 1), 0xFFFF0000u);

    auto two = CaptueBitmap::capture2(*a, 1);
    EXPECT_EQ(two->bitmapData->width(), 20);
    EXPECT_FALSE(two->bitmapData->transparent());
    EXPECT_EQ(two->bitmapData->getPixel32(1, 1), 0xFFFF0000u);
    // Unlike the first snapshot's checks, these also cover the position, which is taken over from
    // the area.
    EXPECT_EQ(two->x(), 5);
    EXPECT_EQ(two->y(), 6);

    // Turned and stretched on purpose: the next snapshot must still show the area in its own
    // upright size.
    a->setRotation(30);
    a->setScaleX(2);
    auto three = CaptueBitmap::capture3(*a, 1, 4);
    // 20 + 4 and 30 + 4: the last argument adds to both sides, while the stretch and the turn add
    // nothing.
    EXPECT_EQ(three->bitmapData->width(), 24);
    EXPECT_EQ(three->bitmapData->height(), 34);
    EXPECT_EQ(three->bitmapData->getPixel32(1, 1), 0xFFFF0000u);
    // The turn is back after the capture; the tolerance allows for rounding in the angle.
    EXPECT_NEAR(a->rotation(), 30, 1e-9);
}

}  // namespace
