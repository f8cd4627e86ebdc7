/*
 * Builds, copies and recognises navigation requests, whose page type and id may each be absent; a
 * refresh is marked by reserved strings, not by a class of its own.
 */
#include "app/appManager/event/AppEvent.h"

#include "app/appManager/event/AppEventContent.h"

namespace appManager::event {

AppEvent::AppEvent(std::optional<String> pageType, String eventType, std::optional<String> pageId,
                   bool reloadPage)
    : Event(std::move(eventType), true, false), myType(std::move(pageType)), reload(reloadPage) {
    // A default request thus gets "home" as its id, while an absent id stays absent.
    myID = (pageId && *pageId == id_not_set) ? myType : pageId;
}

std::shared_ptr<AppEvent> AppEvent::clone() const {
    // Built with the id directly so that a plain copy keeps an id equal to "id_not_set".
    auto copy = std::make_shared<AppEvent>(myType, type(), myID, reload);
    copy->myID = myID;
    return copy;
}

std::shared_ptr<AppEventContent> AppEvent::refreshEvent() {
    auto event = std::make_shared<AppEventContent>();
    event->myType = String(refresh);
    event->myID = String(id_not_set);
    return event;
}

// Either mark is enough; a null event is no refresh.
bool AppEvent::isRefereshEvent(const AppEvent* event) {
    return event && (event->myID == String(id_not_set) || event->myType == String(refresh));
}

}  // namespace appManager::event
