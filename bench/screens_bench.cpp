// Opening each page of the page table from the home screen until the page, its title and the
// main animation have settled, every frame stepped and drawn at 1080x1920 device pixels (the
// time is the whole swap; "frames" counts them, "median_ms" and "slowest_ms" are the median and
// the slowest one, in thread CPU time so that a busy machine does not count); and one frame of
// the stopwatch while it counts. The yardstick, BM_FullFrameBlend, is one full-frame ARGB32 blend
// with Cairo at the same size. Goals: every swap frame under 8 ms and their median under 2.5
// blends; the stopwatch's frame under 2 ms. Web pages use the headless web view, which draws
// nothing of its own.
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

// The running app together with the host it draws on. The benchmarks drive it by sending a page
// request and then stepping frames until atHome() or settled() holds.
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
        // The design size comes from the artwork, so the artwork is loaded before the host can be
        // made.
        host = std::make_unique<platform::HeadlessHost>(art->width, art->height, 1080, 1920);
        app = appManager::mains::AppLauncher::start(host->stage(), art);
        // Stops at home or after 400 frames, without reporting which. The benchmarks that use the
        // app wait for home again themselves.
        for (int i = 0; i < 400 && !atHome(); ++i) host->step();
    }
    ~App() {
        // The app was started on the host's stage, so it is let go while that stage still exists.
        app.reset();
        host.reset();
    }
    appManager::animatedPages::pageManager::PageManager* pages() const { return app->pageManagerObject.get(); }
    // Home is the main animation on its home frame with its notice sent, the page manager on frame
    // 1 and no page in its container. The order of the tests matters: readiness and anim are
    // checked before anything is read through them.
    bool atHome() const {
        auto* anim = app->mainAnim.get();
        return app->appIsReady() && anim && anim->currentFrame() == static_cast<int>(anim->homeFrame) &&
               anim->noticeSent && pages()->currentFrame() == 1 && !pages()->pageContainer->currentPage();
    }
    // The opposite end of the swap: the main animation on its internal frame, page manager and
    // title on their last frames. A swap still pending is ruled out too, or the page about to be
    // replaced could pass for the new one.
    bool settled() const {
        auto* anim = app->mainAnim.get();
        auto* title = app->titleManager.get();
        return anim && anim->currentFrame() == static_cast<int>(anim->internalFrame) && anim->noticeSent &&
               pages()->currentFrame() == pages()->totalFrames() && !pages()->swapPending() &&
               title->currentFrame() == title->totalFrames();
    }
    // Only sends the request. The swap plays out over the frames stepped afterwards, so callers
    // follow this with framesUntil().
    void request(const String& id, int level) {
        auto link = std::make_shared<contents::LinkData>();
        link->id = id;
        link->level = level;
        auto e = std::make_shared<appManager::event::AppEventContent>(link);
        app->dispatchEvent(*e);
    }
    // Steps and draws until the test holds; the frames' times in ms.
    std::vector<double> framesUntil(const std::function<bool()>& done, int maxFrames = 300) {
        // The test comes before each step, so a condition that already holds gives an empty list
        // and draws nothing. Reaching maxFrames ends the loop just as quietly, so a caller who
        // must know has to repeat the test. A test that is never true runs exactly maxFrames
        // frames, which serves as a fixed warm-up.
        std::vector<double> times;
        for (int i = 0; i < maxFrames && !done(); ++i) {
            // Read after done() has run, so the cost of the test is not charged to the frame.
            const double t0 = threadMs();
            host->step();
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

// Only the frames from the request to the settled page are on the library's clock; reaching home
// before and after is paused out. The counters come from the separate per-frame times, gathered
// over all iterations.
void BM_OpenPage(benchmark::State& state, const char16_t* id) {
    App& a = shared();
    double slowest = 0, frames = 0, runs = 0;
    std::vector<double> all;
    for (auto _ : state) {
        state.PauseTiming();
        Hints::hide();
        a.framesUntil([&] { return a.atHome(); });
        a.request(id, -1);
        state.ResumeTiming();
        // settled() looks at frames and the pending swap but not at whether a page is there, so
        // home is excluded by its own test.
        auto times = a.framesUntil([&] { return a.settled() && !a.atHome(); });
        state.PauseTiming();
        if (!a.settled()) state.SkipWithError("the page did not settle");
        for (double t : times) slowest = std::max(slowest, t);
        all.insert(all.end(), times.begin(), times.end());
        frames += times.size();
        ++runs;
        a.request(u"home", 0);
        a.framesUntil([&] { return a.atHome(); });
        state.ResumeTiming();
    }
    // The average number of frames for one opening; the check avoids dividing by zero when no
    // iteration ran.
    state.counters["frames"] = runs ? frames / runs : 0;
    state.counters["slowest_ms"] = slowest;
    if (!all.empty()) {
        // Puts the middle value in its place without sorting the rest. With an even count this is
        // the upper of the two middle values: of four times, the third smallest. An empty list has
        // no middle, hence the test above.
        std::nth_element(all.begin(), all.begin() + long(all.size() / 2), all.end());
        state.counters["median_ms"] = all[all.size() / 2];
    }
}

// The yardstick: one full-frame ARGB32 blend (a half-transparent frame over another).
void BM_FullFrameBlend(benchmark::State& state) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1080, 1920);
    cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1080, 1920);
    cairo_t* fill = cairo_create(layer);
    // The alpha of 0.5 is what makes this a blend: Cairo's default operator must then combine each
    // pixel with the one beneath, where an opaque layer could simply be copied.
    cairo_set_source_rgba(fill, 0.3, 0.6, 0.5, 0.5);
    cairo_paint(fill);
    cairo_destroy(fill);
    cairo_t* cr = cairo_create(target);
    for (auto _ : state) {
        cairo_set_source_surface(cr, layer, 0, 0);
        cairo_paint(cr);
        // Cairo may hold drawing back, so it is flushed before the pixels are reached directly,
        // and each iteration pays for its whole blend.
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(layer);
    cairo_surface_destroy(target);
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

// Each id is used twice, as the link id of the request and as the end of the benchmark's name, so
// adding one here is enough to measure another page.
const char16_t* const kPages[] = {u"MatalebAmoozande_filter", u"Video_Angizeshi_filter", u"Videoamoozeshi_filter",
                                  u"Darbarema", u"moarefi", u"ScrollerArzyabi", u"Shomarande", u"GoWeb",
                                  u"TamasBama", u"View", u"SafheMan", u"Musics", u"AmoozeshBaziha", u"NoNet"};

// The initialiser runs before main, so the benchmarks are known by the time BENCHMARK_MAIN starts
// them; the bool exists only to carry it. Registering by hand lets one function serve many pages,
// each under its own name: u"View" becomes BM_OpenPage/View.
const bool registered = [] {
    benchmark::RegisterBenchmark("BM_FullFrameBlend", BM_FullFrameBlend)->Unit(benchmark::kMillisecond);
    // The lambda runs long after this loop has ended, so it copies the pointer; the literal it
    // points to lives as long as the program.
    for (const char16_t* id : kPages)
        benchmark::RegisterBenchmark(("BM_OpenPage/" + platform::toUtf8(id)).c_str(),
                                     [id](benchmark::State& s) { BM_OpenPage(s, id); })
            ->Unit(benchmark::kMillisecond);
    for (const char16_t* id : {u"Shomarande", u"NoNet"})
        benchmark::RegisterBenchmark(("BM_SettledFrame/" + platform::toUtf8(id)).c_str(),
                                     [id](benchmark::State& s) { BM_SettledFrame(s, id); })
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_StopwatchRunningFrame", BM_StopwatchRunningFrame)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
