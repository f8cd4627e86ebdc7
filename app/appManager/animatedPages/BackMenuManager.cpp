/*
 * Steps the bar's timeline one frame per ENTER_FRAME according to the history, so a change midway
 * reverses it from the frame it has reached.
 */
#include "app/appManager/animatedPages/BackMenuManager.h"

#include "app/appManager/mains/History.h"

namespace appManager::animatedPages {

using mains::History;

void BackMenuManager::onConstructed() {
    gotoAndStop(1);
    if (History::backAvailable()) gotoAndStop(totalFrames());
    addEventListener(platform::Event::ENTER_FRAME, [this](platform::Event&) { step(); });
}

void BackMenuManager::step() {
    // With minHistoryRequired at 2, three entries are needed, since 2 < 3.
    if ((minHistoryRequired == 1 && History::backAvailable()) || minHistoryRequired < History::length())
        nextFrame();
    else
        prevFrame();
}

}  // namespace appManager::animatedPages
