#include "app/iVOTRA/ui/pages/InlineURL.h"

#include "app/Hints.h"
#include "app/Obj.h"
#include "app/Skyvane/Pages/WebViewPage.h"
#include "app/Velandra.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/TitleEvent.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "app/contents/LinkData.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"

namespace iVOTRA::ui::pages {

using platform::Event;
using platform::Rect;
using platform::String;
using stageManager::StageManager;

namespace {

constexpr double kWidth = 768;

// The page whose listeners the shared view serves.
InlineURL*& owner() {
    static InlineURL* page = nullptr;
    return page;
}

}  // namespace

Rect InlineURL::viewArea() {
    // The web page's page area: below our title band, above the footer strip, as wide as the
    // visible area (the bars and the footer span it too).
    const auto& config = contents::Contents::config;
    if (config) return config->pageRect();
    const Rect visible = StageManager::stageVisibleArea();
    return {0, 175, visible.width, visible.height - 235};
}

void InlineURL::resetForTests() {
    if (webView) webView->dispose();
    webView.reset();
    title.clear();
    owner() = nullptr;
}

InlineURL::InlineURL() {
    // An invisible surface that gives the page its extent and takes taps, for the covered test.
    surface_ = platform::Shape::create();
    const Rect stageRect = StageManager::stageRect();
    surface_->graphics().beginFill(0xFEF6DC, 0);
    surface_->graphics().drawRect(0, stageRect.y, kWidth, stageRect.height);
    surface_->graphics().endFill();
    addChild(surface_);
}

InlineURL::~InlineURL() {
    // A page torn down with the stage (the app closing) takes the shared view with it, so no
    // view outlives the window it was placed in.
    if (owner() == this) {
        dropView();
        owner() = nullptr;
    }
}

void InlineURL::setUp(std::shared_ptr<contents::PageData>) {
    if (!webView || webView->disposed()) {
        webView = platform::WebView::create();
        if (!webView) {
            platform::trace("InlineURL: the web view could not start");
            failed();
            return;
        }
    }
    owner() = this;
    requestTitle(waitTitle);
    complete_ = webView->addEventListener(Event::COMPLETE, [this](Event&) {
        if (owner() == this) loaded();
    });
    error_ = webView->addEventListener(platform::ErrorEvent::ERROR, [this](Event&) {
        if (owner() == this) failed();
    });
    // At the frame's end, once the page container has placed the page for this frame.
    frame_ = addEventListener(Event::EXIT_FRAME, [this](Event&) { everyFrame(); });
    everyFrame();
    if (Velandra::Adres.empty())
        platform::trace("InlineURL: no address was handed over");
    else
        webView->loadUrl(Velandra::Adres);
}

void InlineURL::everyFrame() {
    if (owner() != this || !webView || webView->disposed()) return;
    const platform::Stage* s = stage();
    std::optional<Rect> rect;
    if (s) {
        // Design units of the stage into units of the screen, then device pixels.
        rect = Skyvane::Pages::WebViewPage::devicePixels(
            viewArea(), Skyvane::Pages::WebViewPage::stageScale(*s), s->surfaceWidth(), s->surfaceHeight());
    }
    webView->setViewport(rect.value_or(Rect{}));
    webView->setVisible(rect.has_value());
    // Only over the page as it stands at rest: not while it fades in or out with its container.
    if (rect && Skyvane::Pages::WebViewPage::drawnWhole(*this) &&
        Obj::isAreaAccesibleByMouse(this, Skyvane::Pages::WebViewPage::onStage(*s, viewArea()))) {
        if (!webView->attached()) webView->attach();
    } else if (webView->attached()) {
        webView->detach();
    }
}

void InlineURL::loaded() {
    requestTitle(String());
    if (title == contactTitle) {
        requestTitle(title);
        title.clear();
    }
}

void InlineURL::failed() {
    Hints::show(errorText, true, errorMs);
    auto link = std::make_shared<contents::LinkData>();
    link->id = u"home";
    link->level = -1;
    auto request = std::make_shared<appManager::event::AppEventContent>(link);
    dispatchEvent(*request);
}

void InlineURL::requestTitle(const String& text) {
    appManager::event::TitleEvent e(text);
    dispatchEvent(e);
}

void InlineURL::UnLoad(Event* event) {
    PageContentBaseClass::UnLoad(event);
    if (unloaded_) return;
    unloaded_ = true;
    removeEventListener(frame_);
    frame_ = {};
    if (owner() != this) return;
    dropView();
    owner() = nullptr;
}

void InlineURL::dropView() {
    if (!webView) return;
    webView->removeEventListener(complete_);
    webView->removeEventListener(error_);
    complete_ = error_ = {};
    webView->detach();
    webView->dispose();
    webView.reset();
}

}  // namespace iVOTRA::ui::pages
