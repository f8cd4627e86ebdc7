#pragma once
// The app on the headless host, with the maker's site on 127.0.0.1 when a test asks for it.
#include <chrono>
#include <memory>
#include <thread>

#include "app/PopMenu1.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/classnew/ClipboardDetector.h"
#include "app/contents/Config.h"
#include "app/contents/LinkData.h"
#include "app/iVOTRA/ui/pages/InlineURL.h"
#include "app/popForm/PopButton.h"
#include "app/popForm/PopMenuContenDisplay.h"
#include "app/popForm/PopMenuContent.h"
#include "platform/media/WebView.h"
#include "platform/system/Clipboard.h"
#include "tests/app/screens/MakerSite.h"
#include "tests/app/shell/ShellTestEnv.h"

class ScreensTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        resetScreens();
    }
    void TearDown() override {
        ShellTest::TearDown();
        resetScreens();
        site.reset();
    }
    static void resetScreens() {
        classnew::ClipboardDetector::resetForTests();
        iVOTRA::ui::pages::InlineURL::resetForTests();
        platform::Clipboard::reset();
    }

    // Starts the loopback site and points the maker's host at it (after the app has started).
    void useSite() {
        site = std::make_unique<screenstest::MakerSite>();
        contents::Contents::config->makerHost = platform::fromUtf8(site->host());
    }

    static std::shared_ptr<appManager::event::AppEventContent> requestFor(const platform::String& id,
                                                                          int32_t level = 1) {
        auto link = std::make_shared<contents::LinkData>();
        link->id = id;
        link->level = level;
        return std::make_shared<appManager::event::AppEventContent>(link);
    }
    // Sends a request from the document, as link buttons do, and waits until it settled.
    void go(const platform::String& id, int32_t level = 1) {
        app->dispatchEvent(*requestFor(id, level));
        settle();
    }
    // Taps a link button by its instance name and waits until its page has opened.
    void tapLink(platform::StringView name) {
        ASSERT_TRUE(host->tap(name)) << platform::toUtf8(name);
        ASSERT_TRUE(stepUntil([&] { return !atHome(); }, 30));
        settle();
    }
    void settle() {
        ASSERT_TRUE(stepUntil([&] { return atHome() || (pageOpen() && titleSettled()); }, 300));
    }
    bool titleSettled() const {
        return titleManager()->currentFrame() == titleManager()->totalFrames() ||
               appManager::mains::App::isInHome();
    }
    // Frames until done() holds; each waits for the answers from the loopback site in flight.
    bool waitFor(const std::function<bool()>& done, int maxFrames = 1500) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            host->step();
        }
        return done();
    }
    void seconds(double s) { host->step(static_cast<int>(s * 30 + 0.5)); }

    template <class T>
    T* page() const {
        return dynamic_cast<T*>(pageContainer()->currentPage().get());
    }
    platform::DisplayObject* part(platform::StringView name) const {
        auto* p = pageContainer()->currentPage().get();
        return p ? Obj::get(name, p).get() : nullptr;
    }
    // Taps the centre of an object's stage bounds.
    void tapObject(const platform::DisplayObject& o) {
        auto m = host->stage().stageToSurface();
        auto b = o.getBounds(&host->stage());
        host->tapAt(m.a * (b.x + b.width / 2) + m.tx, m.d * (b.y + b.height / 2) + m.ty);
        host->step();
    }

    // The pop-up's message, when one is shown.
    std::optional<platform::String> popUpText() const {
        auto* w = PopMenu1::ME();
        if (!w || !PopMenu1::isOpen || !w->currentContent()) return std::nullopt;
        return w->currentContent()->mainTXT;
    }
    void tapPopUpButton() {
        auto* w = PopMenu1::ME();
        ASSERT_TRUE(w && w->body());
        ASSERT_FALSE(w->body()->buttons().empty());
        tapObject(*w->body()->buttons()[0]);
    }

    std::unique_ptr<screenstest::MakerSite> site;
};

// Pages with web views over the scripted view: every view made is one a test can drive.
class ScriptedViewsTest : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        platform::WebView::setFactory({});
        platform::WebView::setSupported(true);
        platform::ScriptedWebView::forgetMade();
    }
    void TearDown() override {
        ScreensTest::TearDown();
        platform::WebView::setSupported(true);
        platform::ScriptedWebView::forgetMade();
    }
};
