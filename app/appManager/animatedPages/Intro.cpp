/*
 * Rewinds to frame 1 and puts a script on the last frame that stops the timeline before notifying
 * listeners.
 */
#include "app/appManager/animatedPages/Intro.h"

namespace appManager::animatedPages {

void Intro::onConstructed() {
    gotoAndStop(1);
    addFrameScript(totalFrames(), [this] {
        stop();
        platform::Event finished(FINISHED);
        dispatchEvent(finished);
    });
}

}  // namespace appManager::animatedPages
