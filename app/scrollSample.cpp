/*
 * Makes the child "scroll_mc" scrollable once the clip is constructed, and unloads the scroller
 * with the clip.
 */
#include "app/scrollSample.h"

#include "app/Obj.h"
#include "app/ScrollDX.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Trace.h"

namespace {
constexpr double kHeader = 175;
}  // namespace

scrollSample::~scrollSample() {
    if (scrollAll) scrollAll->unLoad();
}

void scrollSample::onConstructed() {
    auto content = Obj::get(u"scroll_mc", this);
    if (!content) {
        platform::trace("scrollSample: the artwork has no scroll_mc");
        return;
    }
    // On a stage 1024 high the viewport is 849 high, so for a child at y 175 it ends at 1024.
    const platform::Rect area{content->x(), content->y(), content->width(),
                              stageManager::StageManager::stageRect().height - kHeader};
    scrollAll = std::make_shared<ScrollDX>(content, area, std::nullopt, true, false);
}
