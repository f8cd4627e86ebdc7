#pragma once
// Every test starts a fresh run in its own folders: storage, home and application folder
// (with Data/), a memory item store, the desktop's facts, a virtual clock, no timers, and
// the file, download and worker services back at their start.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include "app/DevicePrefrence.h"
#include "app/FileManager.h"
#include "app/dataManager/GlobalStorage.h"
#include "app/netManager/urlSaver/URLSaver.h"
#include "app/wrokersJob/WorkerFunctions.h"
#include "platform/net/HttpRequest.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/storage/SecureStore.h"
#include "platform/storage/StoragePermission.h"
#include "platform/system/Application.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"
#include "platform/system/Workers.h"

namespace cachetest {

namespace fs = std::filesystem;

inline std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Steps frames (each moves the virtual clock by one frame, once the network, worker and I/O
// jobs in flight have answered) until done() holds.
template <class Pred>
bool stepUntil(Pred done, int maxSteps = 5000) {
    for (int i = 0; i < maxSteps; ++i) {
        if (done()) return true;
        platform::FrameLoop::instance().step();
    }
    return done();
}

inline void stepFrames(int n) {
    for (int i = 0; i < n; ++i) platform::FrameLoop::instance().step();
}

class CacheEnvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("cache");
        ASSERT_FALSE(root.empty());
        appDir = root / "app";
        fs::create_directories(appDir / "Data");
        platform::files::setDataDirectory(root / "data");
        platform::files::setUserDirectory(root / "home");
        platform::files::setFaults({});
        items = std::make_shared<platform::MemorySecureStore>();
        platform::SecureStore::setCurrent(items);
        resetRun();
        platform::PlatformInfo::setApplicationDirectory(appDir);
    }
    void TearDown() override {
        resetRun();
        platform::files::waitForAsyncIdle();
        platform::SecureStore::setCurrent(nullptr);
        platform::files::setFaults({});
        platform::files::setDataDirectory({});
        platform::files::setUserDirectory({});
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static void resetRun() {
        wrokersJob::WorkerFunctions::resetForTests();
        FileManager::resetForTests();
        netManager::urlSaver::URLSaver::acceptableDate = 0;
        dataManager::GlobalStorage::resetForTests();
        DevicePrefrence::resetForTests();
        platform::StoragePermission::setCurrent(nullptr);
        platform::HttpRequest::resetTransport();
        platform::Worker::setSupported(true);
        testrun::resetPlatform();
    }

    // Ends the run as the app's exit does and starts another on the same folders.
    void restart() {
        platform::PersistentObject::flushAll();
        FileManager::resetForTests();
        dataManager::GlobalStorage::resetForTests();
        DevicePrefrence::resetForTests();
        platform::PersistentObject::closeAll();
    }

    fs::path storageCache() const { return root / "data" / "offlines"; }

    fs::path root;
    fs::path appDir;
    std::shared_ptr<platform::MemorySecureStore> items;
};

}  // namespace cachetest
