// The in-app video player on the scripted stream, built from the shipped artwork: files of the
// application folder only, fitting on metadata, the seek knob, play near the end, the end of
// the stream and keep-awake.
#include "tests/app/players/PlayersTestEnv.h"

#include <fstream>

#include "app/videoPlayer/myVideoPlayer.h"
#include "platform/artwork/Artwork.h"
#include "platform/media/VideoStream.h"
#include "platform/system/Application.h"
#include "platform/system/HardwareVideo.h"

using platform::ScriptedVideoStream;
using platform::String;
using videoPlayer::myVideoPlayer;

class VideoPlayerTest : public PlayersTest {
  protected:
    void SetUp() override {
        PlayersTest::SetUp();
        myVideoPlayer::resetForTests();
        ScriptedVideoStream::forgetMade();
        platform::HardwareVideo::reset();
        app = root / "app";
        std::filesystem::create_directories(app / "Data");
        // The word stands in for video data: the tests deliver size, length and time themselves,
        // so the file has to exist but is not meant to be decoded.
        std::ofstream(app / "Data" / "clip.webm") << "frames";
        // This file does exist, so when Data/../../outside.webm is refused the reason is its place
        // and not its absence: from app/Data two steps up lead to root, one level above the
        // application folder.
        std::ofstream(root / "outside.webm") << "frames";
        platform::files::setApplicationDirectory(app);
        platform::Artwork::setCurrent(
            platform::Artwork::load(std::string(VELANDRA_SOURCE_DIR) + "/Data/velandra.xml"));
        stageOf(768, 1366, 768, 1366);
        player = std::dynamic_pointer_cast<myVideoPlayer>(
            platform::Artwork::current()->createByClass(u"videoPlayer.myVideoPlayer"));
        // A failed cast leaves a null pointer. The fatal check in SetUp keeps the test body from
        // running with it, while TearDown still runs.
        ASSERT_TRUE(player);
        place(player, 0, 200);
    }
    void TearDown() override {
        myVideoPlayer::resetForTests();
        platform::Artwork::setCurrent(nullptr);
        platform::files::setApplicationDirectory({});
        PlayersTest::TearDown();
    }

    platform::DisplayObject& part(const char16_t* name) { return *Obj::get(name, player.get()); }
    platform::Clip& clip(const char16_t* name) { return *Obj::get<platform::Clip>(name, player.get()); }
    bool keepAwake() { return platform::Application::instance().keepAwake; }
    // A pointer press, move or release at a point of the player.
    platform::Point at(double x, double y) { return player->localToGlobal({x, y}); }
    // A real press through the stage at the middle of a part; the release comes apart.
    void press(const char16_t* name) {
        const auto b = part(name).getBounds(&host->stage());
        pressed = {b.x + b.width / 2, b.y + b.height / 2};
        host->pointerDown(pressed.x, pressed.y);
        frames();
    }
    void release() {
        host->pointerUp(pressed.x, pressed.y);
        frames();
    }
    platform::Point pressed;
    // Plays the clip and lets the first notice on hardware decoding, which starts it again, pass.
    std::shared_ptr<ScriptedVideoStream> playing() {
        myVideoPlayer::playeMyVideo(u"Data/clip.webm");
        frames(2);
        return ScriptedVideoStream::last();
    }

    std::filesystem::path app;
    std::shared_ptr<myVideoPlayer> player;
};

