// The media viewer of the shipped app with the players in its hooks: on the desktop a streamed
// video shows in the web-view page, an ".flv" file of the app in the in-app player, a PDF and a
// web address in the web box; on a phone with the native player the quality buttons reach it.
#include "tests/app/viewer/ViewerTestEnv.h"

#include "app/darkBox/VideoImage.h"
#include "app/darkBox/WebOpener.h"
#include "app/nativeClasses/player/NexaroMediaPlayer.h"
#include "app/videoPlayer/myVideoPlayer.h"
#include "app/videoShow/StageVideo.h"
#include "platform/media/VideoStream.h"
#include "platform/media/WebView.h"
#include "platform/system/MediaPlayerExtension.h"

using darkBox::DarkBox;
using darkBox::ImageFile;
using nativeClasses::player::NexaroMediaPlayer;
using platform::ScriptedVideoStream;
using platform::ScriptedWebView;
using platform::String;

namespace {

// Looks through the direct children only, from the bottom up, and returns the first of type T or
// of a type derived from it; null if there is none.
template <class T>
std::shared_ptr<T> childOf(platform::Container& c) {
    for (auto& child : c.children())
        if (auto t = std::dynamic_pointer_cast<T>(child)) return t;
    return nullptr;
}

}  // namespace

// Resets the static state of both players around each test, after the viewer's own set-up and
// before its tear-down.
class PlayersInViewerTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        ScriptedWebView::forgetMade();
        ScriptedVideoStream::forgetMade();
        videoPlayer::myVideoPlayer::resetForTests();
        NexaroMediaPlayer::resetForTests();
    }
    void TearDown() override {
        videoPlayer::myVideoPlayer::resetForTests();
        NexaroMediaPlayer::resetForTests();
        ViewerTest::TearDown();
    }
    // Sends the click straight to the arrow, so what lies over it on the stage plays no part.
    void forward() {
        platform::MouseEvent e(platform::MouseEvent::CLICK);
        viewer().forwardArrow()->dispatchEvent(e);
    }
    void click(const char16_t* name) {
        platform::MouseEvent e(platform::MouseEvent::CLICK);
        // The result is used unchecked, so the name must exist below the viewer.
        Obj::get(name, &viewer())->dispatchEvent(e);
    }
};

TEST_F(PlayersInViewerTest, EachPlayerTypeShowsOnTheDesktop) {
    startApp();
    // The web box comes with the viewer, above every part of its artwork.
    auto made = std::dynamic_pointer_cast<darkBox::WebOpener>(viewer().getChildAt(viewer().numChildren() - 1));
    ASSERT_TRUE(made) << "the web box is the viewer's top child before any item is shown";
    EXPECT_FALSE(made->visible());
    const auto pdf = writePicture("lesson.pdf", platform::Bytes{'%', 'P', 'D', 'F'});
    const auto flv = writePicture("lesson.flv", platform::Bytes{'F', 'L', 'V'});

    // Four items in the order in which forward() walks them: streamed video, local flv, PDF, web
    // page. Each step also checks that the player before it has let go.
    DarkBox::show(
        {item(u"https://cdn.example.org/a.mp4|https://cdn.example.org/b.mp4", ImageFile::TYPE_VIDEO),
         item(path(flv), ImageFile::TYPE_VIDEO), item(path(pdf), ImageFile::TYPE_PDF),
         item(u"https://example.org/page.html", ImageFile::TYPE_WEB)});
    auto page = childOf<videoShow::StageVideo>(viewer());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->webView());
    EXPECT_TRUE(page->webView()->attached());
    // Only the address before the bar reaches the page.
    EXPECT_NE(ScriptedWebView::last()->html().find(u"src=\"https://cdn.example.org/a.mp4\""), String::npos);

    forward();
    EXPECT_EQ(page->webView(), nullptr) << "moving on unloads the page";
    auto box = childOf<darkBox::VideoImage>(viewer());
    ASSERT_TRUE(box && box->visible());
    ASSERT_TRUE(box->videoPlayerMC);
    ASSERT_TRUE(ScriptedVideoStream::last());
    EXPECT_EQ(ScriptedVideoStream::last()->calls.at(0), "play " + flv.string());

    forward();
    EXPECT_FALSE(box->visible());
    EXPECT_TRUE(ScriptedVideoStream::last()->closed()) << "nothing plays on";
    // A PDF is always served through the cache first, a local file as it lies.
    std::shared_ptr<darkBox::WebOpener> web;
    // The PDF comes through the cache, so the box opens some time after the click. The condition
    // also stores the box it finds, which the checks below use.
    ASSERT_TRUE(
        waitFor([&] { return (web = childOf<darkBox::WebOpener>(viewer())) && web->stageVewIsOpened; }));
    // The box made with the viewer is used again; a second one would not have its place above the
    // artwork.
    EXPECT_EQ(web, made);
    EXPECT_EQ(*ScriptedWebView::last()->pendingLoad(), platform::files::fileUrl(pdf));

    forward();
    // A web address needs no cache, so its load is pending right after the click.
    EXPECT_EQ(*ScriptedWebView::last()->pendingLoad(), u"https://example.org/page.html");
    DarkBox::hide();
    EXPECT_FALSE(web->stageVewIsOpened);
    // The box outlives the hide and still has a web view, but one that is off the screen.
    EXPECT_FALSE(web->myStageWeb()->attached());
}

TEST_F(PlayersInViewerTest, PhonesPlayInTheNativePlayerAndChooseQualities) {
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    // The service must be there before startApp(), since the player is set up with the app and
    // decides then whether it is supported.
    auto service = platform::ScriptedMediaPlayer::install(
        NexaroMediaPlayer::serviceClass, {NexaroMediaPlayer::optionsClass, NexaroMediaPlayer::eventClass});
    startApp();
    ASSERT_TRUE(NexaroMediaPlayer::isSupports) << "set up with the app";
    DarkBox::show({item(u"https://h/hq.mp4|https://h/mq.mp4|https://h/lq.mp4", ImageFile::TYPE_VIDEO)});
    auto player = childOf<NexaroMediaPlayer>(viewer());
    ASSERT_TRUE(player && player->isOpen);
    auto view = service->lastView();
    ASSERT_TRUE(view);
    // The player is open and has its view, but no address is chosen until the bandwidth is known.
    EXPECT_TRUE(view->loads.empty()) << "waits for the bandwidth test";
    // Set by hand as the place reached, to be carried over when the quality changes.
    view->currentPosition = 30;
    click(u"MQ_mc");
    // The button picks the second of the three addresses and loads it without waiting for the
    // test; one entry means no other quality was loaded first.
    EXPECT_EQ(view->loads, std::vector<String>{u"https://h/mq.mp4"});
    EXPECT_EQ(player->position, 30);
    DarkBox::hide();
    EXPECT_TRUE(view->destroyed);
    // Hiding must also give back the request to keep the screen on, or the phone would stay awake
    // after the video.
    EXPECT_FALSE(platform::Application::instance().keepAwake);
}
