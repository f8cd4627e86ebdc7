/*
 * Keeps the ordered child list of a display container and answers what lies under a stage point.
 * Both add calls go through attach and removals go through removeChildAt, so parent pointers,
 * events and the bounds and look notices change together. Listeners run in the middle of these
 * operations and may change the list themselves, which is why parents and indexes are checked
 * again after events. The point queries walk the same list, back to front to collect every hit
 * object, front to back to choose one pointer target.
 */
#include "platform/display/Container.h"

#include <algorithm>

#include "platform/core/Error.h"
#include "platform/display/Stage.h"

namespace platform {

namespace {
// Pre-order snapshot of an object and its descendants, for notices sent to a whole subtree.
void collectSubtree(const std::shared_ptr<DisplayObject>& obj,
                    std::vector<std::shared_ptr<DisplayObject>>& out) {
    // The parent goes in before its children, so notices reach an ancestor ahead of its
    // descendants.
    out.push_back(obj);
    if (auto* c = dynamic_cast<Container*>(obj.get()))
        for (auto& child : c->children()) collectSubtree(child, out);
}

void notifySubtree(const std::shared_ptr<DisplayObject>& obj, const String& type) {
    // The snapshot holds shared pointers, so a listener may add, remove or drop objects without
    // upsetting the loop. An object that an earlier listener detached still gets its notice.
    std::vector<std::shared_ptr<DisplayObject>> all;
    collectSubtree(obj, all);
    for (auto& o : all) {
        Event e(type);
        o->dispatchEvent(e);
    }
}

[[noreturn]] void rangeError(const char* where) {
    throw TextError(S(std::string("RangeError: the index is out of range in ") + where));
}
}  // namespace

// Children are shared and may outlive the container, so their raw back-pointers must be cleared.
// No removal events are sent here.
Container::~Container() {
    for (auto& c : children_) c->setParent(nullptr);
}

void Container::attach(std::shared_ptr<DisplayObject> child, int index) {
    if (!child) throw TextError(u"TypeError: the child is null");
    if (child.get() == this)
        throw TextError(u"ArgumentError: an object cannot be added as a child of itself");
    // A cycle would make walks up the parents, such as contains, run forever.
    if (auto* asContainer = dynamic_cast<Container*>(child.get()); asContainer && asContainer->contains(this))
        throw TextError(u"ArgumentError: an object cannot be added as a child of one of its own children");
    if (dynamic_cast<Stage*>(child.get())) throw TextError(u"ArgumentError: the stage cannot be a child");

    if (child->parent_ == this) {
        // Already ours: only the stacking position changes.
        int last = numChildren() - 1;
        setChildIndex(child.get(), std::clamp(index, 0, last));
        return;
    }
    // Removal from the old parent runs its listeners, which may change this container too, so the
    // index is clamped after it and not before.
    if (child->parent_) child->parent_->removeChild(child.get());
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
    child->setParent(this);
    boundsChanged();
    lookChanged();
    if (child->isMask()) child->lookChanged();  // a mask's place shows on what it masks

    // The child is already linked in, so the event can bubble through this container. Its
    // listeners may detach the child again, hence the fresh check of both stages before the second
    // notice.
    Event added(Event::ADDED, true);
    child->dispatchEvent(added);
    if (stage() && child->stage()) notifySubtree(child, Event::ADDED_TO_STAGE);
}

std::shared_ptr<DisplayObject> Container::addChild(std::shared_ptr<DisplayObject> child) {
    // A child already here does not raise the count, so its front position is one lower: among
    // three children it goes to index 2, while a new one goes to index 3. A null child passes
    // through to attach, which throws.
    int index = child && child->parent_ == this ? numChildren() - 1 : numChildren();
    attach(child, index);
    return child;
}

std::shared_ptr<DisplayObject> Container::addChildAt(std::shared_ptr<DisplayObject> child, int index) {
    // An index equal to the child count is accepted and means the front. For a child already here,
    // attach clamps it to the last position.
    if (index < 0 || index > numChildren()) rangeError("addChildAt");
    attach(child, index);
    return child;
}

std::shared_ptr<DisplayObject> Container::removeChild(const DisplayObject* child) {
    int index = getChildIndex(child);
    if (index < 0) throw TextError(u"ArgumentError: the object is not a child of this container");
    return removeChildAt(index);
}

std::shared_ptr<DisplayObject> Container::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) rangeError("removeChildAt");
    // This reference keeps the child alive through the events and the erase, and is handed to the
    // caller.
    std::shared_ptr<DisplayObject> child = children_[index];
    Event removed(Event::REMOVED, true);
    child->dispatchEvent(removed);
    // The stage is read while the child is still linked, and is needed again after the unlinking.
    Stage* st = stage();
    if (st && child->parent_ == this) notifySubtree(child, Event::REMOVED_FROM_STAGE);
    // Listeners may have moved it already.
    if (child->parent_ == this) {
        // The child is looked up again by pointer, since listeners may have shifted its index.
        auto it = std::find(children_.begin(), children_.end(), child);
        if (it != children_.end()) children_.erase(it);
        child->setParent(nullptr);
        boundsChanged();
        lookChanged();
        if (child->isMask()) child->lookChanged();
    }
    if (st) st->forgetRemoved(child.get());
    return child;
}

