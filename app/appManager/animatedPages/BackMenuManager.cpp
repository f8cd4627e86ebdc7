/*
 * Polls the history on each displayed frame and moves the bar's timeline one frame toward open or
 * closed, or straight to the end when animations are skipped.
 */
#include "app/appManager/animatedPages/BackMenuManager.h"

#include "app/appManager/mains/App.h"
#include "app/appManager/mains/History.h"

namespace appManager::animatedPages {

using mains::History;

void BackMenuManager::onConstructed() {
    gotoAndStop(1);
    if (History::backAvailable()) gotoAndStop(totalFrames());
    addEventListener(platform::Event::ENTER_FRAME, [this](platform::Event&) { step(); });
}

void BackMenuManager::step() {
    // With minHistoryRequired at 2 the bar needs at least 3 entries.
    const bool in =
        (minHistoryRequired == 1 && History::backAvailable()) || minHistoryRequired < History::length();
    if (!mains::App::skipAnimations) {
        in ? nextFrame() : prevFrame();
        return;
    }
    const int target = in ? totalFrames() : 1;
    if (currentFrame() != target) gotoAndStop(target);
}

}  // namespace appManager::animatedPages
