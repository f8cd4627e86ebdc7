// Opening each page of the page table from the home screen until the page, its title and the
// main animation have settled and are drawn at rest, and going back home the same way, every
// frame stepped and drawn at 1080x1920 device pixels (the time is both swaps; "frames" counts the opening's
// frames, "median_ms" and "slowest_ms" are the median and the slowest of them, "back_frames",
// "back_median_ms" and "back_slowest_ms" the same of the return, all in thread CPU time so that
// a busy machine does not count); and one frame of the stopwatch while it counts. The yardstick
// is one full-frame ARGB32 blend with Cairo at the same size: BM_FullFrameBlend, and "blend_ms",
// the median of blends timed between the swaps of each page, so that every row carries its own;
// "median_blends", "slowest_blends" and their "back_" pair are the swap frames in those blends.
// Goals: every swap frame within 6 blends and their median within 2.5, both ways; the
// stopwatch's frame under 2 ms. Web pages use the headless web view, which draws nothing of its
// own.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <time.h>

#include <algorithm>
#include <filesystem>

#include "app/DevicePrefrence.h"
#include "app/Hints.h"
#include "app/Obj.h"
#include "app/Velandra.h"
#include "app/appManager/animatedPages/MainAnim.h"
#include "app/appManager/animatedPages/TitleManager.h"
#include "app/appManager/animatedPages/pageManager/PageContainer.h"
#include "app/appManager/animatedPages/pageManager/PageManager.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/mains/App.h"
#include "app/appManager/mains/AppLauncher.h"
#include "app/appManager/mains/History.h"
#include "app/classFolder/counter.h"
#include "app/contents/Contents.h"
#include "app/contents/LinkData.h"
#include "app/dataManager/GlobalStorage.h"
#include "app/popForm/PopMenu.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/system/Application.h"
#include "platform/system/Clock.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"
#include "platform/system/UrlOpener.h"

namespace fs = std::filesystem;
using platform::String;

namespace {

// Counts only the calling thread, so work done on other threads is not in the figure. Seconds and
// nanoseconds are joined as milliseconds: 2 s and 500,000 ns give 2000.5.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct App {
    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<Velandra> app;

    App() {
        platform::setTraceQuiet(true);
        platform::UrlOpener::setRecording(true);
        platform::files::setDataDirectory(fs::temp_directory_path() / "velandra-screens-bench");
        platform::Clock::useVirtual(true);
        platform::PlatformInfo::setApplicationDirectory(VELANDRA_SOURCE_DIR);
        auto art = appManager::mains::AppLauncher::loadArtwork();
        host = std::make_unique<platform::HeadlessHost>(art->width, art->height, 1080, 1920);
        app = appManager::mains::AppLauncher::start(host->stage(), art);
        for (int i = 0; i < 400 && !atHome(); ++i) host->step();
    }
    ~App() {
        app.reset();
        host.reset();
    }
    appManager::animatedPages::pageManager::PageManager* pages() const {
        return app->pageManagerObject.get();
    }
    bool atHome() const {
        auto* anim = app->mainAnim.get();
        return app->appIsReady() && anim && anim->currentFrame() == static_cast<int>(anim->homeFrame) &&
               anim->noticeSent && pages()->currentFrame() == 1 && !pages()->pageContainer->currentPage();
    }
    bool settled() const {
        auto* anim = app->mainAnim.get();
        auto* title = app->titleManager.get();
        return anim && anim->currentFrame() == static_cast<int>(anim->internalFrame) && anim->noticeSent &&
               pages()->currentFrame() == pages()->totalFrames() && !pages()->swapPending() &&
               title->currentFrame() == title->totalFrames();
    }
    void request(const String& id, int level) {
        auto link = std::make_shared<contents::LinkData>();
        link->id = id;
        link->level = level;
        auto e = std::make_shared<appManager::event::AppEventContent>(link);
        app->dispatchEvent(*e);
    }
    // Steps and draws until the test holds; the frames' times in ms. The last one draws the
    // stage at rest when the renderer still owes that (one that painted kept layers).
    std::vector<double> framesUntil(const std::function<bool()>& done, int maxFrames = 300) {
        std::vector<double> times;
        for (int i = 0; i < maxFrames && !done(); ++i) {
            const double t0 = threadMs();
            host->step();
            benchmark::DoNotOptimize(host->render());
            times.push_back(threadMs() - t0);
        }
        if (!host->renderer().isCurrent(host->stage())) {
            const double t0 = threadMs();
            benchmark::DoNotOptimize(host->render());
            times.push_back(threadMs() - t0);
        }
        return times;
    }
};

// Built on first use, so a run filtered to the blend alone never starts the app. The benchmarks
// share this one instance, so each has to bring it back home when it finishes.
App& shared() {
    static App a;
    return a;
}

