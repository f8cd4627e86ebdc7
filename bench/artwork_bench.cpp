// Artwork: parsing the demonstration file, and building its document tree from it.
#include <benchmark/benchmark.h>

#include "app/Unicode.h"
#include "platform/artwork/Artwork.h"
#include "platform/core/Trace.h"

using namespace platform;

namespace {

const std::string kFile = std::string(VELANDRA_SOURCE_DIR) + "/Data/demo.xml";

void BM_LoadDemoArtwork(benchmark::State& state) {
    setTraceQuiet(true);
    for (auto _ : state) benchmark::DoNotOptimize(Artwork::load(kFile));
}
BENCHMARK(BM_LoadDemoArtwork)->Unit(benchmark::kMicrosecond);

void BM_BuildDemoDocumentShaped(benchmark::State& state) {
    setTraceQuiet(true);
    auto art = Artwork::load(kFile);
    Unicode shaper;
    Artwork::setTextHook([&](StringView t) { return shaper.toUnicode(String(t)); });
    for (auto _ : state) benchmark::DoNotOptimize(art->createDocument());
    Artwork::setTextHook(nullptr);
}
BENCHMARK(BM_BuildDemoDocumentShaped)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
