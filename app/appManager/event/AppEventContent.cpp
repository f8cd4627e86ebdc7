/*
 * Turns a link into a page request: the constructor copies the link, looks its page up in
 * Contents, and takes the event's type from the page and its id from the link. It also replaces
 * the shared currentLink, which currentPage reads, even if the request is never dispatched. Back
 * queries are passed on to History.
 */
#include "app/appManager/event/AppEventContent.h"

#include "app/appManager/mains/History.h"
#include "app/contents/Contents.h"
#include "platform/core/Trace.h"

namespace appManager::event {

AppEventContent::AppEventContent(std::shared_ptr<const contents::LinkData> link, bool skipHistory,
                                 bool reloadPage)
    : AppEvent(String(), PAGE_CHANGES, String(), reloadPage) {
    std::shared_ptr<contents::LinkData> copy;
    if (!link) {
        copy = std::make_shared<contents::LinkData>();
        skipHistory = true;
        pageData = std::make_shared<contents::PageData>();
    } else {
        copy = link->clone();
        linkData = copy;
        updateMyPageData(link->id, link->dynamicData);
    }
    SkipHistory = skipHistory;
    linkData = copy;
    currentLink = copy;
    // Changes the copy alone; the caller's link keeps its level.
    if (copy->id == contents::Contents::homeID) copy->level = 0;
    myType = pageData->type;
    myID = copy->id;
}

void AppEventContent::updateMyPageData(std::optional<String> pageId, platform::Value dynamicData) {
    String id = pageId ? *pageId : (linkData ? linkData->id : String());
    pageData = contents::Contents::getPage(id);
    // A nullish value leaves the page's data as looked up, so it cannot be used to clear it.
    if (!dynamicData.isNullish()) pageData->dynamicData = dynamicData;
}

String AppEventContent::currentPage() {
    // Home until a first request has been built.
    return currentLink ? currentLink->id : contents::Contents::homeID;
}

bool AppEventContent::backAvailable() {
    platform::trace("backAvailable methode is moved from AppEventContent to History Class");
    return mains::History::backAvailable();
}

std::shared_ptr<AppEventContent> AppEventContent::lastPage() {
    platform::trace("lastPage methode is moved from AppEventContent to History Class");
    return mains::History::lastPage();
}

}  // namespace appManager::event
