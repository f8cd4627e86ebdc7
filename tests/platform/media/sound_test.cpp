// Sound, channels and the mixer on GStreamer with the null output (a clocked fakesink).
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <thread>

#include "platform/core/Trace.h"
#include "platform/events/ServiceEvents.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundChannel.h"
#include "platform/media/SoundMixer.h"
#include "tests/support/Wav.h"
#include "platform/system/FrameLoop.h"
#include "tests/support/GstPipeline.h"

using namespace platform;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using testrun::makeWav;

// The temporary stream is closed at the end of the statement, so the whole file is on disk when
// this returns.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A Vorbis file made with GStreamer's own encoder; empty path when the encoder is missing.
fs::path makeOgg(const fs::path& path) {
    // gst_init may be called again after the first time, so this does not depend on whether the
    // platform has already started GStreamer. Ten buffers of 4410 samples make 44100, one second
    // at this rate.
    gst_init(nullptr, nullptr);
    std::string desc = "audiotestsrc wave=sine freq=440 volume=0.5 samplesperbuffer=4410 num-buffers=10 "
                       "! audio/x-raw,rate=44100,channels=1 ! vorbisenc ! oggmux ! filesink location=\"" +
                       path.string() + "\"";
    return testrun::runPipeline(desc, 10) ? path : fs::path();
}

// Runs frames until pred holds or the time is up (real time: GStreamer keeps the real clock).
bool pumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    // The loop steps before it asks, so a condition that needs a frame to come true gets one. The
    // last call of pred after the deadline still counts a change that came during the final sleep.
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        FrameLoop::instance().step();
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// The condition never holds, so the full time passes with the frame loop turning. Tests use this
// to show that an unwanted event does not come; a plain sleep would run no frames and prove less.
void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

// Event types a dispatcher sent, in order.
struct EventLog {
    std::vector<std::string> types;
    std::vector<std::pair<double, double>> progress;
    // The listeners keep a pointer to this log, so it must stay at its address for as long as the
    // dispatcher can send. Call this before the action under test, or early events are missed.
    void watch(EventDispatcher& d, std::initializer_list<const char16_t*> names) {
        for (auto name : names)
            d.addEventListener(name, [this](Event& e) {
                types.push_back(toUtf8(e.type()));
                // The cast gives null for other events, so progress can be shorter than types and
                // the two are not matched by index.
                if (auto* p = e.as<ProgressEvent>()) progress.emplace_back(p->bytesLoaded, p->bytesTotal);
            });
    }
    bool has(const std::string& t) const { return std::find(types.begin(), types.end(), t) != types.end(); }
};

