#pragma once
// The side menu's page list: six link buttons named by their page ids, scrolled vertically by
// touch inside a viewport as wide as the page area and as tall as the visible area.
#include <memory>

#include "platform/display/Clip.h"
#include "platform/system/Timer.h"

class ScrollDX;

namespace classFolder {

class SliderController : public platform::Clip {
  public:
    ~SliderController() override;
    void onConstructed() override;

    std::shared_ptr<ScrollDX> scrollAll;

  private:
    void makeScroller();
    platform::TimerId wait_ = 0;
};

}  // namespace classFolder
