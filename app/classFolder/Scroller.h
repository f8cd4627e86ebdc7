#pragma once
// A content clip of the artwork that scrolls itself vertically by touch, in a viewport as
// wide as the page area and as tall as the visible area less the bars, but never taller than
// the page card it stands in.
#include <memory>

#include "platform/display/Clip.h"

class ScrollDX;

namespace classFolder {

class Scroller : public platform::Clip {
  public:
    ~Scroller() override;
    void onConstructed() override;

    std::shared_ptr<ScrollDX> scrollAll;
};

}  // namespace classFolder
