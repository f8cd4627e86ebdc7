// What the desktop window reports of touch, and which video streams it makes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/display/Multitouch.h"
#include "platform/display/Stage.h"
#include "platform/host/gtk/DesktopHost.h"
#include "platform/media/VideoStream.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"

using namespace platform;

TEST(DesktopMedia, TouchFollowsTheSeatAndVideoIsDecodedByGStreamer) {
    if (!gtk_init_check()) GTEST_SKIP() << "no display";
    PlatformInfo::reset();
    Multitouch::setFacts(true, true);  // whatever a test left: the window reads the seat
    FrameLoop::instance().reset();
    FrameLoop::instance().setStage(Stage::create(200, 100));
    bool touchScreen = gdk_seat_get_capabilities(gdk_display_get_default_seat(gdk_display_get_default())) &
                       GDK_SEAT_CAPABILITY_TOUCH;
    bool sawTouch = true, sawGestures = true, sawFactory = false, scripted = true;
    host::DesktopConfig config;
    config.width = 200;
    config.height = 100;
    config.exitAfterFrames = 2;
    config.onFrame = [&] {
        sawTouch = Multitouch::supportsTouchEvents();
        sawGestures = Multitouch::supportsGestureEvents();
        sawFactory = VideoStream::hasFactory();
        scripted = bool(std::dynamic_pointer_cast<ScriptedVideoStream>(VideoStream::create(nullptr)));
    };
    EXPECT_EQ(host::runDesktop(config), 0);
    // Xvfb has no touch screen: neither touch events nor gestures.
    EXPECT_EQ(sawTouch, touchScreen);
    EXPECT_EQ(sawGestures, touchScreen);
    EXPECT_TRUE(sawFactory);
    EXPECT_FALSE(scripted);
    EXPECT_FALSE(VideoStream::hasFactory()) << "the window takes its streams away with it";
    FrameLoop::instance().reset();
    PlatformInfo::reset();
}