// The end is inclusive. Going from the back leaves the lower indexes unshifted, and the inner
// check covers listeners that remove further children. An empty container gives end -1, so the
// loop does not run.
void Container::removeChildren(int begin, int end) {
    if (end > numChildren() - 1) end = numChildren() - 1;
    if (begin < 0) begin = 0;
    for (int i = end; i >= begin; --i)
        if (i < numChildren()) removeChildAt(i);
}

std::shared_ptr<DisplayObject> Container::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return children_[index];
}

// Looks at direct children only; when names repeat, the one furthest back wins.
std::shared_ptr<DisplayObject> Container::getChildByName(StringView name) const {
    for (auto& c : children_)
        if (c->name() == name) return c;
    return nullptr;
}

int Container::getChildIndex(const DisplayObject* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<int>(i);
    return -1;
}

// The index is the final position, counted after the child is taken out: moving A to 2 in A, B, C,
// D gives B, C, A, D.
void Container::setChildIndex(const DisplayObject* child, int index) {
    int from = getChildIndex(child);
    if (from < 0) throw TextError(u"ArgumentError: the object is not a child of this container");
    if (index < 0 || index >= numChildren()) rangeError("setChildIndex");
    if (from == index) return;
    auto keep = children_[from];
    children_.erase(children_.begin() + from);
    children_.insert(children_.begin() + index, keep);
    ++parentChanges_;  // the list's order changed
    boundsChanged();   // the kept bounds of the children are in child order
    lookChanged();
}

void Container::swapChildren(const DisplayObject* a, const DisplayObject* b) {
    int ia = getChildIndex(a), ib = getChildIndex(b);
    if (ia < 0 || ib < 0) throw TextError(u"ArgumentError: the object is not a child of this container");
    std::swap(children_[ia], children_[ib]);
    if (ia != ib) {
        ++parentChanges_;
        boundsChanged();
        lookChanged();
    }
}

void Container::swapChildrenAt(int a, int b) {
    if (a < 0 || b < 0 || a >= numChildren() || b >= numChildren()) rangeError("swapChildrenAt");
    std::swap(children_[a], children_[b]);
    if (a != b) {
        ++parentChanges_;
        boundsChanged();
        lookChanged();
    }
}

// Climbs from the object to the root, so the cost is the depth, not the size of the subtree. Null
// gives false.
bool Container::contains(const DisplayObject* obj) const {
    for (const DisplayObject* d = obj; d; d = d->parent())
        if (d == this) return true;
    return false;
}