// Copying avoids reading floats through a byte pointer that may not be aligned for them. Bytes
// left over after the last whole float are dropped.
std::vector<float> floats(const std::vector<uint8_t>& bytes) {
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Filled in by SetUpTestSuite and read by the tests. The process id in its name keeps runs at the
// same time from sharing files.
fs::path dir;

class SoundTest : public ::testing::Test {
protected:
    // Runs once for each suite built on this class, so SoundFormatTest gets its own fresh set of
    // files after SoundTest has removed its own, or the other way round.
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("velandra-sound-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        writeFile(dir / "sine44k.wav", makeWav(44100, 1, 1.0, 440, 0.5));
        writeFile(dir / "sine22k.wav", makeWav(22050, 1, 1.0, 440, 0.5));
        writeFile(dir / "sine48k-stereo.wav", makeWav(48000, 2, 1.0, 440, 0.5));
        writeFile(dir / "sine2s.wav", makeWav(44100, 1, 2.0, 440, 0.5));
        writeFile(dir / "short.wav", makeWav(44100, 1, 0.25, 440, 0.5));
        writeFile(dir / "text.wav", "this is not a sound at all, only some words in a file\n");
        // Twenty bytes end inside the WAV header, before any sample, so the file starts like a
        // sound but holds none.
        writeFile(dir / "header-only.wav", makeWav(44100, 1, 1.0, 440, 0.5).substr(0, 20));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // The mixer and the frame loop are shared by the whole process. Resetting them here lets a
    // test count channels from zero, whatever the one before it left playing.
    void SetUp() override {
        SoundMixer::setNullOutput(true);
        SoundMixer::reset();
        FrameLoop::instance().reset();
    }
    void TearDown() override { SoundMixer::reset(); }

    // Waiting for failure as well ends the wait at once on a bad file instead of after the full
    // timeout. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value, so callers get the sound even when it failed.
    std::shared_ptr<Sound> loaded(const fs::path& path) {
        auto s = Sound::create(fromUtf8(path.string()));
        EXPECT_TRUE(pumpUntil([&] { return s->isLoaded() || s->failed(); })) << path;
        EXPECT_TRUE(s->isLoaded()) << path;
        return s;
    }
};

TEST_F(SoundTest, LocalWavSendsOpenProgressCompleteWithLengthAndBytes) {
    auto s = Sound::create();
    EventLog log;
    log.watch(*s, {Event::OPEN, ProgressEvent::PROGRESS, Event::COMPLETE, ErrorEvent::IO_ERROR});
    s->load(fromUtf8((dir / "sine44k.wav").string()));
    // The error is part of the condition so that a failed load ends the wait early; the checks
    // below then tell the two apart.
    ASSERT_TRUE(pumpUntil([&] { return log.has("complete") || log.has("ioError"); }));
    ASSERT_GE(log.types.size(), 3u);
    EXPECT_EQ(log.types.front(), "open");
    EXPECT_EQ(log.types.back(), "complete");
    // The last progress comes right before "complete" and carries the full size, so a listener of
    // progress alone still sees the end.
    EXPECT_EQ(log.types[log.types.size() - 2], "progress");
    EXPECT_FALSE(log.has("ioError"));
    double size = double(fs::file_size(dir / "sine44k.wav"));
    EXPECT_EQ(s->bytesTotal(), size);
    EXPECT_EQ(s->bytesLoaded(), size);
    EXPECT_EQ(log.progress.back(), std::make_pair(size, size));
    EXPECT_DOUBLE_EQ(s->length(), 1000);
    // Only one load per sound.
    TraceCapture trace;
    // The second address is refused with a trace line and the first sound is kept: the length
    // stays 1000 ms and does not become the 250 ms of short.wav.
    s->load(fromUtf8((dir / "short.wav").string()));
    EXPECT_TRUE(trace.contains("one address only"));
    EXPECT_DOUBLE_EQ(s->length(), 1000);
}

struct Format {
    const char* file;
    double tolerance;  // frames: resampling may shift the count a little
};

class SoundFormatTest : public SoundTest, public ::testing::WithParamInterface<Format> {};

TEST_P(SoundFormatTest, ExtractsStereoFloatSamplesAt44100) {
    fs::path path = dir / GetParam().file;
    // The Ogg file is made here and not with the others, since a GStreamer without the Vorbis
    // encoder should skip this one case and not fail the suite.
    if (std::string(GetParam().file) == "sine.ogg" && makeOgg(path).empty())
        GTEST_SKIP() << "no Vorbis encoder to make the fixture";
    auto s = loaded(path);
    std::vector<uint8_t> bytes;
    // Asks for more than the second of sound holds, so the returned count is the whole sound after
    // conversion to 44100 Hz.
    double n = s->extract(bytes, 100000, 0);
    EXPECT_NEAR(n, 44100, GetParam().tolerance);
    // A frame is two floats of four bytes, left then right, also for a mono source.
    ASSERT_EQ(bytes.size(), size_t(n) * 8);
    EXPECT_NEAR(s->length(), n * 1000 / 44100, 1e-9);
    auto f = floats(bytes);
    // Over the middle half second: a 440 Hz sine of amplitude 0.5 on both sides.
    size_t from = 11025, to = 33075;
    int crossings = 0;
    float peak = 0;
    for (size_t i = from; i < to; ++i) {
        float l = f[2 * i], r = f[2 * i + 1];
        EXPECT_NEAR(l, r, 1e-3) << i;
        peak = std::max(peak, std::abs(l));
        // Compares with the left sample of the frame before. The range starts well past frame 0,
        // so the index stays inside the data.
        if ((f[2 * i - 2] < 0) != (l < 0)) ++crossings;
        // Stops at the first wrong sample, which would otherwise be followed by thousands of like
        // messages.
        if (HasFailure()) break;
    }
    EXPECT_NEAR(crossings, 440, 3);
    EXPECT_NEAR(peak, 0.5, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Files, SoundFormatTest,
                         ::testing::Values(Format{"sine44k.wav", 0}, Format{"sine22k.wav", 64},
                                           Format{"sine48k-stereo.wav", 64}, Format{"sine.ogg", 64}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so sine48k-stereo.wav becomes sine48k_stereo_wav.
                             std::string n = info.param.file;
                             std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return n;
                         });

TEST_F(SoundTest, ExtractKeepsSamplesExactAndGoesOnWhereItStopped) {
    auto s = loaded(dir / "sine2s.wav");
    EXPECT_DOUBLE_EQ(s->length(), 2000);
    // Rebuilds the 16-bit sample and its way back to float: written with a full scale of 32767 and
    // read back over 32768. For frame 25 the sine is nearly 1, so 16383.4 rounds to 16383 and
    // gives 0.49997.
    auto expect = [](size_t i) {
        return std::lround(0.5 * 32767 * std::sin(2 * std::numbers::pi * 440 * i / 44100)) / 32768.0;
    };
    std::vector<uint8_t> a;
    ASSERT_EQ(s->extract(a, 1000, 0), 1000);
    // Without a start position the read goes on from where the last one ended, and the new samples
    // are added behind those already in the vector.
    ASSERT_EQ(s->extract(a, 1000), 1000);  // appended, from frame 1000
    auto f = floats(a);
    for (size_t i : {0u, 1u, 25u, 999u, 1000u, 1999u}) EXPECT_NEAR(f[2 * i], expect(i), 1e-6) << i;
    // Across the store's inner block boundary (65536 frames).
    std::vector<uint8_t> mid;
    // Frames 65530 to 65539: six lie before the boundary and four after it, so a slip in joining
    // the blocks would show.
    ASSERT_EQ(s->extract(mid, 10, 65530), 10);
    f = floats(mid);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_NEAR(f[2 * i], expect(65530 + i), 1e-6) << i;
        EXPECT_EQ(f[2 * i], f[2 * i + 1]);
    }
    std::vector<uint8_t> tail;
    // Two seconds are 88200 frames, so 100 are left from 88100, and 100 x 8 = 800 bytes.
    EXPECT_EQ(s->extract(tail, 500, 88100), 100);  // only what the sound has
    EXPECT_EQ(tail.size(), 800u);
    EXPECT_EQ(s->extract(tail, 10), 0);  // sequential read is at the end now
    EXPECT_EQ(s->extract(tail, 10, 90000), 0);
    // A negative or NaN count gives 0 just as a start past the end does, and the vector keeps its
    // 800 bytes.
    EXPECT_EQ(s->extract(tail, -5, 0), 0);
    EXPECT_EQ(s->extract(tail, std::nan(""), 0), 0);
    EXPECT_EQ(tail.size(), 800u);
}

TEST_F(SoundTest, PlayAdvancesPositionAndCompletesEvenWhenTheCallerDropsTheChannel) {
    auto s = loaded(dir / "sine44k.wav");
    auto started = Clock::now();
    auto ch = s->play();
    ASSERT_TRUE(ch);
    EXPECT_TRUE(ch->playing());
    EXPECT_EQ(SoundMixer::playingChannels(), 1u);
    int completes = 0;
    double endPosition = -1;
    bool playingAtEnd = true;
    // The channel is reached through the event's target, because ch is already empty when this
    // runs. Holding a shared pointer in the listener instead would keep the channel alive and
    // spoil the check that it is freed.
    ch->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event& e) {
        ++completes;
        auto* target = dynamic_cast<SoundChannel*>(e.target());
        endPosition = target->position();
        playingAtEnd = target->playing();
    });
    ASSERT_TRUE(pumpUntil([&] { return ch->position() > 200; }));
    EXPECT_LT(ch->position(), 1000);
    // A weak pointer watches the channel without owning it, so after the reset below only the
    // platform can be keeping it alive.
    std::weak_ptr<SoundChannel> weak = ch;
    ch.reset();  // it plays on
    ASSERT_TRUE(pumpUntil([&] { return completes > 0; }, 5000));
    // The null output keeps real time: one second of sound takes about a second.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(800));
    EXPECT_FALSE(playingAtEnd);
    EXPECT_NEAR(endPosition, 1000, 0.1);
    EXPECT_EQ(SoundMixer::playingChannels(), 0u);
    EXPECT_TRUE(weak.expired());  // an ended channel nobody holds is freed
    // A few more frames, so that a second completion would be counted.
    pumpFor(100);
    EXPECT_EQ(completes, 1);
}

