#pragma once
// A toggle clip of the artwork that opens and closes the side menu by tap, and hides itself
// while the menu manager is locked. Every instance hears the manager's lock notices ("open",
// "close") on the shared lockDispatcher.
#include <memory>

#include "platform/display/Clip.h"

namespace sliderMenu {

class SliderButtonSwitcher : public platform::Clip {
  public:
    SliderButtonSwitcher();
    ~SliderButtonSwitcher() override;

    static platform::EventDispatcher& lockDispatcher();

  private:
    platform::ListenerHandle openHandle_, closeHandle_;
};

}  // namespace sliderMenu
