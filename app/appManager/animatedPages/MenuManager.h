#pragma once
// The menu area's animation: its timeline opens the area from frame 1 (closed) to its last
// frame. It closes and swaps the menu only when the page's menu type changes, so pages with
// the same menu type keep one menu object.
#include <memory>

#include "platform/display/Clip.h"

namespace appManager::event {
class AppEventContent;
}

namespace appManager::animatedPages {

class MenuContainer;

class MenuManager : public platform::Clip {
  public:
    MenuManager();
    void onConstructed() override;

    // The target becomes the request (a blank one when none is given); one step runs at once.
    void setUp(const std::shared_ptr<event::AppEventContent>& request = nullptr);
    static void activatePageAnimation() { pageAnimation = true; }

    std::shared_ptr<MenuContainer> menuContainer;
    std::shared_ptr<event::AppEventContent> toEvent;
    static inline bool pageAnimation = false;

  private:
    void step();
    std::shared_ptr<event::AppEventContent> current_;
};

}  // namespace appManager::animatedPages
