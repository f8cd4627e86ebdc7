/*
 * Makes the clip scroll itself: construction hands it to a ScrollDX with a computed viewport, and
 * destruction unloads that.
 */
#include "app/classFolder/Scroller.h"

#include "app/ScrollDX.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "app/stageManager/StageManager.h"

namespace classFolder {

namespace {
// The header and the footer strip.
constexpr double kBars = 233;
}  // namespace

Scroller::~Scroller() {
    // scrollAll is public and shared, so another holder could outlive this clip; unloading does
    // not wait for the last pointer.
    if (scrollAll) scrollAll->unLoad();
}

void Scroller::onConstructed() {
    const auto& config = contents::Contents::config;
    const double width = config ? config->pageRect().width : stageManager::StageManager::stageRect().width;
    const platform::Rect area{0, 0, width, stageManager::StageManager::stageRect().height - kBars};
    scrollAll = std::make_shared<ScrollDX>(sharedAs<platform::DisplayObject>(), area, std::nullopt, true, false);
}

}  // namespace classFolder
