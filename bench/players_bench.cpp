// The in-app video player showing a 1280x720 stream on a 1080x1920 screen: each iteration a new
// picture arrives (two alternate, so nothing is drawn from a kept copy), the frame is stepped
// (knob placement, timers) and the stage is drawn.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "app/videoPlayer/myVideoPlayer.h"
#include "platform/artwork/Artwork.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/VideoStream.h"
#include "platform/storage/Files.h"
#include "platform/system/Clock.h"

using namespace platform;

namespace {

// Colour a with bands of b, 40 high, at every 80th row: nine bands, the last from 640 to 680.
std::shared_ptr<BitmapData> picture(uint32_t a, uint32_t b) {
    auto bmp = BitmapData::create(1280, 720, false, a);
    for (int y = 0; y < 720; y += 80) bmp->fillRect({0, double(y), 1280, 40}, b);
    return bmp;
}

void BM_InAppPlayerFrame1080x1920(benchmark::State& state) {
    setTraceQuiet(true);
    Clock::useVirtual(true);
    const auto dir = std::filesystem::temp_directory_path() / "velandra-players-bench";
    std::filesystem::create_directories(dir / "Data");
    // One byte is enough: the pictures shown come from the scripted stream below, not from this
    // file.
    std::ofstream(dir / "Data" / "clip.webm") << "x";
    files::setApplicationDirectory(dir);
    // Has to be current before the player is created, since createByClass() is called on it
    // further down.
    Artwork::setCurrent(Artwork::load(std::string(VELANDRA_SOURCE_DIR) + "/Data/velandra.xml"));

    // The scene is laid out in 768 x 1366 units and drawn on 1080 x 1920 pixels, a scale of about
    // 1.406.
    HeadlessHost host(768, 1366, 1080, 1920);
    auto backdrop = Container::create();
    backdrop->graphics().beginFill(0x10171C, 1);
    backdrop->graphics().drawRect(0, 0, 768, 1366);
    backdrop->graphics().endFill();
    host.stage().addChild(backdrop);
    auto player = std::dynamic_pointer_cast<videoPlayer::myVideoPlayer>(
        Artwork::current()->createByClass(u"videoPlayer.myVideoPlayer"));
    player->setY(400);
    host.stage().addChild(player);
    videoPlayer::myVideoPlayer::playeMyVideo(u"Data/clip.webm");
    // Asked for only after the play call, so that the last stream is the one the player has just
    // opened.
    auto stream = ScriptedVideoStream::last();
    stream->deliverMetaData(60, 1280, 720);
    // Both pictures are painted ahead, which keeps the cost of filling them out of the timed loop.
    const std::shared_ptr<BitmapData> frames[2] = {picture(0xFF3A8683, 0xFFF6BD60),
                                                   picture(0xFF62B1AC, 0xFFE58F7E)};
    // Ten untimed frames let the player take in the metadata before measuring starts.
    for (int i = 0; i < 10; ++i) host.step();

    int n = 0;
    for (auto _ : state) {
        // The position moves a thirtieth of a second per picture and wraps before the 60 given in
        // the metadata: n = 45 gives 1.5, n = 1799 about 59.97, and n = 1800 is back at 0. The
        // parity of the same n picks the picture, so n is raised only on the next line.
        stream->setTime((n % 1800) / 30.0);
        stream->deliverFrame(frames[n++ & 1]);
        host.step();
        benchmark::DoNotOptimize(host.render());
    }
    // The player leaves the stage and its shared state is reset while the artwork and the folder
    // are still there; those go afterwards.
    host.stage().removeChildren();
    videoPlayer::myVideoPlayer::resetForTests();
    Artwork::setCurrent(nullptr);
    files::setApplicationDirectory({});
    std::filesystem::remove_all(dir);
}
// Five runs are made, and only their aggregates, such as mean, median and deviation, are printed.
BENCHMARK(BM_InAppPlayerFrame1080x1920)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
