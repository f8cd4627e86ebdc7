#pragma once
// The page area inside the page manager's artwork: creates the page object named by a
// request's page type, wraps a scrolling page in its scroller, hands the page its record and
// the current menu, and removes it again at the next swap.
#include <memory>

#include "app/appManager/animatedPages/ContentSlot.h"
#include "platform/display/Clip.h"

class ScrollDX;

namespace appManager::event {
class AppEvent;
}

namespace appManager::animatedPages::pageManager {

class PageContainer : public platform::Clip {
  public:
    PageContainer() = default;
    ~PageContainer() override;
    void onConstructed() override;

    // Removes the current page; with a request, creates the next one.
    void setUp(const std::shared_ptr<event::AppEvent>& request = nullptr);

    bool hadSelfAnim() const { return slot_.hadSelfAnim(); }
    bool next();
    bool prev();
    // The page's frame count and playhead while a page is shown, else the container's own.
    int framesCount() const;
    void jumpToFrame(int frame);
    void dispatchPageReadyEventOnceForPage();
    // A rightward swipe over the page area goes back.
    void activateSwapBack();

    const std::shared_ptr<platform::DisplayObject>& currentPage() const { return slot_.object; }
    const std::shared_ptr<ScrollDX>& scroller() const { return scroller_; }

  private:
    void stopMenuListening();
    void createPage(const std::shared_ptr<event::AppEvent>& request);
    void handOverMenu();

    ContentSlot slot_;
    std::shared_ptr<ScrollDX> scroller_;
    std::weak_ptr<platform::EventDispatcher> menuRoot_;
    platform::ListenerHandle menuListener_;
};

}  // namespace appManager::animatedPages::pageManager
