#pragma once
// The touch-ripple overlay on top of the stage: a white ripple grows from the tap point
// inside the tapped button's bounds and fades out. It never takes pointer input.
#include <memory>
#include <vector>

#include "platform/display/Container.h"

namespace appManager::animatedPages {

class ShineElement;

class Shiner : public platform::Container {
  public:
    Shiner();
    ~Shiner() override;
    static std::shared_ptr<Shiner> create() { return std::make_shared<Shiner>(); }

    // Starts a ripple on a timeline clip; anything else gets none.
    void add(platform::DisplayObject* target);
    size_t runningCount() const { return ripples_.size(); }

  private:
    struct Running {
        std::shared_ptr<ShineElement> element;
        platform::ListenerHandle removed;
    };
    void end(ShineElement* element);
    std::vector<Running> ripples_;
};

}  // namespace appManager::animatedPages
