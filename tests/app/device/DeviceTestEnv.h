#pragma once
// Every test starts a fresh run: its own storage folder, an empty private item store, the
// desktop's facts, a virtual clock, no timers or listeners, and the app's caches emptied.
// restart() ends the run and starts another on the same folder and item store.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/dataManager/GlobalStorage.h"
#include "app/stageManager/StageManager.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/storage/SecureStore.h"
#include "platform/system/Application.h"
#include "platform/system/ApplicationDescriptor.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/NativeExtensions.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"

class DeviceEnvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("device");
        ASSERT_FALSE(root.empty());
        platform::files::setDataDirectory(root / "data");
        platform::files::setFaults({});
        items = std::make_shared<platform::MemorySecureStore>();
        platform::SecureStore::setCurrent(items);
        resetRun();
    }
    void TearDown() override {
        resetRun();
        platform::SecureStore::setCurrent(nullptr);
        platform::files::setFaults({});
        platform::files::setDataDirectory({});
        std::filesystem::remove_all(root);
    }

    static void resetRun() {
        stageManager::StageManager::resetForTests();
        Obj::resetForTests();
        dataManager::GlobalStorage::resetForTests();
        DevicePrefrence::resetForTests();
        testrun::resetPlatform();
    }

    // The run ends as the host ends it (open objects written) and another starts on the same
    // folder and item store; the platform's facts (kind, descriptor) stay as the test set them.
    static void restart() {
        platform::PersistentObject::flushAll();
        restartAfterCrash();
    }
    // The same, with nothing written at the end of the run.
    static void restartAfterCrash() {
        dataManager::GlobalStorage::resetForTests();
        DevicePrefrence::resetForTests();
        platform::PersistentObject::closeAll();
    }

    // A descriptor of the given version, full-screen setting and extra initialWindow lines.
    static void useDescriptor(const std::string& version = "1.0.0", const std::string& fullScreen = "true",
                              const std::string& windowExtra = "<aspectRatio>portrait</aspectRatio>") {
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<application xmlns=\"urn:velandra:application:1\">\n"
            "  <id>org.sample.my-app</id>\n  <name>Sample App</name>\n"
            "  <versionNumber>" +
            version +
            "</versionNumber>\n"
            "  <initialWindow>\n    <fullScreen>" +
            fullScreen + "</fullScreen>\n    " + windowExtra + "\n  </initialWindow>\n</application>\n";
        auto d = platform::ApplicationDescriptor::parse(xml);
        ASSERT_TRUE(d.has_value());
        platform::ApplicationDescriptor::setCurrent(*d);
    }

    std::filesystem::path root;
    std::shared_ptr<platform::MemorySecureStore> items;
};
