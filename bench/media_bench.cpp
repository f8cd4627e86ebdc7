// The banner's animated GIF: frames stepped and drawn while a GIF of many tiny frames plays.
// Time per frame, and what the process holds: rss_MB after the first 3,000 frames (100 s of
// playing at 30 frames a second), grow_MB over the next 3,000, and left_MB once the view has
// left the stage and the renderer has let go of its frames.
#include <benchmark/benchmark.h>

#include <fstream>

#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/RemoteImageView.h"
#include "platform/net/FakeHttpTransport.h"
#include "platform/system/Clock.h"
#include "platform/system/Timer.h"
#include "tests/support/ManyFrameGif.h"

using namespace platform;

namespace {

double rssMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096 / (1 << 20);
}

void BM_BannerManyFrames(benchmark::State& state) {
    setTraceQuiet(true);
    Clock::useVirtual(true);
    timers::clearAll();
    const int frames = int(state.range(0));
    auto net = FakeHttpTransport::install();
    std::string gif = testgif::manyFrameGif(frames, 2);  // 20 ms a frame, 1 x 1
    FakeHttpReply reply;
    reply.body = Bytes(gif.begin(), gif.end());
    net->respond(u"http://banner.test/b.gif", reply);
    double rss = 0, grow = 0, left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            HeadlessHost host(400, 100);
            host.setRenderEachFrame(true);
            auto view = RemoteImageView::create(400, 80);
            host.stage().addChild(view);
            view->setSource(u"http://banner.test/b.gif");
            host.step(3000);
            rss = rssMB();
            state.ResumeTiming();
            host.step(3000);
            state.PauseTiming();
            grow = rssMB() - rss;
            host.stage().removeChild(view.get());
            view.reset();
            host.step(200);
            host.render();
            left = rssMB();
        }
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = rss;
    state.counters["grow_MB"] = grow;
    state.counters["left_MB"] = left;
    state.counters["per_frame"] = benchmark::Counter(double(state.iterations()) * 3000,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    HttpRequest::resetTransport();
    timers::clearAll();
    Clock::useVirtual(false);
}
BENCHMARK(BM_BannerManyFrames)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
