/*
 * Offers helpers for the display tree: searching it by name or class, moving and removing objects,
 * attaching click and add callbacks, and testing whether an object can be reached by the pointer.
 * Most of them are walks down through childrenOf or up through parent(). Attached listeners are
 * recorded in one shared State under object addresses, with weak owners so that the records keep
 * no object alive. The pointer tests gather the objects over a point or an area and leave the
 * decision to coveredBy, which compares drawing order below a common ancestor.
 */
#include "app/Obj.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/DevicePrefrence.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/display/TextField.h"
#include "platform/events/InputEvents.h"
#include "platform/system/ClassRegistry.h"

using platform::Clip;
using platform::Container;
using platform::DisplayObject;
using platform::String;
using platform::StringView;

namespace {

// The state behind callers' handlers: one click listener per (object, handler), and the
// callbacks of onAddSomething.
struct ButtonEntry {
    std::weak_ptr<platform::EventDispatcher> owner;
    platform::ListenerHandle listener;
};
struct AddWatch {
    std::weak_ptr<platform::EventDispatcher> owner;
    std::function<void(Clip&)> callback;
    platform::ListenerHandle added, removedFromStage;
};
struct State {
    // Keyed by the addresses of the object and of the handler. An address can be used again after
    // its object dies, so setButton clears out expired owners before it looks up a key.
    std::map<std::pair<const void*, const void*>, ButtonEntry> buttons;
    std::map<const Clip*, AddWatch> addWatches;
    std::function<bool(const DisplayObject&)> webViewSurface;
};
State& state() {
    static State s;
    return s;
}

Obj::DisplayObjectPtr shared(const DisplayObject* obj) {
    if (!obj) return nullptr;
    // Gives null for an object that no shared_ptr owns, so callers must be ready for that even
    // when obj is not null.
    auto p = const_cast<DisplayObject*>(obj)->weak_from_this().lock();
    return std::static_pointer_cast<DisplayObject>(p);
}

const Container* asContainer(const DisplayObject* obj) {
    return dynamic_cast<const Container*>(obj);
}

std::vector<Obj::DisplayObjectPtr> childrenOf(const DisplayObject* obj) {
    // Callers get a vector of their own holding shared pointers, so a callback may add or remove
    // children during a walk without disturbing the loop or destroying the child being visited.
    // Anything that is not a container yields an empty list, which ends the recursions.
    if (auto* c = asContainer(obj)) return c->children();
    return {};
}

// Visits a clip before the clips inside it and descends only through clips: one that sits in a
// plain Container is not reached. stopInside, by contrast, goes through containers of every kind.
void eachClipInside(Clip& clip, const std::function<void(Clip&)>& fn) {
    for (auto& child : childrenOf(&clip)) {
        if (auto inner = std::dynamic_pointer_cast<Clip>(child)) {
            fn(*inner);
            eachClipInside(*inner, fn);
        }
    }
}

void stopInside(const DisplayObject* obj) {
    for (auto& child : childrenOf(obj)) {
        if (auto* clip = dynamic_cast<Clip*>(child.get())) clip->stop();
        stopInside(child.get());
    }
}

String rectText(const platform::Rect& r) {
    using platform::number::toString;
    return u"(x=" + toString(r.x) + u", y=" + toString(r.y) + u", w=" + toString(r.width) + u", h=" +
           toString(r.height) + u")";
}

String textForm(const DisplayObject* obj) {
    return u"[object " + Obj::qualifiedClassName(obj) + u"]";
}

Obj::DisplayObjectList allChilds(StringView name, const DisplayObject* container, bool firstOnly) {
    const auto kids = childrenOf(container);
    platform::trace(u"Obj.getAllChilds: " + container->name() + u" " + textForm(container) + u" has " +
                    platform::number::toString(double(kids.size())) + u" children");
    Obj::DisplayObjectList result;
    // The starting container is itself a candidate. Containers found below are tested by this same
    // line in their own recursive call, which is why the loop compares names only for children
    // that are not containers.
    if (container->name() == name) {
        if (firstOnly) return {shared(container)};
        result.push_back(shared(container));
    }
    // Example: the children are a container holding the match a1, then a matching leaf m, then a
    // container holding the match b1. The result grows from a1 to a1, m and ends as b1, a1, m,
    // because finds from containers go in front while leaves are appended.
    for (auto& child : kids) {
        if (asContainer(child.get())) {
            platform::trace(u"Obj.getAllChilds: searching " + child->name());
            auto found = allChilds(name, child.get(), firstOnly);
            // A later child container's finds go ahead of an earlier one's.
            result.insert(result.begin(), found.begin(), found.end());
        } else if (child->name() == name) {
            if (firstOnly) return {child};
            result.push_back(child);
        }
    }
    // A branch without a match returns a single null, which is erased here. If nothing remains,
    // one null is put back, so the result is never empty and the first element can be read without
    // a size check.
    std::erase(result, nullptr);
    if (result.empty()) result.push_back(nullptr);
    return result;
}

// The ancestor chain's child of `ancestor` on the side of `obj`; nullptr when obj is not below it.
const DisplayObject* childOfOn(const Container* ancestor, const DisplayObject* obj) {
    for (const DisplayObject* o = obj; o; o = o->parent())
        if (o->parent() == ancestor) return o;
    return nullptr;
}

}  // namespace

