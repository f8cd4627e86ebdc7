// Start-up of the app on the headless host with animations skipped (read the artwork, build
// the document, settings and page table, intro skipped) until "HOME_IS_READY"; and the frame
// time of the home screen at 1080x1920 device pixels (one frame stepped and drawn).
// Goals: home in under 150 ms, a frame in under 4 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/Velandra.h"
#include "app/appManager/animatedPages/MainAnim.h"
#include "app/appManager/event/AppEvent.h"
#include "app/appManager/mains/AppLauncher.h"
#include "app/appManager/mains/History.h"
#include "app/contents/Contents.h"
#include "app/dataManager/GlobalStorage.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/Application.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"

namespace fs = std::filesystem;

namespace {

// An application folder like the shipped one whose settings skip the animations.
const fs::path& appFolder() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "velandra-shell-bench";
        fs::create_directories(d / "Data");
        fs::path src = fs::path(VELANDRA_SOURCE_DIR) / "Data";
        // Every data and artwork file (the artwork includes files beside it); config.xml below.
        for (const auto& entry : fs::directory_iterator(src))
            if (entry.path().extension() == ".xml" && entry.path().filename() != "config.xml")
                fs::copy_file(entry.path(), d / "Data" / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
        std::ifstream in(src / "config.xml");
        std::stringstream text;
        text << in.rdbuf();
        std::string config = text.str();
        auto at = config.find("<skipAnimations>false</skipAnimations>");
        if (at != std::string::npos) config.replace(at, 38, "<skipAnimations>true</skipAnimations>");
        std::ofstream(d / "Data" / "config.xml") << config;
        platform::files::setDataDirectory(d / "userdata");
        return d;
    }();
    return dir;
}

void resetRun() {
    appManager::mains::AppWithContent::resetForTests();
    appManager::mains::History::resetForTests();
    contents::Contents::resetForTests();
    sliderMenu::SliderManager::resetForTests();
    stageManager::StageManager::resetForTests();
    Obj::resetForTests();
    dataManager::GlobalStorage::resetForTests();
    DevicePrefrence::resetForTests();
    platform::timers::clearAll();
    platform::Application::instance().reset();
}

struct Run {
    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<Velandra> app;
    bool homeReady = false;
};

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