TEST_F(SoundTest, PlayFromAStartPosition) {
    auto s = loaded(dir / "sine44k.wav");
    auto ch = s->play(700);
    ASSERT_TRUE(ch);
    // The position counts from the start of the sound and not from where play began, so it starts
    // at 700 and still ends at 1000.
    EXPECT_GE(ch->position(), 700);
    bool done = false;
    ch->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event&) { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }, 3000));
    EXPECT_NEAR(ch->position(), 1000, 0.1);
    // Past the end: nothing to play, the channel ends at once.
    auto past = s->play(5000);
    ASSERT_TRUE(past);
    bool pastDone = false;
    // Added after play() returned and still called: even a channel with nothing to play reports
    // its end from a later frame.
    past->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event&) { pastDone = true; });
    EXPECT_TRUE(pumpUntil([&] { return pastDone; }, 2000));
}

TEST_F(SoundTest, LoopsPlayTheGivenNumberOfPassesFromTheStartPosition) {
    auto s = loaded(dir / "short.wav");  // 250 ms
    struct Case {
        int loops;
        int passes;
    };
    // Both 0 and 1 mean a single pass, and 3 means three in all, not three repeats after the
    // first.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
        SCOPED_TRACE(c.loops);
        auto started = Clock::now();
        auto ch = s->play(100, c.loops);
        ASSERT_TRUE(ch);
        bool done = false;
        ch->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event&) { done = true; });
        int wraps = 0;
        double last = ch->position(), lowest = last;
        ASSERT_TRUE(pumpUntil([&] {
            double p = ch->position();
            // A fall of more than 20 ms counts as a jump back to the start; a real one goes from
            // near 250 to 100. The margin keeps small unsteadiness in the reported position from
            // counting.
            if (p + 20 < last) ++wraps;
            last = p;
            lowest = std::min(lowest, p);
            return done;
        }, 4000));
        EXPECT_EQ(wraps, c.passes - 1);
        // Later passes start again from 100 as well; a return to the sound's beginning would push
        // the lowest position below it.
        EXPECT_GE(lowest, 100);
        // A pass from 100 to 250 lasts 150 ms. Asking for 120 leaves room for timing, and three
        // passes must still take 360 ms.
        EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(120 * c.passes));
        EXPECT_NEAR(ch->position(), 250, 0.1);
    }
}

