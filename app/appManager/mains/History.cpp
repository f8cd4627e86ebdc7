/*
 * Keeps the visited links in one shared list, created with the home link by the first recorded
 * link or back step. pushHistory edits the list by the link's level, while lastPage saves a copy,
 * drops the top and returns a request for what is then on top. undoLastPageHisotry restores that
 * copy, which the next push or reset discards.
 */
#include "app/appManager/mains/History.h"

#include <algorithm>

#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/HistoryDispatcher.h"
#include "app/contents/Contents.h"
#include "platform/core/Trace.h"
#include "platform/events/Event.h"

namespace appManager::mains {

const std::shared_ptr<event::HistoryDispatcher>& History::historyDispatcher() {
    // Never destroyed: link buttons may unregister while the program exits.
    static auto* d =
        new std::shared_ptr<event::HistoryDispatcher>(std::make_shared<event::HistoryDispatcher>());
    return *d;
}

void History::sendChange() {
    platform::Event change(platform::Event::CHANGE);
    historyDispatcher()->dispatchEvent(change);
}

void History::reset() {
    history = Links{contents::Contents::homeLink()};
    lastPopedHistory.reset();
    sendChange();
}

void History::pushHistory(const std::shared_ptr<contents::LinkData>& link) {
    lastPopedHistory.reset();
    platform::trace("Yes, the history is changing");
    if (!link) {
        platform::trace("History: no link to record");
        return;
    }
    // The first recorded link therefore lands on top of home, which leaves a page to go back to.
    if (!history) reset();
    Links& list = *history;
    // With [home, A, B] and a new link C: level -1 gives [home, A, B, C], -2 gives [home, A, C], 1
    // gives [home, C] and 0 gives [C].
    int32_t level = link->level;
    if (level == -1) {
        list.push_back(link);
    } else if (level == -2) {
        platform::trace("current page replaced with last page level");
        if (!list.empty()) list.pop_back();
        list.push_back(link);
    } else if (level >= 0) {
        // A level beyond the end cuts nothing and adds no padding; the link is simply appended.
        if (list.size() > static_cast<size_t>(level)) list.resize(static_cast<size_t>(level));
        list.push_back(link);
    } else {
        // -k drops the top k entries.
        size_t k = static_cast<size_t>(-static_cast<int64_t>(level));
        // Widened to 64 bits first, so the lowest int32 can be negated. Dropping as many entries
        // as there are, or more, empties the list: -3 on three entries leaves only the new link.
        list.resize(list.size() > k ? list.size() - k : 0);
        list.push_back(link);
    }
    sendChange();
}

bool History::backAvailable() {
    return history && history->size() > 1;
}

uint32_t History::length() {
    return history ? static_cast<uint32_t>(history->size()) : 0;
}

std::shared_ptr<event::AppEventContent> History::lastPage() {
    if (!history) reset();
    // Saved before the drop, so an undo brings back the top entry. [home, A, B] becomes [home, A]
    // with a request for A; a list of one entry is kept and home is requested.
    lastPopedHistory = *history;
    if (history->size() > 1) {
        history->pop_back();
        sendChange();
        return std::make_shared<event::AppEventContent>(history->back(), true);
    }
    sendChange();
    return std::make_shared<event::AppEventContent>(contents::Contents::homeLink(), true);
}

bool History::undoLastPageHisotry() {
    if (!lastPopedHistory) return false;
    history = *lastPopedHistory;
    return true;
}

bool History::isHistoryContainsThePageNamed(const String& pageId, uint32_t maximumDepth) {
    // Home is a special case that ignores the depth: it counts only when nothing else is listed,
    // so [home, A] gives false.
    if (pageId == contents::Contents::homeID) {
        if (!history || history->empty()) return true;
        return history->size() == 1 && history->front() && history->front()->id == contents::Contents::homeID;
    }
    if (!history) return false;
    // Depth counts from the oldest entry: in [home, A, B] a depth of 2 does not reach B.
    size_t depth = std::min<size_t>(maximumDepth, history->size());
    for (size_t i = 0; i < depth; ++i)
        if ((*history)[i] && (*history)[i]->id == pageId) return true;
    return false;
}

bool History::isCurrentPageNamed(const String& pageId) {
    return history && !history->empty() && history->back() && history->back()->id == pageId;
}

void History::resetForTests() {
    history.reset();
    lastPopedHistory.reset();
}

}  // namespace appManager::mains