namespace {
// Appends, back to front, every object under the point within obj (obj first when hit).
bool collectUnder(const std::shared_ptr<DisplayObject>& obj, Point pt, const Matrix& concat,
                  std::vector<std::shared_ptr<DisplayObject>>& out) {
    if (!obj->visible() || obj->isMask()) return false;
    if (!obj->mayContain(pt, concat)) return false;
    if (obj->mask() && !obj->mask()->hitShapeAt(pt, obj->mask()->concatenatedMatrix(), false)) return false;
    // Remembers where this object belongs: descendants are appended first, and if anything hit,
    // the object is inserted before them.
    size_t at = out.size();
    bool own = false;
    double det = concat.a * concat.d - concat.b * concat.c;
    // A zero scale makes the matrix impossible to invert, so the object's own drawing cannot be
    // hit.
    if (det != 0) {
        Point local = concat.inverted().apply(pt);
        own = obj->hitContent(local.x, local.y);
    }
    bool any = false;
    if (auto* c = dynamic_cast<Container*>(obj.get())) {
        auto kids = c->children();
        // The recursive call must stand left of the "or"; the other way round, the first hit would
        // skip the remaining siblings.
        for (auto& k : kids) any = collectUnder(k, pt, k->matrix().then(concat), out) || any;
    }
    if (own || any) out.insert(out.begin() + static_cast<long>(at), obj);
    return own || any;
}

struct Picker {
    Point pt;

    bool localHit(const DisplayObject& obj, const Matrix& concat) const {
        double det = concat.a * concat.d - concat.b * concat.c;
        if (det == 0 || !std::isfinite(det)) return false;
        Point local = concat.inverted().apply(pt);
        return obj.hitContent(local.x, local.y);
    }

    bool maskAllows(const DisplayObject& obj) const {
        return !obj.mask() || obj.mask()->hitShapeAt(pt, obj.mask()->concatenatedMatrix(), false);
    }

    // The interactive target within container c (c itself included), or nullptr to let the
    // pointer pass on to what lies beneath.
    InteractiveObject* pick(Container& c, const Matrix& concat) const {
        auto& kids = c.children();
        // Starts at the last child, the one in front, so the first acceptable hit wins.
        for (size_t n = kids.size(); n-- > 0;) {
            DisplayObject& child = *kids[n];
            if (!child.visible() || child.isMask()) continue;
            Matrix m = child.matrix().then(concat);
            // Nothing beyond a subtree's bounds takes the pointer, unless a hit area does.
            if (!child.subtreeBounds().hitAreas && !child.mayContain(pt, m)) continue;
            if (!maskAllows(child)) continue;
            // A child serving as the hit area is not a target itself; it is tested for the
            // container at the end.
            if (c.hitArea && kids[n].get() == c.hitArea.get()) continue;
            if (auto* k = dynamic_cast<Container*>(&child)) {
                if (k->mouseChildren) {
                    // Without a target inside, the search goes on with the siblings behind.
                    if (InteractiveObject* t = pick(*k, m)) return t;
                } else if (k->mouseEnabled && (k->hitArea ? hitAreaHit(*k) : child.hitShapeAt(pt, m, true))) {
                    return k;
                }
                continue;
            }
            if (!child.hitShapeAt(pt, m, true)) continue;
            // A disabled interactive leaf lets the pointer pass, like a disabled container.
            if (auto* io = dynamic_cast<InteractiveObject*>(&child)) {
                if (io->mouseEnabled) return io;
                continue;
            }
            // Non-interactive drawing belongs to the container it sits in.
            if (c.mouseEnabled && !c.hitArea) return &c;
        }
        // The container's own drawing lies under its children, so it is tried last. A hit area
        // replaces that drawing entirely.
        if (c.mouseEnabled) {
            if (c.hitArea ? hitAreaHit(c) : localHit(c, concat)) return &c;
        }
        return nullptr;
    }

    bool hitAreaHit(const Container& c) const {
        return c.hitArea->hitShapeAt(pt, c.hitArea->concatenatedMatrix(), false);
    }
};
}  // namespace

std::vector<std::shared_ptr<DisplayObject>> Container::getObjectsUnderPoint(Point stagePoint) const {
    std::vector<std::shared_ptr<DisplayObject>> out;
    Matrix concat = concatenatedMatrix();
    // Starts with the children, so this container itself is not in the result.
    for (auto& k : children_) collectUnder(k, stagePoint, k->matrix().then(concat), out);
    return out;
}

InteractiveObject* Container::interactiveTargetAt(Point stagePoint) {
    // The picker tests visibility on children before entering them, so the starting container
    // needs its own test.
    if (!visible()) return nullptr;
    Picker p{stagePoint};
    return p.pick(*this, concatenatedMatrix());
}

}  // namespace platform
