/*
 * Exercises the display list: adding, moving, ordering and removing children, the notices these
 * send, and lookups by point. Small trees of named containers are built, changed, and compared
 * with an expected order of names or log lines. Much of it concerns timing, namely when parent and
 * stage links are set or cleared relative to the notices, and what stays alive while listeners
 * change the tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/display/Stage.h"

using namespace platform;

namespace {
std::shared_ptr<Container> named(const char* n) {
    auto c = Container::create();
    c->setName(S(n));
    return c;
}

// Records the display-list notices seen by each object, as "name:type[:phase]".
struct NoticeLog {
    std::vector<std::string> lines;
    // The listeners capture this log and the object by raw pointer. A shared pointer would make
    // the object own itself through its own listener; the raw one requires the log to stay in
    // place while notices can arrive.
    void watch(const std::shared_ptr<DisplayObject>& obj) {
        for (const char16_t* type :
             {Event::ADDED, Event::REMOVED, Event::ADDED_TO_STAGE, Event::REMOVED_FROM_STAGE}) {
            DisplayObject* self = obj.get();
            obj->addEventListener(type, [this, self](Event& e) {
                std::string line = toUtf8(self->name()) + ":" + toUtf8(e.type());
                // For a bubbled notice the listening object differs from the one added or removed,
                // so the target's name is appended: "offStage:added:bubble:leaf" means offStage
                // heard that leaf was added.
                if (e.eventPhase() == EventPhase::Bubbling)
                    line += ":bubble:" + toUtf8(static_cast<DisplayObject*>(e.target())->name());
                // The stage is reachable while the notices run.
                if (e.type() == Event::REMOVED_FROM_STAGE && !self->stage()) line += ":NO STAGE";
                lines.push_back(line);
            });
        }
    }
};
}  // namespace

TEST(Container, AddedAndStageNoticesReachTheSubtree) {
    auto stage = Stage::create(100, 100);
    stage->setName(u"stage");
    auto parent = named("parent"), child = named("child"), grandchild = named("grandchild");
    child->addChild(grandchild);
    NoticeLog log;
    for (auto& o :
         {std::static_pointer_cast<DisplayObject>(stage), std::static_pointer_cast<DisplayObject>(parent),
          std::static_pointer_cast<DisplayObject>(child),
          std::static_pointer_cast<DisplayObject>(grandchild)})
        log.watch(o);
    stage->addChild(parent);

    // Off the stage: only "added", bubbling to the new parent.
    log.lines.clear();
    auto offStage = named("offStage");
    auto leaf = named("leaf");
    log.watch(offStage);
    log.watch(leaf);
    offStage->addChild(leaf);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"leaf:added", "offStage:added:bubble:leaf"}));

    log.lines.clear();
    // The added notice belongs to the child alone and bubbles to the stage first; then each object
    // of the subtree gets its own addedToStage, parent before child, with no bubbling. The
    // grandchild gets no added notice because its parent did not change.
    parent->addChild(child);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"child:added", "parent:added:bubble:child",
                                                   "stage:added:bubble:child", "child:addedToStage",
                                                   "grandchild:addedToStage"}));
    log.lines.clear();
    // Removal keeps the same order, and the notices go out while the links still stand, otherwise
    // the bubble could not reach the stage. The links are cleared by the time the call returns.
    parent->removeChild(child);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"child:removed", "parent:removed:bubble:child",
                                                   "stage:removed:bubble:child", "child:removedFromStage",
                                                   "grandchild:removedFromStage"}));
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(grandchild->stage(), nullptr);
}

TEST(Container, MovingAChildBetweenParents) {
    auto a = named("a"), b = named("b"), c = named("c");
    std::vector<std::string> seen;
    // Both listeners read parent() without a check, so they rely on removed being sent before the
    // old link is cut and added after the new one is set.
    c->addEventListener(Event::REMOVED,
                        [&](Event&) { seen.push_back("removed from " + toUtf8(c->parent()->name())); });
    c->addEventListener(Event::ADDED,
                        [&](Event&) { seen.push_back("added to " + toUtf8(c->parent()->name())); });
    a->addChild(c);
    // Adding a child that already has a parent takes it out of the old one first, so the caller
    // needs no removeChild().
    b->addChild(c);
    EXPECT_EQ(seen, (std::vector<std::string>{"added to a", "removed from a", "added to b"}));
    EXPECT_EQ(a->numChildren(), 0);
    EXPECT_EQ(c->parent(), b.get());
}

TEST(Container, IndexOperations) {
    auto p = Container::create();
    auto x = named("x"), y = named("y"), z = named("z");
    p->addChild(x);
    p->addChild(z);
    p->addChildAt(y, 1);
    auto names = [&] {
        std::string s;
        for (auto& c : p->children()) s += toUtf8(c->name());
        return s;
    };
    EXPECT_EQ(names(), "xyz");
    EXPECT_EQ(p->getChildByName(u"z"), z);
    EXPECT_EQ(p->getChildByName(u"none"), nullptr);
    EXPECT_EQ(p->getChildAt(5), nullptr);
    // The index is the final position, counted with the child already taken out: x moves from 0 to
    // 2 and xyz becomes yzx.
    p->setChildIndex(x.get(), 2);
    EXPECT_EQ(names(), "yzx");
    p->swapChildren(y.get(), x.get());
    EXPECT_EQ(names(), "xzy");
    p->swapChildrenAt(0, 1);
    EXPECT_EQ(names(), "zxy");
    p->addChild(z);  // re-adding moves it to the top without leaving
    EXPECT_EQ(names(), "xyz");
    EXPECT_EQ(p->getChildIndex(y.get()), 1);
    EXPECT_EQ(p->removeChildAt(0), x);
    EXPECT_EQ(p->getChildIndex(x.get()), -1);
    EXPECT_TRUE(p->contains(p.get()));
    auto deep = named("deep");
    z->addChild(deep);
    EXPECT_TRUE(p->contains(deep.get()));
    EXPECT_FALSE(z->contains(y.get()));
    p->removeChildren();
    EXPECT_EQ(p->numChildren(), 0);
}

TEST(Container, InvalidOperationsThrowPlainErrors) {
    auto p = Container::create(), c = Container::create(), stranger = Container::create();
    p->addChild(c);
    EXPECT_THROW(p->addChildAt(Container::create(), 5), TextError);
    EXPECT_THROW(p->removeChild(stranger), TextError);
    EXPECT_THROW(p->removeChildAt(3), TextError);
    // Allowing this would make p and c own each other, and a walk up the parents would never end.
    // The check at the end shows that the refused calls left the list as it was.
    EXPECT_THROW(c->addChild(p), TextError);  // an ancestor cannot become a child
    EXPECT_THROW(p->addChild(p), TextError);
    EXPECT_THROW(p->setChildIndex(c.get(), 4), TextError);
    EXPECT_EQ(p->numChildren(), 1);
}

// A child's parent link does not own the parent, so a child that outlives it would be left with a
// dangling pointer unless the dying container cleared it.
TEST(Container, DestroyedParentClearsBackPointers) {
    auto c = Container::create();
    {
        auto p = Container::create();
        p->addChild(c);
    }
    EXPECT_EQ(c->parent(), nullptr);
}

TEST(Container, ObjectsUnderPointBackToFront) {
    auto stage = Stage::create(100, 100);
    auto holder = named("holder");
    auto back = Shape::create(), front = Shape::create(), hidden = Shape::create(), away = Shape::create();
    for (auto& s : {back, front, hidden}) {
        // Alpha 0 still counts as a filled area here; only setVisible(false) takes a shape out of
        // the result.
        s->graphics().beginFill(0, 0);
        s->graphics().drawRect(0, 0, 50, 50);
    }
    away->graphics().beginFill(0);
    away->graphics().drawRect(60, 60, 10, 10);
    hidden->setVisible(false);
    stage->addChild(holder);
    holder->addChild(back);
    holder->addChild(away);
    holder->addChild(hidden);
    stage->addChild(front);
    auto under = stage->getObjectsUnderPoint({10, 10});
    // The holder draws nothing itself and is listed because back, inside it, lies under the point.
    // A container comes before its children, and front follows as the later sibling.
    ASSERT_EQ(under.size(), 3u);
    EXPECT_EQ(under[0], holder);
    EXPECT_EQ(under[1], back);
    EXPECT_EQ(under[2], front);
    EXPECT_TRUE(stage->getObjectsUnderPoint({90, 90}).empty());
}

TEST(Container, PropagationPathIsFixedWhenDispatchStarts) {
    auto stage = Stage::create(10, 10);
    auto parent = named("parent");
    std::weak_ptr<Container> weakLeaf;
    std::vector<std::string> log;
    {
        auto leaf = named("leaf");
        weakLeaf = leaf;
        stage->addChild(parent);
        parent->addChild(leaf);
        // Capturing the raw pointer matters: a shared one would let the leaf's own listener keep
        // it alive, and the weak pointer could never expire.
        leaf->addEventListener(u"tap", [&, raw = leaf.get()](Event&) {
            parent->removeChild(raw);  // drops the last owner while its listener runs
            log.push_back("leaf");
        });
        leaf->addEventListener(u"tap", [&](Event&) { log.push_back("leaf again"); });
        parent->addEventListener(u"tap", [&](Event&) { log.push_back("parent"); });
        stage->addEventListener(u"tap", [&](Event&) { log.push_back("stage"); });
        auto* raw = leaf.get();
        // From here the parent's child list is the only owner, so the first listener removes the
        // last lasting reference. The dispatch itself must keep the leaf alive until it has
        // finished, and must still visit parent and stage from the path taken at the start.
        leaf.reset();
        raw->dispatchEvent(Event(u"tap", true));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"leaf", "leaf again", "parent", "stage"}));
    EXPECT_TRUE(weakLeaf.expired());
}
