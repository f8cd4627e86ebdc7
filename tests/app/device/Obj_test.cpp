// Display-tree utilities: finding by name and class, the reach test used by native overlays,
// buttons, nested clips and one event sent down a subtree.
#include "DeviceTestEnv.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/display/TextField.h"
#include "platform/events/InputEvents.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/system/ClassRegistry.h"
#include "tests/support/Boxes.h"

using platform::Clip;
using platform::Container;
using platform::DisplayObject;
using platform::Shape;
using platform::String;
using platform::TextField;
using testsupport::filledRect;

namespace {

// Adds nothing to the base fixture; it gives the suite its name and a fresh run for each test,
// with the app's caches emptied before and after.
class ObjTest : public DeviceEnvTest {};

// A class of the app's own, as the artwork links them.
class PageManagerDouble : public Clip {};
// The subclass lets the searches below show that asking for a base class also finds objects of a
// derived one.
class SpecialPage : public PageManagerDouble {};

// Returns the concrete type and not a DisplayObject, so a test can go on to call members of Clip
// or TextField without a cast.
template <class T>
std::shared_ptr<T> named(const char16_t* name) {
    auto o = std::make_shared<T>();
    o->setName(name);
    return o;
}

// Gives the clip a timeline of several frames, three unless told otherwise, so that play and stop
// have something to act on.
std::shared_ptr<Clip> playingClip(const char16_t* name, int frames = 3) {
    auto c = named<Clip>(name);
    auto t = std::make_shared<platform::Timeline>();
    t->totalFrames = frames;
    c->setTimeline(t);
    return c;
}

// Reduces a list to plain pointers so that objects of different types can be compared by identity
// in one expected vector. The pointers own nothing; the test's own shared pointers keep the
// objects alive.
std::vector<const DisplayObject*> raw(const Obj::DisplayObjectList& list) {
    std::vector<const DisplayObject*> out;
    for (auto& o : list) out.push_back(o.get());
    return out;
}

TEST_F(ObjTest, GetTakesTheLowerIndexAndChecksTheClass) {
    auto root = Container::create();
    auto first = named<Clip>(u"title_mc");
    auto second = named<Container>(u"title_mc");
    root->addChild(first);
    root->addChild(second);
    EXPECT_EQ(Obj::get(u"title_mc", root.get()), first);
    EXPECT_EQ(Obj::get<Clip>(u"title_mc", root.get()), first);
    // The name matches twice but neither object is a TextField, so the result is null and not an
    // object of the wrong class.
    EXPECT_EQ(Obj::get<TextField>(u"title_mc", root.get()), nullptr);
    EXPECT_EQ(Obj::get(u"missing", root.get()), nullptr);
    // A null container is answered with null here, whereas getAllChilds throws for one.
    EXPECT_EQ(Obj::get(u"title_mc", nullptr), nullptr);
}

TEST_F(ObjTest, FindThisClassSearchesClipsDepthFirstButNeverPlainContainers) {
    auto root = Container::create();
    auto plain = Container::create();
    auto inPlain = std::make_shared<PageManagerDouble>();
    plain->addChild(inPlain);
    auto clip = Clip::create();
    auto deep = Clip::create();
    auto deepMatch = std::make_shared<SpecialPage>();
    deep->addChild(deepMatch);
    clip->addChild(deep);
    auto direct = std::make_shared<PageManagerDouble>();
    root->addChild(plain);
    root->addChild(clip);
    root->addChild(direct);

    // Without the deep flag just the root's own children are tested. The first two, a plain
    // container and a plain clip, are not of the class, so the third is returned.
    EXPECT_EQ(Obj::findThisClass<PageManagerDouble>(root.get()), direct);
    // Deep inside the first clip wins over the later direct child; the plain container is skipped.
    EXPECT_EQ(Obj::findThisClass<PageManagerDouble>(root.get(), true), deepMatch);
    EXPECT_EQ(Obj::findThisClass<TextField>(root.get(), true), nullptr);
}

TEST_F(ObjTest, FindAllClassWalksEveryContainerPreOrder) {
    auto root = Container::create();
    auto outer = std::make_shared<PageManagerDouble>();
    auto inner = std::make_shared<SpecialPage>();
    auto plain = Container::create();
    auto innermost = std::make_shared<PageManagerDouble>();
    plain->addChild(innermost);
    inner->addChild(plain);
    outer->addChild(inner);
    auto later = std::make_shared<SpecialPage>();
    root->addChild(outer);
    // A shape cannot hold children; placed between two matches, it checks that the walk steps over
    // it and carries on to the next sibling.
    root->addChild(Shape::create());
    root->addChild(later);

    auto all = Obj::findAllClass<PageManagerDouble>(root.get());
    // A parent is listed before what it holds: outer, then inner, then innermost, and after that
    // the root's next match. Innermost lies in a plain container, where the deep findThisClass
    // would not have looked.
    EXPECT_EQ(all, (std::vector<std::shared_ptr<PageManagerDouble>>{outer, inner, innermost, later}));
    EXPECT_TRUE(Obj::findAllClass<TextField>(root.get()).empty());
    EXPECT_TRUE(Obj::findAllClass<PageManagerDouble>(innermost.get()).empty());  // itself is not tested
}

TEST_F(ObjTest, GetAllChildsOrderAndFirstOnly) {
    // A clip holding "a", then a text field named "a": first only gives the text field.
    auto root = named<Container>(u"root");
    auto clip = named<Clip>(u"holder");
    auto inClip = named<Shape>(u"a");
    clip->addChild(inClip);
    auto text = named<TextField>(u"a");
    root->addChild(clip);
    root->addChild(text);
    // The shape inside the clip comes first in tree order, yet the first-only search prefers a
    // match directly under the container. The full search below lists both, the nested one first.
    EXPECT_EQ(raw(Obj::getAllChilds(u"a", root.get(), true)),
              (std::vector<const DisplayObject*>{text.get()}));
    EXPECT_EQ(raw(Obj::getAllChilds(u"a", root.get())),
              (std::vector<const DisplayObject*>{inClip.get(), text.get()}));

    // Two child clips named "a": the later one comes first.
    auto two = named<Container>(u"two");
    auto a1 = named<Clip>(u"a"), a2 = named<Clip>(u"a");
    two->addChild(a1);
    two->addChild(a2);
    EXPECT_EQ(raw(Obj::getAllChilds(u"a", two.get())),
              (std::vector<const DisplayObject*>{a2.get(), a1.get()}));
    // With first only, the container itself when its name matches.
    EXPECT_EQ(raw(Obj::getAllChilds(u"a", a1.get(), true)), (std::vector<const DisplayObject*>{a1.get()}));

    auto none = Obj::getAllChilds(u"zzz", root.get());
    // No match gives a list of one null entry and not an empty list, so a caller must test the
    // entry itself; checking empty() would miss the failure.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], nullptr);
    try {
        Obj::getAllChilds(u"a", nullptr);
        // Reached just when nothing was thrown. FAIL records the failure and leaves the function
        // without raising an exception of its own, so the handler below does not mistake it for
        // the expected error.
        FAIL() << "no container must throw";
    } catch (const platform::TextError& e) {
        EXPECT_EQ(e.text(), u"whattt???");
    }
}

TEST_F(ObjTest, GetChildInReachesClipsThroughClipsOnly) {
    auto root = Clip::create();
    auto a = named<Clip>(u"item_mc");
    auto b = named<Clip>(u"item_mc");
    auto hidden = named<Clip>(u"item_mc");
    auto plain = Container::create();
    plain->addChild(hidden);
    a->addChild(b);
    root->addChild(a);
    root->addChild(plain);
    root->addChild(named<Shape>(u"item_mc"));
    // A clip that matches is still searched, so b is found inside a. The hidden clip is missed
    // because a plain container stands in between, and the shape has the right name but is not a
    // clip.
    EXPECT_EQ(Obj::getChildIn(u"item_mc", root.get()), (std::vector<std::shared_ptr<Clip>>{a, b}));
}

// A 400 by 600 stage with one page, which holds a 100 by 100 target in the top left corner. Tests
// add covers either to the page, beside the target, or to the stage, above the whole page. The
// host is declared first, so it exists before the constructor body uses its stage.
struct ReachFixture {
    platform::HeadlessHost host{400, 600};
    std::shared_ptr<Container> page = Container::create();
    std::shared_ptr<Container> host_element = filledRect<Container>(0, 0, 100, 100);
    ReachFixture() {
        page->addChild(host_element);
        host.stage().addChild(page);
    }
};

TEST_F(ObjTest, ReachableByNothingAboveIt) {
    ReachFixture f;
    EXPECT_TRUE(Obj::isAccesibleByMouse(f.host_element.get()));
    // Something below it, or beside it, does not cover.
    f.page->addChildAt(filledRect(0, 0, 400, 600), 0);
    // This one is above the target in order but spans 200 to 250 on both axes, clear of the
    // target's 0 to 100.
    f.page->addChild(filledRect(200, 200, 50, 50));
    EXPECT_TRUE(Obj::isAccesibleByMouse(f.host_element.get()));
}

TEST_F(ObjTest, AnInvisibleTapAreaCoversButAMouseDisabledShapeDoesNot) {
    {
        ReachFixture f;
        f.host.stage().addChild(
            filledRect(0, 0, 400, 600, 0x336699, 0));  // alpha-0 fill: still takes the pointer
        EXPECT_FALSE(Obj::isAccesibleByMouse(f.host_element.get()));
    }
    {
        // A second fixture in its own scope starts with an empty stage; the cover from the first
        // block would otherwise still be there and hide the result.
        ReachFixture f;
        auto blocker = filledRect<Container>(0, 0, 400, 600);
        blocker->mouseEnabled = false;
        f.host.stage().addChild(blocker);
        EXPECT_TRUE(Obj::isAccesibleByMouse(f.host_element.get()));
    }
}

TEST_F(ObjTest, ABranchCountsByTheSettingOfItsHead) {
    ReachFixture f;
    // A pop-up whose head takes the pointer covers, even when its children do not.
    auto popup = Clip::create();
    popup->addChild(filledRect(0, 0, 400, 600));
    // With its children switched off, the pop-up itself still takes the pointer over the area they
    // fill, so the target counts as covered.
    popup->mouseChildren = false;
    f.host.stage().addChild(popup);
    EXPECT_FALSE(Obj::isAccesibleByMouse(f.host_element.get()));
    // The same pop-up stays in place with the same filled child; this one setting on the head is
    // enough to uncover the target.
    popup->mouseEnabled = false;
    EXPECT_TRUE(Obj::isAccesibleByMouse(f.host_element.get()));
}

TEST_F(ObjTest, TextOnTheStageAndTheTargetsOwnChildrenNeverCover) {
    ReachFixture f;
    auto label = TextField::create();
    label->setText(u"سلام");
    label->setX(0);
    label->setY(0);
    f.host.stage().addChild(label);
    EXPECT_TRUE(Obj::isAccesibleByMouse(f.host_element.get()));
    // Passing false as the second argument makes text count as a cover, so the label that was
    // ignored a line earlier now blocks the target.
    EXPECT_FALSE(Obj::isAccesibleByMouse(f.host_element.get(), false));

    // This child fills the target completely and lies above it, but it is part of the target, so a
    // press on it still reaches the target's branch.
    f.host_element->addChild(filledRect(0, 0, 100, 100));
    EXPECT_TRUE(Obj::isAccesibleByMouse(f.host_element.get()));
    // A point of our choosing outside every cover.
    f.host.stage().addChild(filledRect(0, 0, 60, 60));
    EXPECT_FALSE(Obj::isAccesibleByMouse(f.host_element.get()));
    // The 60 by 60 cover hides the point that is tested by default, but (75, 75) is inside the
    // target and outside the cover. A partly covered target can therefore give either answer,
    // depending on the point.
    EXPECT_TRUE(Obj::isAccesibleByMouse(f.host_element.get(), true, platform::Point{75, 75}));
}

TEST_F(ObjTest, OffTheStageIsNotReachable) {
    auto lonely = filledRect<Container>(0, 0, 10, 10);
    EXPECT_FALSE(Obj::isAccesibleByMouse(lonely.get()));
    EXPECT_FALSE(Obj::imInStage(lonely.get()));
    // For the same parentless object imInStage answers false and getImOnStage answers true, so one
    // cannot stand in for the other despite the similar names.
    EXPECT_TRUE(Obj::getImOnStage(lonely.get()));
}

TEST_F(ObjTest, SetButtonRegistersAHandlerOnce) {
    platform::HeadlessHost host(400, 600);
    auto button = playingClip(u"btn");
    button->addChild(filledRect(0, 0, 100, 100));
    host.stage().addChild(button);
    int clicks = 0;
    // The handler is kept in a variable because the same object must be passed both times; that
    // identity is what lets the second registration be recognised as a repeat.
    auto onClick = Obj::handler([&](platform::Event&) { ++clicks; });
    Obj::setButton(button.get(), onClick);
    Obj::setButton(button.get(), onClick);
    // A null button is accepted and ignored, so callers may pass the result of a failed lookup.
    Obj::setButton(nullptr, onClick);
    EXPECT_FALSE(button->mouseChildren);
    EXPECT_TRUE(button->buttonMode);
    host.tapAt(50, 50);
    host.step();
    // The tap at (50, 50) lands on the rectangle inside the button. Two registrations would have
    // counted 2.
    EXPECT_EQ(clicks, 1);
}

TEST_F(ObjTest, ScaleVisibilityAndPath) {
    auto parent = Container::create();
    parent->setScaleX(0.5);
    parent->setScaleY(3);
    auto child = named<Shape>(u"leaf");
    child->setScaleX(2);
    parent->addChild(child);
    // Scales multiply up through the parents: 2 × 0.5 = 1 across. With false the vertical scale is
    // asked for, and that is 1 × 3 = 3.
    EXPECT_DOUBLE_EQ(Obj::getScale(child.get()), 1);
    EXPECT_DOUBLE_EQ(Obj::getScale(child.get(), false), 3);
    EXPECT_TRUE(Obj::getVisible(child.get()));
    parent->setVisible(false);
    // The child's own flag was not touched; the hidden parent alone makes the answer false.
    EXPECT_FALSE(Obj::getVisible(child.get()));

    // The description is empty until a debugger is reported, so nothing but diagnostics should
    // depend on it. Once it is on, the location lists names from the outermost parent inward, each
    // followed by a dot, the last one included.
    EXPECT_EQ(Obj::displayObjectInfo(child.get()), u"");
    platform::PlatformInfo::setDebugger(true);
    parent->setName(u"menu_mc");
    EXPECT_EQ(Obj::displayObjectInfo(child.get()), u"\tName: leaf\n\tType: Shape\n\tLocation: menu_mc.leaf.");
}

TEST_F(ObjTest, PlayStopAndRemoveReachNestedClips) {
    auto outer = playingClip(u"outer");
    auto middle = playingClip(u"middle");
    auto inner = playingClip(u"inner");
    auto plain = Container::create();
    auto underPlain = playingClip(u"underPlain");
    plain->addChild(underPlain);
    middle->addChild(inner);
    outer->addChild(middle);
    outer->addChild(plain);
    // Stopping and playing do not cover the same clips. The stop leaves the clip under the plain
    // container not playing, and the playAll below does not start it, so a stop followed by a play
    // does not bring the whole tree back.
    Obj::stopAll(outer.get());
    for (auto* c : {outer.get(), middle.get(), inner.get(), underPlain.get()}) EXPECT_FALSE(c->isPlaying());
    Obj::playAll(outer.get());
    EXPECT_TRUE(outer->isPlaying());
    EXPECT_TRUE(inner->isPlaying());
    EXPECT_FALSE(underPlain->isPlaying());  // played through clips only

    auto root = Container::create();
    root->addChild(outer);
    // Removal also stops the clips nested inside, so an object taken off the tree does not keep
    // animating while something still holds it.
    Obj::remove(outer.get());
    EXPECT_EQ(outer->parent(), nullptr);
    EXPECT_FALSE(inner->isPlaying());
    Obj::remove(nullptr);
    Obj::remove(outer.get());  // no parent: only stopped
}

TEST_F(ObjTest, DispatchReverseSendsToContainersParentsFirst) {
    auto root = Container::create();
    auto a = named<Container>(u"a");
    auto a1 = named<Clip>(u"a1");
    auto shape = named<Shape>(u"shape");
    auto b = named<Clip>(u"b");
    a->addChild(a1);
    root->addChild(a);
    root->addChild(shape);
    root->addChild(b);
    std::vector<String> heard;
    // The root and the shape get listeners too, so their absence from the expected list proves
    // that neither was sent the event.
    for (auto& o : std::vector<std::shared_ptr<DisplayObject>>{root, a, a1, shape, b}) {
        // A plain pointer is captured because a shared one would make the object own a listener
        // that owns the object, and neither would be freed.
        DisplayObject* self = o.get();
        o->addEventListener(u"parentScrolling", [&heard, self](platform::Event& e) {
            if (e.currentTarget() == self) heard.push_back(self->name() + u":" + e.type());
        });
    }
    platform::Event event(u"parentScrolling");
    Obj::dispatchReverse(root.get(), event);
    // Despite the name, siblings are served in child order: a, then a1 inside it, then b. The
    // container passed in is left out.
    EXPECT_EQ(heard,
              (std::vector<String>{u"a:parentScrolling", u"a1:parentScrolling", u"b:parentScrolling"}));
}

TEST_F(ObjTest, OnAddSomethingHearsAdditionsUntilTheClipLeavesTheStage) {
    platform::HeadlessHost host(400, 600);
    auto clip = playingClip(u"watched");
    auto inner = playingClip(u"inner");
    clip->addChild(inner);
    host.stage().addChild(clip);
    std::vector<String> calls;
    Obj::onAddSomething(clip.get(), [&](Clip& c) { calls.push_back(c.name()); });
    inner->addChild(Shape::create());
    // One shape added to the nested clip makes two calls, first with the watched clip and then
    // with the clip that received it. A callback that does costly or one-time work has to allow
    // for this.
    EXPECT_EQ(calls, (std::vector<String>{u"watched", u"inner"}));
    host.stage().removeChild(clip);
    // Clearing the record after the removal means that only calls caused by the next addition can
    // fail the check.
    calls.clear();
    inner->addChild(Shape::create());
    EXPECT_TRUE(calls.empty());
}

TEST_F(ObjTest, ClassesByQualifiedName) {
    auto& registry = platform::ClassRegistry::instance();
    // The registry is shared by the process, so the test removes both names at its end. They are
    // registered with dots, while the lookup below writes :: before the class name; both spellings
    // must lead to the same entry.
    registry.add<PageManagerDouble>(u"appManager.animatedPages.pageManager.PageManagerDouble");
    registry.add<SpecialPage>(u"classFolder.SpecialPage");
    auto cls = Obj::generateClass(u"appManager.animatedPages.pageManager::PageManagerDouble");
    ASSERT_TRUE(cls);
    auto made = cls->create();
    ASSERT_TRUE(made);
    EXPECT_TRUE(cls->isInstance(made.get()));
    auto special = std::make_shared<SpecialPage>();
    EXPECT_TRUE(cls->isInstance(special.get()));  // subclasses count
    auto own = Obj::getObjectClass(special.get());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->name(), u"classFolder.SpecialPage");
    // The class found for an object is its own and not a base it shares: an instance of the base
    // is rejected here, although the base class accepted the special page above.
    EXPECT_FALSE(own->isInstance(made.get()));