// The yardstick: one full-frame ARGB32 blend (a half-transparent frame over another).
struct Blend {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1080, 1920);
    cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1080, 1920);
    cairo_t* cr = cairo_create(target);
    Blend() {
        cairo_t* fill = cairo_create(layer);
        cairo_set_source_rgba(fill, 0.3, 0.6, 0.5, 0.5);
        cairo_paint(fill);
        cairo_destroy(fill);
    }
    ~Blend() {
        cairo_destroy(cr);
        cairo_surface_destroy(layer);
        cairo_surface_destroy(target);
    }
    void once() {
        cairo_set_source_surface(cr, layer, 0, 0);
        cairo_paint(cr);
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    double ms() {
        const double t0 = threadMs();
        once();
        return threadMs() - t0;
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_FullFrameBlend(benchmark::State& state) {
    Blend blend;
    for (auto _ : state) blend.once();
}

void BM_OpenPage(benchmark::State& state, const char16_t* id) {
    App& a = shared();
    Blend blend;
    double runs = 0;
    std::vector<double> open, back, blends;
    for (auto _ : state) {
        state.PauseTiming();
        Hints::hide();
        a.framesUntil([&] { return a.atHome(); });
        for (int i = 0; i < 8; ++i) blends.push_back(blend.ms());
        a.request(id, -1);
        state.ResumeTiming();
        auto times = a.framesUntil([&] { return a.settled() && !a.atHome(); });
        state.PauseTiming();
        if (!a.settled()) state.SkipWithError("the page did not settle");
        open.insert(open.end(), times.begin(), times.end());
        a.request(u"home", 0);
        state.ResumeTiming();
        times = a.framesUntil([&] { return a.atHome(); });
        if (!a.atHome()) state.SkipWithError("home did not settle");
        back.insert(back.end(), times.begin(), times.end());
        ++runs;
    }
    if (!runs) return;
    const double b = median(blends);
    auto report = [&](const std::string& prefix, const std::vector<double>& t) {
        const double slowest = t.empty() ? 0 : *std::max_element(t.begin(), t.end());
        state.counters[prefix + "frames"] = double(t.size()) / runs;
        state.counters[prefix + "median_ms"] = median(t);
        state.counters[prefix + "slowest_ms"] = slowest;
        state.counters[prefix + "median_blends"] = median(t) / b;
        state.counters[prefix + "slowest_blends"] = slowest / b;
    };
    report("", open);
    report("back_", back);
    state.counters["blend_ms"] = b;
}

void BM_StopwatchRunningFrame(benchmark::State& state) {
    App& a = shared();
    a.framesUntil([&] { return a.atHome(); });
    a.request(u"Shomarande", 1);
    a.framesUntil([&] { return a.settled(); });
    // Looked up only once the page has settled, as the stopwatch comes with the page.
    auto* watch = classFolder::counter::current();
    if (!watch) {
        state.SkipWithError("no stopwatch");
        return;
    }
    watch->startTimer();
    // The test never holds, so exactly 40 frames pass untimed and what starting the watch sets off
    // can die down first.
    a.framesUntil([] { return false; }, 40);
    for (auto _ : state) {
        a.host->step();
        benchmark::DoNotOptimize(a.host->render());
    }
    // Stopped before leaving, so that it does not count on into the benchmarks that follow.
    watch->stopTimer();
    a.request(u"home", 0);
    a.framesUntil([&] { return a.atHome(); });
}

// A settled page whose content stands still, for comparison with the counting stopwatch.
void BM_SettledFrame(benchmark::State& state, const char16_t* id) {
    // Takes the same steps as the stopwatch benchmark, apart from starting the watch. On
    // Shomarande the difference between the two is therefore what the counting itself costs.
    App& a = shared();
    a.framesUntil([&] { return a.atHome(); });
    a.request(id, 1);
    a.framesUntil([&] { return a.settled(); });
    a.framesUntil([] { return false; }, 40);
    for (auto _ : state) {
        a.host->step();
        benchmark::DoNotOptimize(a.host->render());
    }
    a.request(u"home", 0);
    a.framesUntil([&] { return a.atHome(); });
}

const char16_t* const kPages[] = {u"MatalebAmoozande_filter",
                                  u"Video_Angizeshi_filter",
                                  u"Videoamoozeshi_filter",
                                  u"Darbarema",
                                  u"moarefi",
                                  u"ScrollerArzyabi",
                                  u"Shomarande",
                                  u"GoWeb",
                                  u"TamasBama",
                                  u"View",
                                  u"SafheMan",
                                  u"Musics",
                                  u"AmoozeshBaziha",
                                  u"NoNet"};

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_FullFrameBlend", BM_FullFrameBlend)->Unit(benchmark::kMillisecond);
    for (const char16_t* id : kPages)
        benchmark::RegisterBenchmark(("BM_OpenPage/" + platform::toUtf8(id)).c_str(),
                                     [id](benchmark::State& s) { BM_OpenPage(s, id); })
            ->Unit(benchmark::kMillisecond);
    for (const char16_t* id : {u"Shomarande", u"NoNet"})
        benchmark::RegisterBenchmark(("BM_SettledFrame/" + platform::toUtf8(id)).c_str(),
                                     [id](benchmark::State& s) { BM_SettledFrame(s, id); })
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_StopwatchRunningFrame", BM_StopwatchRunningFrame)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