TEST_F(VideoPlayerTest, OnlyFilesOfTheApplicationFolderPlay) {
    platform::TraceCapture log;
    for (const String& t : {String(u"Data/none.webm"), String(u"https://example.org/clip.webm"),
                            String(u"Data/../../outside.webm"), String(u"")}) {
        myVideoPlayer::playeMyVideo(t);
        EXPECT_FALSE(myVideoPlayer::stream()) << platform::toUtf8(t);
    }
    EXPECT_TRUE(log.contains("VIDEO IS NOT EXISTED!!"));
    EXPECT_FALSE(part(u"play_mc").visible()) << "controls stay hidden";

    myVideoPlayer::playeMyVideo(u"Data/clip.webm|Data/none.webm");
    auto stream = ScriptedVideoStream::last();
    ASSERT_TRUE(stream);
    EXPECT_EQ(myVideoPlayer::vid_target(), u"Data/clip.webm");
    EXPECT_EQ(stream->calls.at(0),
              "play " + std::filesystem::weakly_canonical(app / "Data" / "clip.webm").string());
    EXPECT_TRUE(keepAwake());
    EXPECT_EQ(myVideoPlayer::videoObject()->parent(), player.get());
    EXPECT_EQ(player->getChildIndex(myVideoPlayer::videoObject().get()), player->numChildren() - 1)
        << "above every other part";

    // Every notice on hardware decoding starts the video again in a new stream: the first one,
    // which tells what is so once a stream plays, and each change.
    for (bool available : {false, true}) {
        SCOPED_TRACE(available);
        if (available) platform::HardwareVideo::setAvailable(true);
        frames(2);
        auto again = ScriptedVideoStream::last();
        ASSERT_NE(again, stream);
        EXPECT_TRUE(stream->closed());
        EXPECT_EQ(again->calls.at(0), stream->calls.at(0));
        EXPECT_EQ(myVideoPlayer::videoObject()->parent(), player.get());
        stream = again;
    }
    frames(2);
    EXPECT_EQ(ScriptedVideoStream::last(), stream) << "no notice, no restart";
}

TEST_F(VideoPlayerTest, MetadataFitsTheVideoAndShowsTheControls) {
    auto stream = playing();
    auto& knob = part(u"seek_mc");
    const double knobStart = knob.x();
    stream->setTime(3);
    frames();
    EXPECT_EQ(knob.x(), knobStart) << "no length, no knob movement";

    stream->deliverMetaData(20, 640, 480);
    auto& video = *myVideoPlayer::videoObject();
    auto& back = part(u"back_mc");
    EXPECT_DOUBLE_EQ(video.height(), back.height());
    EXPECT_DOUBLE_EQ(video.width(), 640.0 * back.height() / 480);
    EXPECT_DOUBLE_EQ(video.x(), back.x() + (back.width() - video.width()) / 2);
    EXPECT_TRUE(part(u"play_mc").visible() && part(u"sound_mc").visible() && knob.visible());
    EXPECT_EQ(clip(u"play_mc").currentFrame(), 2);
    auto& line = part(u"seek_line_mc");
    EXPECT_DOUBLE_EQ(knob.x(), line.x() + line.width() * 3 / 20);

    // A video of no size is not scaled.
    ScriptedVideoStream::last()->deliverMetaData(20, 0, 480);
    EXPECT_DOUBLE_EQ(video.height(), back.height());
}

TEST_F(VideoPlayerTest, KnobDragSeeksWholeSecondsBeforeTheEnd) {
    auto stream = playing();
    stream->deliverMetaData(10.5, 1280, 720);
    auto& line = part(u"seek_line_mc");
    auto& knob = part(u"seek_mc");
    const auto press = at(knob.x(), knob.y());
    host->pointerDown(press.x, press.y);
    frames();
    EXPECT_TRUE(player->seeking);
    const auto far = at(line.x() + line.width() + 100, knob.y());
    host->pointerMove(far.x, far.y);
    frames();
    EXPECT_DOUBLE_EQ(knob.x(), line.x() + line.width());
    EXPECT_EQ(stream->calls.back(), "seek 9") << "the end less a second, floored";

    // Released outside the player: the drag ends.
    host->pointerUp(5, 5);
    frames();
    EXPECT_FALSE(player->seeking);

    // A press on the line: the knob jumps to the pointer and seeks there.
    const auto mid = at(line.x() + line.width() / 2, line.y());
    host->pointerDown(mid.x, mid.y);
    frames();
    EXPECT_NEAR(knob.x(), line.x() + line.width() / 2, 1e-9);
    EXPECT_EQ(stream->calls.back(), "seek 5");
    host->pointerUp(mid.x, mid.y);
    frames();
}