// ---- finding

Obj::DisplayObjectPtr Obj::get(StringView name, const DisplayObject* container, const Class* cls) {
    // Looks at direct children only, and the first one with the name decides. If it is not of the
    // wanted class the answer is null, and later children of the same name are not tried.
    for (auto& child : childrenOf(container)) {
        if (child->name() != name) continue;
        if (cls && !cls->isInstance(child.get())) return nullptr;
        return child;
    }
    return nullptr;
}

Obj::DisplayObjectPtr Obj::findThisClass(const Class& cls, const DisplayObject* container,
                                         bool searchDeeper) {
    // Goes depth first: a match inside an earlier clip is returned before a later sibling is
    // looked at. Deeper search enters clips only, while findAllClass walks containers of every
    // kind and also looks inside objects that already matched.
    for (auto& child : childrenOf(container)) {
        if (cls.isInstance(child.get())) return child;
        if (searchDeeper && dynamic_cast<Clip*>(child.get())) {
            if (auto found = findThisClass(cls, child.get(), true)) return found;
        }
    }
    return nullptr;
}

Obj::DisplayObjectList Obj::findAllClass(const Class& cls, const DisplayObject* container) {
    DisplayObjectList out;
    std::function<void(const DisplayObject*)> walk = [&](const DisplayObject* c) {
        for (auto& child : childrenOf(c)) {
            if (cls.isInstance(child.get())) out.push_back(child);
            walk(child.get());
        }
    };
    walk(container);
    return out;
}

std::vector<std::shared_ptr<Clip>> Obj::getChildIn(StringView name, const DisplayObject* container) {
    std::vector<std::shared_ptr<Clip>> out;
    std::function<void(const DisplayObject*)> walk = [&](const DisplayObject* c) {
        for (auto& child : childrenOf(c)) {
            if (auto clip = std::dynamic_pointer_cast<Clip>(child)) {
                if (clip->name() == name) out.push_back(clip);
                walk(clip.get());
            }
        }
    };
    walk(container);
    return out;
}

Obj::DisplayObjectList Obj::getAllChilds(StringView name, const DisplayObject* container, bool firstOnly) {
    // allChilds reads the container's name at once, so null has to be stopped here.
    if (!container) throw platform::TextError(u"whattt???");
    return allChilds(name, container, firstOnly);
}

// ---- tree and state

