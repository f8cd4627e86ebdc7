// A 1280x720 VP8 clip (made here by GStreamer from a moving test pattern) decoded and drawn,
// smoothed, into a 1280x720 stage: one iteration is one new picture decoded, handed to the loop
// and the stage rendered. The process is held to one core, decoder threads included, so
// items_per_second is frames per second on one core (goal: at least 0.95 of the yardstick).
// Also the drawing alone, with the same picture each frame, and the yardstick in the same run:
// the clip decoded to a fakesink as gst-launch-1.0 would (filesrc ! matroskademux ! vp8dec !
// fakesink), frames per second on the same core.
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/core/Trace.h"
#include "platform/display/DisplayVersion.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/GstAudio.h"
#include "platform/media/GstVideoStream.h"
#include "platform/media/Video.h"
#include "tests/support/GstPipeline.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 1280, kH = 720, kFrames = 150;

const fs::path& clipPath() {
    static fs::path path = [] {
        fs::path p =
            fs::temp_directory_path() / ("velandra-video-bench-" + std::to_string(getpid()) + ".webm");
        std::string desc =
            "videotestsrc pattern=zone-plate kx2=20 ky2=20 kt=1 num-buffers=" + std::to_string(kFrames) +
            " ! video/x-raw,width=" + std::to_string(kW) + ",height=" + std::to_string(kH) +
            ",framerate=30/1 ! vp8enc deadline=1 cpu-used=8 target-bitrate=4000000 "
            "! webmmux ! filesink location=\"" +
            p.string() + "\"";
        if (!testrun::runPipeline(desc, 120)) std::abort();
        return p;
    }();
    return path;
}

struct Player {
    HeadlessHost host{kW, kH};
    std::shared_ptr<Video> video = Video::create(kW, kH);
    std::shared_ptr<VideoStream> stream;
    bool ended = false;

    Player() {
        media::setVideoUnpaced(true);
        media::useGstreamerVideo();
        video->smoothing = true;
        host.stage().addChild(video);
        stream = VideoStream::create(nullptr);
        stream->addEventListener(NetStatusEvent::NET_STATUS, [this](Event& e) {
            if (e.as<NetStatusEvent>()->code() == VideoStream::PLAY_STOP) ended = true;
        });
        video->attachNetStream(stream);
        stream->play(fromUtf8(clipPath().string()));
    }
    ~Player() {
        stream->close();
        VideoStream::setFactory(nullptr);
        media::setVideoUnpaced(false);
    }
    // Steps frames until a new picture has been handed over; at the end, back to the start.
    void nextPicture() {
        uint64_t shown = stream->framesShown();
        while (stream->framesShown() == shown) {
            if (ended) {
                ended = false;
                stream->seek(0);
            }
            host.step();
            if (stream->framesShown() == shown) std::this_thread::yield();
        }
    }
};

void BM_DecodeAndDrawVideo(benchmark::State& state) {
    Player p;
    p.nextPicture();
    for (auto _ : state) {
        p.nextPicture();
        benchmark::DoNotOptimize(p.host.render().data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("1280x720 VP8, smoothed, one core");
}
BENCHMARK(BM_DecodeAndDrawVideo)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void BM_DrawVideoFrame(benchmark::State& state) {
    Player p;
    p.nextPicture();
    p.stream->pause();
    for (auto _ : state) {
        displayChanged();  // as a new picture would: a still stage is not drawn again
        benchmark::DoNotOptimize(p.host.render().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawVideoFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeToFakesink(benchmark::State& state) {
    std::string desc = "filesrc location=\"" + clipPath().string() +
                       "\" ! matroskademux ! vp8dec ! fakesink sync=false name=sink";
    int64_t frames = 0;
    for (auto _ : state) {
        if (!testrun::runPipeline(desc, 120)) {
            state.SkipWithError("the clip did not play to its end");
            return;
        }
        frames += kFrames;
    }
    state.SetItemsProcessed(frames);
    state.SetLabel("yardstick: gst-launch-1.0 ... vp8dec ! fakesink, one core");
}
BENCHMARK(BM_DecodeToFakesink)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // One core for everything, decoder threads included: they inherit the mask.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &set)) ++first;
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        sched_setaffinity(0, sizeof(set), &set);
    }
    setenv("VELANDRA_AUDIO", "null", 0);
    if (!media::ensureGstreamer()) return 1;
    clipPath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove(clipPath(), ec);
    return 0;
}
