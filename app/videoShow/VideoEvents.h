#pragma once
// The bubbling notices of the video surface.
#include "platform/events/Event.h"

namespace videoShow {

class VideoEvents : public platform::Event {
  public:
    static constexpr const char16_t* VIDEO_LOADED = u"VIDEO_LOADED";
    static constexpr const char16_t* VIDEO_NOT_FOUND = u"VIDEO_NOT_FOUND";
    static constexpr const char16_t* VIDEO_STATUS_CHANGED = u"VIDEO_STATUS_CHANGED";

    explicit VideoEvents(platform::String type, bool StatusPlay = false)
        : Event(std::move(type), true, false), statusPlay(StatusPlay) {}

    // Playing after the change.
    bool statusPlay;
};

}  // namespace videoShow