void Obj::remove(DisplayObject* obj) {
    if (!obj) return;
    auto keep = shared(obj);  // the parent may hold the last reference
    if (auto* clip = dynamic_cast<Clip*>(obj)) {
        // Stopping is a courtesy before removal: an exception from it is swallowed so that the
        // object still leaves its parent.
        try {
            stopAll(clip);
        } catch (...) {
        }
    }
    if (auto* parent = obj->parent()) parent->removeChild(obj);
}

void Obj::moveFront(DisplayObject* obj) {
    if (!obj || !obj->parent()) return;
    if (auto p = shared(obj)) obj->parent()->addChild(p);
}

void Obj::moveToFront(Clip* clip) {
    if (!clip || !clip->parent()) return;
    Container* parent = clip->parent();
    auto top = parent->getChildAt(parent->numChildren() - 1);
    // Swapping moves only two objects. With children a, b, c, bringing a to the front gives c, b,
    // a, so the former top child drops to the clip's old place.
    if (top.get() != clip) parent->swapChildren(clip, top.get());
}

void Obj::setPosition(DisplayObject* obj, platform::Point point) {
    if (!obj) return;
    obj->setX(point.x);
    obj->setY(point.y);
}

Obj::Handler Obj::handler(std::function<void(platform::Event&)> fn) {
    // The address of the returned object is the handler's identity in setButton. Wrapping the same
    // function twice gives two identities, so keep the Handler if it is to be set again without
    // adding a second listener.
    return std::make_shared<const std::function<void(platform::Event&)>>(std::move(fn));
}

void Obj::setButton(platform::EventDispatcher* value, const Handler& onClick) {
    if (!value || !onClick) return;
    if (auto* clip = dynamic_cast<Clip*>(value)) {
        clip->mouseChildren = false;
        clip->buttonMode = true;
        clip->useHandCursor = true;
    }
    auto& buttons = state().buttons;
    std::erase_if(buttons, [](const auto& e) { return e.second.owner.expired(); });
    auto key = std::make_pair(static_cast<const void*>(value), static_cast<const void*>(onClick.get()));
    // Setting the same handler again on the same object replaces its listener, so one click does
    // not run it twice. A different handler gets an entry of its own beside it.
    if (auto it = buttons.find(key); it != buttons.end()) value->removeEventListener(it->second.listener);
    Handler fn = onClick;
    // The listener holds its own reference to the handler. That keeps it alive after the caller
    // lets go, and keeps its address from being reused while the listener exists.
    auto listener =
        value->addEventListener(platform::MouseEvent::CLICK, [fn](platform::Event& e) { (*fn)(e); });
    buttons[key] = ButtonEntry{value->weak_from_this(), listener};
}

void Obj::playAll(Clip* clip) {
    if (!clip) return;
    clip->play();
    eachClipInside(*clip, [](Clip& c) { c.play(); });
}

void Obj::stopAll(Clip* clip) {
    if (!clip) return;
    clip->stop();
    // Reaches clips inside plain containers as well, which playAll does not, so the two do not
    // always cover the same set of clips.
    stopInside(clip);
}

void Obj::onAddSomething(Clip* clip, std::function<void(Clip&)> callback) {
    if (!clip) return;
    auto& watches = state().addWatches;
    std::erase_if(watches, [](const auto& e) { return e.second.owner.expired(); });
    // Creates an empty entry when the clip has none. An existing entry is recognised below by its
    // listener handle.
    auto& w = watches[clip];
    w.callback = std::move(callback);
    if (w.added) return;  // already listening: the new callback replaces the old one
    w.owner = clip->weak_from_this();
    w.added = clip->addEventListener(platform::Event::ADDED, [clip](platform::Event&) {
        auto& all = state().addWatches;
        auto it = all.find(clip);
        if (it == all.end() || !it->second.callback) return;
        auto fn = it->second.callback;  // the callback may replace itself
        fn(*clip);
        // Each addition runs the callback for the watched clip and again for every clip that
        // eachClipInside reaches, not just for the new one, so the callback must tolerate repeated
        // calls on the same clip.
        eachClipInside(*clip, [&fn](Clip& c) { fn(c); });
    });
    // Leaving the stage ends the watch. A clip that is put back must be passed to onAddSomething
    // again.
    w.removedFromStage =
        clip->addEventListener(platform::Event::REMOVED_FROM_STAGE, [clip](platform::Event&) {
            auto& all = state().addWatches;
            auto it = all.find(clip);
            if (it == all.end()) return;
            clip->removeEventListener(it->second.added);
            clip->removeEventListener(it->second.removedFromStage);
            all.erase(it);
        });
}

