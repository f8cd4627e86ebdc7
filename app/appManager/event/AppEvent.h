#pragma once
// The navigation event: a request for a page by type and id, and the shell's start notices.
// Always bubbles, so a request sent anywhere in the display tree reaches the application.
#include <memory>
#include <optional>

#include "platform/events/Event.h"

namespace appManager::event {

using platform::String;
class AppEventContent;

class AppEvent : public platform::Event {
  public:
    static constexpr const char16_t* PAGE_CHANGES = u"PAGE_CHANGES";
    static constexpr const char16_t* APP_STARTS = u"APP_STARTS";
    static constexpr const char16_t* HOME_IS_READY = u"HOME_IS_READY";
    static constexpr const char16_t* MAIN_ANIM_IS_READY = u"MAIN_ANIM_IS_READY";
    static constexpr const char16_t* home = u"home";
    static constexpr const char16_t* developer_static_pageid = u"developer_static_page";
    static constexpr const char16_t* refresh = u"ReffreshCurrentPage";

    // The page id "id_not_set" stands for the page type itself, so a default AppEvent is
    // the home request. An absent page type with no id leaves both absent.
    explicit AppEvent(std::optional<String> pageType = String(home), String eventType = PAGE_CHANGES,
                      std::optional<String> pageId = String(id_not_set), bool reload = false);

    std::optional<String> myType;
    std::optional<String> myID;
    bool reload = false;

    // A plain AppEvent with the same type, event type, id and reload flag.
    std::shared_ptr<AppEvent> clone() const;

    // A request built from no link, marked as a refresh of the current page.
    static std::shared_ptr<AppEventContent> refreshEvent();
    static bool isRefereshEvent(const AppEvent* event);

  protected:
    static constexpr const char16_t* id_not_set = u"id_not_set";
};

}  // namespace appManager::event
