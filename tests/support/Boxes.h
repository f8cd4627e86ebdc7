#pragma once
// A shape or container whose drawing is one filled rectangle: the brick of the display trees
// that tests measure, hit and cover.
#include <cstdint>
#include <memory>

#include "platform/display/Container.h"

namespace testsupport {

template <class T = platform::Shape>
std::shared_ptr<T> filledRect(double x, double y, double w, double h, uint32_t colour = 0x336699,
                              double alpha = 1) {
    auto o = T::create();
    o->graphics().beginFill(colour, alpha);
    o->graphics().drawRect(x, y, w, h);
    o->graphics().endFill();
    return o;
}

}  // namespace testsupport
