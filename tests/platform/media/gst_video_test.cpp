/*
 * Encodes two short WebM clips once for the suite, then plays them through a stream attached to a
 * video on a headless host, and compares notices, position, byte counts and pixels with what was
 * encoded. Client callbacks and stream events both append to one ordered list of strings, so the
 * tests can check order as well as presence. Nothing arrives unless frames are stepped, so a test
 * starts an action, steps with waitFor until its effect shows, and then asserts. The stream is
 * closed and the factory, mixer and platform facts are put back after each test, because the
 * latter three are global state.
 */
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/GstAudio.h"
#include "platform/media/GstVideoStream.h"
#include "platform/media/SoundMixer.h"
#include "platform/media/Video.h"
#include "platform/system/PlatformInfo.h"
#include "tests/support/GstPipeline.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Encodes a clip with GStreamer itself: 320 x 240 colour bars at 30 fps with a tone, VP8 and
// Vorbis in WebM, `seconds` long (the tone alone without `pictures`).
bool makeClip(const fs::path& file, int seconds, bool pictures = true) {
    // The muxer is named so that the picture and sound branches, written as separate chains, can
    // both link to it with "mux.".
    std::string desc = "webmmux name=mux ! filesink location=\"" + file.string() + "\" ";
    // Three seconds give 90 pictures. Key frames are at most 30 pictures apart, which is one
    // second at 30 fps, so a seek to a whole second has little to decode before its picture.
    if (pictures)
        desc += "videotestsrc pattern=smpte num-buffers=" + std::to_string(seconds * 30) +
                " ! video/x-raw,width=320,height=240,framerate=30/1 ! vp8enc deadline=1 keyframe-max-dist=30 "
                "! mux. ";
    // Integer division rounds down to whole buffers: 3 s is 132300 / 1024 = 129 buffers, or about
    // 2.995 s of tone. This is one reason the tests compare durations with a tolerance of 0.1.
    desc += "audiotestsrc num-buffers=" + std::to_string(seconds * 44100 / 1024) +
            " samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! audioconvert ! vorbisenc ! mux.";
    // The size is read only after the pipeline has succeeded, since fs::file_size throws when the
    // file does not exist.
    return testrun::runPipeline(desc, 30) && fs::file_size(file) > 0;
}

// Collects what the stream tells its client and its event listeners in one list, in order of
// arrival. The listeners capture a bare pointer to this object, so it must outlive the events;
// TearDown closes the stream before the fixture's members are destroyed.
struct Notices : VideoStreamClient {
    std::vector<std::string> lines;
    // Stays at -1 until metadata arrives, so a length that was never told cannot pass for a short
    // one.
    double duration = -1;
    int width = 0, height = 0;
    void onMetaData(const Value& v) override {
        lines.push_back("meta");
        duration = v.get(u"duration").toNumber();
        width = int(v.get(u"width").toNumber());
        height = int(v.get(u"height").toNumber());
    }
    // Shares the list with the NetStatusEvent codes. That is how a test can see that the
    // completion came after the stop notice.
    void onPlayStatus(const Value& v) override { lines.push_back(toUtf8(v.get(u"code").toString())); }
    void watch(VideoStream& s) {
        s.addEventListener(NetStatusEvent::NET_STATUS,
                           [this](Event& e) { lines.push_back(toUtf8(e.as<NetStatusEvent>()->code())); });
        s.addEventListener(ErrorEvent::IO_ERROR, [this](Event&) { lines.push_back("ioError"); });
        s.addEventListener(AsyncErrorEvent::ASYNC_ERROR, [this](Event&) { lines.push_back("asyncError"); });
    }
    bool has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// The clips are made once and shared by the tests, while the host, connection, video, stream and
// notices are new for each test.
class GstVideo : public ::testing::Test {
  protected:
    static inline fs::path dir;
    static inline fs::path clip;
    static inline bool made = false;

    // A failed assertion here leaves `made` false, and SetUp then stops each test with a clear
    // message instead of letting it time out on an absent clip.
    static void SetUpTestSuite() {
        ASSERT_TRUE(media::ensureGstreamer());
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/velandra-video-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        clip = dir / "bars.webm";
        made = makeClip(clip, 3) && makeClip(dir / "tone.webm", 2, false);
    }
    static void TearDownTestSuite() {
        // The error code overload keeps a failed cleanup from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void SetUp() override {
        ASSERT_TRUE(made) << "the test clip could not be made";
        PlatformInfo::reset();
        SoundMixer::setNullOutput(true);  // clocked: time passes as if heard
        // The factory has to be in place before VideoStream::create below, which takes its stream
        // from it. TearDown removes it again.
        ASSERT_TRUE(media::useGstreamerVideo());
        host.stage().addChild(video);
        stream = VideoStream::create(connection);
        stream->setClient(notices);
        notices->watch(*stream);
        video->attachNetStream(stream);
    }
    void TearDown() override {
        // The stream is still null when SetUp stopped early, for example because the clip was not
        // made.
        if (stream) stream->close();
        VideoStream::setFactory(nullptr);
        SoundMixer::reset();
        PlatformInfo::reset();
    }

