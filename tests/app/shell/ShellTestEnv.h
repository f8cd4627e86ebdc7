#pragma once
// Each test is a fresh run of the app on the headless host: its own storage folder, the
// desktop's facts, a virtual clock, no timers or listeners left from an earlier test, and the
// shell's statics back to their start. startApp() builds the shipped artwork and runs frames
// until the main animation has reached home.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/Velandra.h"
#include "app/appManager/animatedPages/BackMenuManager.h"
#include "app/appManager/animatedPages/MainAnim.h"
#include "app/appManager/animatedPages/TitleManager.h"
#include "app/appManager/animatedPages/pageManager/PageContainer.h"
#include "app/appManager/animatedPages/pageManager/PageManager.h"
#include "app/appManager/event/AppEvent.h"
#include "app/appManager/mains/AppLauncher.h"
#include "app/appManager/mains/AppWithContent.h"
#include "app/appManager/mains/History.h"
#include "app/contents/Contents.h"
#include "app/dataManager/GlobalStorage.h"
#include "app/stageManager/StageManager.h"
#include "platform/artwork/Artwork.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/storage/SecureStore.h"
#include "platform/system/Application.h"
#include "platform/system/ApplicationDescriptor.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"
#include "platform/system/UrlOpener.h"
#include "tests/app/shell/ShellServices.h"

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("shell");
        ASSERT_FALSE(root.empty());
        platform::files::setDataDirectory(root / "data");
        items = std::make_shared<platform::MemorySecureStore>();
        platform::SecureStore::setCurrent(items);
        resetRun();
        platform::UrlOpener::setRecording(true);
        platform::UrlOpener::clearRecorded();
    }
    void TearDown() override {
        app.reset();
        host.reset();
        resetRun();
        platform::SecureStore::setCurrent(nullptr);
        platform::files::setDataDirectory({});
        std::filesystem::remove_all(root);
    }

    static void resetRun() {
        appManager::mains::AppWithContent::resetForTests();
        appManager::mains::History::resetForTests();
        contents::Contents::resetForTests();
        shelltest::resetServices();
        stageManager::StageManager::resetForTests();
        Obj::resetForTests();
        dataManager::GlobalStorage::resetForTests();
        DevicePrefrence::resetForTests();
        testrun::resetPlatform();
    }

    // The shipped artwork, read once for the whole test program.
    static const std::shared_ptr<platform::Artwork>& artwork() {
        static std::shared_ptr<platform::Artwork> art = appManager::mains::AppLauncher::loadArtwork();
        return art;
    }

    // Builds the app; with waitForHome, runs frames until the main animation reached home.
    void startApp(bool waitForHome = true, int surfaceWidth = 0, int surfaceHeight = 0) {
        const auto& art = artwork();
        host = std::make_unique<platform::HeadlessHost>(art->width, art->height, surfaceWidth, surfaceHeight);
        app = appManager::mains::AppLauncher::start(host->stage(), art);
        ASSERT_TRUE(app);
        if (waitForHome) {
            ASSERT_TRUE(stepUntil([&] { return atHome(); }, 400)) << "the app never reached home";
        }
    }

    // Steps frames until the test holds (checked before each frame); false after max frames.
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 300) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            host->step();
        }
        return done();
    }

    // Home: the main animation stands on its home frame with its notice sent, and the page
    // area is closed and empty.
    bool atHome() const {
        auto* anim = app->mainAnim.get();
        return app->appIsReady() && anim && anim->currentFrame() == static_cast<int>(anim->homeFrame) &&
               anim->noticeSent && pageManager()->currentFrame() == 1 && !pageContainer()->currentPage();
    }
    // A page is open: the main animation at its internal frame and the page area open.
    bool pageOpen() const {
        auto* anim = app->mainAnim.get();
        return anim && anim->currentFrame() == static_cast<int>(anim->internalFrame) && anim->noticeSent &&
               pageManager()->currentFrame() == pageManager()->totalFrames() && !pageManager()->swapPending();
    }

    appManager::animatedPages::pageManager::PageManager* pageManager() const {
        return app->pageManagerObject.get();
    }
    appManager::animatedPages::pageManager::PageContainer* pageContainer() const {
        return app->pageManagerObject->pageContainer.get();
    }
    appManager::animatedPages::TitleManager* titleManager() const { return app->titleManager.get(); }

    std::vector<platform::String> historyIds() const {
        std::vector<platform::String> ids;
        if (appManager::mains::History::history)
            for (auto& l : *appManager::mains::History::history) ids.push_back(l->id);
        return ids;
    }

    // The hardware back key, delivered in the next frame.
    void pressBack() {
        host->key(platform::Keyboard::BACK);
        host->step();
    }

    std::filesystem::path root;
    std::shared_ptr<platform::MemorySecureStore> items;
    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<Velandra> app;
};
