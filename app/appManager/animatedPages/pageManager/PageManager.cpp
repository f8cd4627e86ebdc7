/*
 * Runs the change of pages as a cycle stepped on every ENTER_FRAME. setUp only stores the target
 * in toEvent; step compares it with current_, closes the area while the two differ, and hands over
 * to swap through a short timer. Once swap has made both agree, the same step plays the opening
 * and reports the page as ready. A request that arrives while the area closes simply replaces the
 * target.
 */
#include "app/appManager/animatedPages/pageManager/PageManager.h"

#include "app/Obj.h"
#include "app/appManager/animatedPages/pageManager/PageContainer.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/mains/App.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

namespace appManager::animatedPages::pageManager {

using event::AppEvent;
using event::AppEventContent;
using platform::String;

PageManager::PageManager() : toEvent(std::make_shared<AppEvent>()), current_(std::make_shared<AppEvent>()) {}

PageManager::~PageManager() {
    platform::clearTimeout(swapTimer_);
}

void PageManager::onConstructed() {
    pageContainer = Obj::findThisClass<PageContainer>(this, true);
    if (!pageContainer)
        platform::warn("PageManager: its artwork holds no PageContainer; pages cannot be shown");
    gotoAndStop(1);
    addEventListener(platform::Event::ENTER_FRAME, [this](platform::Event&) { step(); });
}

void PageManager::setUp(const std::shared_ptr<AppEvent>& request) {
    if (request) toEvent = request;
}

void PageManager::activateSwapBack() {
    if (pageContainer) pageContainer->activateSwapBack();
}

bool PageManager::leaving() const {
    // A home target counts as leaving even after its swap, so the area stays closed until another
    // request comes.
    return toEvent->myType == String(AppEvent::home) || toEvent->myID != current_->myID ||
           toEvent->myType == String(AppEvent::refresh) || toEvent->reload;
}

void PageManager::step() {
    const bool skip = mains::App::skipAnimations;
    const bool ownAnimation = pageAnimation && pageContainer && pageContainer->hadSelfAnim();
    if (leaving()) {
        bool closed;
        if (ownAnimation) {
            closed = pageContainer->prev();
        } else {
            // When animations are skipped, the jump to frame 1 makes the test below succeed in
            // this same step.
            if (skip) gotoAndStop(1);
            prevFrame();
            closed = currentFrame() == 1;
        }
        // Steps go on during the delay, so the flag keeps a second timer from starting.
        if (closed && !swapPending_) {
            gotoAndStop(1);
            swapPending_ = true;
            // The timer must not keep the manager alive; the captured this is used only after the
            // lock succeeds.
            std::weak_ptr<platform::EventDispatcher> weak = weak_from_this();
            swapTimer_ = platform::setTimeout(
                [weak, this] {
                    if (auto keep = weak.lock()) swap();
                },
                20);
        }
        return;
    }
    bool opened;
    if (ownAnimation) {
        gotoAndStop(totalFrames());
        opened = pageContainer->next();
    } else {
        if (skip) gotoAndStop(totalFrames());
        nextFrame();
        opened = currentFrame() == totalFrames();
    }
    if (opened && pageContainer) pageContainer->dispatchPageReadyEventOnceForPage();
}

void PageManager::swap() {
    swapTimer_ = 0;
    // The pending flag is cleared whatever a page does while it is built.
    struct ClearPending {
        bool& flag;
        ~ClearPending() { flag = false; }
    } clearPending{swapPending_};
    // A page being removed or built may call setUp, so the swap works on its own copy of the
    // target.
    auto target = toEvent;
    if (pageContainer) pageContainer->setUp();
    // Left set, reload would make leaving() true again and the page would be swapped over and
    // over.
    target->reload = false;
    if (target->myType == String(AppEvent::home)) {
        current_ = target;
        return;
    }
    if (!AppEvent::isRefereshEvent(target.get())) {
        current_ = target;
    } else {
        // A refresh has no page of its own: the target returns to the shown request, which is then
        // built again with its page data updated.
        toEvent = current_;
        if (auto* content = dynamic_cast<AppEventContent*>(current_.get())) content->updateMyPageData();
    }
    if (pageContainer) {
        auto request = current_;
        platform::runGuarded("PageManager swap", [&] { pageContainer->setUp(request); });
    }
}

}  // namespace appManager::animatedPages::pageManager