    // Steps frames in real time until `done` holds; false after `seconds`. With `spin`, frames
    // follow each other without a pause, as on a machine that falls behind.
    bool waitFor(const std::function<bool()>& done, double seconds = 10, bool spin = false) {
        // The limit runs on the real clock because the pipeline plays in real time. The condition
        // is tested before the limit, so one that already holds returns true without stepping a
        // frame.
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (!spin) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            host.step();
        }
        return true;
    }

    HeadlessHost host{320, 240};
    // Connected while the fixture is being built, so SetUp can hand it straight to
    // VideoStream::create.
    std::shared_ptr<StreamConnection> connection = [] {
        auto c = StreamConnection::create();
        c->connect();
        return c;
    }();
    std::shared_ptr<Video> video = Video::create(320, 240);
    std::shared_ptr<VideoStream> stream;
    std::shared_ptr<Notices> notices = std::make_shared<Notices>();
};

}  // namespace

TEST_F(GstVideo, DecodesFramesOfItsSizeWithMetadataBytesAndTheEndNotice) {
    stream->play(fromUtf8(clip.string()));
    ASSERT_TRUE(waitFor([&] { return notices->has("meta") && !video->frame().empty(); }))
        << notices->lines.size();
    // The start notice must come before the metadata, although the wait above was for the metadata
    // and a picture.
    EXPECT_EQ(notices->lines.at(0), "NetStream.Play.Start");
    EXPECT_NEAR(notices->duration, 3.0, 0.1);
    EXPECT_EQ(notices->width, 320);
    EXPECT_EQ(notices->height, 240);
    EXPECT_EQ(video->videoWidth(), 320);
    EXPECT_EQ(video->videoHeight(), 240);
    // A local file counts as loaded in full from the start, so loaded and total both equal the
    // size on disk.
    double size = double(fs::file_size(clip));
    EXPECT_EQ(stream->bytesTotal(), size);
    EXPECT_EQ(stream->bytesLoaded(), size);

    // The bars are drawn: the first is white, the second yellow, the last (of seven) blue.
    const BitmapData& shot = host.render();
    // Compares red, green and blue separately and allows each to be off by 24 of 255, since lossy
    // VP8 does not give back exact colours. The alpha byte is not compared.
    auto near = [](uint32_t got, uint32_t want) {
        for (int sh : {0, 8, 16})
            if (std::abs(int((got >> sh) & 0xFF) - int((want >> sh) & 0xFF)) > 24) return false;
        return true;
    };
    // Seven bars over 320 pixels are about 45.7 wide each: x = 20 falls in the first, 66 in the
    // second (45.7 to 91.4) and 300 in the last (from 274.3).
    EXPECT_TRUE(near(shot.getPixel(20, 40), 0xFFFFFF)) << std::hex << shot.getPixel(20, 40);
    EXPECT_TRUE(near(shot.getPixel(66, 40), 0xFFFF00)) << std::hex << shot.getPixel(66, 40);
    EXPECT_TRUE(near(shot.getPixel(300, 40), 0x0000FF)) << std::hex << shot.getPixel(300, 40);

    uint64_t shown = stream->framesShown();
    ASSERT_TRUE(waitFor([&] { return notices->has("NetStream.Play.Complete"); }, 15));
    // The clip holds 90 pictures. Asking for 20 more leaves room for those shown before the count
    // was taken and for some dropped on a slow machine.
    EXPECT_GT(stream->framesShown(), shown + 20) << "pictures keep coming while it plays";
    EXPECT_NEAR(stream->time(), 3.0, 0.1);
    // The end: the stop notice, then the client's completion, nothing after.
    auto stop = std::find(notices->lines.begin(), notices->lines.end(), "NetStream.Play.Stop");
    ASSERT_NE(stop, notices->lines.end());
    EXPECT_EQ(notices->lines.back(), "NetStream.Play.Complete");
    EXPECT_FALSE(notices->has("ioError"));
}

TEST_F(GstVideo, SeekLandsOnItsWholeSecondPlayingAndPaused) {
    stream->play(fromUtf8(clip.string()));
    ASSERT_TRUE(waitFor([&] { return notices->has("meta"); }));
    // The fraction is cut off and not rounded. Had 2.7 been kept or rounded up to 3, the bound of
    // 2.2 below would fail; the 0.2 s is for playback going on before the check.
    stream->seek(2.7);  // whole seconds: 2
    uint64_t before = stream->framesShown();
    ASSERT_TRUE(
        waitFor([&] { return notices->has("NetStream.Seek.Notify") && stream->framesShown() > before; }));
    EXPECT_GE(stream->time(), 2.0);
    EXPECT_LT(stream->time(), 2.2);

    stream->pause();
    ASSERT_TRUE(waitFor([&] { return notices->has("NetStream.Pause.Notify"); }));
    EXPECT_TRUE(stream->paused());
    stream->seek(1);
    // Counted after the seek is asked for, so the wait ends with a picture shown later and not
    // with one already on screen.
    before = stream->framesShown();
    ASSERT_TRUE(waitFor([&] { return stream->framesShown() > before; }, 10, true))
        << "paused, the picture at 1 s is shown";
    EXPECT_NEAR(stream->time(), 1.0, 0.05);
    // Paused, time stands still.
    for (int i = 0; i < 20; ++i) {
        // Twenty rounds last at least 100 ms, so a clock still running would read 1.1 or more and
        // miss the 0.05 tolerance below.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        host.step();
    }
    EXPECT_NEAR(stream->time(), 1.0, 0.05);
    stream->resume();
    ASSERT_TRUE(waitFor([&] { return stream->time() > 1.3; }));
}

