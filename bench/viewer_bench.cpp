// The media viewer's heavy steps.
// - SphereFrame: the sphere view turned by one step and the stage drawn at 1080x1920 device
//   pixels, with the sphere of the viewer's display area (a 4096 x 2048 source); goal: 8 ms.
// - DecodeAndFit: a 4000 x 3000 JPEG decoded for the still-picture box of the viewer at
//   1080x1920 (the decoder reduces while it decodes) and fitted into it; goal: 60 ms on one
//   core. DecodeFull is the same file decoded whole, for comparison.
// - LightImageFromCache: an image element set up with a web address whose copy is in the
//   download cache, until it shows its 300 x 200 picture (decoded in process).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/appManager/displayContentElemets/LightImage.h"
#include "app/darkBox/BitmapSphere.h"
#include "app/darkBox/FlatImage.h"
#include "app/darkBox/PictureLoader.h"
#include "app/darkBox/SphereImage.h"
#include "app/netManager/urlSaver/URLSaver.h"
#include "app/wrokersJob/WorkerFunctions.h"
#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/net/FakeHttpTransport.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/Timer.h"
#include "tests/app/viewer/Pictures.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The viewer's display area on a 768 x 1366 design below its 96-unit banner.
constexpr double kAreaW = 768, kAreaH = 1366 - 96;
constexpr double kScreenScale = 1080.0 / 768;

void BM_SphereFrame(benchmark::State& state) {
    platform::setTraceQuiet(true);
    Clock::useVirtual(true);
    HeadlessHost host(768, 1366, 1080, 1920);
    host.stage().color = 0x000000;
    const int side = std::min(int(4 * std::max(kAreaW, kAreaH)), darkBox::SphereImage::maxSide);
    auto map = viewertest::sphereMap(1024, 512);
    auto source = darkBox::SphereImage::sphereSource(*map, side);
    auto holder = Container::create();
    holder->setY(96);
    auto sphere = darkBox::BitmapSphere::create(*source);
    sphere->setX(kAreaW / 2);
    sphere->setY(kAreaH / 2);
    holder->addChild(sphere);
    host.stage().addChild(holder);
    host.render();
    double theta = 180;
    for (auto _ : state) {
        theta += 1;
        sphere->render(theta, 60);
        benchmark::DoNotOptimize(host.render());
    }
    state.counters["triangles"] = double(sphere->ball()->triangles().size());
    host.stage().removeChild(holder);
}
BENCHMARK(BM_SphereFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

const Bytes& bigJpeg() {
    static Bytes b = viewertest::jpeg(*viewertest::landscape(4000, 3000), 90);
    return b;
}

void BM_DecodeAndFit(benchmark::State& state) {
    const Bytes& file = bigJpeg();
    const Rect area{0, 0, kAreaW, kAreaH};
    auto need = [](int w, int h) { return std::min(kAreaW / w, kAreaH / h) * kScreenScale; };
    int decodedW = 0;
    for (auto _ : state) {
        auto bitmap = darkBox::PictureLoader::decode(file, need);
        decodedW = bitmap->width();
        auto box = Container::create();
        benchmark::DoNotOptimize(darkBox::FlatImage::fitInto(*box, bitmap, area));
    }
    state.counters["decodedWidth"] = decodedW;
}
BENCHMARK(BM_DecodeAndFit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeFull(benchmark::State& state) {
    const Bytes& file = bigJpeg();
    for (auto _ : state) benchmark::DoNotOptimize(darkBox::PictureLoader::decode(file, nullptr));
}
BENCHMARK(BM_DecodeFull)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LightImageFromCache(benchmark::State& state) {
    platform::setTraceQuiet(true);
    Clock::useVirtual(true);
    const fs::path dir = fs::temp_directory_path() / "velandra-viewer-bench";
    fs::remove_all(dir);
    files::setDataDirectory(dir);
    HeadlessHost host(768, 1366);
    auto net = FakeHttpTransport::install();
    const String url = u"http://velandra.test/photo.jpg";
    FakeHttpReply reply;
    reply.body = viewertest::jpeg(*viewertest::landscape(1024, 768), 85);
    net->respond(url, reply);
    using appManager::displayContentElemets::LightImage;
    LightImage::acitvateAnimation = false;
    auto load = [&](bool& fromCache) {
        auto e = std::make_shared<LightImage>();
        bool done = false;
        e->addEventListener(Event::COMPLETE, [&](Event&) { done = true; });
        host.stage().addChild(e);
        e->setUp(url, false, 300, 200);
        // File reads and writes finish on threads of their own: they get a moment between frames.
        for (int i = 0; i < 20000 && !done; ++i) {
            FrameLoop::instance().step();
            if (!done) std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        fromCache = e->fromCache();
        host.stage().removeChild(e);
        return done;
    };
    bool cached = false;
    if (!load(cached)) {
        state.SkipWithError("the first download did not complete");
        return;
    }
    for (auto _ : state) {
        if (!load(cached) || !cached) {
            state.SkipWithError("not served from the cache");
            break;
        }
    }
    HttpRequest::resetTransport();
    PersistentObject::closeAll();
    files::setDataDirectory({});
    fs::remove_all(dir);
}
BENCHMARK(BM_LightImageFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
