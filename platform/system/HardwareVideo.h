#pragma once
// Whether video can be decoded by dedicated hardware, and the stage's notice when that changes.
//
//   stage.addEventListener(VideoAvailabilityEvent::VIDEO_AVAILABILITY, [](Event& e) {
//       bool hw = e.as<VideoAvailabilityEvent>()->availability == VideoAvailabilityEvent::AVAILABLE;
//   });
//
// The desktop decodes in software: it reports "unavailable", once, on the stage on the frame
// after the first video stream starts playing. A test can change the fact with setAvailable,
// which sends the notice on the next frame.
#include "platform/core/String.h"
#include "platform/events/Event.h"

namespace platform {

class VideoAvailabilityEvent : public Event {
  public:
    explicit VideoAvailabilityEvent(String availability)
        : Event(VIDEO_AVAILABILITY), availability(std::move(availability)) {}
    String availability;
    static constexpr const char16_t* VIDEO_AVAILABILITY = u"stageVideoAvailability";
    static constexpr const char16_t* AVAILABLE = u"available";
    static constexpr const char16_t* UNAVAILABLE = u"unavailable";
};

class HardwareVideo {
  public:
    static bool available();
    // Sends the notice on the frame loop's stage in the next frame.
    static void setAvailable(bool available);
    // A stream started playing: the first time, the current fact is told to the stage.
    static void streamStarted();
    static void reset();  // unavailable and not yet told (between tests)
};

}  // namespace platform
