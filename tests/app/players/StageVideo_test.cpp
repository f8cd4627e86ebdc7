// The web-view video page and the video surface against the scripted web view, stream and
// native player: the page and its escaped address, placement in window pixels, covering,
// local files, and the three ways of the surface.
#include "tests/app/players/PlayersTestEnv.h"

#include <fstream>

#include "app/videoShow/StageVideo.h"
#include "app/videoShow/VideoClass.h"
#include "platform/media/VideoStream.h"
#include "platform/media/WebView.h"
#include "platform/system/UrlOpener.h"

using platform::Rect;
using platform::ScriptedVideoStream;
using platform::ScriptedWebView;
using platform::String;
using videoShow::StageVideo;
using videoShow::VideoClass;
using videoShow::VideoEvents;

// Drives both ways of showing a video, the web page view and the drawing surface, by loading an
// address and then reading what the scripted web view, stream or native player was asked to do.
// Those scripted objects are reached through last() and made(), which outlive a single test, so
// the fixture empties the lists before each one. A test first makes a stage, then places the
// object on it, then loads, and steps frames where covering, window size or presses have to take
// effect.
class StageVideoTest : public PlayersTest {
  protected:
    // The base set-up runs first because it makes the root folder that clip() writes into.
    void SetUp() override {
        PlayersTest::SetUp();
        ScriptedWebView::forgetMade();
        ScriptedVideoStream::forgetMade();
        platform::UrlOpener::setRecording(true);
        platform::UrlOpener::clearRecorded();
    }
    void TearDown() override {
        platform::UrlOpener::reset();
        PlayersTest::TearDown();
    }
    // Writes a file that only has to exist: the scripted players decode nothing, so its content is
    // plain text. It lies under root and goes away with that folder in the base tear-down.
    std::filesystem::path clip(const std::string& name) {
        auto p = root / name;
        std::ofstream(p) << "not really a video";
        return p;
    }
};

// The address carries an ampersand and quotes, which would end the src attribute early if they
// reached the page unescaped, and a second address after the bar, which must not appear at all.
TEST_F(StageVideoTest, PageHoldsTheFirstAddressEscaped) {
    stageOf(768, 1366, 768, 1366);
    auto video = place(std::make_shared<StageVideo>(768, 432), 0, 100);
    video->loadThiwVideo(u"https://cdn.example.org/a.mp4?x=1&y=\"2\"|https://cdn.example.org/low.mp4");
    auto web = ScriptedWebView::last();
    ASSERT_TRUE(web);
    ASSERT_EQ(web->calls().size(), 1u);
    EXPECT_EQ(web->calls()[0].name, u"loadHtml");
    const String& page = web->html();
    EXPECT_NE(
        page.find(
            u"<source src=\"https://cdn.example.org/a.mp4?x=1&amp;y=&quot;2&quot;\" type=\"video/mp4\">"),
        String::npos)
        << platform::toUtf8(page);
    EXPECT_EQ(page.find(u"low.mp4"), String::npos) << "lower qualities are ignored";
    // The page is made from a template, and its placeholder must be gone once the address is in.
    EXPECT_EQ(page.find(u"STAGE_VIDEO_URL"), String::npos);
    EXPECT_TRUE(platform::startsWith(page, u"<!DOCTYPE html>\n<html> <meta name=\"viewport\""));
    EXPECT_NE(page.find(u"Your browser does not support the video tag."), String::npos);
    EXPECT_EQ(page.find(u"autoplay"), String::npos);
    EXPECT_TRUE(web->attached());
}

TEST_F(StageVideoTest, DesktopPlacesTheViewInWindowPixels) {
    stageOf(800, 1200, 400, 900);
    platform::PlatformInfo::setNativeWindowSize(400, 900);
    auto video = place(std::make_shared<StageVideo>(800, 450), 0, 100);
    video->loadThiwVideo(u"https://example.org/v.mp4");
    auto web = ScriptedWebView::last();
    ASSERT_TRUE(web);
    // The 800 x 1200 stage fits the 400 x 900 window at scale 0.5, 600 pixels high, which leaves
    // 150 above it. The top is then 150 + 100 * 0.5 = 200, and 800 x 450 becomes 400 x 225.
    EXPECT_EQ(web->viewport(), (Rect{0, 200, 400, 225}));

    auto popup = cover();
    // Covering is noticed on a frame, not at the moment the pop-up is added or removed, so a step
    // is needed before each check.
    frames();
    EXPECT_FALSE(web->attached()) << "a pop-up over the place shows";
    host->stage().removeChild(popup);
    frames();
    EXPECT_TRUE(web->attached());

    // The window grows: placed again.
    platform::PlatformInfo::setNativeWindowSize(800, 1800);
    frames();
    // At 800 x 1800 the scale is 1 and the band above the stage is 300, so the top is 300 + 100 =
    // 400.
    EXPECT_EQ(web->viewport(), (Rect{0, 400, 800, 450}));

    // Removal from the stage disposes of the view at once, without a frame, and the object drops
    // its own pointer. The local web keeps the view alive for the check.
    host->stage().removeChild(video);
    EXPECT_TRUE(web->disposed());
    EXPECT_EQ(video->webView(), nullptr);
}

