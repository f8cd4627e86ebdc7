#pragma once
// A page asks for another title in the title bar; bubbles to the application object.
#include "platform/events/Event.h"

namespace appManager::event {

class TitleEvent : public platform::Event {
  public:
    static constexpr const char16_t* CHANGE_TITLE = u"CHANGE_TITLE";
    explicit TitleEvent(platform::String newTitle)
        : Event(CHANGE_TITLE, true, false), title(std::move(newTitle)) {}
    platform::String title;
};

}  // namespace appManager::event
