/*
 * Walks the timeline towards targetFrame on each ENTER_FRAME and dispatches MAIN_ANIM_IS_READY on
 * arrival. goHome() and goInternalPage() set the target and mark a notice as owed; step() does the
 * moving and sends it, even when the frame was already right.
 */
#include "app/appManager/animatedPages/MainAnim.h"

#include "app/appManager/event/AppEvent.h"
#include "app/appManager/mains/App.h"
#include "platform/core/Trace.h"

namespace appManager::animatedPages {

using event::AppEvent;

MainAnim::~MainAnim() {
    // A newer instance may have taken ME, so it is cleared only by its current holder.
    if (ME == this) ME = nullptr;
}

void MainAnim::onConstructed() {
    ME = this;
    auto labels = currentLabels();
    if (labels.size() < 2)
        platform::trace(
            "MainAnim: the main animation needs a home label and an internal-page label; it has " +
            std::to_string(labels.size()));
    homeFrame = labels.empty() ? 1u : static_cast<uint32_t>(labels[0].frame);
    internalFrame =
        labels.size() < 2 ? static_cast<uint32_t>(totalFrames()) : static_cast<uint32_t>(labels[1].frame);
    stop();
    addEventListener(platform::Event::ENTER_FRAME, [this](platform::Event&) { step(false); });
}

void MainAnim::goHome() {
    targetFrame = homeFrame;
    noticeSent = false;
}

void MainAnim::goInternalPage(bool instantMove) {
    targetFrame = internalFrame;
    noticeSent = false;
    if (instantMove) step(true);
}

void MainAnim::step(bool instant) {
    const int target = static_cast<int>(targetFrame);
    // After the jump the frame equals the target, so this same call can send the notice.
    if (instant || mains::App::skipAnimations) gotoAndStop(target);
    if (currentFrame() < target) {
        nextFrame();
    } else if (currentFrame() > target) {
        prevFrame();
    } else if (!noticeSent) {
        // Set before dispatching, so a listener that starts another move keeps its own notice
        // owed.
        noticeSent = true;
        AppEvent ready(std::nullopt, AppEvent::MAIN_ANIM_IS_READY, std::nullopt);
        dispatchEvent(ready);
    }
}

}  // namespace appManager::animatedPages
