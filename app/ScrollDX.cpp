/*
 * Scrolls a display object behind a rectangular mask. A press starts a drag, pointer moves and
 * frames feed scrollAnim, and the release turns the latest samples into a speed that glides, slows
 * and springs back at the edges. The state all of this shares is targetRect_, the content's area
 * in its parent's coordinates, and the speeds Vx_ and Vy_, which setCursols adds to it. Nested
 * scrollers settle who owns a drag through events sent up and down the tree. Listeners for input
 * and frames are attached in setUp, which needs the target on a stage, and unLoad takes them off
 * again.
 */
#include "app/ScrollDX.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"

using platform::Container;
using platform::DisplayObject;
using platform::Event;
using platform::MouseEvent;
using platform::Point;
using platform::Rect;
using platform::Shape;
using platform::Stage;
using platform::String;

namespace {

constexpr const char16_t* KILL_OLD_SCROLLER = u"KILL_OLD_SCROLLER";

// Not rescaled by the frame rate.
constexpr double minV = 4;
// The step constants from here to stepVMu2 belong to stepSnap: the speed below which snapping
// starts, then divisor and damping for each of its two smoothing stages.
constexpr double stepMinSpeed = 5;
constexpr double stepVF = 10;
constexpr double stepVMu = 0.7;
constexpr double stepVF2 = 10;
constexpr double stepVMu2 = 0.9;
constexpr double scrollEffectDelta = 100;
constexpr double minAreaToAutoScroll = 100;
// In milliseconds: how far back from the release the drag samples count.
constexpr double maxDelayToSave = 100;
constexpr double acceptableDelta = 1;

// Climbs to the root, because a visible object inside a hidden parent is not on show. Null counts
// as visible.
bool visibleWithAncestors(const DisplayObject* o) {
    for (; o; o = o->parent())
        if (!o->visible()) return false;
    return true;
}

// One notice to every container below `root`, depth first, each before its own children.
void sendDown(Container& root, Event& e) {
    auto children = root.children();
    for (auto& c : children) {
        auto* box = dynamic_cast<Container*>(c.get());
        if (!box) continue;
        box->dispatchEvent(e);
        sendDown(*box, e);
    }
}

// Halves go up below zero too: -1.5 gives -1, where std::round would give -2.
double roundHalfUp(double v) {
    return std::floor(v + 0.5);
}

// A band of the edge-fade mask: opaque at `from`, clear at `to` (both in the mask's own
// coordinates), padded beyond.
void fadeBand(platform::Graphics& g, const Rect& band, platform::Point from, platform::Point to) {
    platform::GradientFill f;
    f.colors = {0x000000, 0x000000};
    f.alphas = {1, 0};
    f.ratios = {0, 255};
    // The gradient's axis runs from -819.2 to 819.2 before the matrix. For a band from (0, 20) to
    // (0, 0), dy is -20 and the centre y is 10, so the first end lands on y 20, opaque, and the
    // other on y 0, clear.
    const double dx = to.x - from.x, dy = to.y - from.y, k = 1 / 1638.4;
    // The unit box's axis runs from `from` to `to`; across it, any non-zero length.
    f.matrix = {dx * k, dy * k, -dy * k, dx * k, (from.x + to.x) / 2, (from.y + to.y) / 2};
    g.beginGradientFill(f);
    g.drawRect(band.x, band.y, band.width, band.height);
    g.endFill();
}

}  // namespace

// The dispatcher may be gone already, and clearing an empty hook does nothing, so callers need not
// check first.
void ScrollDX::Hook::clear() {
    if (auto d = on.lock()) d->removeEventListener(handle);
    on.reset();
    handle = {};
}

// Holds the dispatcher weakly, so a hook does not keep a stage or target alive. The listeners
// passed in capture this, so a hook has to be cleared before the scroller goes.
ScrollDX::Hook ScrollDX::listen(platform::EventDispatcher& on, const String& type, platform::Listener fn) {
    Hook h;
    h.on = on.weak_from_this();
    h.handle = on.addEventListener(type, std::move(fn));
    return h;
}

