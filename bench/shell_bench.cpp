// Start-up of the app on the headless host with animations skipped (read the artwork, build
// the document, settings and page table, intro skipped) until "HOME_IS_READY"; and the frame
// time of the home screen at 1080x1920 device pixels (one frame stepped and drawn).
// Goals: home in under 150 ms, a frame in under 4 ms.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/AppStart.h"
#include "app/Velandra.h"
#include "app/appManager/animatedPages/MainAnim.h"
#include "app/appManager/event/AppEvent.h"
#include "app/appManager/mains/AppLauncher.h"
#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"

namespace fs = std::filesystem;

namespace {

const fs::path& appFolder() {
    return benchapp::appFolder("velandra-shell-bench");
}

using benchapp::resetRun;

using benchapp::Run;

// Starts the app and runs frames until "HOME_IS_READY".
void startToHomeReady(Run& run, int surfaceW = 0, int surfaceH = 0) {
    platform::PlatformInfo::setApplicationDirectory(appFolder());
    auto art = appManager::mains::AppLauncher::loadArtwork();
    run.host = std::make_unique<platform::HeadlessHost>(art->width, art->height, surfaceW, surfaceH);
    platform::Artwork::setCurrent(art);
    auto document = std::dynamic_pointer_cast<Velandra>(art->createDocument());
    document->addEventListener(appManager::event::AppEvent::HOME_IS_READY,
                               [&run](platform::Event&) { run.homeReady = true; });
    run.host->stage().color = art->background;
    run.host->stage().frameRate = art->frameRate;
    run.host->stage().addChild(document);
    run.app = document;
    for (int i = 0; i < 10 && !run.homeReady; ++i) run.host->step();
}

void BM_StartToHomeReady(benchmark::State& state) {
    platform::setTraceQuiet(true);
    for (auto _ : state) {
        state.PauseTiming();
        resetRun();
        Run run;
        state.ResumeTiming();
        startToHomeReady(run);
        if (!run.homeReady) state.SkipWithError("HOME_IS_READY was not sent");
        state.PauseTiming();
        run.app.reset();
        run.host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToHomeReady)->Unit(benchmark::kMillisecond);

// A frame of the still home screen: the frame runs, and the renderer draws only what changed
// (nothing, once every container has settled).
void BM_HomeFrame1080x1920(benchmark::State& state) {
    platform::setTraceQuiet(true);
    resetRun();
    Run run;
    startToHomeReady(run, 1080, 1920);
    // On to the home frame with every container settled.
    for (int i = 0; i < 30; ++i) run.host->step();
    if (!run.app->appIsReady()) state.SkipWithError("home was not reached");
    for (auto _ : state) {
        run.host->step();
        benchmark::DoNotOptimize(run.host->render());
    }
    run.app.reset();
    run.host.reset();
}
BENCHMARK(BM_HomeFrame1080x1920)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
