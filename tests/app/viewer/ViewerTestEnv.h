#pragma once
// Each test is a fresh run of the app on the headless host (the shell's test run), with a home
// folder of its own for saved pictures, and helpers to write pictures, open the viewer and
// wait for work that runs on threads (decoding, the loopback server).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/app/shell/ShellTestEnv.h"

#include "app/appManager/displayContentElemets/LightImage.h"
#include "app/darkBox/DarkBox.h"
#include "app/darkBox/ImageFile.h"
#include "app/darkBox/ViewerPlayers.h"
#include "app/darkBox/ViewerPlayersSetUp.h"
#include "app/myMultiTouch/zoomer2.h"
#include "app/netManager/urlSaver/URLSaver.h"
#include "platform/display/Multitouch.h"
#include "platform/net/HttpRequest.h"
#include "tests/app/viewer/Pictures.h"

class ViewerTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        platform::files::setUserDirectory(root / "home");
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directories(root / "pictures");
        resetViewer();
        // As the app does before its artwork is built (the shell's tests build it once).
        darkBox::installViewerPlayers();
    }
    void TearDown() override {
        app.reset();
        host.reset();
        resetViewer();
        platform::files::waitForAsyncIdle();
        platform::files::setUserDirectory({});
        ShellTest::TearDown();
    }
    static void resetViewer() {
        appManager::displayContentElemets::LightImage::resetForTests();
        myMultiTouch::zoomer2::resetForTests();
        platform::Multitouch::reset();
        darkBox::ViewerPlayers::nativeSupported = nullptr;
        darkBox::ViewerPlayers::nativePlayer = nullptr;
        darkBox::ViewerPlayers::webVideoPage = nullptr;
        darkBox::ViewerPlayers::pdfAndWebBox = nullptr;
        darkBox::ViewerPlayers::checkBandWidth = nullptr;
        netManager::urlSaver::URLSaver::acceptableDate = 0;
        platform::HttpRequest::resetTransport();
    }

    darkBox::DarkBox& viewer() { return *darkBox::DarkBox::ME(); }

    std::filesystem::path writePicture(const std::string& name, const platform::Bytes& bytes) {
        auto p = root / "pictures" / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    static platform::String path(const std::filesystem::path& p) { return platform::fromUtf8(p.string()); }

    // Steps frames until done() holds (each frame waits for the decoding, file and network
    // work in flight); false after maxFrames.
    bool waitFor(const std::function<bool()>& done, int maxFrames = 300) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) step();
    }

    // One frame, with or without the app.
    void step() {
        if (host)
            host->step();
        else
            platform::FrameLoop::instance().step();
    }

    using Item = std::shared_ptr<darkBox::ImageFile>;
    static Item item(const platform::String& target, int type = darkBox::ImageFile::TYPE_FLAT,
                     bool storeOffline = false, const platform::String& title = u"") {
        return std::make_shared<darkBox::ImageFile>(target, title, type, storeOffline);
    }
};
