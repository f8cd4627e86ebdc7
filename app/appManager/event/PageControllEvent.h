#pragma once
// Page animation ready, and a page's veto of navigation and its release; always bubbles.
#include <functional>
#include <memory>
#include <variant>

#include "platform/display/DisplayObject.h"
#include "platform/events/Event.h"

namespace appManager::event {

class AppEvent;

class PageControllEvent : public platform::Event {
  public:
    static constexpr const char16_t* PAGE_ANIMATION_READY = u"PAGE_ANIMATION_READY";
    static constexpr const char16_t* PREVENT_PAGE_CHANGING = u"PREVENT_PAGE_CHANGING";
    static constexpr const char16_t* LET_PAGE_CHANGE = u"LET_PAGE_CHANGE";

    // Called while the veto holds: with the held request when it takes one, else without.
    using PermitionReceiver = std::variant<std::monostate, std::function<void()>,
                                           std::function<void(const std::shared_ptr<AppEvent>&)>>;

    explicit PageControllEvent(platform::String type, PermitionReceiver receiver = {},
                               std::shared_ptr<platform::DisplayObject> page = nullptr)
        : Event(std::move(type), true, false),
          permitionReceiver(std::move(receiver)),
          preventerPage(std::move(page)) {}

    PermitionReceiver permitionReceiver;
    std::shared_ptr<platform::DisplayObject> preventerPage;
};

}  // namespace appManager::event