ScrollDX::ScrollDX(std::shared_ptr<DisplayObject> target, const Rect& maskArea,
                   std::optional<Rect> targetArea, bool FreeScrollOnTarget_TD, bool FreeScrollOnTarget_LR,
                   bool activeEffect, bool RevertY, bool RevertX, double stepSize,
                   std::optional<bool> forceScrollEffectBoolean, bool fadeEdges)
    : targ_(std::move(target)),
      maskRect_(maskArea),
      freeScrollOnTarget_TD_(FreeScrollOnTarget_TD),
      freeScrollOnTarget_LR_(FreeScrollOnTarget_LR),
      revertY_(RevertY),
      revertX_(RevertX),
      stepSizes_(stepSize),
      acceptSetEfectOnMe_(activeEffect),
      fadeEdges_(fadeEdges) {
    platform::trace(std::string("This is the new scroller. activeEffect : ") +
                    (activeEffect ? "true" : "false"));
    if (forceScrollEffectBoolean) forseScrollEffect = *forceScrollEffectBoolean;
    // Without a target no parts or listeners are made, and the unloaded flag makes the scroll step
    // return at once.
    if (!targ_) {
        unloaded_ = true;
        return;
    }
    if (targetArea) {
        targetRect_ = *targetArea;
    } else {
        targetRect_ = Rect{0, 0, targ_->width(), targ_->height()};
    }
    // Offset from the area's corner to the object's own origin. An area starting at x 20 in a
    // viewport at x 100 puts the object at x 80, which brings the area's corner to 100.
    imageFirstPose_ = Point{-targetRect_.x, -targetRect_.y};

    // An axis that is not free needs an explicit area larger than the viewport; an area of equal
    // size leaves it locked.
    if (!freeScrollOnTarget_LR_ && (!targetArea || maskRect_.width >= targetRect_.width))
        unLockLeftRight_ = false;
    if (!freeScrollOnTarget_TD_ && (!targetArea || maskRect_.height >= targetRect_.height))
        unLockTopDown_ = false;

    scrollerMask_ = Shape::create();
    scrollerMask_->setName(u"scrollerMask");
    mouseLocker_ = Container::create();
    mouseLocker_->setName(u"mouseLocker");
    curselLeftRight_ = Shape::create();
    curselLeftRight_->setName(u"curselLeftRight");
    curselTopDown_ = Shape::create();
    curselTopDown_->setName(u"curselTopDown");
    drawHorizontalBar(targetRect_.width);
    drawVerticalBar(targetRect_.height);

    // Lock notices are heard from construction on, not just after setUp.
    lockNotice1_ = listen(*targ_, ScrollDXEvent::YOU_ARE_SCROLLING_FROM_YOUR_PARENT,
                          [this](Event&) { lockTheScrollThillMouseUp(); });
    lockNotice2_ = listen(*targ_, ScrollDXEvent::LOCK_SCROLL_TILL_MOUSE_UP,
                          [this](Event&) { lockTheScrollThillMouseUp(); });
    thempNotice_ = listen(*targ_, THEMP_LOCK, [this](Event&) { lockTheScrollThempurarily(); });

    if (targ_->stage()) {
        setUp();
    } else {
        arrival_ = listen(*targ_, Event::ADDED_TO_STAGE, [this](Event&) {
            arrival_.clear();
            if (!unloaded_ && !setUpDone_) setUp();
        });
    }
}

ScrollDX::~ScrollDX() {
    unLoad();
}

// The lock is released on return, so the pointer is for immediate use and must not be stored.
platform::Stage* ScrollDX::stageRef() const {
    return stage_.lock().get();
}

// Once the stage is gone, the last known pointer position stands in for it.
Point ScrollDX::pointer() const {
    if (auto* s = stageRef()) return s->pointer();
    return Stage::lastPointer();
}

// The tuning values are meant for 30 frames a second and are changed in place, so a second run
// would scale them twice. At 60, f is 2: a mu of 0.81 becomes 0.9, and two frames of 0.9 slow the
// content as much as one of 0.81 did.
void ScrollDX::rescaleOnce(double frameRate) {
    if (frameRateControlledOnce_) return;
    frameRateControlledOnce_ = true;
    frameRate_ = frameRate > 0 ? frameRate : 30;
    const double f = frameRate_ / 30;
    mu = std::pow(mu, 1 / f);
    slowDownToStopMu = std::pow(slowDownToStopMu, 1 / f);
    mu2 = std::pow(mu2, f);
    floatBackSpeed_free *= f;
    minAvailableScroll /= f;
    minScrollToLock /= f;
    mouseWheelSpeed /= f;
    fadeOutSpeed /= f;
    fadeInSpeed /= f;
}

