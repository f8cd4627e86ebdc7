#pragma once
// A menu object was created or removed. Bubbles only when asked.
#include <memory>

#include "platform/display/DisplayObject.h"
#include "platform/events/Event.h"

namespace appManager::event {

class MenuEvent : public platform::Event {
  public:
    static constexpr const char16_t* MENU_READY = u"MENU_READY";
    static constexpr const char16_t* MENU_DELETED = u"MENU_DELETED";
    MenuEvent(platform::String type, std::shared_ptr<platform::DisplayObject> menu, bool bubbles = false)
        : Event(std::move(type), bubbles, false), menuTarget(std::move(menu)) {}
    std::shared_ptr<platform::DisplayObject> menuTarget;
};

}  // namespace appManager::event
