/*
 * Replaces the held menu on each setUp() call: the old one is taken off and announced as deleted,
 * then, if the request names a known class, a new one is created, added, given its page data and
 * announced as ready. The ContentSlot holds the menu and its animation state, while next() and
 * prev() pass on the app-wide skip setting. thisPageHasMenu tells the caller whether there is
 * anything to open.
 */
#include "app/appManager/animatedPages/MenuContainer.h"

#include "app/ScrollDX.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/MenuEvent.h"
#include "app/appManager/event/PageControllEvent.h"
#include "app/appManager/mains/App.h"
#include "app/contents/interFace/DisplayPageInterface.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

namespace appManager::animatedPages {

using event::AppEventContent;
using event::MenuEvent;
using platform::String;
using platform::trace;

MenuContainer::~MenuContainer() {
    if (scroller_) scroller_->unLoad();
}

void MenuContainer::onConstructed() {
    gotoAndStop(1);
}

void MenuContainer::setUp(const std::shared_ptr<event::AppEvent>& request) {
    if (slot_.object) {
        trace("delete current page");
        // Keeps the menu alive until this block ends, past its removal from the display list and
        // the slot.
        auto menu = slot_.object;
        if (menu->parent() == this) removeChild(menu.get());
        if (scroller_) {
            auto scroller = std::move(scroller_);
            scroller->unLoad();
        }
        slot_.clear();
        // Sent after the slot is emptied, so a listener that asks for currentMenu() gets null.
        MenuEvent deleted(MenuEvent::MENU_DELETED, nullptr, true);
        dispatchEvent(deleted);
    }
    if (!request) {
        // Emptied: the manager must not open an area with no menu in it.
        thisPageHasMenu = false;
        return;
    }
    auto* content = dynamic_cast<AppEventContent*>(request.get());
    // A plain AppEvent, or one without page data, gives an empty type, which classExists()
    // rejects, so the container stays empty.
    String menuType = content && content->pageData ? content->pageData->menuType : String();
    bool exists = ContentSlot::classExists(menuType);
    trace("Menu type : " + platform::toUtf8(menuType) + " >>>>> " +
          (exists ? platform::toUtf8(menuType) : std::string("null")));
    if (!exists) {
        thisPageHasMenu = false;
        return;
    }
    std::shared_ptr<platform::DisplayObject> menu;
    try {
        menu = ContentSlot::create(menuType);
    } catch (...) {
        trace("Page is not generated : " + platform::describeCurrentException());
        thisPageHasMenu = false;
        return;
    }
    if (!menu) {
        thisPageHasMenu = false;
        return;
    }
    // Held before addChild(), so currentMenu() already answers for code that runs when the menu is
    // added.
    slot_.hold(menu);
    thisPageHasMenu = true;
    trace("*** currentPage added to stage");
    addChild(menu);
    if (content) {
        if (auto* contract = dynamic_cast<contents::interFace::DisplayPageInterface*>(menu.get())) {
            trace("This menu can get values");
            // An error here ends this set-up: the menu stays without its ready notice.
            contract->setUp(content->pageData);
        } else {
            trace("Static menu calls");
        }
    } else {
        trace("static application menu");
    }
    // Goes out last, so a menu that takes page data has it by the time listeners hear of the menu.
    MenuEvent ready(MenuEvent::MENU_READY, menu, true);
    dispatchEvent(ready);
}

bool MenuContainer::next() {
    return slot_.next(mains::App::skipAnimations);
}

bool MenuContainer::prev() {
    return slot_.prev(mains::App::skipAnimations);
}

int MenuContainer::framesCount() const {
    if (auto* c = slot_.clip()) return c->totalFrames();
    return totalFrames();
}

void MenuContainer::jumpToFrame(int frame) {
    if (auto* c = slot_.clip())
        c->gotoAndStop(frame);
    else
        gotoAndStop(frame);
}

void MenuContainer::dispatchPageReadyEventOnceForPage() {
    // hold() resets readySent, so a new menu gets one notice however often the caller finds it
    // open.
    if (!slot_.object || slot_.readySent) return;
    slot_.readySent = true;
    trace("Dispatch page ready event");
    event::PageControllEvent ready(event::PageControllEvent::PAGE_ANIMATION_READY);
    slot_.object->dispatchEvent(ready);
}

}  // namespace appManager::animatedPages
