#pragma once
// The back bar: slides in while the history allows going back and out when it holds one
// entry. It carries the back button, the home button and the title bar.
#include <cstdint>

#include "platform/display/Clip.h"

namespace appManager::animatedPages {

class BackMenuManager : public platform::Clip {
  public:
    void onConstructed() override;
    uint32_t minHistoryRequired = 1;

  private:
    void step();
};

}  // namespace appManager::animatedPages