void ScrollDX::setUp() {
    Stage* st = targ_->stage();
    Container* parent = targ_->parent();
    // Leaves setUpDone_ false, which keeps scrollAnim and canScroll inactive.
    if (!st || !parent) return;
    setUpDone_ = true;

    // 1. One scale for both axes, from the parent up.
    absScale_ = 1;
    // Pointer distances are measured on the stage and divided by this scale: under a parent at
    // 0.5, a move of 10 shifts the content by 20 of the parent's units. Zero or a non-finite
    // product cannot be a divisor, hence the fallback to 1.
    for (DisplayObject* p = parent; p; p = p->parent()) absScale_ *= p->scaleX();
    if (absScale_ == 0 || !std::isfinite(absScale_)) absScale_ = 1;

    // 2. An older scroller of this target takes its mask away first.
    Event kill(KILL_OLD_SCROLLER);
    // Sent before this scroller attaches its own kill_ listener below; in the other order it would
    // unload itself.
    targ_->dispatchEvent(kill);
    // A listener of that notice may have unloaded this scroller as well.
    if (unloaded_) return;

    // 3. The mask.
    drawMask();
    scrollerMask_->setX(maskRect_.x);
    scrollerMask_->setY(maskRect_.y);
    parent->addChild(scrollerMask_);
    targ_->setMask(scrollerMask_);

    // 4.
    reset();

    // 5.
    stage_ = std::static_pointer_cast<Stage>(st->sharedAs<DisplayObject>());
    rescaleOnce(st->frameRate);

    // 6.
    targParent_ = parent;
    targParentWeak_ = std::static_pointer_cast<Container>(parent->sharedAs<DisplayObject>());
    mouseLocker_->graphics().clear();
    // The clear fill gives the cover an area the size of the viewport without showing anything. It
    // stays hidden until a drag is captured.
    mouseLocker_->graphics().beginFill(0xFFFFFF, 0);
    mouseLocker_->graphics().drawRect(0, 0, maskRect_.width, maskRect_.height);
    mouseLocker_->graphics().endFill();
    mouseLocker_->setX(maskRect_.x);
    mouseLocker_->setY(maskRect_.y);
    mouseLocker_->setVisible(false);
    parent->addChild(mouseLocker_);
    wheel_ = listen(*st, MouseEvent::MOUSE_WHEEL, [this](Event& e) {
        if (auto* m = e.as<MouseEvent>()) onWheel(*m);
    });
    if (unLockLeftRight_) parent->addChild(curselLeftRight_);
    if (unLockTopDown_) parent->addChild(curselTopDown_);

    // 7.
    press_ = listen(*parent, MouseEvent::MOUSE_DOWN, [this](Event&) { startScroll(); });
    // Heard on the stage, so a release outside the viewport ends the drag too.
    release_ = listen(*st, MouseEvent::MOUSE_UP, [this](Event&) { stopScroll(nullptr); });
    frame_ = listen(*targ_, Event::ENTER_FRAME, [this](Event&) { scrollAnim(true); });
    removed_ = listen(*targ_, Event::REMOVED_FROM_STAGE, [this](Event& e) { unLoad(&e); });
    kill_ = listen(*targ_, KILL_OLD_SCROLLER, [this](Event& e) { unLoad(&e); });
    childRequest_ = listen(*targ_, ScrollDXEvent::SCROLL_THE_SCROLLER, [this](Event& e) {
        if (auto* s = e.as<ScrollDXEvent>()) scrollMeByMyChild(*s);
    });

    // 8.
    if (targetRect_.height > maskRect_.height) {
        // The effect is a push: the extra speed of 100 carries the content off its resting place,
        // and springAxis brings it back.
        if ((ScrollEffect && acceptSetEfectOnMe_) || forseScrollEffect) {
            Vx_ += scrollEffectDelta;
            Vy_ += scrollEffectDelta;
        }
        if (fadeTheCursel) {
            curselLeftRight_->setAlpha(0);
            curselTopDown_->setAlpha(0);
        }
    } else {
        curselLeftRight_->setAlpha(0);
        curselTopDown_->setAlpha(0);
    }

    // 9.
    scrollAnim(false);
}

void ScrollDX::drawMask() {
    auto& g = scrollerMask_->graphics();
    g.clear();
    const double w = maskRect_.width, h = maskRect_.height, E = fadeDimension;
    // The free vertical axis fades at top and bottom, else a free horizontal one at its sides.
    const bool vertical = fadeEdges_ && freeScrollOnTarget_TD_;
    const bool horizontal = fadeEdges_ && !vertical && freeScrollOnTarget_LR_;
    const double Ey = vertical ? E : 0, Ex = horizontal ? E : 0;
    g.beginFill(0x000000, 1);
    // The opaque middle leaves room for the fading bands. With height 500 and E 20 it runs from 20
    // to 480, and each band takes 20 at its end.
    g.drawRect(Ex, Ey, w - 2 * Ex, h - 2 * Ey);
    g.endFill();
    if (vertical) {
        fadeBand(g, {0, 0, w, E}, {0, E}, {0, 0});
        fadeBand(g, {0, h - E, w, E}, {0, h - E}, {0, h});
    } else if (horizontal) {
        fadeBand(g, {0, 0, E, h}, {E, 0}, {0, 0});
        fadeBand(g, {w - E, 0, E, h}, {w - E, 0}, {w, 0});
    }
    // Both cached as bitmaps: the mask's opacity, not only its shape, applies to the content.
    if (vertical || horizontal) {
        scrollerMask_->cacheAsBitmap = true;
        targ_->cacheAsBitmap = true;
    }
}

// Reached from the destructor, from removal from the stage and from a newer scroller's kill
// notice, so it may run more than once; after the first run targ_ is empty and it returns at once.
void ScrollDX::unLoad(Event*) {
    if (unloaded_ && !targ_) return;
    const bool wasSetUp = setUpDone_;
    unloaded_ = true;
    arrival_.clear();
    lockNotice1_.clear();
    lockNotice2_.clear();
    thempNotice_.clear();
    // Only our own mask: a newer scroller of the same target may have put its own there.
    if (targ_ && scrollerMask_ && targ_->mask() == scrollerMask_) targ_->setMask(nullptr);
    for (const std::shared_ptr<DisplayObject>& part :
         {std::static_pointer_cast<DisplayObject>(scrollerMask_),
          std::static_pointer_cast<DisplayObject>(mouseLocker_)}) {
        if (part && part->parent()) part->parent()->removeChild(part.get());
    }
    // The bars and these listeners are attached in setUp, so there is nothing of theirs to undo
    // before it has run.
    if (wasSetUp) {
        for (Hook* h : {&tryNotice_, &childRequest_, &wheel_, &move_, &unlockRelease_, &unlockNotice_,
                        &press_, &release_, &frame_, &removed_, &kill_})
            h->clear();
        for (const auto& bar : {curselLeftRight_, curselTopDown_})
            if (bar && bar->parent()) bar->parent()->removeChild(bar.get());
    }
    isScrolling_ = false;
    // The owner may keep an unloaded scroller; it must not keep the target alive.
    if (targ_) targWeak_ = targ_;
    targ_.reset();
}