TEST_F(GstVideo, MissingFilesAndNonVideosAreNotFound) {
    // The name ends in .webm but the content is plain text, so the refusal has to come from
    // reading the file and not from its extension.
    fs::path text = dir / "notes.webm";
    std::ofstream(text) << "not a video at all, whatever the name says";
    // Set before the cases run because the relative names are looked up in this folder.
    PlatformInfo::setApplicationDirectory(dir);
    struct Case {
        const char* name;
        String url;
    } cases[] = {
        {"missing", fromUtf8((dir / "none.webm").string())},
        {"missing relative", u"none.webm"},
        {"not a video", fromUtf8(text.string())},
        {"other scheme", u"ftp://127.0.0.1/clip.webm"},
    };
    for (auto& c : cases) {
        // One stream serves the whole loop, so the list is emptied each time; otherwise the error
        // of the case before would end the next wait at once.
        notices->lines.clear();
        TraceCapture cap;
        stream->play(c.url);
        ASSERT_TRUE(waitFor([&] { return notices->has("ioError"); })) << c.name;
        EXPECT_TRUE(notices->has("NetStream.Play.StreamNotFound")) << c.name;
        EXPECT_FALSE(notices->has("meta")) << c.name;
        EXPECT_TRUE(cap.contains("video: cannot play")) << c.name;
    }
    // A relative path names a file of the application folder.
    fs::copy_file(clip, dir / "rel.webm", fs::copy_options::overwrite_existing);
    notices->lines.clear();
    // The same stream has just failed four times, so this also shows that a failed play does not
    // keep it from playing again.
    stream->play(u"rel.webm");
    ASSERT_TRUE(waitFor([&] { return notices->has("meta"); }));
}

TEST_F(GstVideo, WebAddressCountsItsBytesAndClosingStopsEverything) {
    std::ifstream in(clip, std::ios::binary);
    // The server's handler refers to this string from another thread, so it has to live until the
    // serving thread is joined at the end.
    std::string body((std::istreambuf_iterator<char>(in)), {});
    httplib::Server server;
    server.Get("/bars.webm",
               [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "video/webm"); });
    server.set_keep_alive_max_count(1);  // no idle connection for stop() to wait out
    int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    stream->play(fromUtf8("http://127.0.0.1:" + std::to_string(port) + "/bars.webm"));
    ASSERT_TRUE(waitFor([&] { return notices->has("meta") && !video->frame().empty(); }));
    // Over HTTP the loaded count grows with the download, so the test waits for it to reach the
    // body's size, unlike the local file, whose size is known at once.
    ASSERT_TRUE(waitFor([&] { return stream->bytesLoaded() == double(body.size()); }));
    EXPECT_EQ(stream->bytesTotal(), double(body.size()));

    stream->setSoundTransform({0.5, 0});
    connection->close();  // closes the stream: nothing more is heard, the last picture stays
    // Counted after close() returns, so notices sent during the close itself are allowed. What is
    // ruled out is anything arriving in the 20 frames that follow.
    size_t heard = notices->lines.size();
    uint64_t shown = stream->framesShown();
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        host.step();
    }
    EXPECT_EQ(notices->lines.size(), heard);
    EXPECT_EQ(stream->framesShown(), shown);
    EXPECT_FALSE(video->frame().empty());
    server.stop();
    serving.join();
}

TEST_F(GstVideo, PausedAtOnceShowsTheFirstPictureAndSoundAloneStillTellsItsLength) {
    stream->play(fromUtf8(clip.string()));
    // Paused before a single frame has been stepped, so the first picture must come from the
    // pipeline filling up and not from playing.
    stream->pause();
    // Frames without a pause: one may well come between the picture reaching the sink and the
    // pipeline saying it prerolled.
    ASSERT_TRUE(waitFor([&] { return notices->has("meta") && !video->frame().empty(); }, 10, true));
    EXPECT_EQ(stream->time(), 0);
    EXPECT_EQ(video->videoWidth(), 320);

    notices->lines.clear();
    // Played on the same stream without closing it. It was paused, yet the last check expects the
    // position to move, so a new play() must also end the pause.
    stream->play(fromUtf8((dir / "tone.webm").string()));
    ASSERT_TRUE(waitFor([&] { return notices->has("meta"); }));
    EXPECT_NEAR(notices->duration, 2.0, 0.1);
    // The tone has no picture track, so its width is told as 0 while its length is still known.
    EXPECT_EQ(notices->width, 0);
    ASSERT_TRUE(waitFor([&] { return stream->time() > 0.5; })) << "the position moves with the sound";
}