TEST_F(SoundTest, StopEndsWithoutCompletionAndKeepsThePosition) {
    auto s = loaded(dir / "sine44k.wav");
    auto ch = s->play();
    ASSERT_TRUE(ch);
    bool done = false;
    ch->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event&) { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return ch->position() > 150; }));
    ch->stop();
    // Read right after the stop and later compared exactly: a stopped channel's position must not
    // move at all.
    double at = ch->position();
    EXPECT_GT(at, 150);
    EXPECT_LT(at, 900);
    EXPECT_FALSE(ch->playing());
    EXPECT_EQ(SoundMixer::playingChannels(), 0u);
    pumpFor(300);
    EXPECT_FALSE(done);
    EXPECT_EQ(ch->position(), at);
    ch->stop();  // again: harmless
    EXPECT_EQ(ch->position(), at);
}

// Peaks of the output once the channel has been playing a while.
std::pair<double, double> settledPeaks(SoundChannel& ch) {
    // Waits until 300 ms have played, so that the start of the output and the peaks of an earlier
    // channel do not count.
    pumpUntil([&] { return ch.position() > 300; }, 3000);
    double l = 0, r = 0;
    // Five readings 20 ms apart and the largest of each side, since a single reading may be low.
    // This ends well before a one-second sound does.
    for (int i = 0; i < 5; ++i) {
        pumpFor(20);
        l = std::max(l, ch.leftPeak());
        r = std::max(r, ch.rightPeak());
    }
    return {l, r};
}

TEST_F(SoundTest, VolumePanAndGlobalVolumeShapeTheOutput) {
    auto s = loaded(dir / "sine44k.wav");  // amplitude 0.5
    struct Case {
        double volume, pan, global;
        double left, right;
    };
    // The expected peak is 0.5 x volume x global, with volume held to 0..1: 2 plays as 1 and -1 as
    // silence. Pan turns down only the far side: at 0.5 the left is 0.5 x (1 - 0.5) = 0.25 and the
    // right stays 0.5.
    const Case cases[] = {
        {1, 0, 1, 0.5, 0.5},    {0.5, 0, 1, 0.25, 0.25}, {1, 0, 0.5, 0.25, 0.25},
        {0.5, 0, 0.5, 0.125, 0.125}, {1, -1, 1, 0.5, 0},  {1, 1, 1, 0, 0.5},
        {1, 0.5, 1, 0.25, 0.5}, {2, 0, 1, 0.5, 0.5},     {-1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan << " " << c.global);
        SoundMixer::setVolume(c.global);
        auto ch = s->play(0, 0, SoundTransform{c.volume, c.pan});
        ASSERT_TRUE(ch);
        // The channel gives back the volume as it was set, even 2 or -1; the limits apply only to
        // the output.
        EXPECT_EQ(ch->soundTransform().volume, c.volume);
        auto [l, r] = settledPeaks(*ch);
        EXPECT_NEAR(l, c.left, 0.02);
        EXPECT_NEAR(r, c.right, 0.02);
        ch->stop();
    }
}