TEST_F(VideoPlayerTest, PlayNearTheEndStartsAgainAndTheEndPauses) {
    auto stream = playing();
    stream->deliverMetaData(10, 640, 480);
    auto& play = clip(u"play_mc");

    stream->finish();
    EXPECT_EQ(play.currentFrame(), 1);
    EXPECT_FALSE(keepAwake());
    EXPECT_EQ(stream->calls.back(), "pause");

    struct Case {
        double time;
        bool fromStart;
    } cases[] = {{8.5, true}, {7, false}};
    for (const auto& c : cases) {
        player->togglePause(false);
        stream->calls.clear();
        stream->setTime(c.time);
        press(u"play_mc");
        EXPECT_EQ(play.currentFrame(), 2) << "the press plays, before any release";
        EXPECT_TRUE(keepAwake());
        release();
        EXPECT_EQ(stream->calls, c.fromStart ? (std::vector<std::string>{"seek 0", "resume"})
                                             : (std::vector<std::string>{"resume"}))
            << c.time;
    }
    // A press on the video area beside the picture pauses, and one more plays; a press on the
    // picture itself, which covers the area, does nothing.
    stream->calls.clear();
    auto& back = part(u"back_mc");
    auto& video = *myVideoPlayer::videoObject();
    ASSERT_GT(video.x() - back.x(), 20) << "a 4:3 picture leaves bands of the 16:9 area free";
    for (const auto& [x, toggles] :
         {std::pair{(back.x() + video.x()) / 2, true}, std::pair{video.x() + video.width() / 2, false}}) {
        for (int frame : {1, 2}) {
            pressed = at(x, back.y() + back.height() / 2);
            host->pointerDown(pressed.x, pressed.y);
            frames();
            EXPECT_EQ(play.currentFrame(), toggles ? frame : 2) << "at x " << x;
            release();
        }
    }
    EXPECT_EQ(stream->calls, (std::vector<std::string>{"pause", "resume"}));

    // A pause request never plays, whatever the button shows.
    player->togglePause(false);
    stream->calls.clear();
    player->togglePause(false);
    EXPECT_EQ(play.currentFrame(), 1);
    EXPECT_EQ(stream->calls, std::vector<std::string>{"pause"});

    // The sound button mutes and unmutes the stream, at the press.
    press(u"sound_mc");
    EXPECT_EQ(stream->soundTransform().volume, 0);
    EXPECT_EQ(clip(u"sound_mc").currentFrame(), 2);
    release();
    EXPECT_EQ(clip(u"sound_mc").currentFrame(), 2) << "the release does not toggle again";
    press(u"sound_mc");
    EXPECT_EQ(stream->soundTransform().volume, 1);
    release();
}

TEST_F(VideoPlayerTest, RemovalClosesTheStream) {
    myVideoPlayer::playeMyVideo(u"Data/clip.webm");
    auto stream = ScriptedVideoStream::last();
    EXPECT_TRUE(keepAwake());
    // The fixture's pointer keeps the player alive, so it is the removal from the stage that
    // closes the stream, not destruction.
    host->stage().removeChild(player);
    EXPECT_TRUE(stream->closed());
    EXPECT_FALSE(keepAwake());

    // A player that is no longer the latest closes the stream all the same.
    auto older = std::dynamic_pointer_cast<myVideoPlayer>(
        platform::Artwork::current()->createByClass(u"videoPlayer.myVideoPlayer"));
    ASSERT_TRUE(older);
    place(older, 0, 200);
    auto newer = std::dynamic_pointer_cast<myVideoPlayer>(
        platform::Artwork::current()->createByClass(u"videoPlayer.myVideoPlayer"));
    ASSERT_TRUE(newer);
    myVideoPlayer::playeMyVideo(u"Data/clip.webm");
    auto second = ScriptedVideoStream::last();
    // Without this check closed() below might be answered by the first stream, which is closed
    // already.
    ASSERT_NE(second, stream);
    host->stage().removeChild(older);
    EXPECT_TRUE(second->closed());
    EXPECT_FALSE(keepAwake());
}
