// The in-app player on the desktop's real video stream (GStreamer), with a WebM clip encoded
// at test time: metadata fits the picture and shows the controls, the knob seeks to whole
// seconds, the end pauses and lets the device sleep.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "app/DeviceImage.h"
#include "app/Obj.h"
#include "app/Velandra.h"
#include "app/appManager/mains/AppLauncher.h"
#include "app/darkBox/DarkBox.h"
#include "app/darkBox/ImageFile.h"
#include "app/videoPlayer/myVideoPlayer.h"
#include "platform/artwork/Artwork.h"
#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/GstVideoStream.h"
#include "platform/media/SoundMixer.h"
#include "platform/storage/Files.h"
#include "platform/system/Application.h"
#include "platform/system/PlatformInfo.h"
#include "tests/support/TestRun.h"

// Plays freshly encoded clips through GStreamer on a headless host, in real time. The fixture
// encodes one clip for the whole suite and sets up the platform, artwork and player anew for each
// test; the viewer test builds its own folder and starts the complete app instead. Nothing
// advances unless the host is stepped, so every wait is a loop of a short sleep, a step and a new
// look at the state, bounded by a deadline. Because the player and the platform settings are
// global, each path ends by resetting them.
extern char** environ;

using namespace platform;
using videoPlayer::myVideoPlayer;
namespace fs = std::filesystem;

namespace {

// gst-launch-1.0 videotestsrc ! vp8enc ! webmmux: `seconds` of 640 x 360 at 30 fps.
bool encodeClip(const fs::path& file, int seconds) {
    std::vector<std::string> args = {"gst-launch-1.0",
                                     "-q",
                                     "videotestsrc",
                                     "pattern=smpte",
                                     "num-buffers=" + std::to_string(seconds * 30),
                                     "!",
                                     "video/x-raw,width=640,height=360,framerate=30/1",
                                     "!",
                                     "vp8enc",
                                     "deadline=1",
                                     "keyframe-max-dist=15",
                                     "!",
                                     "webmmux",
                                     "!",
                                     "filesink",
                                     "location=" + file.string()};
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must not change before the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns an error number directly, so anything but 0 means that the program did
    // not start.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::error_code ec;
    return fs::file_size(file, ec) > 0;
}

}  // namespace

class InAppPlayerReal : public ::testing::Test {
  protected:
    static inline fs::path dir;
    // The suite's setup only records whether encoding worked; each test's SetUp turns a failure
    // into a message of its own.
    static inline bool made = false;
    static void SetUpTestSuite() {
        dir = testrun::makeFolder("players-real");
        fs::create_directories(dir / "Data");
        made = encodeClip(dir / "Data" / "clip.webm", 4);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void SetUp() override {
        ASSERT_TRUE(made) << "gst-launch-1.0 could not encode the test clip";
        testrun::resetPlatform();
        // GStreamer plays in real time, so a virtual clock would not keep step with it.
        Clock::useVirtual(false);
        SoundMixer::setNullOutput(true);
        // The real stream has to be chosen before a test starts a video.
        ASSERT_TRUE(media::useGstreamerVideo());
        files::setApplicationDirectory(dir);
        Artwork::setCurrent(Artwork::load(std::string(VELANDRA_SOURCE_DIR) + "/Data/velandra.xml"));
        host = std::make_unique<HeadlessHost>(768, 1366);
        player = std::dynamic_pointer_cast<myVideoPlayer>(
            Artwork::current()->createByClass(u"videoPlayer.myVideoPlayer"));
        ASSERT_TRUE(player);
        player->setY(300);
        host->stage().addChild(player);
    }
    void TearDown() override {
        // TearDown also runs after a fatal check in SetUp, and the host may not exist by then. The
        // player leaves the stage while the stream, artwork and host are still in place.
        if (host) host->stage().removeChildren();
        myVideoPlayer::resetForTests();
        VideoStream::setFactory(nullptr);
        SoundMixer::reset();
        Artwork::setCurrent(nullptr);
        files::setApplicationDirectory({});
        host.reset();
        testrun::resetPlatform();
    }

    // Tests the condition before the first step, so one that already holds costs no time. Returns
    // false once the deadline has passed and the condition still fails, leaving the caller to
    // assert on it.
    bool waitFor(const std::function<bool()>& done, double seconds = 15) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Stepping inside the loop is what lets the app take in what the stream has done since
            // the last look.
            host->step();
        }
        return true;
    }
    DisplayObject& part(const char16_t* name) { return *Obj::get(name, player.get()); }
    Clip& clip(const char16_t* name) { return *Obj::get<Clip>(name, player.get()); }

    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<myVideoPlayer> player;
};

