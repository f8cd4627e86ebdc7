#pragma once
// One tracked touch point of the pinch-zoom engine.
#include <cstdint>
#include <memory>

#include "platform/display/DisplayObject.h"

namespace myMultiTouch {

class TouchData {
  public:
    TouchData(int32_t id, double X, double Y, std::shared_ptr<platform::DisplayObject> debug = nullptr)
        : ID(id), x(X), y(Y), debugTarget(std::move(debug)) {}

    int32_t ID;
    double x, y;  // the latest stage position
    // Lets the debug marker follow the touch at most once per frame.
    bool updatePermition = false;
    std::shared_ptr<platform::DisplayObject> debugTarget;
};

}  // namespace myMultiTouch