void Obj::eachContainerBelow(const DisplayObject* container, const std::function<void(Container&)>& fn) {
    for (auto& child : childrenOf(container)) {
        auto* c = dynamic_cast<Container*>(child.get());
        if (!c) continue;
        // fn runs before the container's children are read, so children it adds or removes are
        // taken into account in the descent.
        fn(*c);
        eachContainerBelow(c, fn);
    }
}

void Obj::setMouseClickDebugger(platform::Stage* stage) {
    if (!stage) return;
    stage->addEventListener(
        platform::MouseEvent::MOUSE_DOWN,
        [](platform::Event& e) {
            if (auto* obj = dynamic_cast<DisplayObject*>(e.target())) platform::trace(displayObjectInfo(obj));
        },
        true);
}

// ---- tests and measures

bool Obj::imInStage(const DisplayObject* obj) {
    if (!obj) return false;
    // Starts at the parent, so the stage itself does not count as being in the stage.
    for (const DisplayObject* p = obj->parent(); p; p = p->parent())
        if (dynamic_cast<const platform::Stage*>(p)) return true;
    return false;
}

bool Obj::getImOnStage(const DisplayObject*) {
    return true;
}

bool Obj::getVisible(const DisplayObject* obj) {
    // One hidden ancestor is enough to make the answer false. Being on the stage is not required,
    // and null gives true because the loop never runs.
    for (const DisplayObject* o = obj; o; o = o->parent())
        if (!o->visible()) return false;
    return true;
}

double Obj::getScale(const DisplayObject* obj, bool horizontal) {
    double scale = 1;
    // Multiplies the scales up to the root: an object at 0.5 inside a parent at 2 gives 1.
    // Rotation is not taken into account.
    for (const DisplayObject* o = obj; o; o = o->parent()) scale *= horizontal ? o->scaleX() : o->scaleY();
    return scale;
}

namespace {

// Appends, back to front, every visible object whose own drawing (or a descendant's) overlaps
// the stage rectangle by more than a hair; masks count as their masked object's clip.
bool collectOver(const std::shared_ptr<DisplayObject>& obj, const platform::Rect& area,
                 const platform::Matrix& concat, std::vector<std::shared_ptr<DisplayObject>>& out) {
    // A hidden object or a mask is skipped with everything inside it.
    if (!obj->visible() || obj->isMask()) return false;
    constexpr double hair = 0.5;
    auto overlaps = [&](const platform::Rect& r) {
        const platform::Rect i = r.intersection(area);
        return i.width > hair && i.height > hair;
    };
    // A mask that does not reach the area hides the whole branch there, so its children need no
    // look.
    if (auto m = obj->mask(); m && !overlaps(m->getBounds(obj->stage()))) return false;
    // Remembers the position before the children are appended, so the object can be inserted ahead
    // of them. A parent P with hits k1 and k2 ends up as P, k1, k2, which is back to front.
    const size_t at = out.size();
    const platform::Rect own = obj->contentBounds();
    bool hit = !own.isEmpty() && overlaps(concat.applyBounds(own));
    bool any = false;
    if (auto* c = dynamic_cast<Container*>(obj.get())) {
        auto kids = c->children();
        // The recursive call stands left of `|| any` on purpose: the other way round, the first
        // hit would short-circuit and later children would never be collected.
        for (auto& k : kids) any = collectOver(k, area, k->matrix().then(concat), out) || any;
    }
    if (hit || any) out.insert(out.begin() + static_cast<long>(at), obj);
    return hit || any;
}

}  // namespace

