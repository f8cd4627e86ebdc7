#pragma once
// The page area's animation: its timeline opens the area from frame 1 (closed) to its last
// frame (open). Each displayed frame it steps toward the target request; once closed it waits
// 20 ms and swaps the page object in its container.
#include <memory>

#include "platform/display/Clip.h"
#include "platform/system/Timer.h"

namespace appManager::event {
class AppEvent;
}

namespace appManager::animatedPages::pageManager {

class PageContainer;

class PageManager : public platform::Clip {
  public:
    PageManager();
    ~PageManager() override;
    void onConstructed() override;

    // The target request; everything else happens per displayed frame.
    void setUp(const std::shared_ptr<event::AppEvent>& request);
    // Page objects step their own timelines during a change.
    static void activatePageAnimation() { pageAnimation = true; }
    void activateSwapBack();

    std::shared_ptr<PageContainer> pageContainer;
    std::shared_ptr<event::AppEvent> toEvent;
    static inline bool pageAnimation = false;

    // The request whose page is shown (or being shown).
    const std::shared_ptr<event::AppEvent>& currentRequest() const { return current_; }
    bool swapPending() const { return swapPending_; }

  private:
    bool leaving() const;
    void step();
    void swap();

    std::shared_ptr<event::AppEvent> current_;
    bool swapPending_ = false;
    platform::TimerId swapTimer_ = 0;
};

}  // namespace appManager::animatedPages::pageManager
