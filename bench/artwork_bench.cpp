// Artwork: parsing the demonstration file, and building its document tree from it. Then a
// chain of symbols each holding the next, as deep as a file may nest them: one frame stepped
// and drawn should cost in proportion to the depth, not its square. Then one layer of many
// shapes, plain and masked: building it should cost in proportion to the shapes.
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

// One symbol whose layer holds `shapes` squares, masked by a layer of its own when `masked`.
std::string wideLayerArtwork(int shapes, bool masked) {
    std::string xml = "<artwork width=\"200\" height=\"200\" document=\"wide\">\n<symbol id=\"wide\">";
    if (masked)
        xml += "<layer name=\"m\" mask=\"true\"><shape><rect width=\"100\" height=\"100\"/></shape></layer>";
    xml += masked ? "<layer maskedBy=\"m\">" : "<layer>";
    for (int i = 0; i < shapes; ++i)
        xml += "<shape x=\"" + std::to_string(i % 200) + "\"><rect width=\"1\" height=\"1\"/></shape>\n";
    return xml + "</layer></symbol>\n</artwork>\n";
}

void BM_WideLayerBuild(benchmark::State& state) {
    setTraceQuiet(true);
    const int shapes = int(state.range(0));
    auto art = Artwork::parse(wideLayerArtwork(shapes, state.range(1) != 0), "wide.xml", ".");
    for (auto _ : state) benchmark::DoNotOptimize(art->createDocument());
    state.SetComplexityN(shapes);
}
BENCHMARK(BM_WideLayerBuild)
    ->ArgsProduct({{1000, 4000, 16000, 64000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