// Whether any of the candidates (objects over the place in question, back to front) takes the
// pointer and is drawn above the target; with topLevelOnly only the app's own layers count
// (the children of the stage and of the document), not the target's neighbours in its page.
bool Obj::coveredBy(const DisplayObject* target,
                    const std::vector<std::shared_ptr<DisplayObject>>& candidates, bool ignoreTextsOnStage,
                    bool topLevelOnly) {
    // The target must be on the stage, since the ancestor list ends with it and is dereferenced
    // below. Both callers make sure of that through imInStage.
    platform::Stage* stage = target->stage();
    // Ancestors nearest first, the stage last.
    std::vector<const Container*> ancestors;
    for (const Container* p = target->parent(); p && p != stage; p = p->parent()) ancestors.push_back(p);
    ancestors.push_back(stage);

    const auto* targetContainer = asContainer(target);
    const bool targetIsText = dynamic_cast<const platform::TextField*>(target) != nullptr;
    auto& webView = state().webViewSurface;

    for (auto& o : candidates) {
        if (targetContainer && targetContainer->contains(o.get())) continue;
        const Container* a = nullptr;
        // Finds the nearest ancestor shared by target and candidate. A candidate that is itself an
        // ancestor of the target is not accepted as the shared one; the search moves further up,
        // where both fall in the same branch and the candidate is skipped by `h == t`.
        for (const Container* candidate : ancestors) {
            if (candidate != o.get() && candidate->contains(o.get())) {
                a = candidate;
                break;
            }
        }
        if (!a) continue;
        if (topLevelOnly && a != stage && a->parent() != stage) continue;
        const DisplayObject* t = childOfOn(a, target);
        bool reachable = true;
        const DisplayObject* h = o.get();
        // Climbs from the candidate until h is the direct child of the shared ancestor. t is the
        // matching child on the target's side, so the two are siblings and their indices can be
        // compared.
        for (const Container* p = o->parent(); p; p = p->parent()) {
            reachable = reachable && p->mouseChildren;
            if (p == a) break;
            h = p;
        }
        // For an interactive branch, mouseEnabled replaces what the climb found; the mouseChildren
        // result counts only when h is not interactive.
        if (auto* interactive = dynamic_cast<const platform::InteractiveObject*>(h))
            reachable = interactive->mouseEnabled;
        bool textOnStage = dynamic_cast<const platform::TextField*>(h) && h->parent() == stage &&
                           (ignoreTextsOnStage || targetIsText);
        if (h == t || !reachable || textOnStage || (webView && webView(*h))) continue;
        // A higher index is drawn later and so lies above: with the target's branch at 2 and the
        // candidate's at 5, the target is covered.
        if (a->getChildIndex(h) > a->getChildIndex(t)) return true;
    }
    return false;
}

bool Obj::isAccesibleByMouse(const DisplayObject* target, bool ignoreTextsOnStage,
                             std::optional<platform::Point> point) {
    if (!imInStage(target)) return false;
    platform::Stage* stage = target->stage();
    platform::Point at;
    if (point) {
        at = *point;
    } else {
        // Without a point, the centre of the target's bounds on the stage is tested: x = 100 with
        // width 40 gives 120. Null has already been turned away by imInStage.
        platform::Rect b = target->getBounds(stage);
        at = {b.x + b.width / 2, b.y + b.height / 2};
    }
    return !coveredBy(target, stage->getObjectsUnderPoint(at), ignoreTextsOnStage, false);
}

