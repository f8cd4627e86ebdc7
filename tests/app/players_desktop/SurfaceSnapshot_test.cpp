// The video surface's picture on the real WebKitGTK view, in a window's overlay (skipped without
// a display): on the web-view way (iOS's, played here on the desktop's engine) createBitmap
// gives a bitmap that the view fills with its viewport.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "app/DevicePrefrence.h"
#include "app/videoShow/VideoClass.h"
#include "platform/display/Stage.h"
#include "platform/host/gtk/GtkWebView.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/TestRun.h"

using namespace platform;

TEST(SurfaceSnapshot, TheWebViewDrawsItsViewportIntoTheBitmap) {
    testrun::resetPlatform();
    testrun::DesktopWindow window;
    if (!window.open(400, 400)) GTEST_SKIP() << "no display";
    Clock::useVirtual(false);
    PlatformInfo::setKind(PlatformKind::IOS);
    DevicePrefrence::resetForTests();
    host::installGtkWebView();

    // An "MP4" address whose answer is a page of one colour.
    httplib::Server server;
    server.Get("/clip.mp4", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><html><body style=\"margin:0;background:#C03020\"></body></html>",
                        "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });

    auto stage = Stage::create(400, 400);
    FrameLoop::instance().setStage(stage);
    auto surface = std::make_shared<videoShow::VideoClass>(300, 200);
    surface->setX(50);
    surface->setY(100);
    stage->addChild(surface);
    const String address = fromUtf8("http://127.0.0.1:" + std::to_string(port) + "/clip.mp4");
    surface->loadThiwVideo(address);
    ASSERT_TRUE(surface->videoIsOnTheStage());
    auto view = surface->webView();
    ASSERT_TRUE(std::dynamic_pointer_cast<host::GtkWebView>(view));
    bool loaded = false;
    view->addEventListener(Event::COMPLETE, [&](Event&) { loaded = true; });
    ASSERT_TRUE(testrun::DesktopWindow::waitFor([&] { return loaded && view->shown(); }, std::chrono::seconds(90)));

    // Black at first; the page's colour once the engine has drawn (it may take a frame or two
    // after the load before the colour is on screen).
    bool painted = false;
    for (int tries = 0; tries < 50 && !painted; ++tries) {
        auto shot = surface->createBitmap();
        // The viewport is the surface's bounds: its 300 x 200 area and the idle 320 x 240 video.
        ASSERT_EQ(shot->width(), 320);
        ASSERT_EQ(shot->height(), 240);
        EXPECT_EQ(shot->getPixel32(150, 100), 0xFF000000u);
        testrun::DesktopWindow::waitFor([&] { return shot->getPixel32(150, 100) != 0xFF000000u; },
                                        std::chrono::milliseconds(500));
        painted = shot->getPixel(150, 100) == 0xC03020u && shot->getPixel(2, 2) == 0xC03020u;
    }
    EXPECT_TRUE(painted);

    surface->unLoad();
    stage->removeChildren();
    surface.reset();
    view.reset();
    host::removeGtkWebView();
    window.close();
    server.stop();
    thread.join();
    FrameLoop::instance().reset();
    PlatformInfo::reset();
    DevicePrefrence::resetForTests();
}