TEST_F(SoundTest, VolumeChangesReachAPlayingChannel) {
    auto s = loaded(dir / "sine44k.wav");
    auto ch = s->play();
    ASSERT_TRUE(ch);
    // Seeing nearly the full 0.5 first proves that the later drops come from the changes and not
    // from a slow start.
    ASSERT_TRUE(pumpUntil([&] { return ch->leftPeak() > 0.45; }, 3000));
    // The factors multiply: 0.5 x 0.2 = 0.1, then a global volume of 0.5 makes it 0.05. At a
    // global volume of 0 the peaks must be exactly 0.
    ch->setSoundTransform(SoundTransform{0.2, 0});
    EXPECT_TRUE(pumpUntil([&] { return std::abs(ch->leftPeak() - 0.1) < 0.02; }, 1500));
    SoundMixer::setVolume(0.5);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(ch->leftPeak() - 0.05) < 0.01; }, 1500));
    SoundMixer::setVolume(0);
    EXPECT_TRUE(pumpUntil([&] { return ch->leftPeak() == 0 && ch->rightPeak() == 0; }, 1500));
}

TEST_F(SoundTest, SeveralChannelsOfOneSoundPlayApartAndStopAllEndsThemSilently) {
    auto s = loaded(dir / "sine44k.wav");
    auto a = s->play();
    auto b = s->play(500);
    ASSERT_TRUE(a && b);
    int completes = 0;
    for (auto& ch : {a, b}) ch->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event&) { ++completes; });
    EXPECT_EQ(SoundMixer::playingChannels(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return a->position() > 100; }));
    // The two start 500 ms apart in the same sound and run at the same speed. The wide tolerance
    // allows for separate starts and for positions that are not read at the same instant.
    EXPECT_NEAR(b->position() - a->position(), 500, 150);
    a->stop();
    EXPECT_TRUE(b->playing());
    EXPECT_EQ(SoundMixer::playingChannels(), 1u);
    auto c = s->play();
    ASSERT_TRUE(c);
    c->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event&) { ++completes; });
    SoundMixer::stopAll();
    EXPECT_FALSE(b->playing());
    EXPECT_FALSE(c->playing());
    EXPECT_EQ(SoundMixer::playingChannels(), 0u);
    // Longer than b had left to play, so a completion that stopAll() failed to prevent would have
    // arrived by now.
    pumpFor(700);
    EXPECT_EQ(completes, 0);
}

TEST_F(SoundTest, ChannelsAreCapped) {
    auto s = loaded(dir / "sine44k.wav");
    std::vector<std::shared_ptr<SoundChannel>> all;
    // No frame runs while the channels are started, so no place is freed before the limit is
    // tested.
    for (size_t i = 0; i < SoundMixer::MAX_CHANNELS; ++i) all.push_back(s->play());
    for (auto& ch : all) ASSERT_TRUE(ch);
    TraceCapture trace;
    EXPECT_FALSE(s->play());
    EXPECT_TRUE(trace.contains("too many channels"));
    // Stopping gives the place back at once: the next play() works without a frame in between.
    all.front()->stop();
    EXPECT_TRUE(s->play());
}

TEST_F(SoundTest, UnreadableSourcesGiveIoError) {
    // A missing file, a file that is no sound, one cut inside its header, two schemes that are not
    // loaded, and an empty address. All must fail alike, and the message must quote the address
    // just as it was given.
    const std::string cases[] = {
        (dir / "missing.wav").string(), (dir / "text.wav").string(), (dir / "header-only.wav").string(),
        "ftp://127.0.0.1/sine.wav", "data:audio/wav;base64,UklGRg==", "",
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        TraceCapture trace;
        auto s = Sound::create();
        EventLog log;
        log.watch(*s, {Event::COMPLETE, ErrorEvent::IO_ERROR});
        String text;
        s->addEventListener(ErrorEvent::IO_ERROR, [&](Event& e) { text = e.as<ErrorEvent>()->text; });
        s->load(fromUtf8(url));
        ASSERT_TRUE(pumpUntil([&] { return !log.types.empty(); }, 5000));
        // Keeps the loop running after the error, so that a second error or a late "complete"
        // would appear in the log.
        pumpFor(50);
        EXPECT_EQ(log.types, std::vector<std::string>{"ioError"});
        EXPECT_EQ(toUtf8(text), "Error #2032: Stream Error. URL: " + url);
        EXPECT_TRUE(s->failed());
        EXPECT_EQ(s->length(), 0);
        EXPECT_FALSE(s->play());
        EXPECT_TRUE(trace.contains("sound: cannot load"));
    }
    // Never loaded: nothing to play.
    EXPECT_FALSE(Sound::create()->play());
}

