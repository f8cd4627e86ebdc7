#pragma once
// The intro: plays once at start; its last frame stops it and sends "imFinished" (a plain
// notice that does not bubble).
#include "platform/display/Clip.h"

namespace appManager::animatedPages {

class Intro : public platform::Clip {
  public:
    static constexpr const char16_t* FINISHED = u"imFinished";
    void onConstructed() override;
};

}  // namespace appManager::animatedPages
