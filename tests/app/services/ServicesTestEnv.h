#pragma once
// Every test starts a fresh run: its own storage folder, an empty private item store, the
// desktop's facts, a virtual clock for timers, no timers, listeners or extensions, the real
// HTTP transport, recorded (never launched) addresses, and the services' caches emptied.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include "app/DevicePrefrence.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "app/dataManager/GlobalStorage.h"
#include "app/nativeClasses/StoreProbes.h"
#include "platform/net/HttpRequest.h"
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
#include "platform/system/UrlOpener.h"

class ServicesEnvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("services");
        ASSERT_FALSE(root.empty());
        platform::files::setDataDirectory(root / "data");
        items = std::make_shared<platform::MemorySecureStore>();
        platform::SecureStore::setCurrent(items);
        resetRun();
    }
    void TearDown() override {
        resetRun();
        platform::ApplicationDescriptor::resetCurrent();
        platform::SecureStore::setCurrent(nullptr);
        platform::files::setDataDirectory({});
        std::filesystem::remove_all(root);
    }

    static void resetRun() {
        nativeClasses::StoreProbes::resetForTests();
        dataManager::GlobalStorage::resetForTests();
        DevicePrefrence::resetForTests();
        contents::Contents::config = nullptr;
        platform::HttpRequest::resetTransport();
        platform::UrlOpener::reset();
        platform::UrlOpener::setRecording(true);
        platform::UrlOpener::clearRecorded();
        testrun::resetPlatform();
    }

    // The next run on the same folder and item store: what the services wrote to disk stays.
    static void restart() {
        nativeClasses::StoreProbes::resetForTests();
        dataManager::GlobalStorage::resetForTests();
        DevicePrefrence::resetForTests();
        platform::PersistentObject::closeAll();
    }

    // A descriptor holding the application id and name.
    static void useAppId(const std::string& id, const std::string& name = "Sample App") {
        auto d =
            platform::ApplicationDescriptor::parse("<application xmlns=\"urn:velandra:application:1\"><id>" +
                                                   id + "</id><name>" + name + "</name></application>");
        ASSERT_TRUE(d.has_value());
        platform::ApplicationDescriptor::setCurrent(*d);
    }

    // Settings as Contents holds them once Data/config.xml is read.
    static contents::Config& settings() {
        if (!contents::Contents::config) contents::Contents::config = std::make_shared<contents::Config>();
        return *contents::Contents::config;
    }

    std::filesystem::path root;
    std::shared_ptr<platform::MemorySecureStore> items;
};
