/*
 * Replaces the shown page on each setUp() call and connects the new one with its scroller, its
 * page data and the menu. The old page goes first, together with its scroller and its listener on
 * the root; then createPage() builds the class named by the request's type, adds it as a child and
 * passes the page record on, and handOverMenu() tells it about the menu now or when one arrives.
 * Opening and closing are left to the ContentSlot, stepped through next() and prev(). Separately,
 * activateSwapBack() registers a drag that requests the previous page.
 */
#include "app/appManager/animatedPages/pageManager/PageContainer.h"

#include "app/MouseDrag.h"
#include "app/ScrollDX.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/MenuEvent.h"
#include "app/appManager/event/PageControllEvent.h"
#include "app/appManager/mains/App.h"
#include "app/appManager/mains/AppWithContent.h"
#include "app/appManager/mains/History.h"
#include "app/contents/Contents.h"
#include "app/contents/interFace/DisplayPageInterface.h"
#include "app/popForm/PopMenu.h"
#include "app/sliderMenu/SliderManager.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

namespace appManager::animatedPages::pageManager {

using event::AppEvent;
using event::AppEventContent;
using event::MenuEvent;
using platform::String;
using platform::trace;

PageContainer::~PageContainer() {
    // The listener sits on the root and captures this, so it must be removed before the container
    // goes.
    stopMenuListening();
    if (scroller_) scroller_->unLoad();
}

void PageContainer::onConstructed() {
    gotoAndStop(1);
}

void PageContainer::stopMenuListening() {
    if (auto root = menuRoot_.lock()) root->removeEventListener(menuListener_);
    menuRoot_.reset();
    menuListener_ = {};
}

void PageContainer::setUp(const std::shared_ptr<AppEvent>& request) {
    if (slot_.object) {
        trace("delete current page");
        // Keeps the page alive while it is detached and the scroller built on it is unloaded.
        auto page = slot_.object;
        if (page->parent() == this) removeChild(page.get());
        if (scroller_) {
            auto scroller = std::move(scroller_);
            scroller->unLoad();
        }
        slot_.clear();
        stopMenuListening();
    }
    if (!request) return;
    createPage(request);
}

void PageContainer::createPage(const std::shared_ptr<AppEvent>& request) {
    String type = request->myType.value_or(String());
    trace("myEvent.myType : " + platform::toUtf8(type));
    if (!ContentSlot::classExists(type)) return;

    // This reference keeps the page valid even if its own setUp() navigates and the slot is
    // cleared meanwhile.
    std::shared_ptr<platform::DisplayObject> page;
    try {
        page = ContentSlot::create(type);
    } catch (...) {
        // A page that cannot be built leaves the area empty; the next navigation still works.
        trace("Page is not generated : " + platform::describeCurrentException());
        return;
    }
    if (!page) return;
    slot_.hold(page);

    trace("*** currentPage added to stage");
    addChild(page);

    auto* content = dynamic_cast<AppEventContent*>(request.get());
    if (content && content->pageData) {
        const auto& data = *content->pageData;
        if (data.scrollAble) {
            // Both sizes must be non-zero to give an area: 800 by 0 leaves it empty, and the
            // scroller then gets true for the argument that follows it.
            std::optional<platform::Rect> area;
            if (data.scrollWidth != 0 && data.scrollHeight != 0)
                area = platform::Rect{0, 0, data.scrollWidth, data.scrollHeight};
            scroller_ = std::make_shared<ScrollDX>(page, mains::AppWithContent::contentRect(), area, !area,
                                                   false, data.scrollEffect, false);
        }
        if (auto* contract = dynamic_cast<contents::interFace::DisplayPageInterface*>(page.get())) {
            trace("This page can get values");
            // An error in the page's own setUp() is logged and goes no further, so the page stays
            // shown and can still be handed the menu.
            try {
                contract->setUp(content->pageData);
            } catch (...) {
                trace("**********************************************\n\n\n\n\n\n\n\nError happens :\n" +
                      platform::describeCurrentException() +
                      "\n\n\n\n\n\n\n\n********************************************");
            }
        } else {
            trace("Static page calls");
        }
    } else {
        trace("static application page");
    }
    // setUp may have navigated away and cleared the area already.
    if (slot_.object == page) handOverMenu();
}

void PageContainer::handOverMenu() {
    auto page = slot_.object;
    // A menu that is already there may have sent its notice before this page existed, so the page
    // is told directly and no root listener is added.
    if (auto menu = mains::App::currentMenu()) {
        MenuEvent ready(MenuEvent::MENU_READY, menu, false);
        page->dispatchEvent(ready);
        return;
    }
    platform::DisplayObject* rootObject = root();
    if (!rootObject) return;
    auto rootShared = rootObject->weak_from_this().lock();
    if (!rootShared) return;
    std::weak_ptr<platform::DisplayObject> weakPage = page;
    menuRoot_ = rootShared;
    menuListener_ = rootShared->addEventListener(MenuEvent::MENU_READY, [this, weakPage](platform::Event&) {
        auto current = weakPage.lock();
        // A page swapped out in the meantime must not be told about a menu that arrives for its
        // successor.
        if (!current || current != slot_.object) return;
        // Does not bubble: a bubbling notice would climb from the page to the root and set off
        // this same listener again.
        MenuEvent ready(MenuEvent::MENU_READY, mains::App::currentMenu(), false);
        current->dispatchEvent(ready);
    });
}

bool PageContainer::next() {
    return slot_.next(mains::App::skipAnimations);
}

bool PageContainer::prev() {
    return slot_.prev(mains::App::skipAnimations);
}

int PageContainer::framesCount() const {
    if (auto* c = slot_.clip()) return c->totalFrames();
    return totalFrames();
}

void PageContainer::jumpToFrame(int frame) {
    if (auto* c = slot_.clip())
        c->gotoAndStop(frame);
    else
        gotoAndStop(frame);
}

void PageContainer::dispatchPageReadyEventOnceForPage() {
    // One notice per page, since hold() resets readySent for a new one.
    if (!slot_.object || slot_.readySent) return;
    slot_.readySent = true;
    trace("Dispatch page ready event");
    event::PageControllEvent ready(event::PageControllEvent::PAGE_ANIMATION_READY);
    slot_.object->dispatchEvent(ready);
}

void PageContainer::activateSwapBack() {
    auto* st = stage();
    if (!st) {
        trace("PageContainer: going back by swipe needs the stage");
        return;
    }
    MouseDrag::setUp(st);
    // The drag handler keeps the function below, so a weak reference lets it outlast the container
    // and then do nothing.
    std::weak_ptr<platform::EventDispatcher> weakSelf = weak_from_this();
    auto back = [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        // An open slider menu or pop-up blocks going back, so a swipe made there does not also
        // leave the page.
        if (!mains::History::backAvailable() || sliderMenu::SliderManager::isOpen() ||
            popForm::PopMenu::isOpen)
            return;
        // The result is dereferenced at once, which relies on the backAvailable() test above.
        auto request = mains::History::lastPage();
        self->dispatchEvent(*request);
    };
    MouseDrag::addFunctions(nullptr, back, contents::Contents::config->pageRect());
}

}  // namespace appManager::animatedPages::pageManager