// ---- public operations

void ScrollDX::placeTarget() {
    // The object's position is always worked out from targetRect_, so code that moves the content
    // changes the rectangle first and then calls this.
    auto t = target();
    if (!t) return;
    t->setX(targetRect_.x + imageFirstPose_.x);
    t->setY(targetRect_.y + imageFirstPose_.y);
}

// Coordinates are relative to the viewport: with the viewport at y 100, a Y of -50 puts the area's
// top at 50. NaN leaves an axis where it is. The bars follow on the next step.
void ScrollDX::setPose(double X, double Y) {
    stopFloat();
    if (!platform::number::isNaN(X)) targetRect_.x = maskRect_.x + X;
    if (!platform::number::isNaN(Y)) targetRect_.y = maskRect_.y + Y;
    placeTarget();
}

// Like setPose, but in the parent's coordinates, and the bars move at once.
void ScrollDX::setAbsolutePose(double X, double Y) {
    stopFloat();
    if (!platform::number::isNaN(X)) targetRect_.x = X;
    if (!platform::number::isNaN(Y)) targetRect_.y = Y;
    placeTarget();
    if (unLockLeftRight_) placeBar(true);
    if (unLockTopDown_) placeBar(false);
}

void ScrollDX::reset() {
    stopFloat();
    // On a reversed axis targetRect_ holds the far edge and the area extends back from it, so the
    // start is the viewport's far edge.
    targetRect_.x = revertX_ ? maskRect_.right() : maskRect_.x;
    targetRect_.y = revertY_ ? maskRect_.bottom() : maskRect_.y;
    placeTarget();
    showCover(false);
}

// Also ends a drag without a throw: with isScrolling_ false, the later release returns early in
// stopScroll.
void ScrollDX::stopFloat() {
    Vx_ = 0;
    Vy_ = 0;
    isScrolling_ = false;
}

// Adds to the current speed, so repeated calls build up; friction and the springs then wear it
// down.
void ScrollDX::stepSlide(double VX, double VY) {
    Vx_ += VX;
    Vy_ += VY;
}

// Stops all motion, unlike thempLock. With unlockOnFirstClick, the next press on the parent
// unlocks and can start a drag in the same go.
void ScrollDX::lock(bool unlockOnFirstClick) {
    UnlockOnFirstClick_ = unlockOnFirstClick;
    showCover(false);
    scrollLock_ = true;
    stopFloat();
    if (fadeTheCursel) {
        curselLeftRight_->setAlpha(0);
        curselTopDown_->setAlpha(0);
    }
}

void ScrollDX::unLock(Event*) {
    platform::trace("**unlocked");
    move_.clear();
    unlockRelease_.clear();
    unlockNotice_.clear();
    scrollLock_ = false;
}

// Sets the flag alone. scrollAnim then returns early, so the content freezes but keeps its speed
// and goes on after unLock.
void ScrollDX::thempLock() {
    scrollLock_ = true;
}

// Added on each glide step while the area is large enough. springAxis turns the sign at the edges,
// so the content travels back and forth.
void ScrollDX::activateAutoScroll(double scrollSpeedX, double scrollSpeedY) {
    autoScrollSpeedX_ = scrollSpeedX;
    autoScrollSpeedY_ = scrollSpeedY;
}

bool ScrollDX::isInRange() const {
    auto axisOk = [](double areaPos, double areaSize, double viewPos, double viewSize) {
        if (areaSize < viewSize) return true;
        // No gap wider than 1 may show at either end. With a viewport from 0 to 500 and an area
        // 800 long, positions from -301 to 1 pass.
        return areaPos <= viewPos + acceptableDelta &&
               areaPos + areaSize >= viewPos + viewSize - acceptableDelta;
    };
    return axisOk(targetRect_.x, targetRect_.width, maskRect_.x, maskRect_.width) &&
           axisOk(targetRect_.y, targetRect_.height, maskRect_.y, maskRect_.height);
}

// Shows the whole content; the listeners stay attached.
void ScrollDX::unMask() {
    auto t = target();
    if (!t || !scrollerMask_) return;
    Container* parent = t->parent();
    if (!parent) return;
    if (scrollerMask_->parent() == parent) parent->removeChild(scrollerMask_.get());
    if (t->mask() == scrollerMask_) t->setMask(nullptr);
}

