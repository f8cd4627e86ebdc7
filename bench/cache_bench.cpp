// The picture job of the worker pool: 32 photos of 1600 x 1200 (JPEG) decoded and fitted
// into 400 x 300, answered on the frame loop, on 1, 2 or 4 workers and on the main thread.
// Wall time per batch is what a page full of pictures waits.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "app/BitmapEffects.h"
#include "app/wrokersJob/WorkerFunctions.h"
#include "platform/core/Trace.h"
#include "platform/storage/Files.h"
#include "platform/storage/SecureStore.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"

using wrokersJob::WorkerFunctions;
namespace fs = std::filesystem;

namespace {

// Shared by the submit loop, the wait in runBatch() and the item counts, so the reported rate
// stays in pictures per second whatever its value.
constexpr int kBatch = 32;

// The JPEG is built on the first call and kept until the process ends. Every job of both
// benchmarks gets the same bytes, so their results can be compared.
const platform::Bytes& photo() {
    static const platform::Bytes jpg = [] {
        auto b = platform::BitmapData::create(1600, 1200, false, 0xFF000000);
        // Each colour channel follows its own pattern, so the codec has real detail to work
        // through and not one flat colour. At x 10, y 20 red is 90, green 60 and blue 30 (10 ^
        // 20).
        for (int y = 0; y < 1200; ++y)
            for (int x = 0; x < 1600; ++x)
                b->setPixel32(x, y,
                              0xFF000000u | uint32_t((x * 7 + y) % 256) << 16 | uint32_t((y * 3) % 256) << 8 |
                                  uint32_t((x ^ y) % 256));
        return BitmapEffects::createJPG(*b, 85);
    }();
    return jpg;
}

// A scratch application folder (with or without the worker program file) and storage.
struct Scratch {
    fs::path root;
    explicit Scratch(bool withWorkerFile) {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/velandra-cache-bench-XXXXXX";
        root = mkdtemp(tmpl);
        fs::create_directories(root / "app" / "Data");
        // The unnamed stream creates an empty file and closes it at the semicolon.
        if (withWorkerFile) std::ofstream(root / "app" / "Data" / "bgWork4.worker");
        platform::files::setDataDirectory(root / "data");
        platform::SecureStore::setCurrent(std::make_shared<platform::MemorySecureStore>());
        platform::PlatformInfo::setApplicationDirectory(root / "app");
    }
    // The settings made here are process-wide, and the library may call a benchmark function
    // several times while it settles the iteration count, so each run has to undo them. The folder
    // goes last, once nothing is set to point into it.
    ~Scratch() {
        WorkerFunctions::resetForTests();
        platform::timers::clearAll();
        platform::FrameLoop::instance().reset();
        platform::files::setDataDirectory({});
        platform::SecureStore::setCurrent(nullptr);
        platform::PlatformInfo::reset();
        // With an error code remove_all reports a failure instead of throwing, and a throw from a
        // destructor would end the process.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Submits the whole batch before stepping the loop, so that several workers can be busy at once.
// Only an answer of three values counts towards the 32 awaited. The receiver refers to the local
// counter, which therefore has to outlive the last answer.
void runBatch() {
    int answered = 0;
    auto receiver = WorkerFunctions::receiver([&](WorkerFunctions::Answer& a) {
        if (a.value.size() == 3) ++answered;
    });
    for (int i = 0; i < kBatch; ++i) WorkerFunctions::createBitmapFromByte(photo(), receiver, true, 400, 300);
    while (answered < kBatch) platform::FrameLoop::instance().step();
}

void BM_PictureJobsOnWorkers(benchmark::State& state) {
    platform::setTraceQuiet(true);
    platform::Clock::useVirtual(false);
    Scratch scratch(true);
    // Starting the workers is kept out of the measurement: the loop is stepped until they are
    // ready, and only then does the first timed batch begin.
    WorkerFunctions::setUp(uint32_t(state.range(0)));
    while (!WorkerFunctions::isReady) platform::FrameLoop::instance().step();
    for (auto _ : state) runBatch();
    state.SetItemsProcessed(state.iterations() * kBatch);
}
// Without UseRealTime the library would go by the main thread's CPU time, which leaves out the
// decoding done on the workers.
BENCHMARK(BM_PictureJobsOnWorkers)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PictureJobsOnMainThread(benchmark::State& state) {
    platform::setTraceQuiet(true);
    platform::Clock::useVirtual(false);
    Scratch scratch(false);
    for (auto _ : state) runBatch();
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PictureJobsOnMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
