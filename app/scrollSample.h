#pragma once
// A content clip whose child "scroll_mc" scrolls vertically by touch in a viewport from the
// child's own place down to the visible bottom less the header.
#include <memory>

#include "platform/display/Clip.h"

class ScrollDX;

class scrollSample : public platform::Clip {
  public:
    ~scrollSample() override;
    void onConstructed() override;

    std::shared_ptr<ScrollDX> scrollAll;
};