// The bars move with the frame, keeping their places relative to the viewport.
void ScrollDX::setX(double value) {
    const double delta = value - maskRect_.x;
    maskRect_.x = value;
    targetRect_.x = value;
    scrollerMask_->setX(value);
    mouseLocker_->setX(value);
    curselLeftRight_->setX(curselLeftRight_->x() + delta);
    curselTopDown_->setX(curselTopDown_->x() + delta);
    placeTarget();
    Vx_ = 0;
}

void ScrollDX::setY(double value) {
    const double delta = value - maskRect_.y;
    maskRect_.y = value;
    targetRect_.y = value;
    scrollerMask_->setY(value);
    mouseLocker_->setY(value);
    curselLeftRight_->setY(curselLeftRight_->y() + delta);
    curselTopDown_->setY(curselTopDown_->y() + delta);
    placeTarget();
    Vy_ = 0;
}

// ---- cover and pointer

void ScrollDX::showCover(bool show) {
    if (mouseLocker_) mouseLocker_->setVisible(show);
}

bool ScrollDX::coverShown() const {
    return mouseLocker_ && mouseLocker_->visible();
}

// The common gate for drags and the wheel: unlocked and set up, pointer inside the viewport, an
// unlocked axis with content larger than the viewport, and nothing hidden on the way up to the
// root.
bool ScrollDX::canScroll() const {
    if (scrollLock_ || !targ_ || !setUpDone_ || unloaded_) return false;
    Stage* st = stageRef();
    if (!st) return false;
    Rect maskOnStage = scrollerMask_->getBounds(st);
    Point p = st->pointer();
    if (!(p.x >= maskOnStage.x && p.x <= maskOnStage.right() && p.y >= maskOnStage.y &&
          p.y <= maskOnStage.bottom()))
        return false;
    bool room = (targetRect_.height > maskRect_.height && unLockTopDown_) ||
                (targetRect_.width > maskRect_.width && unLockLeftRight_);
    if (!room) return false;
    return visibleWithAncestors(targ_.get());
}

void ScrollDX::startScroll() {
    // Has to come before canScroll, which refuses while the lock is set.
    if (UnlockOnFirstClick_) unLock();
    if (!canScroll()) return;
    mouseDownTime_ = platform::Clock::now();
    VxHistory_.clear();
    VyHistory_.clear();
    VDates_.clear();
    isScrolling_ = true;
    mousePose_ = pointer();
    // The press point stays set until the drag is captured; dragAxis reads it to tell a waiting
    // press from a running drag.
    mousePose0_ = mousePose_;
    Stage* st = stageRef();
    move_.clear();
    move_ = listen(*st, MouseEvent::MOUSE_MOVE, [this](Event&) {
        // Taken before the step, since the step itself may lock or unload the scroller.
        const bool frozen = scrollLock_ || unloaded_ || !setUpDone_ || !targ_;
        scrollAnim(false);
        // A slow stage shows the drag at once instead of at its next frame.
        if (Stage* s = stageRef(); s && !frozen && s->frameRate < 31)
            platform::FrameLoop::instance().requestRedrawAfterEvent();
    });
    tryNotice_.clear();
    // A scroller further in sends this while its own press is waiting; it bubbles through our
    // target and ends our drag in its favour.
    tryNotice_ =
        listen(*targ_, ScrollDXEvent::TRY_TO_SCROLL, [this](Event& e) { stopScroll(e.as<ScrollDXEvent>()); });
    ScrollDXEvent touched(ScrollDXEvent::TOUCHED_TO_SCROLL, true);
    targ_->dispatchEvent(touched);
}

void ScrollDX::stopScroll(ScrollDXEvent* tryNotice) {
    // A request from a scroller that differs on both axes is ignored. A horizontal one (false,
    // true) inside a vertical one (true, false) leaves this drag running.
    if (tryNotice && tryNotice->freeScrollOnTarget_TD != freeScrollOnTarget_TD_ &&
        tryNotice->freeScrollOnTarget_LR != freeScrollOnTarget_LR_)
        return;
    tryNotice_.clear();
    if (!isScrolling_) return;
    // Takes in the last pointer move before the samples are summed. Passing false skips the size
    // checks that themselves call stopScroll.
    scrollAnim(false);
    const double now = platform::Clock::now();
    const double period = 1000 / frameRate_;
    // Number of frames in the sampled time, at least 1. At 25 frames a second a period is 40 ms,
    // so a drag of 100 ms or longer gives 2.
    double n = std::trunc(std::min(maxDelayToSave, now - mouseDownTime_) / period);
    if (n < 1) n = 1;
    // Samples are distances and come from pointer moves as well as frames, so their sum is divided
    // by frames, not by their number: 60 units over 2 frames add a speed of 30. The walk goes from
    // the newest back and stops at the first that is too old.
    auto sumRecent = [&](const std::vector<double>& samples) {
        double sum = 0;
        for (size_t i = samples.size(); i-- > 0;) {
            if (!(VDates_[i] > now - maxDelayToSave)) break;
            sum += samples[i];
        }
        return sum;
    };
    const double sx = sumRecent(VxHistory_), sy = sumRecent(VyHistory_);
    if (std::abs(sx / n) > minAvailableScroll) {
        Vx_ += sx / n;
        // Auto-scroll takes the direction of the throw.
        autoScrollSpeedX_ = Vx_ > 0 ? std::abs(autoScrollSpeedX_) : -std::abs(autoScrollSpeedX_);
    }
    if (std::abs(sy / n) > minAvailableScroll) {
        Vy_ += sy / n;
        autoScrollSpeedY_ = Vy_ > 0 ? std::abs(autoScrollSpeedY_) : -std::abs(autoScrollSpeedY_);
    }
    isScrolling_ = false;
    showCover(false);
    move_.clear();
}

