#pragma once
// The title bar: its timeline opens the bar from frame 1 (closed) to its last frame (open).
// For each new request it closes, takes the new page's title and opens again; at home it
// stays closed with an empty title.
#include <memory>

#include "platform/display/Clip.h"

namespace appManager::event {
class AppEvent;
}
namespace appManager::displayContentElemets {
class TitleText;
class TextParag;
}  // namespace appManager::displayContentElemets

namespace appManager::animatedPages {

class TitleManager : public platform::Clip {
  public:
    TitleManager();
    void onConstructed() override;

    // The request whose title is shown.
    static inline std::shared_ptr<event::AppEvent> currentEvent;
    static inline bool splitLargeTitles = false;

    bool isArabic = true;
    std::shared_ptr<event::AppEvent> toEvent;

    // With forceToRefresh even the same id counts as a change, so the bar closes and reopens.
    void setUp(const std::shared_ptr<event::AppEvent>& request, bool forceToRefresh = false);
    void setTitle(const platform::String& text);

    // The text last handed to the title element (logical order).
    const platform::String& shownTitle() const { return shownTitle_; }

  private:
    bool closing() const;
    void step();

    std::shared_ptr<displayContentElemets::TitleText> titleElement_;
    std::shared_ptr<displayContentElemets::TextParag> paragraphElement_;
    platform::String shownTitle_;
};

}  // namespace appManager::animatedPages
