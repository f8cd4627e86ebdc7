#pragma once
// A tap on an image element: bubbles up the display tree with the element's address.
#include "platform/core/String.h"
#include "platform/events/Event.h"

namespace appManager::displayContentElemets {

class ImageEvent : public platform::Event {
  public:
    static constexpr const char16_t* IMAGE_SELECTED = u"IMAGE_SELECTED";

    explicit ImageEvent(platform::String type, platform::String url = platform::String())
        : Event(std::move(type), true, false), url(std::move(url)) {}

    platform::String url;
};

}  // namespace appManager::displayContentElemets
