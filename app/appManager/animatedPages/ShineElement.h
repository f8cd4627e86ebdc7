#pragma once
// One ripple of the touch-ripple overlay: a circle that grows by a twentieth of the tapped
// object's larger side per frame, clipped to its bounds, fading from alpha 1 to 0.
#include <memory>

#include "platform/display/Clip.h"

namespace appManager::animatedPages {

class ShineElement : public platform::Clip {
  public:
    ~ShineElement() override;
    // The notice a ripple sends from itself when it is over.
    static constexpr const char16_t* ENDED = u"removed";

    void setUp(platform::DisplayObject* target);
    void update();

    double radius = 5;
    double radiusStep = 0;
    double fadeSpeed = 0.05;
    bool ended() const { return ended_; }

  private:
    void end();
    std::weak_ptr<platform::DisplayObject> target_;
    platform::Rect bounds_;
    double startX_ = 0, startY_ = 0;
    std::shared_ptr<platform::Clip> maskClip_;
    std::shared_ptr<platform::Clip> drawingClip_;
    platform::ListenerHandle targetRemoved_;
    bool ended_ = false;
};

}  // namespace appManager::animatedPages
