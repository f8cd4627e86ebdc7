#pragma once
// Announces a change of the app's language.
#include "platform/events/Event.h"

namespace orvessaEvents {

class LanguageEvent : public platform::Event {
  public:
    static constexpr const char16_t* LANGUAGE_CHANGED = u"LANGUAGE_CHANGED";

    explicit LanguageEvent(platform::String type, bool bubbles = false, bool cancelable = false)
        : Event(std::move(type), bubbles, cancelable) {}
};

}  // namespace orvessaEvents