TEST_F(InAppPlayerReal, PlaysSeeksAndEnds) {
    myVideoPlayer::playeMyVideo(u"Data/clip.webm");
    ASSERT_TRUE(myVideoPlayer::stream());
    // Length and picture size are both waited for, because the checks below need the metadata and
    // the fitted picture.
    ASSERT_TRUE(waitFor(
        [] { return myVideoPlayer::vid_duration() > 0 && myVideoPlayer::videoObject()->videoWidth() > 0; }));
    // The encoded file's length need not be exactly 4 seconds, hence the tolerance.
    EXPECT_NEAR(myVideoPlayer::vid_duration(), 4.0, 0.1);
    EXPECT_TRUE(Application::instance().keepAwake);
    EXPECT_EQ(clip(u"play_mc").currentFrame(), 2);
    EXPECT_TRUE(part(u"seek_mc").visible());
    auto& video = *myVideoPlayer::videoObject();
    auto& back = part(u"back_mc");
    EXPECT_NEAR(video.width(), back.width(), 1e-6) << "a 16:9 clip fills the 16:9 area";
    EXPECT_NEAR(video.height(), back.height(), 1e-6);

    // Drag the knob to the middle: a seek to 2 s.
    auto& line = part(u"seek_line_mc");
    auto& knob = part(u"seek_mc");
    const Point from = player->localToGlobal({knob.x(), knob.y()});
    // One unit past the middle, because the seek floors to whole seconds: a position of 1.999 s
    // would become 1 instead of 2.
    const Point mid = player->localToGlobal({line.x() + line.width() / 2 + 1, knob.y()});
    host->pointerDown(from.x, from.y);
    // A step after each pointer event lets the player handle press, move and release one by one.
    host->step();
    host->pointerMove(mid.x, mid.y);
    host->step();
    host->pointerUp(mid.x, mid.y);
    host->step();
    ASSERT_TRUE(waitFor([] { return myVideoPlayer::stream()->time() >= 2.0; }, 5));
    // The video plays on while the loop polls, so the time is checked against a range and not
    // against exactly 2.
    EXPECT_LT(myVideoPlayer::stream()->time(), 2.6) << "landed on its whole second";

    // The end pauses the player and lets the device sleep.
    ASSERT_TRUE(waitFor([&] { return clip(u"play_mc").currentFrame() == 1; }, 10));
    EXPECT_FALSE(Application::instance().keepAwake);
    // The knob stands at time divided by length, and the last time read may fall a little short of
    // the length, so some units of slack are allowed.
    EXPECT_NEAR(knob.x(), line.x() + line.width(), 12) << "the knob at the end";
}