// Gives the vertical axis a push, which then glides like a throw; a positive delta moves the
// content down.
void ScrollDX::onWheel(MouseEvent& e) {
    if (!canScroll()) return;
    if (e.delta > 0)
        Vy_ += mouseWheelSpeed;
    else
        Vy_ -= mouseWheelSpeed;
}

// ---- nested-scroller notices

void ScrollDX::lockTheScrollThillMouseUp() {
    // A lock already in place is left alone; otherwise the mouse-up would lift a lock that
    // something else had set.
    if (scrollLock_) return;
    if (auto* st = stageRef()) {
        unlockRelease_.clear();
        unlockRelease_ = listen(*st, MouseEvent::MOUSE_UP, [this](Event& e) { unLock(&e); });
    }
    lock();
}

void ScrollDX::lockTheScrollThempurarily() {
    Stage* st = stageRef();
    // The notice can arrive before setUp has stored the stage, so the target is asked directly.
    if (!st && targ_) st = targ_->stage();
    if (st) {
        unlockRelease_.clear();
        unlockNotice_.clear();
        // Whichever comes first, the release or the unlock event, ends the lock; unLock clears
        // both listeners.
        unlockRelease_ = listen(*st, MouseEvent::MOUSE_UP, [this](Event& e) { unLock(&e); });
        unlockNotice_ = listen(*st, UN_LOCK_SCROLL, [this](Event& e) { unLock(&e); });
    }
    thempLock();
}

void ScrollDX::scrollMeByMyChild(ScrollDXEvent& e) {
    // Keeps the request from moving an outer scroller as well.
    e.stopPropagation();
    platform::trace("Scroll request from childs");
    stopFloat();
    targetRect_.x += e.dx;
    targetRect_.y += e.dy;
    placeTarget();
}

// Claims the drag. Scrollers on containers below the target lock until the release, and the
// bubbling event does the same for those further out. It starts at the parent, so it does not lock
// this scroller through its own target.
void ScrollDX::sendCaptureNotices() {
    if (auto* box = dynamic_cast<Container*>(targ_.get())) {
        ScrollDXEvent down(ScrollDXEvent::YOU_ARE_SCROLLING_FROM_YOUR_PARENT, false, false,
                           freeScrollOnTarget_TD_, freeScrollOnTarget_LR_);
        sendDown(*box, down);
    }
    showCover(true);
    if (auto parent = targParentWeak_.lock()) {
        Event up(ScrollDXEvent::LOCK_SCROLL_TILL_MOUSE_UP, true);
        parent->dispatchEvent(up);
    }
}

// ---- the step

void ScrollDX::scrollAnim(bool frameStep) {
    if (scrollLock_ || unloaded_ || !setUpDone_ || !targ_) return;
    auto self = weak_from_this().lock();  // a notice sent from here may drop the owner's reference

    if (frameStep) {
        if (freeScrollOnTarget_TD_) {
            // The content of a free axis may grow or shrink at run time. If it now fits, the drag
            // ends; if its size changed, the bar is redrawn.
            targetRect_.height = targ_->height();
            if (maskRect_.height >= targetRect_.height) {
                if (isScrolling_) stopScroll(nullptr);
            } else if (!lastH_ || *lastH_ != targetRect_.height) {
                redrawFreeBar(false, targetRect_.height);
            }
        }
        if (freeScrollOnTarget_LR_) {
            targetRect_.width = targ_->width();
            if (maskRect_.width >= targetRect_.width) {
                if (isScrolling_) stopScroll(nullptr);
            } else if (!lastW_ || *lastW_ != targetRect_.width) {
                redrawFreeBar(true, targetRect_.width);
            }
        }
        // stopScroll above runs a step of its own and sends notices, and their listeners may have
        // locked or unloaded this scroller.
        if (unloaded_ || scrollLock_) return;
    }

    if (isScrolling_) {
        stepBack_ = false;
        const Point p = pointer();
        double sampleX = Vx_, sampleY = Vy_;
        if (unLockLeftRight_) dragAxis(true, p, sampleX);
        if (unLockTopDown_ && !unloaded_) dragAxis(false, p, sampleY);
        if (unloaded_) return;
        // All three lists grow together, locked axes included, because stopScroll uses one index
        // for samples and times.
        VxHistory_.push_back(unLockLeftRight_ ? sampleX : Vx_);
        VyHistory_.push_back(unLockTopDown_ ? sampleY : Vy_);
        VDates_.push_back(platform::Clock::now());
        // Updated after both axes have used the old position.
        mousePose_ = p;
    } else {
        if (unLockLeftRight_) glideAxis(true);
        if (unLockTopDown_) glideAxis(false);
        slowDownFloat();
    }
    setCursols();
}

