#pragma once
// Each test is a fresh run on the headless host (768 x 1366, a virtual clock) with its own
// storage folder and the application folder pointing at a test folder of its own, so data
// files are written per test. restart() forgets every open object and the run's state, as a
// new start of the app does, while the storage folder stays.
#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/DeviceImage.h"
#include "app/DevicePrefrence.h"
#include "app/FileManager.h"
#include "app/Obj.h"
#include "app/UnicodeStatic.h"
#include "app/VideoManaerAsist.h"
#include "app/contents/Contents.h"
#include "app/contents/multiLanguage/TextManager.h"
#include "app/contents/robot/RankingSystem.h"
#include "app/contents/soundControll/ContentSoundManager.h"
#include "app/dataManager/GlobalStorage.h"
#include "app/nativeClasses/StoreProbes.h"
#include "app/nativeClasses/cameraUI/NexaroCameraUI.h"
#include "app/popForm/PopMenu.h"
#include "app/soundPlayer/SoundPlayer.h"
#include "app/wrokersJob/WorkerFunctions.h"
#include "platform/artwork/Artwork.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/SoundMixer.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/storage/SecureStore.h"
#include "platform/system/Application.h"
#include "platform/system/Clock.h"
#include "platform/system/FileChooser.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/NativeExtensions.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"
#include "platform/system/UrlOpener.h"
#include "tests/platform/text/TextTestFont.h"

class PromptsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("prompts");
        ASSERT_FALSE(root.empty());
        appDir = root / "app";
        std::filesystem::create_directories(appDir / "Data");
        platform::files::setDataDirectory(root / "data");
        items = std::make_shared<platform::MemorySecureStore>();
        platform::SecureStore::setCurrent(items);
        texttest::registerTestFont();
        resetRun();
        host = std::make_unique<platform::HeadlessHost>(768, 1366);
    }
    void TearDown() override {
        resetRun();
        host.reset();
        platform::SecureStore::setCurrent(nullptr);
        platform::files::setDataDirectory({});
        std::filesystem::remove_all(root);
    }

    void resetRun() {
        contents::soundControll::ContentSoundManager::resetForTests();
        contents::robot::RankingSystem::resetForTests();
        contents::multiLanguage::TextManager::resetForTests();
        soundPlayer::SoundPlayer::resetForTests();
        platform::SoundMixer::reset();
        DeviceImage::resetForTests();
        nativeClasses::cameraUI::NexaroCameraUI::resetForTests();
        nativeClasses::StoreProbes::resetForTests();
        wrokersJob::WorkerFunctions::resetForTests();
        VideoManaerAsist::resetForTests();
        popForm::PopMenu::resetForTests();
        FileManager::resetForTests();
        contents::Contents::resetForTests();
        dataManager::GlobalStorage::resetForTests();
        DevicePrefrence::resetForTests();
        Obj::resetForTests();
        UnicodeStatic::deactiveConvertor = false;
        platform::Artwork::setCurrent(nullptr);
        platform::FileChooser::reset();
        testrun::resetPlatform();
        platform::PlatformInfo::setApplicationDirectory(appDir);
        platform::UrlOpener::setRecording(true);
        platform::UrlOpener::clearRecorded();
    }

    // A new start of the app: the stored objects are read again from the storage folder.
    void restart() {
        platform::PersistentObject::flushAll();
        resetRun();
        host = std::make_unique<platform::HeadlessHost>(768, 1366);
    }

    void writeAppFile(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories((appDir / relative).parent_path());
        std::ofstream(appDir / relative, std::ios::binary) << text;
    }
    static std::filesystem::path fixture(const std::string& name) {
        return std::filesystem::path(VELANDRA_SOURCE_DIR) / "tests/fixtures/prompts" / name;
    }

    // One tick of the 100 ms timers on the virtual clock.
    static void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            platform::Clock::advance(100);
            platform::timers::runDue();
        }
    }
    void frames(int n) { host->step(n); }
    // Frames until the background file reads have answered.
    void settleFiles() {
        for (int i = 0; i < 5; ++i) {
            platform::files::waitForAsyncIdle();
            host->step();
        }
    }

    std::filesystem::path root, appDir;
    std::shared_ptr<platform::MemorySecureStore> items;
    std::unique_ptr<platform::HeadlessHost> host;
};
