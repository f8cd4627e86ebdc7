// A pop-up opened over the home screen at 1080x1920 device pixels: the stage snapshot at a
// tenth of the visible area with its blur (what the window does on every fifth frame and
// whenever it moves; goal under 8 ms), the request itself (title, body layout, first
// backdrop), and one frame of the opening animation stepped and drawn.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/AppStart.h"
#include "app/Hints.h"
#include "app/PopMenu1.h"
#include "app/Velandra.h"
#include "app/appManager/mains/AppLauncher.h"
#include "app/popForm/PopMenuContent.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/render/Filters.h"
#include "platform/render/Renderer.h"
#include "platform/system/PlatformInfo.h"

namespace fs = std::filesystem;

namespace {

const fs::path& appFolder() {
    return benchapp::appFolder("velandra-popups-bench");
}

using benchapp::Run;

// The app at home on a 1080x1920 surface, or null.
bool startAtHome(Run& run) {
    platform::setTraceQuiet(true);
    benchapp::resetRun();
    platform::PlatformInfo::setApplicationDirectory(appFolder());
    auto art = appManager::mains::AppLauncher::loadArtwork();
    run.host = std::make_unique<platform::HeadlessHost>(art->width, art->height, 1080, 1920);
    run.app = appManager::mains::AppLauncher::start(run.host->stage(), art);
    for (int i = 0; i < 300 && run.app && !run.app->appIsReady(); ++i) run.host->step();
    run.host->step(30);
    return run.app && run.app->appIsReady() && PopMenu1::isExists();
}

std::shared_ptr<popForm::PopMenuContent> message() {
    return std::make_shared<popForm::PopMenuContent>(
        u"تصویر با موفقیت در گالری ذخیره شد.", nullptr,
        std::vector<popForm::PopMenuEntry>{popForm::PopMenuEntry(u"بازگشت")});
}

// The window's capture: the whole stage through a scale of 0.1 into a white bitmap of a tenth
// of the visible area, smoothed, then blurred 5 by 5 at quality 2.
void BM_BackdropSnapshotAndBlur(benchmark::State& state) {
    Run run;
    if (!startAtHome(run)) return state.SkipWithError("the app did not reach home");
    auto& stage = run.host->stage();
    const platform::Rect area = stageManager::StageManager::stageVisibleArea();
    const platform::Rect delta = stageManager::StageManager::stageDelta();
    const int w = std::max(1, static_cast<int>(area.width * 0.1));
    const int h = std::max(1, static_cast<int>(area.height * 0.1));
    const platform::Matrix m{0.1, 0, 0, 0.1, delta.width / 2 * 0.1, delta.height / 2 * 0.1};
    for (auto _ : state) {
        auto bitmap = platform::BitmapData::create(w, h, false, 0xFFFFFFFF);
        platform::drawInto(*bitmap, stage, m, 1, nullptr, true);
        platform::applyFilter(*bitmap, platform::BlurFilter{5, 5, 2});
        benchmark::DoNotOptimize(bitmap);
    }
}
BENCHMARK(BM_BackdropSnapshotAndBlur)->Unit(benchmark::kMillisecond);

// The request: side menu closed, title placed, the body laid out, the card sized.
void BM_PopUpRequest(benchmark::State& state) {
    Run run;
    if (!startAtHome(run)) return state.SkipWithError("the app did not reach home");
    for (auto _ : state) {
        PopMenu1::popUp(u"پیام", nullptr, message(), 0);
        state.PauseTiming();
        PopMenu1::close();
        run.host->step(3);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PopUpRequest)->Unit(benchmark::kMillisecond);

// One frame of the opening, stepped and drawn: the window moves, so its backdrop is captured
// again on each of them.
void BM_OpeningFrame1080x1920(benchmark::State& state) {
    Run run;
    if (!startAtHome(run)) return state.SkipWithError("the app did not reach home");
    for (auto _ : state) {
        state.PauseTiming();
        PopMenu1::close();
        run.host->step(3);
        PopMenu1::popUp(u"پیام", nullptr, message(), 0);
        run.host->step();
        state.ResumeTiming();
        run.host->step();
        benchmark::DoNotOptimize(run.host->render());
    }
}
BENCHMARK(BM_OpeningFrame1080x1920)->Unit(benchmark::kMillisecond);

// A frame of the shown window, which stands still: its backdrop is only placed, and captured
// again on every fifth frame.
void BM_ShownFrame1080x1920(benchmark::State& state) {
    Run run;
    if (!startAtHome(run)) return state.SkipWithError("the app did not reach home");
    PopMenu1::popUp(u"پیام", nullptr, message(), 0);
    run.host->step(10);
    for (auto _ : state) {
        run.host->step();
        benchmark::DoNotOptimize(run.host->render());
    }
}
BENCHMARK(BM_ShownFrame1080x1920)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
