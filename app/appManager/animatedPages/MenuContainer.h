#pragma once
// The menu area inside the menu manager's artwork: creates the menu object named by a page's
// menu type, hands it the page record and announces it ("MENU_READY", bubbling).
#include <memory>

#include "app/appManager/animatedPages/ContentSlot.h"
#include "platform/display/Clip.h"

class ScrollDX;

namespace appManager::event {
class AppEvent;
}

namespace appManager::animatedPages {

class MenuContainer : public platform::Clip {
  public:
    ~MenuContainer() override;
    void onConstructed() override;

    void setUp(const std::shared_ptr<event::AppEvent>& request = nullptr);

    bool hadSelfAnim() const { return slot_.hadSelfAnim(); }
    bool next();
    bool prev();
    int framesCount() const;
    void jumpToFrame(int frame);
    void dispatchPageReadyEventOnceForPage();

    const std::shared_ptr<platform::DisplayObject>& currentMenu() const { return slot_.object; }
    // Whether the container holds a menu: set by each set-up with a request, cleared when the
    // container is emptied.
    bool thisPageHasMenu = false;

  private:
    ContentSlot slot_;
    std::shared_ptr<ScrollDX> scroller_;
};

}  // namespace appManager::animatedPages