void ScrollDX::dragAxis(bool horizontal, Point p, double& sample) {
    double& V = horizontal ? Vx_ : Vy_;
    const double now = horizontal ? p.x : p.y;
    const double prev = horizontal ? mousePose_.x : mousePose_.y;
    // Tests the previous pointer position, so capture comes one step after the limit is passed.
    // With a limit of 10 and a press at 100, the step at 115 still waits; the next one, at 120,
    // captures with a sample of 20 at scale 1. The speed stays 0 in that step, so the content does
    // not jump.
    if (!coverShown() && mousePose0_ &&
        std::abs(prev - (horizontal ? mousePose0_->x : mousePose0_->y)) > minScrollToLock) {
        sample = (now - (horizontal ? mousePose0_->x : mousePose0_->y)) / absScale_;
        mousePose0_.reset();
        sendCaptureNotices();
    } else if (mousePose0_) {
        // Still waiting: zero speed holds the content under the finger and stops an earlier glide.
        sample = 0;
        V = 0;
        if (auto parent = targParentWeak_.lock()) {
            ScrollDXEvent tryEvent(ScrollDXEvent::TRY_TO_SCROLL, true, false, freeScrollOnTarget_TD_,
                                   freeScrollOnTarget_LR_);
            // Sent from the parent, not the target, so this scroller does not hear its own
            // request.
            parent->dispatchEvent(tryEvent);
        }
    } else {
        if (coverShown()) fadeBar(horizontal, true);
        // The speed is exactly the distance since the last step, so the content follows the
        // pointer and rests when the pointer does.
        V = sample = (now - prev) / absScale_;
    }
}

void ScrollDX::glideAxis(bool horizontal) {
    double& V = horizontal ? Vx_ : Vy_;
    // The bar shows while the content moves noticeably and fades out as it comes to rest.
    if (fadeTheCursel) fadeBar(horizontal, std::abs(V) >= minAvailableScroll);
    V *= mu;
}

void ScrollDX::slowDownFloat() {
    // Slow speeds take a second factor on top of mu, so a glide ends instead of creeping on.
    if (std::abs(Vx_) < minV) Vx_ *= slowDownToStopMu;
    if (std::abs(Vy_) < minV) Vy_ *= slowDownToStopMu;
    if (unLockTopDown_) springAxis(false);
    if (unLockLeftRight_) {
        springAxis(true);
        stepSnap();
    }
}

void ScrollDX::springAxis(bool horizontal) {
    const double D = floatBackSpeed_free, m = mu2;
    double& V = horizontal ? Vx_ : Vy_;
    double& autoSpeed = horizontal ? autoScrollSpeedX_ : autoScrollSpeedY_;
    const double areaPos = horizontal ? targetRect_.x : targetRect_.y;
    const double areaSize = horizontal ? targetRect_.width : targetRect_.height;
    const double viewNear = horizontal ? maskRect_.x : maskRect_.y;
    const double viewSize = horizontal ? maskRect_.width : maskRect_.height;
    const double viewFar = viewNear + viewSize;
    const bool reversed = horizontal ? revertX_ : revertY_;

    // Auto-scroll needs an area more than 100 longer than the viewport: over 600 for a viewport of
    // 500.
    if (viewSize < areaSize - minAreaToAutoScroll) V += autoSpeed;

    if (!reversed) {
        const double nearEdge = areaPos, farEdge = areaPos + areaSize;
        if (nearEdge > viewNear) {
            autoSpeed = -std::abs(autoSpeed);
            // The pull grows with the gap: with D 10, an area 50 past the near edge gets -5 added
            // per step. The same branch sends auto-scroll back the other way.
            V = V * m + (viewNear - nearEdge) / D;
        } else if (farEdge < viewFar && nearEdge != viewNear) {
            autoSpeed = std::abs(autoSpeed);
            V = V * m + (viewFar - farEdge) / D;
        }
    } else {
        // Here the position is the far edge: at 500 with size 800, the near edge is -300.
        const double farEdge = areaPos, nearEdge = areaPos - areaSize;
        if (farEdge < viewFar) {
            autoSpeed = std::abs(autoSpeed);
            V = V * m + (viewFar - farEdge) / D;
        } else if (nearEdge > viewNear && farEdge != viewFar) {
            autoSpeed = -std::abs(autoSpeed);
            V = V * m + (viewNear - nearEdge) / D;
        }
    }
}

