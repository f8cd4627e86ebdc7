/*
 * Turns a tap on a named clip into a page request and keeps the clip's timeline in step with the
 * page history. onConstructed wires the tap and leaves the rest to placed, which needs the
 * instance name. From then on a history change updates inHistory_, and the frame listener moves
 * the clip one frame toward the matching end.
 */
#include "app/contents/displayElements/ContentNameDispatcher.h"

#include <cmath>

#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/HistoryDispatcher.h"
#include "app/appManager/mains/History.h"
#include "app/contents/Contents.h"
#include "app/contents/LinkData.h"
#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"

namespace contents::displayElements {

using appManager::event::AppEventContent;
using appManager::mains::History;
using platform::String;

ContentNameDispatcher::ContentNameDispatcher(double defaultLinkLevel, uint32_t maxDepthToSearchOnHistory) {
    if (maxDepthToSearchOnHistory > 0) maxDepthToSearchOnHistory_ = maxDepthToSearchOnHistory;
    // NaN means no level was given and keeps the default of 1; a fraction is cut, so 2.7 becomes
    // 2.
    if (!std::isnan(defaultLinkLevel)) defaultLevel = static_cast<int32_t>(defaultLinkLevel);
}

ContentNameDispatcher::~ContentNameDispatcher() {
    // The listener captures this but sits on the history's dispatcher, so it must not outlast the
    // button.
    History::historyDispatcher()->removeEventListener(historyListener_);
}

void ContentNameDispatcher::onConstructed() {
    buttonMode = true;
    useHandCursor = true;
    addEventListener(platform::MouseEvent::CLICK, [this](platform::Event&) { generateLink(); });
    if (parent()) {
        placed();
        return;
    }
    addedListener_ = addEventListener(platform::Event::ADDED, [this](platform::Event& e) {
        // ADDED also bubbles up from the clip's own children, which must not count as placing the
        // button.
        if (e.target() == this) placed();
    });
}

void ContentNameDispatcher::placed() {
    if (placedOnce_) return;
    placedOnce_ = true;
    removeEventListener(addedListener_);
    addedListener_ = {};
    if (totalFrames() > 1 && alpha() > 0) {
        controlHistoryAgain();
        // A page already in the history starts one frame short of the end: with 10 frames the clip
        // stops at 9 and the next tick brings it to 10.
        gotoAndStop(inHistory_ ? totalFrames() - 1 : 1);
        animating_ = true;
        frameListener_ =
            addEventListener(platform::Event::ENTER_FRAME, [this](platform::Event&) { animate(); });
        historyListener_ = History::historyDispatcher()->addEventListener(
            platform::Event::CHANGE, [this](platform::Event&) { controlHistoryAgain(); });
    } else {
        stop();
    }
    removedListener_ = addEventListener(platform::Event::REMOVED_FROM_STAGE, [this](platform::Event& e) {
        if (e.target() == this) unLoad();
    });
}

void ContentNameDispatcher::controlHistoryAgain() {
    // At level 0 just the current page counts; other levels search the history with the depth
    // limit from the constructor.
    if (defaultLevel == 0)
        inHistory_ = History::isCurrentPageNamed(name());
    else
        inHistory_ = History::isHistoryContainsThePageNamed(name(), maxDepthToSearchOnHistory_);
}

void ContentNameDispatcher::unLoad() {
    History::historyDispatcher()->removeEventListener(historyListener_);
    historyListener_ = {};
    removeEventListener(frameListener_);
    frameListener_ = {};
    animating_ = false;
}

void ContentNameDispatcher::animate() {
    if (inHistory_)
        nextFrame();
    else
        prevFrame();
}

void ContentNameDispatcher::generateLink() {
    std::shared_ptr<AppEventContent> request;
    // A name containing "instan", such as "instance12", counts as unnamed and sends nothing.
    if (name() == backButtonDispatcher) {
        request = AppEventContent::lastPage();
        platform::trace("ev  : " + platform::toUtf8(request->type()));
    } else if (name().find(u"instan") == String::npos) {
        auto link = std::make_shared<LinkData>();
        link->level = name() == Contents::homeID ? 0 : defaultLevel;
        link->id = name();
        // With languages on, the name is first looked up as a text id, so a language can send the
        // same button to a page of its own; without an entry the name stays the page id.
        if (Contents::langEnabled && Contents::langTexts)
            if (auto text = Contents::langTexts(name())) link->id = *text;
        request = std::make_shared<AppEventContent>(link, false, refresh);
    } else {
        return;
    }
    dispatchEvent(*request);
}

NextLevelContentNameDispatcher::NextLevelContentNameDispatcher() : ContentNameDispatcher() {
    defaultLevel = -1;
}

}  // namespace contents::displayElements
