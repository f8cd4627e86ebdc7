#pragma once
// A navigation request built from a link. The page is looked up in the page table while
// the request is built, so every listener sees the same copy.
#include <memory>
#include <optional>

#include "app/appManager/event/AppEvent.h"
#include "app/contents/LinkData.h"
#include "app/contents/PageData.h"
#include "platform/core/Value.h"

namespace appManager::event {

class AppEventContent : public AppEvent {
  public:
    static constexpr const char16_t* PAGE_CHANGES = AppEvent::PAGE_CHANGES;

    // Without a link: an empty link, a blank page and the history skipped. The link is
    // copied; a link to "home" always enters the history at level 0.
    explicit AppEventContent(std::shared_ptr<const contents::LinkData> link = nullptr,
                             bool skipHistory = false, bool reload = false);

    std::shared_ptr<contents::LinkData> linkData;
    std::shared_ptr<contents::PageData> pageData;
    bool SkipHistory = false;

    // The link copy of the most recently built request of any kind.
    static inline std::shared_ptr<contents::LinkData> currentLink;

    // Looks the page up again (by the link's id when none is given) and hands it the data.
    void updateMyPageData(std::optional<String> pageId = std::nullopt, platform::Value dynamicData = {});

    static String currentPage();
    static bool backAvailable();
    static std::shared_ptr<AppEventContent> lastPage();
};

}  // namespace appManager::event
