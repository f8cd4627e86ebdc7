#pragma once
// The content model is ready; does not bubble.
#include "platform/events/Event.h"

namespace appManager::event {

class ContentsEvent : public platform::Event {
  public:
    static constexpr const char16_t* CONTENT_READY_EVENT = u"contentsAreReady";
    explicit ContentsEvent(platform::String type = CONTENT_READY_EVENT)
        : Event(std::move(type), false, false) {}
};

}  // namespace appManager::event