// The viewer's own path for such a video: an ".flv" target of the application folder goes to the
// in-app player box on the desktop (GStreamer finds the format by the content, not the name).
TEST(InAppPlayerInTheViewer, PlaysInTheViewersVideoBox) {
    const fs::path dir = testrun::makeFolder("players-viewer-real");
    ASSERT_FALSE(dir.empty());
    testrun::resetPlatform();
    Clock::useVirtual(false);
    SoundMixer::setNullOutput(true);
    ASSERT_TRUE(media::useGstreamerVideo());
    fs::create_directories(dir / "Data");
    ASSERT_TRUE(encodeClip(dir / "Data" / "lesson.flv", 4));
    files::setDataDirectory(dir / "data");
    auto art = appManager::mains::AppLauncher::loadArtwork();
    ASSERT_TRUE(art);
    // Switched only after the artwork has been loaded; from here on Data/lesson.flv is looked up
    // in the test's folder.
    files::setApplicationDirectory(dir);
    {
        // The inner scope makes the app and then the host go away before the global settings below
        // are reset.
        HeadlessHost host(art->width, art->height, 1080, 1920);
        auto app = appManager::mains::AppLauncher::start(host.stage(), art);
        ASSERT_TRUE(app);
        // Bounded at 600 steps, so an app that never becomes ready fails the next check instead of
        // hanging.
        for (int i = 0; i < 600 && !app->appIsReady(); ++i) host.step();
        ASSERT_TRUE(app->appIsReady());
        darkBox::DarkBox::show({std::make_shared<darkBox::ImageFile>(u"Data/lesson.flv", u"ویدیوی کلاس",
                                                                     darkBox::ImageFile::TYPE_VIDEO, false)});
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // The length is tested first, so the stream is dereferenced only once a length is known.
        // More than 1.5 s shows that playback really moves on.
        while (!(myVideoPlayer::vid_duration() > 0 && myVideoPlayer::stream()->time() > 1.5) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            host.step();
        }
        // Fatal, because the checks below dereference the player.
        ASSERT_TRUE(myVideoPlayer::ME());
        EXPECT_NEAR(myVideoPlayer::vid_duration(), 4.0, 0.1);
        EXPECT_GT(myVideoPlayer::stream()->time(), 1.5);
        EXPECT_EQ(myVideoPlayer::ME()->stage(), &host.stage()) << "inside the viewer, on the stage";
        if (const char* shots = std::getenv("VELANDRA_SHOTS")) {
            EXPECT_TRUE(host.writePng((fs::path(shots) / "viewer-inapp-player.png").string()));
        }
        darkBox::DarkBox::hide();
        // Closing gets 30 steps to take effect before the keep-awake flag is read.
        for (int i = 0; i < 30; ++i) host.step();
        EXPECT_FALSE(Application::instance().keepAwake);
        host.stage().removeChildren();
    }
    myVideoPlayer::resetForTests();
    VideoStream::setFactory(nullptr);
    SoundMixer::reset();
    Artwork::setCurrent(nullptr);
    files::setApplicationDirectory({});
    files::setDataDirectory({});
    testrun::resetPlatform();
    fs::remove_all(dir);
}

// The device services' still picture of a video on the real stream: the surface loads the clip
// paused, seeks to the middle and the picture drawn a second later shows the clip's frame.
TEST_F(InAppPlayerReal, VideoThumbnailComesFromTheRealStream) {
    std::ifstream in(dir / "Data" / "clip.webm", std::ios::binary);
    // The whole file is copied into memory, as the capture takes the video's bytes and not its
    // path.
    auto bytes =
        std::make_shared<Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    files::setDataDirectory(dir / "data");
    int called = 0;
    DeviceImage::captureVideoDemo([&] { ++called; }, bytes);
    // The callback may come many frames later, so the host has to be stepped until it does. called
    // is captured by reference and must live until then.
    ASSERT_TRUE(waitFor([&] { return called == 1; }, 15));
    ASSERT_TRUE(DeviceImage::imageBitmapData);
    // Half of the clip's width of 640.
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 320);
    // The colour bars: white at the left, blue at the right of the top part.
    const uint32_t left = DeviceImage::imageBitmapData->getPixel32(10, 40);
    const uint32_t right = DeviceImage::imageBitmapData->getPixel32(310, 40);
    // Pixels are laid out as alpha, red, green, blue from the top byte down, so a shift by 16
    // brings out red and no shift gives blue.
    EXPECT_GT((left >> 16) & 0xFF, 0xC0u) << std::hex << left;
    EXPECT_GT(right & 0xFF, 0xC0u) << std::hex << right;
    // White also has a high blue value; the low red is what tells the blue bar from it.
    EXPECT_LT((right >> 16) & 0xFF, 0x40u) << std::hex << right;
    // The picture is held in a static, so it is cleared here to keep it out of later tests.
    DeviceImage::resetForTests();
    files::setDataDirectory({});
}
