/*
 * Slides menus in from the four screen edges, either by moving the menu clip or, with moveStage,
 * by moving the root. setMenu comes first: it stores the clip and, on its first call, hooks up the
 * resize notice, the back key and the stage. Presses, releases, openMenu, switchMenu and hide
 * change only the shared state, namely which side is open and where the drag began. step runs on
 * every frame, works out the wanted offset from that state and eases the clips or the root towards
 * it.
 */
#include "app/sliderMenu/SliderManager.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/popForm/PopMenu.h"
#include "app/sliderMenu/SliderButtonSwitcher.h"
#include "app/stageManager/StageManager.h"
#include "app/stageManager/StageManagerEvent.h"
#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"
#include "platform/system/Application.h"
#include "platform/system/FrameLoop.h"

namespace sliderMenu {

using platform::DisplayObject;
using platform::Event;
using platform::MouseEvent;
using platform::Point;
using platform::String;

namespace {

constexpr double resolution = 35;  // width of the edge zones, design units
// The back key reaches the menu after the media viewer and a web page's own history, and
// before the pop-up window and the shell's history (both at the default priority).
constexpr int backKeyPriority = 1;

// One screen edge. Without a clip the side has no menu; slide is the distance it travels when
// open, and rest is its closed position.
struct Side {
    String name;
    std::shared_ptr<DisplayObject> clip;
    double slide = 0;
    Point rest;
    // Where the last step left the clip: a different position after a re-fit of the screen
    // is the clip's new place at rest.
    std::optional<Point> placed;
};

Side side(const char16_t* name) {
    Side s;
    s.name = name;
    return s;
}

struct State {
    // In the order of the per-frame update (allPose).
    std::array<Side, 4> sides{side(SliderManager::LEFT_MENU), side(SliderManager::TOP_MENU),
                              side(SliderManager::RIGHT_MENU), side(SliderManager::BOTTOM_MENU)};
    // The name of the side that is open or being dragged; empty means closed.
    String currentDraggingPose;
    // Set only during a drag. It holds the press point, shifted for a menu that was already open,
    // so that pointer minus this value is the menu's offset.
    std::optional<Point> mouseFirstPose;
    bool lock_flag = false;
    bool manageMenusFrames = true;
    bool registered = false;
    std::vector<std::pair<std::weak_ptr<DisplayObject>, Point>> excludes;  // excludesList, excludesPose
    std::weak_ptr<DisplayObject> root;
    std::weak_ptr<platform::Stage> stage;
    // Each listener is kept with a weak reference to its dispatcher, so that resetForTests can
    // remove it if the dispatcher still exists.
    std::vector<std::pair<std::weak_ptr<platform::EventDispatcher>, platform::ListenerHandle>> hooks;
};

// Created on first use and never deleted, so listeners that run late can still read it.
State& state() {
    static auto* s = new State();
    return *s;
}

Side* sideNamed(const String& name) {
    for (auto& s : state().sides)
        if (s.name == name) return &s;
    return nullptr;
}

// Gives null for an unknown name as well as for a side without a clip, so callers need one test
// only.
Side* registeredSide(const String& name) {
    Side* s = sideNamed(name);
    return s && s->clip ? s : nullptr;
}

void showFrame(const Side& s, int frame) {
    auto* c = dynamic_cast<platform::Clip*>(s.clip.get());
    if (!c) return;
    frame = std::clamp(frame, 1, std::max(1, c->totalFrames()));
    // step calls this on every frame, so a clip already standing on the frame is left alone.
    if (c->currentFrame() != frame || c->isPlaying()) c->gotoAndStop(frame);
}

void sendLockNotice(const char16_t* type) {
    Event e(type);
    SliderButtonSwitcher::lockDispatcher().dispatchEvent(e);
}

}  // namespace

void SliderManager::setMenu(std::shared_ptr<DisplayObject> yourMenu, double deltaSlide,
                            const String& menuPosition, bool manageFrames, bool moveTheStage) {
    auto& s = state();
    if (!yourMenu) {
        platform::trace("SliderManager.setMenu needs a menu clip");
        return;
    }
    // Presses and releases are ignored until the unLock at the end, which also lifts any lock set
    // before this call.
    s.lock_flag = true;
    moveStage = moveTheStage;
    s.manageMenusFrames = manageFrames;
    if (manageFrames)
        if (auto* c = dynamic_cast<platform::Clip*>(yourMenu.get())) c->stop();

    // The hooks are made once for all menus, and the root is taken from the first menu registered.
    if (!s.registered) {
        s.registered = true;
        s.hooks.push_back({stageManager::StageManager::eventDispatcher().weak_from_this(),
                           stageManager::StageManager::eventDispatcher().addEventListener(
                               stageManager::StageManagerEvent::STAGE_RESIZED, [](Event&) { takeRestAnew(); })});
        auto& app = platform::Application::instance();
        s.hooks.push_back({app.weak_from_this(), app.addEventListener(
                                                     platform::KeyboardEvent::KEY_DOWN,
                                                     [](Event& e) { onBackKey(e); }, false, backKeyPriority)});
        s.root = yourMenu->root()->sharedAs<DisplayObject>();
        platform::Stage* st = yourMenu->stage();
        if (!st) st = platform::FrameLoop::instance().stage().get();
        if (st) {
            attachStage(*st);
        } else {
            // Not on a stage yet: start listening when the menu arrives.
            std::weak_ptr<DisplayObject> weak = yourMenu;
            // The listener has to remove itself, but its handle is known only after
            // addEventListener returns, so both share this slot.
            auto handle = std::make_shared<platform::ListenerHandle>();
            *handle = yourMenu->addEventListener(Event::ADDED_TO_STAGE, [weak, handle](Event&) {
                auto menu = weak.lock();
                if (!menu || !menu->stage()) return;
                menu->removeEventListener(*handle);
                // A second attachStage would run step twice per frame and scale animSpeed again.
                if (!state().stage.lock()) attachStage(*menu->stage());
            });
        }
    }

    if (Side* side = sideNamed(menuPosition)) {
        // A left and a right menu never exist together.
        if (menuPosition == LEFT_MENU || menuPosition == RIGHT_MENU) {
            // Both sides are emptied, the wanted one included, before the new clip is stored
            // below.
            for (const char16_t* n : {LEFT_MENU, RIGHT_MENU}) {
                Side* other = sideNamed(n);
                other->clip.reset();
                other->slide = 0;
            }
        }
        side->clip = std::move(yourMenu);
        side->slide = deltaSlide;
        // The place the clip has at this moment counts as closed, so it must be registered in its
        // closed position.
        side->rest = Point{side->clip->x(), side->clip->y()};
        side->placed.reset();
    } else {
        platform::trace("SliderManager: unknown menu side");
    }
    unLock();
}

void SliderManager::attachStage(platform::Stage& st) {
    auto& s = state();
    s.stage = std::static_pointer_cast<platform::Stage>(st.sharedAs<DisplayObject>());
    auto add = [&](const char16_t* type, platform::Listener fn) {
        s.hooks.push_back({st.weak_from_this(), st.addEventListener(type, std::move(fn))});
    };
    add(MouseEvent::MOUSE_DOWN, [](Event& e) {
        if (auto* m = e.as<MouseEvent>()) onPress({m->stageX, m->stageY});
    });
    add(MouseEvent::MOUSE_UP, [](Event& e) {
        if (auto* m = e.as<MouseEvent>()) onRelease({m->stageX, m->stageY});
    });
    add(Event::ENTER_FRAME, [](Event&) { step(); });
    // The divisor is stated for 30 frames per second; rescaled once, never below 1.
    double scaled = std::trunc(animSpeed * (st.frameRate / 30));
    // With a divisor of 2, 60 frames per second give 4 and 24 give 1. A divisor of 0 would make
    // the divisions in step yield no usable position.
    animSpeed = scaled < 1 ? 1u : static_cast<unsigned>(scaled);
}

void SliderManager::openMenu(std::optional<String> MenuDirection) {
    if (popForm::PopMenu::isAvailable() && popForm::PopMenu::isOpen) return;
    // The lock is lifted even when no menu is found below.
    unLock();
    auto& s = state();
    Side* side = nullptr;
    if (MenuDirection) {
        side = registeredSide(*MenuDirection);
    } else {
        for (const char16_t* n : {LEFT_MENU, RIGHT_MENU, TOP_MENU, BOTTOM_MENU})
            if ((side = registeredSide(n))) break;
    }
    if (!side) return;
    // Without a drag start, step aims at the full slide instead of following the pointer.
    s.mouseFirstPose.reset();
    s.currentDraggingPose = side->name;
}

// Closes the named side if it is the open one and otherwise opens it in place of the current one.
// A side without a menu changes nothing but the lock. Unlike openMenu, this does not look at the
// pop-up window.
void SliderManager::switchMenu(const String& MenuDirection) {
    unLock();
    auto& s = state();
    if (s.currentDraggingPose == MenuDirection) {
        s.currentDraggingPose.clear();
        s.mouseFirstPose.reset();
    } else if (registeredSide(MenuDirection)) {
        s.mouseFirstPose.reset();
        s.currentDraggingPose = MenuDirection;
    }
}

void SliderManager::hide(bool instanceHide) {
    auto& s = state();
    if (!s.registered) return;
    s.currentDraggingPose.clear();
    s.mouseFirstPose.reset();
    if (instanceHide) {
        const unsigned saved = animSpeed;
        // With a divisor of 1 a single step covers the whole remaining distance, so the menu is
        // closed on return.
        animSpeed = 1;
        step();
        animSpeed = saved;
    }
}

// Already true from the press in an edge zone on, before the menu has visibly moved.
bool SliderManager::isOpen() {
    return !state().currentDraggingPose.empty();
}

// The lock stops presses and releases but not step, so a menu being closed still slides back. A
// menu left open stays open, and the back key can still close it.
void SliderManager::lock(bool closeBeforLock) {
    if (closeBeforLock) hide();
    state().lock_flag = true;
    sendLockNotice(Event::CLOSE);
}

void SliderManager::unLock() {
    state().lock_flag = false;
    sendLockNotice(Event::OPEN);
}

// Remembers where the object stands now; step then shifts it against the root, so it seems to
// stand still while the root moves. Calls before the first setMenu are ignored.
void SliderManager::doNotActOnThisObject(std::shared_ptr<DisplayObject> excludedObject) {
    auto& s = state();
    if (!s.registered || !excludedObject) return;
    Point at{excludedObject->x(), excludedObject->y()};
    s.excludes.push_back({excludedObject, at});
}

bool SliderManager::isLocked() {
    return state().lock_flag;
}

const String& SliderManager::currentDraggingPose() {
    return state().currentDraggingPose;
}

void SliderManager::resetForTests() {
    auto& s = state();
    // The handles are lost with the old state, so the listeners must go first.
    for (auto& [on, h] : s.hooks)
        if (auto d = on.lock()) d->removeEventListener(h);
    s = State{};
    moveStage = false;
    // attachStage scales this value in place, so it needs its starting value back before the next
    // registration.
    animSpeed = 2;
}

// Decides which side a press takes hold of. Left is tested first, then right, top and bottom, so
// in a corner shared by two zones the earlier side wins.
void SliderManager::onPress(Point p) {
    auto& s = state();
    if (s.lock_flag) return;
    s.mouseFirstPose = p;
    auto root = s.root.lock();
    // When the root moves, a menu keeps its x inside it, so the press is compared in the root's
    // coordinates; otherwise the press is compared as it came.
    const Point r = root ? root->globalToLocal(p) : p;
    const double rootX = root ? root->x() : 0;
    const String open = s.currentDraggingPose;

    if (Side* left = registeredSide(LEFT_MENU)) {
        const bool isOpenSide = open == LEFT_MENU;
        const bool applies =
            moveStage ? ((!isOpenSide && r.x < resolution) || (isOpenSide && r.x > 0))
                      : ((!isOpenSide && p.x < resolution) || (isOpenSide && p.x > left->clip->x()));
        if (applies) {
            // Keeps an open menu from jumping when it is grabbed. With the root at 200 and a press
            // at 260 this stores 60, and step gets 260 - 60 = 200 again.
            if (isOpenSide) s.mouseFirstPose->x -= moveStage ? rootX : left->clip->x();
            s.currentDraggingPose = LEFT_MENU;
            return;
        }
    }
    if (Side* right = registeredSide(RIGHT_MENU)) {
        const bool isOpenSide = open == RIGHT_MENU;
        const double press = moveStage ? r.x : p.x;
        const double cx = right->clip->x();
        if ((!isOpenSide && press > cx - resolution) || (isOpenSide && press < cx + resolution)) {
            // The same for the right side, whose offsets are negative: with a slide of 200, a
            // press at 100 stores 300, and 100 - 300 gives -200, the fully open offset.
            if (isOpenSide) {
                if (moveStage)
                    s.mouseFirstPose->x -= rootX;
                else
                    s.mouseFirstPose->x += right->slide;
            }
            s.currentDraggingPose = RIGHT_MENU;
            return;
        }
    }
    // Top and bottom menus are taken hold of only while closed; when open, they fall through to
    // the bounds test below.
    if (registeredSide(TOP_MENU) && open != TOP_MENU && p.y < resolution) {
        s.currentDraggingPose = TOP_MENU;
        return;
    }
    if (Side* bottom = registeredSide(BOTTOM_MENU);
        bottom && open != BOTTOM_MENU && p.y > bottom->clip->y() - resolution) {
        s.currentDraggingPose = BOTTOM_MENU;
        return;
    }
    // No side was taken hold of, so no drag begins. A press inside the shown menu leaves it open,
    // and a press elsewhere closes it.
    s.mouseFirstPose.reset();
    if (Side* shown = registeredSide(open)) {
        auto* st = s.stage.lock().get();
        platform::Rect box = shown->clip->getBounds(st ? static_cast<const DisplayObject*>(st) : nullptr);
        if (st && box.contains(p.x, p.y)) return;
    }
    s.currentDraggingPose.clear();
}

// Runs after a re-fit of the screen. A clip that still stands where step left it keeps its rest:
// one resting at 0 and open at 200 must not take 200 as its closed place. Only a clip moved by
// something else gets a new rest.
void SliderManager::takeRestAnew() {
    for (auto& side : state().sides) {
        if (!side.clip) continue;
        const Point now{side.clip->x(), side.clip->y()};
        const Point was = side.placed.value_or(side.rest);  // not stepped yet: still at rest
        if (now.x != was.x || now.y != was.y) {
            side.rest = now;
            side.placed = now;
        }
    }
}

void SliderManager::onBackKey(Event& e) {
    auto* key = e.as<platform::KeyboardEvent>();
    if (!key || key->keyCode != platform::Keyboard::BACK || !isOpen()) return;
    // An open pop-up window has the first claim on the key, so it is passed on untouched.
    if (popForm::PopMenu::isAvailable() && popForm::PopMenu::isOpen) return;
    // An open menu closes first; the page stays where it is.
    e.preventDefault();
    // Listeners of lower priority on the application must not act on the same key press.
    e.stopImmediatePropagation();
    hide();
}

void SliderManager::onRelease(Point p) {
    auto& s = state();
    if (!s.mouseFirstPose || s.lock_flag) return;
    const String open = s.currentDraggingPose;
    if (Side* side = registeredSide(open)) {
        const double S = side->slide;
        const bool horizontal = open == LEFT_MENU || open == RIGHT_MENU;
        // With a slide of 200, a left menu pulled from 20 to 110 has d = 90, below 100, and
        // closes; pulled to 120 it stays open. A mere tap in the edge zone gives 0 and closes
        // again.
        const double d = horizontal ? p.x - s.mouseFirstPose->x : p.y - s.mouseFirstPose->y;
        bool closes = false;
        if (open == LEFT_MENU)
            closes = d < S / 2;
        else if (open == RIGHT_MENU)
            closes = d > -S / 2;
        else
            closes = std::abs(d) < S / 2;
        if (closes) s.currentDraggingPose.clear();
    }
    // Ends the drag. If the side's name is still set, step now eases the menu on to its full
    // slide.
    s.mouseFirstPose.reset();
}

void SliderManager::step() {
    auto& s = state();
    const String open = s.currentDraggingPose;
    // With no open side the offsets stay 0, which sends everything back to its closed place.
    Side* openSide = registeredSide(open);
    const double S = openSide ? openSide->slide : 0;

    double ox = 0, oy = 0;
    if (openSide) {
        auto st = s.stage.lock();
        const Point ptr = st ? st->pointer() : platform::Stage::lastPointer();
        const bool dragging = s.mouseFirstPose.has_value();
        if (open == LEFT_MENU || open == RIGHT_MENU) {
            // During a drag the offset follows the pointer, otherwise it is the full slide. The
            // clamp keeps it between closed and fully open, and the inner max and min keep the
            // bounds in order even for a negative slide.
            ox = dragging ? ptr.x - s.mouseFirstPose->x : (open == LEFT_MENU ? S : -S);
            ox = open == LEFT_MENU ? std::clamp(ox, 0.0, std::max(0.0, S))
                                   : std::clamp(ox, std::min(0.0, -S), 0.0);
        } else {
            oy = dragging ? ptr.y - s.mouseFirstPose->y : (open == TOP_MENU ? S : -S);
            oy = open == TOP_MENU ? std::clamp(oy, 0.0, std::max(0.0, S))
                                  : std::clamp(oy, std::min(0.0, -S), 0.0);
        }
    }

    auto root = s.root.lock();
    if (moveStage && root) {
        // Each frame covers a fixed share of the remaining way: from 0 to 200 with a divisor of 2
        // the root passes 100, 150 and 175.
        root->setX(root->x() + (ox - root->x()) / animSpeed);
        root->setY(root->y() + (oy - root->y()) / animSpeed);
    }

    if (s.manageMenusFrames || !moveStage) {
        for (auto& side : s.sides) {
            if (!side.clip) continue;
            const bool isOpenSide = &side == openSide;
            if (s.manageMenusFrames) {
                if (isOpenSide) {
                    auto* c = dynamic_cast<platform::Clip*>(side.clip.get());
                    const int N = c ? c->totalFrames() : 1;
                    // A moving root gives its real, eased position; otherwise the wanted offset is
                    // used, so the frames can run ahead of the clip.
                    const double len =
                        moveStage && root ? std::hypot(root->x(), root->y()) : std::hypot(ox, oy);
                    const double r = side.slide != 0 ? len / side.slide : 0;
                    // At 50 of a slide of 200 with 10 frames, 0.25 * 10 = 2.5 gives frame 3. An
                    // offset of 0 gives 0, which is raised to 1 below.
                    const double f = std::ceil(std::min(1.0, r) * N);
                    showFrame(side, std::isfinite(f) ? std::max(1, std::min(N, static_cast<int>(f))) : 1);
                } else {
                    // A closing menu goes to its first frame at once, while it is still sliding
                    // back.
                    showFrame(side, 1);
                }
            }
            if (!moveStage) {
                // Closed menus are drawn to their rest on every frame too, so a position set from
                // elsewhere does not last unless takeRestAnew adopts it.
                const double goalX = side.rest.x + (isOpenSide ? ox : 0);
                const double goalY = side.rest.y + (isOpenSide ? oy : 0);
                side.clip->setX(side.clip->x() + (goalX - side.clip->x()) / animSpeed);
                side.clip->setY(side.clip->y() + (goalY - side.clip->y()) / animSpeed);
                // takeRestAnew compares against exactly this position to tell a re-fit from the
                // menu's own movement.
                side.placed = Point{side.clip->x(), side.clip->y()};
            }
        }
    }

    // Read after the root has moved, so excluded objects are corrected in the same frame: one
    // remembered at 50 goes to -150 when the root stands at 200.
    const double rx = root ? root->x() : 0, ry = root ? root->y() : 0;
    for (auto& [weak, at] : s.excludes) {
        if (auto o = weak.lock()) {
            o->setX(at.x - rx);
            o->setY(at.y - ry);
        }
    }
}

}  // namespace sliderMenu
