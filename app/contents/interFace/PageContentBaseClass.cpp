/*
 * Registers two listeners at construction and forwards them to virtual methods, so a page class
 * overrides just the steps it needs.
 */
#include "app/contents/interFace/PageContentBaseClass.h"

namespace contents::interFace {

using appManager::event::MenuEvent;

PageContentBaseClass::PageContentBaseClass() {
    menuListener_ = addEventListener(MenuEvent::MENU_READY, [this](platform::Event& e) {
        if (auto* menu = e.as<MenuEvent>()) menuIsReady(*menu);
    });
    removedListener_ =
        addEventListener(platform::Event::REMOVED_FROM_STAGE, [this](platform::Event& e) { UnLoad(&e); });
}

void PageContentBaseClass::setUp(std::shared_ptr<contents::PageData>) {}

void PageContentBaseClass::menuIsReady(const MenuEvent&) {}

// An override has to call this one, or both listeners stay registered after the page has left the
// stage.
void PageContentBaseClass::UnLoad(platform::Event*) {
    removeEventListener(menuListener_);
    removeEventListener(removedListener_);
    menuListener_ = {};
    removedListener_ = {};
}

}  // namespace contents::interFace
