#include "app/classFolder/Scroller.h"

#include <algorithm>

#include "app/ScrollDX.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "app/stageManager/StageManager.h"

namespace classFolder {

namespace {
// The header and the footer strip.
constexpr double kBars = 233;
// The page card the table stands in: drawn 1124 units tall from the page's top, stretched with
// the visible height by screen fitting, its border 2 units wide. Rows past it would stand
// beyond its rounded bottom edge in the gap above the footer.
constexpr double kCardHeight = 1124, kCardBorder = 2;
}  // namespace

Scroller::~Scroller() {
    // scrollAll is public and shared, so another holder could outlive this clip; unloading does
    // not wait for the last pointer.
    if (scrollAll) scrollAll->unLoad();
}

void Scroller::onConstructed() {
    const auto& config = contents::Contents::config;
    const double width = config ? config->pageRect().width : stageManager::StageManager::stageRect().width;
    using stageManager::StageManager;
    const double visible = StageManager::stageRect().height, design = StageManager::stageOldRect().height;
    const double card = design > 0 ? kCardHeight * visible / design - kCardBorder : visible;
    const platform::Rect area{0, 0, width, std::min(visible - kBars, card)};
    scrollAll = std::make_shared<ScrollDX>(sharedAs<platform::DisplayObject>(), area, std::nullopt, true, false);
}

}  // namespace classFolder
