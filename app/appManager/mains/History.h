#pragma once
// The links the user went through, oldest first; the top entry is the page now shown.
// Accepted requests are recorded by their link's level; a back step drops the top entry and
// can be undone while a page holds navigation back.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/contents/LinkData.h"
#include "platform/core/String.h"

namespace appManager::event {
class AppEventContent;
class HistoryDispatcher;
}  // namespace appManager::event

namespace appManager::mains {

using platform::String;

class History {
  public:
    using Links = std::vector<std::shared_ptr<contents::LinkData>>;

    // Absent until first use.
    static inline std::optional<Links> history;
    // Sends "change" after each change of the list.
    static const std::shared_ptr<event::HistoryDispatcher>& historyDispatcher();

    static void pushHistory(const std::shared_ptr<contents::LinkData>& link);
    static void reset();
    static bool backAvailable();
    static uint32_t length();
    // The back step: drops the top entry and returns the request for the new top.
    static std::shared_ptr<event::AppEventContent> lastPage();
    // Puts back the list as it was before the last back step.
    static bool undoLastPageHisotry();
    static bool isHistoryContainsThePageNamed(const String& pageId, uint32_t maximumDepth = 4294967295u);
    static bool isCurrentPageNamed(const String& pageId);

    // Back to the state before first use (tests).
    static void resetForTests();

  private:
    static void sendChange();
    static inline std::optional<Links> lastPopedHistory;
};

}  // namespace appManager::mains
