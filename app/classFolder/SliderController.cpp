#include "app/classFolder/SliderController.h"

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
    const platform::Rect area{0, 0, config->pageRect().width, config->stageRect().height};
    scrollAll = std::make_shared<ScrollDX>(sharedAs<platform::DisplayObject>(), area, std::nullopt, true, false);
}

}  // namespace classFolder