TEST_F(StageVideoTest, LocalFilesAndOtherAddresses) {
    stageOf(768, 1366, 768, 1366);
    const auto file = clip("lesson.mp4");
    const String path = platform::files::toString(file);

    // Android (and the desktop): the place opens the file in the system's player.
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    auto video = place(std::make_shared<StageVideo>(400, 300), 10, 10);
    video->loadThiwVideo(path);
    EXPECT_TRUE(ScriptedWebView::made().empty());
    EXPECT_TRUE(video->buttonMode);
    // The point lies inside the 400 x 300 place at (10, 10); surface and stage are the same size
    // here, so no scaling comes in.
    host->pointerDown(100, 100);
    frames();
    ASSERT_EQ(platform::UrlOpener::recorded().size(), 1u) << "the press opens it";
    EXPECT_EQ(platform::UrlOpener::recorded()[0], platform::files::fileUrl(file));
    // The release must not open the file a second time.
    host->pointerUp(100, 100);
    frames();
    EXPECT_EQ(platform::UrlOpener::recorded().size(), 1u);

    // iOS: the web view loads the file itself.
    platform::PlatformInfo::setKind(platform::PlatformKind::IOS);
    auto ios = place(std::make_shared<StageVideo>(400, 300), 10, 400);
    ios->loadThiwVideo(path);
    auto web = ScriptedWebView::last();
    ASSERT_TRUE(web);
    EXPECT_EQ(web->calls().at(0).name, u"loadUrl");
    EXPECT_EQ(web->calls().at(0).arg, platform::files::fileUrl(file));

    // Neither a web address nor an existing file: nothing is shown.
    ScriptedWebView::forgetMade();
    auto odd = place(std::make_shared<StageVideo>(400, 300), 10, 800);
    // The text holds "http" but does not start as a web address, so finding those letters
    // somewhere in it is not enough.
    odd->loadThiwVideo(u"javascript:alert('http')");
    odd->loadThiwVideo(u"/no/such/file.mp4");
    EXPECT_TRUE(ScriptedWebView::made().empty());
}

TEST_F(StageVideoTest, ANewHeightAloneChangesTheHeight) {
    stageOf(768, 1366, 768, 1366);
    auto video = place(std::make_shared<StageVideo>(400, 300), 0, 0);
    // NaN means that no new width is given, so the 400 from the constructor stays while the height
    // goes from 300 to 500.
    video->loadThiwVideo(u"https://example.org/v.mp4", true, StageVideo::NaN, 500);
    EXPECT_EQ(video->W, 400);
    EXPECT_EQ(video->H, 500);
    EXPECT_EQ(video->getBounds(video.get()), (Rect{0, 0, 400, 500}));
}

TEST_F(StageVideoTest, SurfaceStreamsAndReportsWithAutoplay) {
    stageOf(768, 1366, 768, 1366);
    auto video = place(std::make_shared<VideoClass>(400, 300), 0, 0);
    std::vector<std::string> seen;
    // Each event is noted as its type and a sign for statusPlay, so one list checks the order, the
    // count and the flag together.
    for (const char16_t* t :
         {VideoEvents::VIDEO_LOADED, VideoEvents::VIDEO_STATUS_CHANGED, VideoEvents::VIDEO_NOT_FOUND})
        video->addEventListener(t, [&](platform::Event& e) {
            seen.push_back(platform::toUtf8(e.type()) + (e.as<VideoEvents>()->statusPlay ? "+" : "-"));
        });
    video->loadThiwVideo(u"Data/clip.webm");
    auto stream = ScriptedVideoStream::last();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->calls.at(0), "play Data/clip.webm");
    EXPECT_TRUE(video->videoObject->smoothing);
    stream->deliverMetaData(10.9, 1280, 720);
    EXPECT_EQ(seen, (std::vector<std::string>{"VIDEO_LOADED+", "VIDEO_STATUS_CHANGED+"}));
    EXPECT_DOUBLE_EQ(video->videoObject->width(), 400);
    // The fit uses the video object's own 320 x 240, not the 1280 x 720 of the metadata: 400 * 240
    // / 320 = 300, where the metadata's shape would give 225.
    EXPECT_DOUBLE_EQ(video->videoObject->height(), 400.0 * 240 / 320) << "a 320 x 240 object fitted";
    // The argument is a fraction of the length: half of 10.9 seconds reaches the stream as the
    // whole second 5.
    video->setSeek(0.5);
    EXPECT_EQ(stream->calls.back(), "seek 5");
    stream->setBytes(50, 200);
    EXPECT_DOUBLE_EQ(video->loadedStreamPercent(), 0.25);

    seen.clear();
    stream->failAsync();
    EXPECT_EQ(seen, (std::vector<std::string>{"VIDEO_NOT_FOUND+"}));
    host->stage().removeChild(video);
    EXPECT_TRUE(stream->closed());
}

