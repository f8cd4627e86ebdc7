// Anchored stage items on a 400 x 600 design stage: the document's 24 layout rules on a taller
// and a wider screen, then the rules' edge cases one by one.
#include <cmath>
#include <vector>

#include "AnchorsTestEnv.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"

using platform::Clip;
using platform::Container;
using platform::DisplayObject;
using platform::Point;
using platform::String;
using stageManager::StageManager;

namespace {

struct Rule {
    const char16_t* name;
    int32_t x, y;
    bool stretchX, stretchY;
};

// The document's rules, in its order.
constexpr Rule kRules[] = {
    {u"b_mc", 0, -1, false, false},           {u"wate", 0, -1, false, false},
    {u"gallery", 0, -1, false, false},        {u"paeen_css", 0, 1, false, false},
    {u"slider_mc", 0, -1, false, false},      {u"titleline", 0, -1, false, false},
    {u"scroll_mc", 0, -1, false, false},      {u"sliderMenu_mc", 0, -1, false, false},
    {u"PageManager_mc", 0, -1, false, false}, {u"introback_css", 0, -1, false, true},
    {u"title_css", 0, -1, false, false},      {u"backanim_css", 0, -1, false, true},
    {u"back_Color", 0, 0, false, true},       {u"background", 0, 0, false, true},
    {u"button_mc", 0, 0, false, false},       {u"scrollrtl_css", 0, 1, false, false},
    {u"close_css", 0, -1, false, false},      {u"menu_css", 0, 1, false, false},
    {u"Item_css", 0, 1, false, false},        {u"tas_css", 0, 1, false, false},
    {u"back_css", 0, 1, false, true},         {u"colorback_css", 0, 1, false, true},
    {u"color_css", 0, 1, false, true},        {u"hand_css", 0, 1, false, false},
};

// Design position of a part by the edge its rule names.
double designY(int32_t vertical) {
    return vertical == -1 ? 50 : vertical == 1 ? 580 : 300;
}

Point stagePoint(const DisplayObject& o) {
    return o.parent()->localToGlobal({o.x(), o.y()});
}

std::shared_ptr<DisplayObject> part(const String& name, double x, double y, bool clip) {
    std::shared_ptr<Container> c =
        clip ? std::static_pointer_cast<Container>(Clip::create()) : Container::create();
    c->setName(name);
    c->setX(x);
    c->setY(y);
    c->graphics().beginFill(0x336699);
    c->graphics().drawRect(0, 0, 20, 10);
    c->graphics().endFill();
    return c;
}

class AnchoringTest : public AnchorsTest {
  protected:
    // The document clip on the stage of a w x h screen, fitted.
    void fitted(int w, int h, platform::PlatformKind kind = platform::PlatformKind::Desktop) {
        start(w, h, kind);
        doc = Clip::create();
        host->stage().addChild(doc);
        StageManager::setUp(host->stagePtr());
    }
    void screen(int w, int h) {
        host->setSurfaceSize(w, h);
        host->stage().fullScreenWidth = w;
        host->stage().fullScreenHeight = h;
        host->step(3);  // the next polls measure and fit again
    }
    std::shared_ptr<Clip> doc;
};

TEST_F(AnchoringTest, TheDocumentRulesOnATallerAndAWiderScreen) {
    fitted(800, 1600);  // visible 400 x 800: height delta 200
    // Parts in the document, alternately plain containers and timeline clips; one of them
    // inside a moved and stretched container, so its place is worked out in its parent.
    auto inner = Container::create();
    inner->setY(40);
    inner->setScaleY(2);
    doc->addChild(inner);
    std::vector<std::shared_ptr<DisplayObject>> parts;
    for (size_t i = 0; i < std::size(kRules); ++i) {
        const Rule& r = kRules[i];
        const bool nested = String(r.name) == u"PageManager_mc";
        auto p = part(r.name, 10.0 * static_cast<double>(i), nested ? 5 : designY(r.y), i % 2 == 1);
        (nested ? static_cast<Container&>(*inner) : static_cast<Container&>(*doc)).addChild(p);
        parts.push_back(p);
    }
    StageManager::lock();
    for (const Rule& r : kRules) StageManager::add(r.name, r.x, r.y, r.stretchX, r.stretchY);
    StageManager::unLock();

    struct Screen {
        const char* name;
        int w, h;
        double heightDelta, heightScale;
    };
    for (const Screen& s : {Screen{"taller", 800, 1600, 200, 800.0 / 600}, Screen{"wider", 1200, 600, 0, 1},
                            Screen{"taller again", 400, 800, 200, 800.0 / 600}}) {
        SCOPED_TRACE(s.name);
        if (std::string(s.name) != "taller") screen(s.w, s.h);
        ASSERT_DOUBLE_EQ(StageManager::stageDelta().height, s.heightDelta);
        int top = 0, centre = 0, bottom = 0;
        for (size_t i = 0; i < std::size(kRules); ++i) {
            const Rule& r = kRules[i];
            SCOPED_TRACE(platform::toUtf8(r.name));
            const bool nested = String(r.name) == u"PageManager_mc";
            const double y0 = nested ? 50 : designY(r.y);
            const double expected = r.y == -1  ? y0 - s.heightDelta / 2
                                    : r.y == 1 ? y0 + s.heightDelta / 2
                                               : y0;
            const Point at = stagePoint(*parts[i]);
            EXPECT_DOUBLE_EQ(at.y, expected);
            // No rule anchors sideways, however much wider the screen is.
            EXPECT_DOUBLE_EQ(at.x, 10.0 * static_cast<double>(i));
            EXPECT_DOUBLE_EQ(parts[i]->scaleY(), r.stretchY ? s.heightScale : 1);
            EXPECT_DOUBLE_EQ(parts[i]->scaleX(), 1);
            (r.y == -1 ? top : r.y == 1 ? bottom : centre)++;
        }
        EXPECT_EQ(top, 12);
        EXPECT_EQ(centre, 3);
        EXPECT_EQ(bottom, 9);
    }
    // In its parent's units: half the stage distance inside a container stretched twice.
    EXPECT_DOUBLE_EQ(parts[8]->y(), -45);
}

TEST_F(AnchoringTest, EdgesOfEachAxisAndValuesThatStayCentred) {
    fitted(1200, 600);  // width delta 800
    doc->addChild(part(u"left_mc", 10, 20, false));
    doc->addChild(part(u"right_mc", 390, 20, false));
    doc->addChild(part(u"odd_mc", 200, 20, false));
    doc->addChild(part(u"wide_mc", 0, 0, false));
    StageManager::add(u"left_mc", -1, 0);
    StageManager::add(u"right_mc", 1, 0);
    StageManager::add(u"odd_mc", 2, 2);
    StageManager::add(u"wide_mc", 0, 0, true, false);
    EXPECT_DOUBLE_EQ(doc->getChildByName(u"left_mc")->x(), -390);
    EXPECT_DOUBLE_EQ(doc->getChildByName(u"right_mc")->x(), 790);
    EXPECT_DOUBLE_EQ(doc->getChildByName(u"odd_mc")->x(), 200);
    EXPECT_DOUBLE_EQ(doc->getChildByName(u"odd_mc")->y(), 20);
    EXPECT_DOUBLE_EQ(doc->getChildByName(u"wide_mc")->scaleX(), 3);
}

TEST_F(AnchoringTest, UnderTheBarsOfATallPhone) {
    // 400 x 900 on iOS: the inner pass leaves 400 x 792, a height delta of 192 and a top margin
    // of 65/3; the top bar ends at -85.
    fitted(400, 900, platform::PlatformKind::IOS);
    doc->addChild(part(u"top_mc", 0, 50, true));
    doc->addChild(part(u"bottom_mc", 0, 580, true));
    doc->addChild(part(u"odd_mc", 0, 50, true));
    StageManager::add(u"top_mc", 0, -1);
    StageManager::add(u"bottom_mc", 0, 1);
    StageManager::add(u"odd_mc", 0, 2);
    const double margin = 65.0 / 3;
    EXPECT_NEAR(doc->getChildByName(u"top_mc")->y(), 50 - 96 + margin / 2, 1e-9);
    EXPECT_NEAR(doc->getChildByName(u"top_mc")->y(), -35.1666666, 1e-6);
    EXPECT_NEAR(doc->getChildByName(u"bottom_mc")->y(), 580 + 96 + margin / 2, 1e-9);
    EXPECT_DOUBLE_EQ(doc->getChildByName(u"odd_mc")->y(), 50);  // no margin either
}

TEST_F(AnchoringTest, WhichObjectsAreFoundAndWhen) {
    fitted(800, 1600);
    StageManager::add(u"late_box", 0, -1);
    StageManager::add(u"late_clip", 0, -1);
    StageManager::add(u"label_txt", 0, -1);
    StageManager::add(u"instance12", 0, -1);
    StageManager::add(u"instaBar", 0, -1);

    // A plain container added after the last search waits for the next add or unLock; a clip
    // is anchored as it is added; a text field never is, nor a runtime-style name.
    auto box = part(u"late_box", 0, 50, false);
    auto clip = part(u"late_clip", 0, 50, true);
    auto field = platform::TextField::create();
    field->setName(u"label_txt");
    field->setY(50);
    doc->addChild(box);
    doc->addChild(clip);
    doc->addChild(field);
    doc->addChild(part(u"instance12", 0, 50, true));
    doc->addChild(part(u"instaBar", 0, 50, false));
    EXPECT_EQ(box->y(), 50);
    EXPECT_EQ(clip->y(), -50);
    StageManager::add(u"unrelated", 0, 1);
    EXPECT_EQ(box->y(), -50);
    EXPECT_EQ(field->y(), 50);
    EXPECT_EQ(doc->getChildByName(u"instance12")->y(), 50);
    EXPECT_EQ(doc->getChildByName(u"instaBar")->y(), 50);

    // While locked, rules only gather; unLock searches once.
    auto locked = part(u"locked_box", 0, 580, false);
    doc->addChild(locked);
    StageManager::lock();
    StageManager::add(u"locked_box", 0, 1);
    EXPECT_EQ(locked->y(), 580);
    StageManager::unLock();
    EXPECT_EQ(locked->y(), 680);
}

TEST_F(AnchoringTest, TwoRulesForOneNameAndUnchangedDeltas) {
    fitted(800, 1600);
    auto p = part(u"both_mc", 0, 50, false);
    doc->addChild(p);
    StageManager::lock();
    StageManager::add(u"both_mc", 0, -1, false, true);
    StageManager::add(u"both_mc", 0, 1);
    StageManager::unLock();
    // The later rule's position stands; every stretch flag applies.
    EXPECT_DOUBLE_EQ(p->y(), 150);
    EXPECT_DOUBLE_EQ(p->scaleY(), 800.0 / 600);

    // Later additions re-place only new items: one moved by hand stays where it was put.
    p->setY(123);
    doc->addChild(part(u"other_clip", 0, 0, true));
    EXPECT_EQ(p->y(), 123);
    // So does a fitting that keeps the deltas.
    screen(400, 800);
    EXPECT_EQ(p->y(), 123);
    // A fitting that changes them places it from its design position again.
    screen(600, 600);
    EXPECT_DOUBLE_EQ(p->y(), 50);
}

TEST_F(AnchoringTest, AClipThatLeavesAndComesBackIsAnchoredAfresh) {
    fitted(800, 1600);
    auto clip = part(u"back_mc", 0, 50, true);
    doc->addChild(clip);
    StageManager::add(u"back_mc", 0, -1);
    EXPECT_EQ(clip->y(), -50);
    doc->removeChild(clip);
    clip->setY(70);  // where it stands when it comes back
    doc->addChild(clip);
    EXPECT_EQ(clip->y(), -30);
    // Removed with its parent, it is forgotten as well.
    auto holder = Container::create();
    doc->addChild(holder);
    holder->addChild(clip);
    doc->removeChild(holder);
    clip->setY(90);
    doc->addChild(holder);  // a plain container: found at the next search
    StageManager::add(u"unrelated", 0, 1);
    EXPECT_EQ(clip->y(), -10);
}

TEST_F(AnchoringTest, SetUpForgetsEarlierRulesAndItems) {
    fitted(800, 1600);
    auto p = part(u"old_mc", 0, 50, false);
    doc->addChild(p);
    StageManager::add(u"old_mc", 0, -1);
    EXPECT_EQ(p->y(), -50);
    p->setY(50);
    StageManager::setUp(host->stagePtr());
    screen(1200, 600);
    screen(800, 1600);
    EXPECT_EQ(p->y(), 50);
    // The object is new again for rules added after the set-up.
    StageManager::add(u"old_mc", 0, -1);
    EXPECT_EQ(p->y(), -50);
}

}  // namespace
