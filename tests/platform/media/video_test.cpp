/*
 * Checks video streams and the Video display object on a headless host, with a scripted stream
 * standing where a decoder would be. The test acts as the decoder: it delivers metadata, frames,
 * the end or a failure by hand, then compares the recorded notices or the rendered pixels.
 * Starting, pausing and seeking are reported from the frame loop, so those tests step the host
 * between actions. The last test hands over planar pictures and compares two ways of drawing them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/display/DisplayVersion.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/Video.h"
#include "platform/media/VideoStream.h"
#include "platform/system/HardwareVideo.h"
#include "platform/system/PlatformInfo.h"

using namespace platform;

namespace {

// Records every notice of a stream, in order, as one line each.
struct Recorder : VideoStreamClient {
    std::vector<std::string> lines;
    void onMetaData(const Value& v) override {
        lines.push_back("meta " + toUtf8(v.get(u"duration").toString()) + " " +
                        toUtf8(v.get(u"width").toString()) + "x" + toUtf8(v.get(u"height").toString()));
    }
    void onPlayStatus(const Value& v) override {
        lines.push_back("playStatus " + toUtf8(v.get(u"code").toString()));
    }
    // Metadata and play status reach the recorder through setClient(), the events through these
    // listeners. Both write to one list, so their order among each other can be checked, but a
    // test has to make both calls. The listeners keep a plain pointer to the recorder, which must
    // outlive the stream's events.
    void watch(VideoStream& s) {
        s.addEventListener(NetStatusEvent::NET_STATUS, [this](Event& e) {
            auto* n = e.as<NetStatusEvent>();
            lines.push_back(toUtf8(n->code()) + (n->level() == u"error" ? " (error)" : ""));
        });
        s.addEventListener(ErrorEvent::IO_ERROR, [this](Event&) { lines.push_back("ioError"); });
        s.addEventListener(AsyncErrorEvent::ASYNC_ERROR, [this](Event&) { lines.push_back("asyncError"); });
    }
};

struct VideoFaces : ::testing::Test {
    // With no factory set, VideoStream::create() makes scripted streams. Forgetting the earlier
    // ones makes last() refer to a stream of the running test.
    void SetUp() override {
        PlatformInfo::reset();
        VideoStream::setFactory(nullptr);
        ScriptedVideoStream::forgetMade();
    }
    void TearDown() override { PlatformInfo::reset(); }
};

// Builds an opaque 2 x 2 frame whose corners can be told apart, so that a flipped or swapped
// picture shows.
std::shared_ptr<BitmapData> quads(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
    auto b = BitmapData::create(2, 2, false, 0xFF000000);
    b->setPixel32(0, 0, tl);
    b->setPixel32(1, 0, tr);
    b->setPixel32(0, 1, bl);
    b->setPixel32(1, 1, br);
    return b;
}

}  // namespace

TEST_F(VideoFaces, ScriptedStreamTellsItsNoticesInOrderOnTheLoopsThread) {
    HeadlessHost host(100, 100);
    auto connection = StreamConnection::create();
    connection->connect();
    auto stream = VideoStream::create(connection);
    auto scripted = ScriptedVideoStream::last();
    ASSERT_EQ(scripted, stream) << "no factory: the scripted stream";
    auto rec = std::make_shared<Recorder>();
    stream->setClient(rec);
    rec->watch(*stream);

    stream->play(u"Data/clip.webm");
    EXPECT_TRUE(rec->lines.empty()) << "nothing from inside play()";
    host.step();
    scripted->deliverMetaData(10.9, 640, 360);
    stream->pause();
    stream->pause();  // already paused: no second notice
    EXPECT_TRUE(stream->paused());
    host.step();
    // The fraction is cut off before the request is passed on, so the stream records "seek 5" and
    // time() reads 5 without a step.
    stream->seek(5.8);
    EXPECT_EQ(stream->time(), 5) << "whole seconds";
    host.step();
    stream->resume();
    host.step();
    // The end is told at once: flush, stop and then the client's play status are all in the list
    // with no step after this.
    scripted->finish();
    EXPECT_EQ(rec->lines,
              (std::vector<std::string>{"NetStream.Play.Start", "NetStream.Buffer.Full", "meta 10.9 640x360",
                                        "NetStream.Pause.Notify", "NetStream.Seek.Notify",
                                        "NetStream.Unpause.Notify", "NetStream.Buffer.Flush",
                                        "NetStream.Play.Stop", "playStatus NetStream.Play.Complete"}));
    stream->setSoundTransform({0.25, 0});
    connection->close();  // closes its streams
    EXPECT_TRUE(scripted->closed());
    // Both calls of pause() were passed on, although only the first gave a notice. The close at
    // the end comes from the connection and not from a call on the stream.
    EXPECT_EQ(scripted->calls, (std::vector<std::string>{"play Data/clip.webm", "pause", "pause", "seek 5",
                                                         "resume", "volume 0.25", "close"}));

    rec->lines.clear();
    stream->play(u"missing.webm");
    // Comes before any step, so the start that play() left waiting must be dropped; the step
    // further down would otherwise report it.
    scripted->failNotFound();
    EXPECT_EQ(rec->lines, (std::vector<std::string>{"NetStream.Play.StreamNotFound (error)", "ioError"}));
    host.step();
    EXPECT_EQ(rec->lines.size(), 2u) << "a failed play does not start later";
}

TEST_F(VideoFaces, ClientIsHeldWeaklyAndMayGoAway) {
    HeadlessHost host(100, 100);
    auto stream = VideoStream::create(nullptr);
    {
        // This pointer is the only owner, as the stream's hold is weak, so the recorder is gone at
        // the end of the block.
        auto rec = std::make_shared<Recorder>();
        stream->setClient(rec);
    }
    ScriptedVideoStream::last()->deliverMetaData(3, 16, 16);  // no client any more: nothing breaks
    EXPECT_EQ(stream->client(), nullptr);
}

TEST_F(VideoFaces, StageHearsOnceThatHardwareVideoIsUnavailable) {
    HeadlessHost host(100, 100);
    std::vector<std::string> heard;
    host.stage().addEventListener(VideoAvailabilityEvent::VIDEO_AVAILABILITY, [&](Event& e) {
        heard.push_back(toUtf8(e.as<VideoAvailabilityEvent>()->availability));
    });
    EXPECT_FALSE(HardwareVideo::available());
    auto a = VideoStream::create(nullptr);
    auto b = VideoStream::create(nullptr);
    a->play(u"a.webm");
    host.step();  // Play.Start
    // A second stream starts after the notice was given and must not cause another; only a change
    // of availability does, as the last lines show.
    b->play(u"b.webm");
    host.step(3);
    EXPECT_EQ(heard, (std::vector<std::string>{"unavailable"}));
    HardwareVideo::setAvailable(true);  // a test playing a phone with a video plane
    host.step();
    EXPECT_EQ(heard, (std::vector<std::string>{"unavailable", "available"}));
}

TEST_F(VideoFaces, VideoDrawsTheLatestFrameScaledToItsBox) {
    // The stage is 8 x 4 and the video takes its right half, so the left half shows whether
    // anything is drawn outside the box.
    HeadlessHost host(8, 4);
    auto stream = VideoStream::create(nullptr);
    auto scripted = ScriptedVideoStream::last();
    auto video = Video::create(4, 4);
    video->setX(4);
    host.stage().addChild(video);
    video->attachNetStream(stream);
    EXPECT_EQ(video->contentBounds(), (Rect{0, 0, 4, 4}));
    EXPECT_EQ(video->width(), 4);

    const BitmapData& empty = host.render();
    EXPECT_EQ(empty.getPixel(5, 1), 0xFFFFFFu) << "no frame yet: nothing drawn";

    uint64_t v0 = video->frameVersion(), shown0 = displayVersion();
    scripted->deliverFrame(quads(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00));
    EXPECT_GT(video->frameVersion(), v0) << "a new frame marks the video changed";
    EXPECT_GT(displayVersion(), shown0) << "and the stage is drawn again";
    // This is the width of the frame itself, not the 4 of the box.
    EXPECT_EQ(video->videoWidth(), 2);
    const BitmapData& shot = host.render();
    // Each frame pixel covers 2 x 2 stage pixels (no smoothing).
    EXPECT_EQ(shot.getPixel(4, 0), 0xFF0000u);
    // Stage pixel (7, 1) is 3 across and 1 down in the box, which at two stage pixels for each
    // frame pixel is frame pixel (1, 0), the green one.
    EXPECT_EQ(shot.getPixel(7, 1), 0x00FF00u);
    EXPECT_EQ(shot.getPixel(5, 3), 0x0000FFu);
    EXPECT_EQ(shot.getPixel(6, 2), 0xFFFF00u);
    EXPECT_EQ(shot.getPixel(3, 0), 0xFFFFFFu) << "nothing outside the box";

    // Smoothed, a half-way pixel mixes its neighbours.
    video->smoothing = true;
    video->setScaleX(2);  // box 8 wide on a 2-pixel frame
    scripted->deliverFrame(quads(0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF));
    // The frame is grey, so one channel is enough. The middle of stage pixel 7 lies at (7.5 - 4) /
    // 4 = 0.875 in the frame, between the pixel middles at 0.5 and 1.5, so it must be neither
    // black nor white. The bounds are loose because the exact mix does not matter.
    uint32_t mid = host.render().getPixel(7, 0) & 0xFF;  // near the frame's centre line
    EXPECT_GT(mid, 0x10u);
    EXPECT_LT(mid, 0xF0u);

    // Detached, the last frame stays; cleared, nothing is drawn.
    video->attachNetStream(nullptr);
    EXPECT_FALSE(video->frame().empty());
    uint64_t v1 = video->frameVersion();
    video->clear();
    // Clearing has to count as a change too, or the stage could keep showing the old frame.
    EXPECT_GT(video->frameVersion(), v1);
    EXPECT_EQ(host.render().getPixel(5, 1), 0xFFFFFFu);

    // A frame of a stream the video no longer shows does not reach it.
    scripted->deliverFrame(quads(0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000));
    EXPECT_TRUE(video->frame().empty());
}

namespace {
// A stream that hands over a planar picture as a decoder does.
struct PlanarStream : ScriptedVideoStream {
    using VideoStream::showFrame;
};

// 64 x 48, every luma value of a row different and the colour changing down and across.
VideoFrame planarPicture() {
    constexpr int w = 64, h = 48;
    // One buffer holds all three planes: 64 x 48 = 3072 bytes of luma, then two colour planes of
    // 32 x 24 = 768 bytes, 4608 in all. Each colour sample serves a block of 2 x 2 pixels.
    auto planes = std::make_shared<std::vector<uint8_t>>(w * h + 2 * (w / 2) * (h / 2));
    uint8_t* y = planes->data();
    uint8_t* u = y + w * h;
    uint8_t* v = u + (w / 2) * (h / 2);
    // Along a row the luma grows by 3 up to 189, below the 220 of the remainder, so no value comes
    // twice and a shift by one column shows. The values stay within 16 to 235.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) y[r * w + c] = uint8_t(16 + (c * 3 + r * 2) % 220);
    for (int r = 0; r < h / 2; ++r)
        for (int c = 0; c < w / 2; ++c) {
            // One colour plane changes only across, from 60 to 184, and the other only down, from
            // 200 to 85, so swapped planes or a wrong stride would change the picture.
            u[r * (w / 2) + c] = uint8_t(60 + c * 4);
            v[r * (w / 2) + c] = uint8_t(200 - r * 5);
        }
    VideoFrame f;
    f.width = w;
    f.height = h;
    f.pixels = y;
    f.stride = w;
    f.u = u;
    f.v = v;
    f.strideU = f.strideV = w / 2;
    // The plane pointers do not own their memory. This shared pointer keeps the buffer alive after
    // the function returns, for as long as a copy of the frame holds it.
    f.keep = planes;
    return f;
}
}  // namespace

TEST(Video, PlanarPicturesWrittenStraightIntoTheStageMatchTheScaledDraw) {
    // At its own size on whole pixels a planar picture is written into the stage's surface;
    // the same picture a hair's breadth larger goes the scaled way. Both must show alike: whole,
    // cut by the surface's edge, and faded.
    HeadlessHost host(200, 200);
    const VideoFrame picture = planarPicture();
    std::vector<std::shared_ptr<PlanarStream>> streams;
    auto place = [&](double x, double y, double scale, double alpha) {
        auto video = Video::create(64, 48);
        video->setX(x);
        video->setY(y);
        video->setScaleX(scale);
        video->setAlpha(alpha);
        host.stage().addChild(video);
        auto stream = std::make_shared<PlanarStream>();
        video->attachNetStream(stream);
        stream->showFrame(picture);
        // Keeps each stream alive until the stage has been rendered.
        streams.push_back(stream);
    };
    // Over 64 pixels this adds less than a hundred-thousandth of a pixel: too little to see, yet
    // the scale is no longer exactly 1, which is what selects the scaled way.
    constexpr double hair = 1 + 1e-7;
    place(10, 10, 1, 1);
    place(100, 10, hair, 1);
    place(-20, 70, 1, 1);  // its first 20 columns off the surface
    place(10, 130, 1, 0.5);
    place(100, 130, hair, 0.5);
    const BitmapData& shot = host.render();
    auto expectAlike = [&](int ax, int ay, int bx, int by, int w, int h, const char* what) {
        int differing = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // A difference of 1 in a channel is allowed, since the two ways may round
                // differently. Differences are counted and reported once, not pixel by pixel.
                uint32_t a = shot.getPixel(ax + c, ay + r), b = shot.getPixel(bx + c, by + r);
                for (int shift : {0, 8, 16})
                    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) ++differing;
            }
        EXPECT_EQ(differing, 0) << what;
    };
    expectAlike(10, 10, 100, 10, 64, 48, "whole");
    // Of the picture at -20 the columns 20 to 63 are visible, at stage columns 0 to 43. They are
    // compared with the whole one from 100 + 20 = 120, over 44 columns.
    expectAlike(0, 70, 120, 10, 44, 48, "cut by the surface's edge");
    expectAlike(10, 130, 100, 130, 64, 48, "faded");
    // Two empty areas would also be alike, so this makes sure that something was drawn at all.
    EXPECT_NE(shot.getPixel(10, 10), shot.getPixel(40, 40)) << "the picture shows";
    EXPECT_EQ(shot.getPixel(9, 10), 0xFFFFFFu) << "nothing outside its box";
    // The box covers columns 10 to 73, so 74 is the first one to its right.
    EXPECT_EQ(shot.getPixel(74, 10), 0xFFFFFFu);
}