// With no size there is nothing to fit into, so the metadata's 640 x 360 leaves the video object
// at 320 x 240.
TEST_F(StageVideoTest, SurfaceOfNoSizeKeepsItsVideoObject) {
    stageOf(768, 1366, 768, 1366);
    auto video = place(std::make_shared<VideoClass>(), 0, 0);
    video->loadThiwVideo(u"clip.webm", false);
    ScriptedVideoStream::last()->deliverMetaData(4, 640, 360);
    EXPECT_DOUBLE_EQ(video->videoObject->width(), 320);
    EXPECT_DOUBLE_EQ(video->videoObject->height(), 240);
    auto bitmap = video->createBitmap();
    EXPECT_EQ(bitmap->width(), 1) << "nothing to draw into";
}

TEST_F(StageVideoTest, SurfaceOnIOSAndWithTheNativePlayer) {
    stageOf(768, 1366, 384, 683);  // half-size surface: viewports are in its pixels
    platform::PlatformInfo::setKind(platform::PlatformKind::IOS);
    struct Case {
        String url;
        std::optional<String> hint;
        bool web;
    } cases[] = {
        {u"https://example.org/a.MP4", std::nullopt, true},
        {u"https://example.org/a", std::nullopt, false},
        {u"https://example.org/a", u"mp4", true},
    };
    // The ending decides between web view and stream whatever its case, as "a.MP4" shows, and the
    // hint "mp4" does the same for an address without an ending.
    for (const auto& c : cases) {
        ScriptedWebView::forgetMade();
        // At half size the corner (100, 50) becomes (50, 25). The bounds join 300 x 200 with 320 x
        // 240, which gives 320 x 240, or 160 x 120 in surface pixels.
        auto video = place(std::make_shared<VideoClass>(300, 200), 100, 50);
        video->loadThiwVideo(c.url, true, VideoClass::NaN, VideoClass::NaN, c.hint);
        EXPECT_EQ(video->videoIsOnTheStage(), c.web) << platform::toUtf8(c.url);
        EXPECT_EQ(!ScriptedWebView::made().empty(), c.web);
        if (c.web) {
            auto web = ScriptedWebView::last();
            EXPECT_FALSE(web->options().systemEngine);
            EXPECT_EQ(web->calls().at(0).arg, c.url);
            // The surface's bounds: its 300 x 200 area and the idle 320 x 240 video object.
            EXPECT_EQ(web->viewport(), (Rect{50, 25, 160, 120}));
            // A picture of the viewport: black until the web view has drawn into it.
            frames();
            // The bitmap is handed out before the snapshot arrives and is filled in place later,
            // so the same shot is read again after a frame.
            auto shot = video->createBitmap();
            ASSERT_EQ(shot->width(), 160);
            ASSERT_EQ(shot->height(), 120);
            EXPECT_FALSE(shot->transparent());
            EXPECT_EQ(shot->getPixel32(10, 10), 0xFF000000u);
            EXPECT_EQ(web->snapshots(), 1);
            frames();
            EXPECT_EQ(shot->getPixel32(10, 10), ScriptedWebView::kSnapshotTop);
            // Row 110 of 120 differs from row 10, which shows that the picture reaches the lower
            // part and is not upside down.
            EXPECT_EQ(shot->getPixel32(10, 110), ScriptedWebView::kSnapshotBottom);
            host->stage().removeChild(video);
            EXPECT_TRUE(web->disposed()) << "no sound plays on after the surface is gone";
        } else {
            EXPECT_EQ(ScriptedVideoStream::last()->calls.at(0), "play " + platform::toUtf8(c.url));
            host->stage().removeChild(video);
        }
    }

    // Where the native player is supported it plays the whole address, and the stream idles.
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    auto service =
        platform::ScriptedMediaPlayer::install(nativeClasses::player::NexaroMediaPlayer::serviceClass,
                                               {nativeClasses::player::NexaroMediaPlayer::optionsClass,
                                                nativeClasses::player::NexaroMediaPlayer::eventClass});
    // The scripted service has to be installed before this call for the native player to be found.
    nativeClasses::player::NexaroMediaPlayer::setUp();
    nativeClasses::player::NexaroMediaPlayer::checkBandWidth = false;
    ScriptedVideoStream::forgetMade();
    auto video = place(std::make_shared<VideoClass>(300, 200), 0, 0);
    video->loadThiwVideo(u"https://example.org/a.mp4");
    ASSERT_TRUE(video->nativePlayer());
    ASSERT_TRUE(service->lastView());
    EXPECT_EQ(service->lastView()->loads, std::vector<String>{u"https://example.org/a.mp4"});
    // A stream is still made for the surface, but it is never told to play, so the video does not
    // run twice.
    EXPECT_EQ(ScriptedVideoStream::last()->calls.size(), 0u);
}