TEST_F(SoundTest, HttpSoundPlaysWhileItIsStillArriving) {
    for (const char* var : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"}) ::unsetenv(var);
    std::string wav = readFile(dir / "sine44k.wav");
    httplib::Server server;
    server.set_keep_alive_max_count(1);  // no idle connection holds stop() up
    server.Get("/sine.wav", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(wav.size(), "audio/wav", [&](size_t offset, size_t, httplib::DataSink& sink) {
            // A slow server: a quarter of the file every 150 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            // Adding one to the rounded-down quarter means four calls are always enough: 10 bytes
            // go as 3, 3, 3 and 1 instead of five times 2. The minimum keeps the last piece inside
            // the file.
            size_t n = std::min(wav.size() / 4 + 1, wav.size() - offset);
            sink.write(wav.data() + offset, n);
            return true;
        });
    });
    // Binding comes before the thread starts, so the port is known here and the address can be
    // built from it.
    int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string base = "http://127.0.0.1:" + std::to_string(port);

    auto s = Sound::create();
    EventLog log;
    log.watch(*s, {ProgressEvent::PROGRESS, Event::COMPLETE, ErrorEvent::IO_ERROR});
    s->load(fromUtf8(base + "/sine.wav"));
    // Play as soon as some of it has been decoded.
    ASSERT_TRUE(pumpUntil([&] { return s->length() > 0 || log.has("ioError"); }));
    // Some sound is decoded while the transfer is still under way; without this check the test
    // would also pass on a sound that had loaded completely.
    EXPECT_FALSE(log.has("complete"));
    auto ch = s->play();
    ASSERT_TRUE(ch);
    bool done = false;
    ch->addEventListener(SoundChannel::SOUND_COMPLETE, [&](Event&) { done = true; });
    // Playback must go on through the parts that arrive after it began. The file takes about 600
    // ms to send and a second to play.
    ASSERT_TRUE(pumpUntil([&] { return done; }, 6000));
    EXPECT_TRUE(log.has("complete"));
    EXPECT_EQ(s->bytesTotal(), double(wav.size()));
    EXPECT_EQ(s->bytesLoaded(), double(wav.size()));
    ASSERT_GE(log.progress.size(), 2u);
    EXPECT_LT(log.progress.front().first, double(wav.size()));  // progress came while loading
    EXPECT_DOUBLE_EQ(s->length(), 1000);
    EXPECT_NEAR(ch->position(), 1000, 0.1);

    // Closed half way: what came stays, no "complete".
    auto closed = Sound::create();
    EventLog closedLog;
    closedLog.watch(*closed, {Event::COMPLETE, ErrorEvent::IO_ERROR});
    closed->load(fromUtf8(base + "/sine.wav"));
    ASSERT_TRUE(pumpUntil([&] { return closed->length() > 0; }));
    closed->close();
    double kept = closed->length();
    // Longer than the whole slow transfer, so data still coming in after close() would have
    // changed the length or sent an event.
    pumpFor(700);
    EXPECT_TRUE(closedLog.types.empty());
    EXPECT_EQ(closed->length(), kept);
    EXPECT_LT(kept, 1000);
    EXPECT_TRUE(closed->play());

    // Creating a sound with an address starts the load. The listener added next still hears the
    // failure, because it is sent later, from the frame loop.
    auto missing = Sound::create(fromUtf8(base + "/missing.wav"));
    bool failed = false;
    missing->addEventListener(ErrorEvent::IO_ERROR, [&](Event&) { failed = true; });
    EXPECT_TRUE(pumpUntil([&] { return failed; }, 5000));
    // The serving thread returns only after stop(), so join() has to come second. Both are needed
    // before the test ends: the handler refers to local variables, and destroying a thread that
    // was not joined ends the program.
    server.stop();
    serving.join();
}

}  // namespace
