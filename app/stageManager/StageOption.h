#pragma once
// One anchoring rule: the instance name it applies to, the edges it clings to and whether it
// stretches with the visible area. Used by StageManager and StageItem only.
#include <cstdint>

#include "platform/core/String.h"

namespace stageManager {

class StageOption {
  public:
    StageOption(platform::String name, int32_t XPose = 0, int32_t YPose = 0, bool resizeX = false,
                bool resizeY = false)
        : name(std::move(name)), XPose(XPose), YPose(YPose), resizeX(resizeX), resizeY(resizeY) {}

    platform::String name;
    int32_t XPose;  // -1 left edge, 1 right edge, anything else stays centred
    int32_t YPose;  // -1 top edge, 1 bottom edge, anything else stays centred
    bool resizeX;
    bool resizeY;
};

}  // namespace stageManager
