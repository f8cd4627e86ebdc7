/*
 * Toggles the side menu on a tap and follows the manager's lock notices, which reach the instances
 * through one shared dispatcher.
 */
#include "app/sliderMenu/SliderButtonSwitcher.h"

#include "app/sliderMenu/SliderManager.h"
#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"
#include "platform/system/ClassRegistry.h"

namespace sliderMenu {

using platform::Event;

namespace {
const bool registered = [] {
    platform::ClassRegistry::instance().add<SliderButtonSwitcher>(u"sliderMenu.SliderButtonSwitcher");
    return true;
}();
}  // namespace

platform::EventDispatcher& SliderButtonSwitcher::lockDispatcher() {
    // The holder is never deleted, so instances destroyed late at exit can still remove their
    // listeners.
    static auto* holder =
        new std::shared_ptr<platform::EventDispatcher>(std::make_shared<platform::EventDispatcher>());
    return **holder;
}

SliderButtonSwitcher::SliderButtonSwitcher() {
    buttonMode = true;
    useHandCursor = true;
    addEventListener(platform::MouseEvent::CLICK, [](Event&) {
        if (SliderManager::isOpen()) {
            platform::trace("Hide the menu");
            SliderManager::hide();
        } else {
            platform::trace("Show the menu");
            // openMenu lifts the lock itself, so the lock has to be tested before the call.
            if (!SliderManager::isLocked()) SliderManager::openMenu();
        }
    });
    openHandle_ = lockDispatcher().addEventListener(Event::OPEN, [this](Event&) { setVisible(true); });
    closeHandle_ = lockDispatcher().addEventListener(Event::CLOSE, [this](Event&) { setVisible(false); });
    // Notices sent before this instance existed were missed, so the first state is read directly.
    setVisible(!SliderManager::isLocked());
}

SliderButtonSwitcher::~SliderButtonSwitcher() {
    // Both listeners hold a bare this and must not outlive the instance.
    lockDispatcher().removeEventListener(openHandle_);
    lockDispatcher().removeEventListener(closeHandle_);
}

}  // namespace sliderMenu
