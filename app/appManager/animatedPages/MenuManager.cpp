/*
 * Compares the menu type of the target request with that of the current one on every step and
 * closes, swaps or opens the area accordingly. While they differ it plays the closing; once closed
 * it empties the container, adopts the target and builds the new menu, and later steps play the
 * opening and trigger the ready notice. The movement comes from the menu's own timeline when
 * pageAnimation is on and the menu has one, otherwise from this clip's.
 */
#include "app/appManager/animatedPages/MenuManager.h"

#include "app/Obj.h"
#include "app/appManager/animatedPages/MenuContainer.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/MenuEvent.h"
#include "app/appManager/mains/App.h"
#include "platform/core/Trace.h"

namespace appManager::animatedPages {

using event::AppEvent;
using event::AppEventContent;
using event::MenuEvent;
using platform::String;

MenuManager::MenuManager()
    : toEvent(std::make_shared<AppEventContent>()), current_(std::make_shared<AppEventContent>()) {}

void MenuManager::onConstructed() {
    menuContainer = Obj::findThisClass<MenuContainer>(this, true);
    if (!menuContainer)
        platform::warn("MenuManager: its artwork holds no MenuContainer; menus cannot be shown");
    gotoAndStop(1);
    addEventListener(platform::Event::ENTER_FRAME, [this](platform::Event&) { step(); });
}

void MenuManager::setUp(const std::shared_ptr<AppEventContent>& request) {
    toEvent = request ? request : std::make_shared<AppEventContent>();
    step();
}

void MenuManager::step() {
    auto menuTypeOf = [](const std::shared_ptr<AppEventContent>& e) {
        return e && e->pageData ? e->pageData->menuType : String();
    };
    const bool skip = mains::App::skipAnimations;
    const bool ownAnimation = pageAnimation && menuContainer && menuContainer->hadSelfAnim();
    if (menuTypeOf(toEvent) != menuTypeOf(current_)) {
        // Sent on each closing step, so listeners can receive it several times for one menu.
        MenuEvent deleted(MenuEvent::MENU_DELETED, nullptr, true);
        dispatchEvent(deleted);
        bool closed;
        if (ownAnimation) {
            closed = menuContainer->prev();
        } else {
            if (skip) gotoAndStop(1);
            prevFrame();
            closed = currentFrame() == 1;
        }
        if (!closed) return;
        gotoAndStop(1);
        if (menuContainer) menuContainer->setUp();
        toEvent->reload = false;
        // Home leaves the area empty: the container was just cleared and gets no new menu.
        if (toEvent->myType == String(AppEvent::home)) {
            current_ = toEvent;
            return;
        }
        // A refresh request is not adopted: the target returns to current_, so its menu is built
        // anew and the types match again.
        if (!AppEvent::isRefereshEvent(toEvent.get()))
            current_ = toEvent;
        else
            toEvent = current_;
        if (menuContainer) menuContainer->setUp(current_);
        return;
    }
    if (!menuContainer || !menuContainer->thisPageHasMenu) return;
    bool opened;
    if (ownAnimation) {
        // The menu moves by itself here, so the area around it has to stand fully open from the
        // start.
        gotoAndStop(totalFrames());
        opened = menuContainer->next();
    } else {
        if (skip) gotoAndStop(totalFrames());
        nextFrame();
        opened = currentFrame() == totalFrames();
    }
    if (opened) menuContainer->dispatchPageReadyEventOnceForPage();
}

}  // namespace appManager::animatedPages