    auto root = Container::create();
    root->addChild(special);
    // This overload takes a class known only at run time, and like the template form it accepts a
    // subclass.
    EXPECT_EQ(Obj::findThisClass(*cls, root.get()), special);

    EXPECT_FALSE(Obj::generateClass(u"no.such.Class"));
    EXPECT_FALSE(Obj::generateClass(u""));
    // The shape is a temporary that lives until the statement ends, so the plain pointer stays
    // valid for the call.
    EXPECT_FALSE(Obj::getObjectClass(Shape::create().get()));
    registry.remove(u"appManager.animatedPages.pageManager.PageManagerDouble");
    registry.remove(u"classFolder.SpecialPage");
}

TEST_F(ObjTest, MoveToFrontSwapsWithTheTopmost) {
    auto parent = Clip::create();
    auto a = named<Clip>(u"a"), b = named<Clip>(u"b"), c = named<Clip>(u"c");
    parent->addChild(a);
    parent->addChild(b);
    parent->addChild(c);
    Obj::moveToFront(a.get());
    EXPECT_EQ(parent->getChildIndex(a.get()), 2);
    // The order a, b, c becomes c, b, a because the two ends trade places. Lifting a out and
    // closing the gap would give b, c, a, with c at index 1, so code that relies on the order of
    // the other siblings must expect the old top one to drop.
    EXPECT_EQ(parent->getChildIndex(c.get()), 0);
    Obj::moveFront(c.get());
    EXPECT_EQ(parent->getChildIndex(c.get()), 2);
}

}  // namespace
