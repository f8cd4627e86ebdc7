#pragma once
// The screen-fitting notices: "STAGE_RESIZING" when a measurement begins, "STAGE_RESIZED"
// after a fitting whose measured size changed. Listeners read StageManager's rectangles.
#include "platform/display/Geometry.h"
#include "platform/events/Event.h"

namespace stageManager {

class StageManagerEvent : public platform::Event {
  public:
    static constexpr const char16_t* STAGE_RESIZED = u"STAGE_RESIZED";
    static constexpr const char16_t* STAGE_RESIZING = u"STAGE_RESIZING";

    StageManagerEvent(platform::String type, platform::Rect stageRectangle)
        : platform::Event(std::move(type), false, false), stageRectangle(stageRectangle) {}

    platform::Rect stageRectangle;
};

}  // namespace stageManager