bool Obj::isAreaAccesibleByMouse(const DisplayObject* target, std::optional<platform::Rect> area) {
    // The centre must pass the full test first, with neighbours in the page counting. The area
    // test that follows looks only at top-level layers and ignores text fields directly on the
    // stage.
    if (!isAccesibleByMouse(target)) return false;
    platform::Stage* stage = target->stage();
    const platform::Rect place = area.value_or(target->getBounds(stage));
    if (place.isEmpty()) return true;
    std::vector<std::shared_ptr<DisplayObject>> over;
    const platform::Matrix concat = stage->concatenatedMatrix();
    for (auto& k : stage->children()) collectOver(k, place, k->matrix().then(concat), over);
    return !coveredBy(target, over, true, true);
}

String Obj::displayObjectInfo(const DisplayObject* target) {
    if (!target || !DevicePrefrence::isDebuggingMode()) return String();
    String out = u"\tName: " + target->name() + u"\n";
    out += u"\tType: " + qualifiedClassName(target) + u"\n";
    if (imInStage(target)) out += u"\tArea on : " + rectText(target->getBounds(target->stage())) + u"\n";
    // Collected from the target upwards and printed in reverse, giving a path such as
    // `page.menu.button.` with a dot after each name. The stage is left out.
    std::vector<const DisplayObject*> path;
    for (const DisplayObject* o = target; o && !dynamic_cast<const platform::Stage*>(o); o = o->parent())
        path.push_back(o);
    out += u"\tLocation: ";
    for (auto it = path.rbegin(); it != path.rend(); ++it) out += (*it)->name() + u".";
    return out;
}

// ---- classes and copies

std::optional<Obj::Class> Obj::generateClass(StringView qualifiedName) {
    try {
        auto& registry = platform::ClassRegistry::instance();
        if (qualifiedName.empty() || !registry.has(qualifiedName)) return std::nullopt;
        Class c;
        c.name_ = platform::ClassRegistry::normalise(qualifiedName);
        String name = c.name_;
        // Both functions capture the normalised name and ask the registry on each call, so a Class
        // holds no pointer into the registry.
        c.test_ = [name](const DisplayObject* o) {
            return platform::ClassRegistry::instance().instanceOf(o, name);
        };
        c.make_ = [name] { return platform::ClassRegistry::instance().create(name); };
        return c;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Obj::Class> Obj::getObjectClass(const DisplayObject* value) {
    if (!value) return std::nullopt;
    return generateClass(platform::ClassRegistry::instance().nameOf(value));
}

String Obj::qualifiedClassName(const DisplayObject* obj) {
    if (!obj) return u"null";
    String registered = platform::ClassRegistry::instance().nameOf(obj);
    if (!registered.empty()) return registered;
    // Stage is also a Container, so the more specific types are tested before the general one;
    // otherwise a stage would be reported as a Container.
    if (dynamic_cast<const platform::Stage*>(obj)) return u"Stage";
    if (dynamic_cast<const Clip*>(obj)) return u"Clip";
    if (dynamic_cast<const Container*>(obj)) return u"Container";
    if (dynamic_cast<const platform::Shape*>(obj)) return u"Shape";
    if (dynamic_cast<const platform::TextField*>(obj)) return u"TextField";
    if (dynamic_cast<const platform::Bitmap*>(obj)) return u"Bitmap";
    return u"DisplayObject";
}

platform::Value Obj::createReadAbleObject(const platform::Value& value) {
    return value.clone();
}

void Obj::setWebViewSurfaceTest(std::function<bool(const DisplayObject&)> test) {
    state().webViewSurface = std::move(test);
}

void Obj::resetForTests() {
    auto& s = state();
    // Listeners are taken off the objects still alive before the state is cleared, because the
    // handles needed for removal are stored only there.
    for (auto& [key, e] : s.buttons)
        if (auto owner = e.owner.lock()) owner->removeEventListener(e.listener);
    for (auto& [clip, w] : s.addWatches) {
        if (auto owner = w.owner.lock()) {
            owner->removeEventListener(w.added);
            owner->removeEventListener(w.removedFromStage);
        }
    }
    s = State{};
}
