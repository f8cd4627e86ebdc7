/*
 * Runs a page that shows web content in a platform web view laid over the page's artwork. setUp
 * creates the view, hooks up its notices and starts the load; from then on everyFrame places the
 * view over the configured page area and decides whether it may be seen. The back button and the
 * device's back key walk the web history first. Failures lead to another app page through a
 * navigation event sent by request. unload ends it all once, either when the page leaves the stage
 * or when it is destroyed.
 */
#include "app/Skyvane/Pages/WebViewPage.h"

#include <cmath>

#include "app/Hints.h"
#include "app/Obj.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/mains/History.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "app/contents/LinkData.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/display/DisplayVersion.h"
#include "platform/display/Stage.h"
#include "platform/events/InputEvents.h"
#include "platform/system/Application.h"

namespace Skyvane::Pages {

using platform::DisplayObject;
using platform::Event;
using platform::Rect;
using platform::String;

namespace {

double roundHalfUp(double v) { return std::floor(v + 0.5); }

// The busy clip loops: hidden, it is stopped too, else its frames would redraw an idle page.
void showBusy(platform::DisplayObject& busy, bool on) {
    if (auto* clip = dynamic_cast<platform::Clip*>(&busy)) {
        if (on)
            Obj::playAll(clip);
        else
            Obj::stopAll(clip);
    }
    busy.setVisible(on);
}

}  // namespace

// Turns a rectangle in screen units into whole surface pixels, cut to the surface; no value means
// nothing of it can be seen. At scale 1.5, {10, -20, 100, 200} becomes {15, -30, 150, 300}; the 30
// pixels above the top come off the height, giving {15, 0, 150, 270}, and a surface 250 high cuts
// that to 250.
std::optional<Rect> WebViewPage::devicePixels(const Rect& r, double scale, double surfaceWidth,
                                              double surfaceHeight) {
    double x = roundHalfUp(r.x * scale), y = roundHalfUp(r.y * scale);
    double w = roundHalfUp(r.width * scale), h = roundHalfUp(r.height * scale);
    if (x < 0) {
        if (-x >= w) return std::nullopt;
        w += x;
        x = 0;
    }
    if (y < 0) {
        if (-y >= h) return std::nullopt;
        h += y;
        y = 0;
    }
    // Never past the surface, so the view stays inside the window.
    w = std::min(w, surfaceWidth - x);
    h = std::min(h, surfaceHeight - y);
    // This also catches a rectangle that starts beyond the right or bottom edge, where the
    // remaining size is zero or negative.
    if (w <= 0 || h <= 0) return std::nullopt;
    return Rect{x, y, w, h};
}

double WebViewPage::stageScale(const platform::Stage& stage) {
    const auto m = stage.stageToSurface();
    // The length of the transformed x unit vector is the scale even under rotation. It is used for
    // both axes, so it relies on the stage being scaled evenly.
    return std::hypot(m.a, m.b);
}

bool WebViewPage::drawnWhole(const DisplayObject& object) {
    if (!object.stage()) return false;
    constexpr double kWhole = 0.99;  // a tween's last step lands on 1; anything short of it fades
    double alpha = 1;
    for (const DisplayObject* o = &object; o; o = o->parent()) {
        if (!o->visible()) return false;
        // Alpha multiplies down the tree, so an opaque object inside a parent at 0.5 counts as 0.5
        // and is not yet whole.
        alpha *= o->alpha();
    }
    return alpha >= kWhole;
}

WebViewPage::~WebViewPage() {
    unload(false);
}

void WebViewPage::onConstructed() {
    area_ = Obj::get(u"area_mc", this);
    back_ = Obj::get(u"back_mc", this);
    preloader_ = Obj::get(u"preloader_mc", this);
    // A missing part is only logged; the later uses of these three test for null, and the page
    // runs without it.
    if (!area_ || !back_ || !preloader_)
        platform::trace("WebViewPage: the artwork lacks area_mc, back_mc or preloader_mc");
    // The design positions are recorded before placeStrip first moves anything, because every
    // later placement is worked out from them.
    for (const char16_t* name : {u"back_mc", u"preloader_mc", u"downloader_mc"})
        if (auto part = Obj::get(name, this)) strip_.emplace_back(part, part->y());
    placeStrip();
    if (back_) {
        // The button belongs to this page, so its handler holds the page weakly; a strong
        // reference would keep the two alive through each other.
        std::weak_ptr<WebViewPage> weak = sharedAs<WebViewPage>();
        Obj::setButton(back_.get(), Obj::handler([weak](Event&) {
                           if (auto me = weak.lock()) me->back();
                       }));
        back_->setVisible(false);
    }
}

void WebViewPage::placeStrip() {
    // The page clings to the screen's top and the view ends a fixed distance above its bottom:
    // the strip moves down by what the visible area gained over the design height.
    if (!stageManager::StageManager::isSatUp()) return;
    const double gained =
        stageManager::StageManager::stageRect().height - stageManager::StageManager::stageOldRect().height;
    // Each position is computed from the recorded one, never from the current one, so calling this
    // every frame does not add up. With 76 units gained, a part designed at 980 goes to 1056 and
    // stays there.
    for (auto& [part, y] : strip_)
        if (part->y() != y + gained) part->setY(y + gained);
}

void WebViewPage::setUp(std::shared_ptr<contents::PageData> pageData) {
    pageData_ = std::move(pageData);
    try {
        if (!platform::WebView::isSupported()) {
            platform::trace("WebViewPage: this platform has no web view");
            return;
        }
        createView();
    } catch (...) {
        platform::trace("WebViewPage: the web view could not start: " + platform::describeCurrentException());
        startFailed();
    }
}

// Reached when no view was created or when createView threw part way. In the second case listeners
// may already be in place; with view_ empty, everyFrame stops after the strip and onKey does
// nothing.
void WebViewPage::startFailed() {
    if (view_) view_->dispose();
    view_.reset();
    Hints::show(startFailureText, false, startFailureMs);
    request(u"home", -1);
}

void WebViewPage::createView() {
    platform::WebViewOptions options;
    options.systemEngine = true;
    options.autoplayMedia = true;
    options.allowsInlineMediaPlayback = true;
    options.scalesContentToView = true;
    options.bouncesAtScrollEnds = false;
    options.background = 0xFFFFFF;
    view_ = platform::WebView::create(options);
    if (!view_) {
        startFailed();
        return;
    }
    // Placed before it is attached, and hidden until a frame has drawn the page whole.
    view_->setViewport(areaRectangle().value_or(Rect{}));
    view_->setVisible(false);

    std::weak_ptr<WebViewPage> weak = sharedAs<WebViewPage>();
    view_->addEventListener(platform::LocationChangeEvent::LOCATION_CHANGING, [weak](Event&) {
        if (auto me = weak.lock(); me && me->preloader_) {
            showBusy(*me->preloader_, true);
            // Until this is set, everyFrame leaves the busy clip as it is, so a view that has not
            // begun loading does not switch it off.
            me->locationSeen_ = true;
        }
    });
    view_->addEventListener(platform::Event::COMPLETE, [weak](Event&) {
        auto me = weak.lock();
        if (!me) return;
        if (me->preloader_) showBusy(*me->preloader_, false);
        Hints::hide();
    });
    view_->addEventListener(platform::ErrorEvent::ERROR, [weak](Event&) {
        if (auto me = weak.lock()) {
            platform::trace("WebViewPage: the page could not be loaded");
            me->request(u"NoNet", 0);
        }
    });

    const String address = pageData_ ? pageData_->content : String();
    if (address.empty())
        platform::trace("WebViewPage: the page has no address to load");
    else
        view_->loadUrl(address);
    view_->attach();

    // At the frame's end: the page container's step and the clips' playheads have placed the
    // page for this frame, and the screen fitting has followed the window.
    frame_ = addEventListener(Event::EXIT_FRAME, [this](Event&) { everyFrame(); });
    // Only the page's own removal ends it; a notice whose target is another object is passed over.
    removed_ = addEventListener(Event::REMOVED_FROM_STAGE, [this](Event& e) {
        if (e.target() == this) unload(true);
    });
    // The high priority puts this handler ahead of the app's ordinary key listeners, so that onKey
    // can take the key before they see it. The listener sits on the application and holds a plain
    // pointer to the page, so unload must remove it before the page is gone.
    key_ = platform::Application::instance().addEventListener(
        platform::KeyboardEvent::KEY_DOWN, [this](Event& e) { onKey(e); }, false, 100000);
}

std::optional<Rect> WebViewPage::areaRectangle() const {
    const platform::Stage* s = stage();
    const auto& config = contents::Contents::config;
    if (!s || !config) return std::nullopt;
    return devicePixels(config->pageRect(), stageScale(*s), s->surfaceWidth(), s->surfaceHeight());
}

void WebViewPage::everyFrame() {
    placeStrip();
    if (!view_ || view_->disposed()) return;
    const auto rect = areaRectangle();
    // With no visible area the view gets an empty rectangle here and is hidden below.
    view_->setViewport(rect.value_or(Rect{}));
    if (back_) back_->setVisible(view_->canGoBack());
    // However the load ended (a notice may never come for one the engine handed elsewhere or
    // the page stopped), the busy clip does not turn on over an idle page.
    if (preloader_ && preloader_->visible() && locationSeen_ && !view_->loading()) showBusy(*preloader_, false);
    // The view appears only when it has an area, the artwork is fully faded in and nothing lies
    // over it. The order matters for cost: the covering test runs last and only if the other two
    // hold.
    view_->setVisible(rect.has_value() && drawnWhole(area_ ? *area_ : *this) && uncovered());
}

bool WebViewPage::uncovered() {
    const DisplayObject* target = area_ ? area_.get() : this;
    const platform::Stage* s = stage();
    const auto& config = contents::Contents::config;
    if (!s || !config) {
        cover_ = {};
        return Obj::isAccesibleByMouse(target);
    }
    const Rect area = onStage(*s, config->pageRect());
    const uint64_t version = platform::displayVersion();
    // The covering test is repeated only when the display version, the target or the area has
    // changed. Whatever else the answer comes to depend on must join this key, or an old answer
    // would be returned.
    if (cover_.version == version && cover_.target == target && cover_.area == area) return cover_.uncovered;
    const bool open = Obj::isAreaAccesibleByMouse(target, area);
    cover_ = {version, target, area, open};
    return open;
}

Rect WebViewPage::onStage(const platform::Stage& stage, const Rect& screenUnits) {
    const Rect visible = stage.visibleRect();
    // The page rectangle is measured from the visible area's corner, while the covering test works
    // in stage coordinates. With the visible area starting at x = -40, a page x of 10 is stage x
    // -30. areaRectangle scales the same rectangle without this shift.
    return {visible.x + screenUnits.x, visible.y + screenUnits.y, screenUnits.width, screenUnits.height};
}

void WebViewPage::back() {
    if (view_ && view_->canGoBack()) {
        view_->goBack();
        return;
    }
    // With no web history left, the step comes from the app's own history, which may also have
    // none.
    if (auto step = appManager::mains::History::lastPage()) dispatchEvent(*step);
}

void WebViewPage::onKey(Event& e) {
    auto* key = e.as<platform::KeyboardEvent>();
    if (!key || !view_) return;
    if (key->keyCode != platform::Keyboard::BACK && key->keyCode != platform::Keyboard::HOME) return;
    // When the web history is at its start the key goes on untouched, so other listeners and the
    // platform's default action still get it.
    if (!view_->canGoBack()) return;
    e.stopImmediatePropagation();
    e.preventDefault();
    view_->goBack();
}

void WebViewPage::request(const String& id, int32_t level) {
    auto link = std::make_shared<contents::LinkData>();
    link->id = id;
    link->level = level;
    auto navigation = std::make_shared<appManager::event::AppEventContent>(link);
    dispatchEvent(*navigation);
}

void WebViewPage::unload(bool closePopUp) {
    if (unloaded_) return;
    // Set before the clean-up, so the destructor's call does nothing after a removal from the
    // stage has already unloaded the page.
    unloaded_ = true;
    removeEventListener(frame_);
    removeEventListener(removed_);
    platform::Application::instance().removeEventListener(key_);
    frame_ = removed_ = key_ = {};
    if (view_) {
        view_->dispose();
        view_.reset();
        // The hint is closed only if a view still existed. After startFailed there is none, so its
        // failure message stays up while the page goes away.
        if (closePopUp) Hints::hide();
    }
}

}  // namespace Skyvane::Pages
