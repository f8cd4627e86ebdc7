#pragma once
// Touch scrolling for any display object: the target is masked to a viewport in its parent,
// follows a drag 1:1 once the pointer has moved far enough, glides after a fling, springs back
// past its ends, can snap to a horizontal step or drift on its own, and reacts to the wheel.
// Two thin bars show where the content stands; on request the free axis's ends fade out (an
// alpha mask). Scrollers nest through ScrollDXEvent notices.
//
// The scroller adds to the target's parent: the mask, a transparent pointer cover (shown while
// a drag runs, so the release never taps the content) and the bars of its movable axes.
//
// Lifetime: the owner holds the scroller; dropping it unloads it. It also unloads itself when
// its target leaves the stage or a newer scroller of the same target starts; an unloaded
// scroller never comes back (the owner makes a new one).
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/ScrollDXEvent.h"
#include "platform/display/Container.h"
#include "platform/display/Stage.h"

class ScrollDX : public platform::EventDispatcher {
  public:
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    static constexpr const char16_t* LOCK_SCROLL_TILL_MOUSE_UP = ScrollDXEvent::LOCK_SCROLL_TILL_MOUSE_UP;
    static constexpr const char16_t* UN_LOCK_SCROLL = u"UN_LOCK_SCROLL";
    static constexpr const char16_t* THEMP_LOCK = u"THEMP_LOCK";

    // The look of the bars, shared by every scroller (read at construction and bar redraws).
    static inline uint32_t cursolCollor = 0x000000;
    static inline double cursolAlpha = 0.1;
    static inline bool fadeTheCursel = true;
    static inline double currselW = 4;
    static inline double currselRound = 4;
    static inline double currselMargin = 1;
    static inline double fadeDimension = 20;

    // The app-wide entry effect (a push of the content when a scroller starts).
    static inline bool ScrollEffect = false;
    static void showScrollEfect(bool value = true) { ScrollEffect = value; }
    static bool lastScrollEffect() { return ScrollEffect; }

    // maskArea: the viewport in the parent's coordinates. targetArea: the content's extent in
    // the target's own coordinates; none takes (0, 0, target width, target height) and locks
    // every axis that is not free.
    ScrollDX(std::shared_ptr<platform::DisplayObject> target, const platform::Rect& maskArea,
             std::optional<platform::Rect> targetArea = std::nullopt, bool FreeScrollOnTarget_TD = false,
             bool FreeScrollOnTarget_LR = false, bool activeEffect = true, bool RevertY = false,
             bool RevertX = false, double stepSize = 0,
             std::optional<bool> forceScrollEffectBoolean = std::nullopt, bool fadeEdges = false);
    ~ScrollDX() override;

    void unLoad(platform::Event* e = nullptr);
    // Offsets from the viewport's top-left corner; NaN keeps that axis.
    void setPose(double X = NaN, double Y = NaN);
    // The same in parent units.
    void setAbsolutePose(double X = NaN, double Y = NaN);
    void reset();
    void stopFloat();
    void stepSlide(double VX = 0, double VY = 0);
    void lock(bool unlockOnFirstClick = false);
    void unLock(platform::Event* e = nullptr);
    void thempLock();
    void activateAutoScroll(double scrollSpeedX = 0, double scrollSpeedY = 0);
    bool isInRange() const;
    void unMask();
    // Move the whole frame (mask, cover, viewport and content) along one axis.
    void setX(double value);
    void setY(double value);

    bool forseScrollEffect = false;

    // ---- state, for owners and tests
    // Held while the scroller is active; an unloaded scroller keeps only a weak reference.
    std::shared_ptr<platform::DisplayObject> target() const { return targ_ ? targ_ : targWeak_.lock(); }
    bool isSetUp() const { return setUpDone_; }
    bool isUnloaded() const { return unloaded_; }
    bool isLocked() const { return scrollLock_; }
    bool isScrolling() const { return isScrolling_; }
    bool canMoveX() const { return unLockLeftRight_; }
    bool canMoveY() const { return unLockTopDown_; }
    const platform::Rect& maskRect() const { return maskRect_; }
    const platform::Rect& targetRect() const { return targetRect_; }
    double Vx() const { return Vx_; }
    double Vy() const { return Vy_; }
    const std::shared_ptr<platform::Shape>& scrollerMask() const { return scrollerMask_; }
    const std::shared_ptr<platform::Container>& mouseLocker() const { return mouseLocker_; }
    const std::shared_ptr<platform::Shape>& curselLeftRight() const { return curselLeftRight_; }
    const std::shared_ptr<platform::Shape>& curselTopDown() const { return curselTopDown_; }