void ScrollDX::stepSnap() {
    if (stepSizes_ == 0 || !(targetRect_.width > maskRect_.width) || isScrolling_) return;
    // Once started, snapping goes on even if the speed rises above the limit again; the next drag
    // step clears stepBack_.
    if (!(stepBack_ || std::abs(Vx_) < stepMinSpeed)) return;
    stepBack_ = true;
    const double x = targetRect_.x, s = stepSizes_, w = maskRect_.width, a = targetRect_.width;
    // Nearest multiple of the step, held within the scroll range. With step and viewport 300, an
    // area of 900 and x -400, the goal is -300.
    const double goal = revertX_ ? std::max(w, roundHalfUp(std::min(a, x) / s) * s)
                                 : std::min(0.0, roundHalfUp(std::max(w - a, x) / s) * s);
    // Two smoothing stages: stepV_ chases the goal and Vx_ chases stepV_. From rest, 100 short of
    // the goal, stepV_ becomes 7 and Vx_ 0.63, so the snap starts softly.
    stepV_ = (stepV_ + (goal - x) / stepVF) * stepVMu;
    Vx_ = (Vx_ + stepV_ / stepVF2) * stepVMu2;
}

// Turns speed into position, in a drag as in a glide. A locked axis is skipped and stays in place
// whatever its speed.
void ScrollDX::setCursols() {
    if (unLockLeftRight_) {
        targetRect_.x += Vx_;
        targ_->setX(targetRect_.x + imageFirstPose_.x);
        placeBar(true);
    }
    if (unLockTopDown_) {
        targetRect_.y += Vy_;
        targ_->setY(targetRect_.y + imageFirstPose_.y);
        placeBar(false);
    }
}

// ---- bars

void ScrollDX::drawHorizontalBar(double a) {
    const double w = maskRect_.width, M = currselMargin, W = currselW;
    auto& g = curselLeftRight_->graphics();
    g.clear();
    // The bar's share of the viewport equals the viewport's share of the content: 400 of 800 gives
    // a bar of 200. An empty area gets the full length instead of a division by zero.
    const double L = a > 0 ? w / a * w : w;
    g.beginFill(cursolCollor, cursolAlpha);
    g.drawRoundRect(0, 0, L, W, currselRound, currselRound);
    g.endFill();
    // The track left for the bar after margins, which placeBar multiplies by the progress.
    currselXArea_ = w - L - 2 * M - 2 * W;
    curselLeftRight_->setY(maskRect_.y + M);
    curselLeftRight_->setX(maskRect_.x + M + W);
}

void ScrollDX::drawVerticalBar(double b) {
    const double w = maskRect_.width, h = maskRect_.height, M = currselMargin, W = currselW;
    auto& g = curselTopDown_->graphics();
    g.clear();
    const double L = b > 0 ? h / b * h : h;
    g.beginFill(cursolCollor, cursolAlpha);
    g.drawRoundRect(0, 0, W, L, currselRound, currselRound);
    g.endFill();
    currselYArea_ = h - L - 2 * M - 2 * W;
    curselTopDown_->setX(w < 768 ? maskRect_.right() - M : maskRect_.right() - M - W);
    curselTopDown_->setY(maskRect_.y + M + W);
}

void ScrollDX::redrawFreeBar(bool horizontal, double size) {
    platform::trace("These lines was increase performance");
    const double M = currselMargin, W = currselW;
    if (horizontal) {
        drawHorizontalBar(size);
        curselLeftRight_->setX(maskRect_.x + M + W);
        curselLeftRight_->setY(maskRect_.y + M);
        // Remembered so that scrollAnim redraws only when the size changes.
        lastW_ = size;
    } else {
        drawVerticalBar(size);
        curselTopDown_->setX(maskRect_.right() - M - W);
        curselTopDown_->setY(maskRect_.y + M + W);
        lastH_ = size;
    }
}

void ScrollDX::placeBar(bool horizontal) {
    const double M = currselMargin, W = currselW;
    const double areaPos = horizontal ? targetRect_.x : targetRect_.y;
    const double areaSize = horizontal ? targetRect_.width : targetRect_.height;
    const double viewNear = horizontal ? maskRect_.x : maskRect_.y;
    const double viewSize = horizontal ? maskRect_.width : maskRect_.height;
    const bool reversed = horizontal ? revertX_ : revertY_;
    const double room = areaSize - viewSize;
    double progress = 0;
    if (room > 0) {
        // From 0 at the start to 1 at the end. An area of 800 in a viewport from 0 to 500 leaves
        // room 300, so position -150 gives 0.5; reversed, position 500 gives 1 and 800 gives 0.
        // Clamping keeps the bar in its track while the content is pulled past an edge.
        progress = reversed ? 1 + (viewNear + viewSize - areaPos) / room : (viewNear - areaPos) / room;
        progress = std::clamp(progress, 0.0, 1.0);
    }
    if (horizontal)
        curselLeftRight_->setX(currselXArea_ * progress + viewNear + M + W);
    else
        curselTopDown_->setY(currselYArea_ * progress + viewNear + M + W);
}

// Moves the opacity one step per call and holds it between 0 and 1; with fading off it is left
// alone.
void ScrollDX::fadeBar(bool horizontal, bool in) {
    if (!fadeTheCursel) return;
    auto& bar = horizontal ? curselLeftRight_ : curselTopDown_;
    double a = bar->alpha();
    if (in) {
        if (a < 1) bar->setAlpha(std::min(1.0, a + fadeInSpeed));
    } else {
        if (a > 0) bar->setAlpha(std::max(0.0, a - fadeOutSpeed));
    }
}
