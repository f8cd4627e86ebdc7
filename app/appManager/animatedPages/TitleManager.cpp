/*
 * Keeps two requests, the target in toEvent and the shown one in currentEvent, and lets their
 * difference drive the bar. setUp only records them; the per-frame step closes the bar while they
 * differ, changes the title at frame 1 where the bar is shut, then makes them equal so that the
 * next frames open it, except at home.
 */
#include "app/appManager/animatedPages/TitleManager.h"

#include "app/Obj.h"
#include "app/appManager/displayContentElemets/TextParag.h"
#include "app/appManager/displayContentElemets/TitleText.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/mains/App.h"

namespace appManager::animatedPages {

using event::AppEvent;
using event::AppEventContent;
using platform::String;

TitleManager::TitleManager() : toEvent(std::make_shared<AppEvent>()) {}

void TitleManager::onConstructed() {
    currentEvent = std::make_shared<AppEvent>();
    titleElement_ = Obj::findThisClass<displayContentElemets::TitleText>(this, true);
    if (!titleElement_) paragraphElement_ = Obj::findThisClass<displayContentElemets::TextParag>(this, true);
    gotoAndStop(1);
    addEventListener(platform::Event::ENTER_FRAME, [this](platform::Event&) { step(); });
}

void TitleManager::setUp(const std::shared_ptr<AppEvent>& request, bool forceToRefresh) {
    if (!request) return;
    currentEvent = toEvent->clone();
    // For a request with id "a" the shown id becomes "a*", so closing() sees a difference even
    // when the page is the same.
    if (forceToRefresh) currentEvent->myID = request->myID.value_or(String()) + u"*";
    toEvent = request;
}

bool TitleManager::closing() const {
    return toEvent->myType == String(AppEvent::home) || toEvent->myID != currentEvent->myID ||
           toEvent->myType == String(AppEvent::refresh);
}

void TitleManager::step() {
    const bool skip = mains::App::skipAnimations;
    if (!closing()) {
        if (!skip)
            nextFrame();
        else if (currentFrame() != totalFrames())
            gotoAndStop(totalFrames());
        return;
    }
    if (!skip)
        prevFrame();
    else if (currentFrame() != 1)
        gotoAndStop(1);
    if (currentFrame() != 1) return;
    setTitle(String());
    if (toEvent->myType == String(AppEvent::home)) {
        currentEvent = toEvent;
        return;
    }
    // A refresh target is dropped for the request shown before it, since its type alone would keep
    // closing() true and the bar shut.
    if (!AppEvent::isRefereshEvent(toEvent.get()))
        currentEvent = toEvent;
    else
        toEvent = currentEvent;
    auto* content = dynamic_cast<AppEventContent*>(currentEvent.get());
    setTitle(content && content->pageData ? content->pageData->title : String());
}

void TitleManager::setTitle(const String& text) {
    shownTitle_ = text;
    if (titleElement_) {
        // At home step() comes here on every closed frame with an empty text, so the element is
        // set up only on a change.
        if (titleElement_->title != text) titleElement_->setUp(text, isArabic, splitLargeTitles);
    } else if (paragraphElement_) {
        if (paragraphElement_->myText != text)
            paragraphElement_->setUp(text, isArabic, false, false, false, false, true, false, true, true,
                                     true, false, 0, splitLargeTitles);
    }
}

}  // namespace appManager::animatedPages
