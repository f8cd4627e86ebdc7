#include "app/classFolder/SliderController.h"

#include <algorithm>

#include "app/ScrollDX.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "platform/core/Trace.h"

namespace classFolder {

SliderController::~SliderController() {
    platform::clearTimer(wait_);
    if (scrollAll) scrollAll->unLoad();
}

void SliderController::onConstructed() {
    // Once the code that made the clip has placed it.
    std::weak_ptr<SliderController> weak = sharedAs<SliderController>();
    wait_ = platform::setTimeout(
        [weak] {
            if (auto me = weak.lock()) me->makeScroller();
        },
        0);
}

void SliderController::makeScroller() {
    wait_ = 0;
    const auto& config = contents::Contents::config;
    if (!config) {
        platform::trace("SliderController: no configuration yet, the page list does not scroll");
        return;
    }
    // The viewport starts where the list stands in the menu, so a long list scrolls until its
    // last button is on the screen (a viewport from the menu's top would leave the last
    // buttons below the screen's bottom by the list's own offset).
    const double top = std::max(0.0, y());
    const platform::Rect area{0, top, config->pageRect().width, config->stageRect().height - top};
    scrollAll = std::make_shared<ScrollDX>(sharedAs<platform::DisplayObject>(), area, std::nullopt, true, false);
}

}  // namespace classFolder
