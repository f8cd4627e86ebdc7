// Artwork: parsing the demonstration file, and building its document tree from it. Then a
// chain of symbols each holding the next, as deep as a file may nest them: one frame stepped
// and drawn should cost in proportion to the depth, not its square.
#include <benchmark/benchmark.h>

#include "app/Unicode.h"
#include "platform/artwork/Artwork.h"
#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"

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

// Symbols s0 > s1 > ... > s<depth-1>, each two frames long so every playhead moves; the last
// holds a square that moves between its frames.
std::string chainArtwork(int depth) {
    std::string xml = "<artwork width=\"200\" height=\"200\" document=\"s0\">\n";
    for (int i = 0; i < depth; ++i) {
        xml += "<symbol id=\"s" + std::to_string(i) + "\" frames=\"2\">";
        if (i + 1 < depth)
            xml += "<clip symbol=\"s" + std::to_string(i + 1) + "\" x=\"0.1\"/>";
        else
            xml += "<shape x=\"10\"><key frame=\"2\" x=\"20\"/><rect width=\"5\" height=\"5\" "
                   "fill=\"#336699\"/></shape>";
        xml += "</symbol>\n";
    }
    return xml + "</artwork>\n";
}

void BM_DeepChainFrame(benchmark::State& state) {
    setTraceQuiet(true);
    const int depth = int(state.range(0));
    auto art = Artwork::parse(chainArtwork(depth), "chain.xml", ".");
    HeadlessHost host(200, 200);
    host.stage().addChild(art->createDocument());
    host.setRenderEachFrame(true);
    host.step(2);
    for (auto _ : state) host.step();
    state.SetComplexityN(depth);
}
BENCHMARK(BM_DeepChainFrame)
    ->RangeMultiplier(2)
    ->Range(16, Artwork::kMaxNesting)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