    // Tuning values, after the rescale to the stage's frame rate.
    double mu = 0.94, slowDownToStopMu = 0.8, mu2 = 0.4, floatBackSpeed_free = 10, minAvailableScroll = 20,
           minScrollToLock = 20, mouseWheelSpeed = 8, fadeOutSpeed = 0.1, fadeInSpeed = 0.25;

  private:
    struct Hook {
        std::weak_ptr<platform::EventDispatcher> on;
        platform::ListenerHandle handle;
        void clear();
    };
    Hook listen(platform::EventDispatcher& on, const platform::String& type, platform::Listener fn);

    void setUp();
    void drawMask();
    void rescaleOnce(double frameRate);
    void scrollAnim(bool frameStep);
    void dragAxis(bool horizontal, platform::Point pointer, double& sample);
    void glideAxis(bool horizontal);
    void slowDownFloat();
    void springAxis(bool horizontal);
    void stepSnap();
    void setCursols();
    void placeTarget();
    void startScroll();
    void stopScroll(ScrollDXEvent* tryNotice);
    void onWheel(platform::MouseEvent& e);
    bool canScroll() const;
    void lockTheScrollThillMouseUp();
    void lockTheScrollThempurarily();
    void scrollMeByMyChild(ScrollDXEvent& e);
    void sendCaptureNotices();
    void showCover(bool show);
    bool coverShown() const;

    void drawHorizontalBar(double areaWidth);
    void drawVerticalBar(double areaHeight);
    void placeBar(bool horizontal);
    void fadeBar(bool horizontal, bool in);
    void redrawFreeBar(bool horizontal, double size);
    platform::Point pointer() const;
    platform::Stage* stageRef() const;

    std::shared_ptr<platform::DisplayObject> targ_;
    std::weak_ptr<platform::DisplayObject> targWeak_;
    platform::Container* targParent_ = nullptr;
    std::weak_ptr<platform::Container> targParentWeak_;
    std::weak_ptr<platform::Stage> stage_;

    platform::Rect maskRect_;
    platform::Rect targetRect_;
    platform::Point imageFirstPose_;
    bool unLockLeftRight_ = true, unLockTopDown_ = true;
    bool freeScrollOnTarget_TD_ = false, freeScrollOnTarget_LR_ = false;
    bool revertY_ = false, revertX_ = false;
    double stepSizes_ = 0, stepV_ = 0;
    bool stepBack_ = false;
    double Vx_ = 0, Vy_ = 0;
    double autoScrollSpeedX_ = 0, autoScrollSpeedY_ = 0;
    bool isScrolling_ = false;
    double mouseDownTime_ = 0;
    std::optional<platform::Point> mousePose0_;
    platform::Point mousePose_;
    std::vector<double> VxHistory_, VyHistory_, VDates_;
    double absScale_ = 1;
    bool scrollLock_ = false;
    bool UnlockOnFirstClick_ = false;
    bool acceptSetEfectOnMe_ = true;
    bool fadeEdges_ = false;
    bool frameRateControlledOnce_ = false;
    double frameRate_ = 30;
    std::optional<double> lastH_, lastW_;
    double currselXArea_ = 0, currselYArea_ = 0;

    bool setUpDone_ = false;
    bool unloaded_ = false;

    std::shared_ptr<platform::Shape> scrollerMask_;
    std::shared_ptr<platform::Container> mouseLocker_;
    std::shared_ptr<platform::Shape> curselLeftRight_;
    std::shared_ptr<platform::Shape> curselTopDown_;

    // From construction: the target's arrival and the lock notices.
    Hook arrival_, lockNotice1_, lockNotice2_, thempNotice_;
    // From set-up.
    Hook press_, release_, frame_, removed_, kill_, childRequest_, wheel_;
    // While tracking a press / while locked.
    Hook move_, tryNotice_, unlockRelease_, unlockNotice_;
};
