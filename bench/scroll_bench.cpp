// One frame of a long scrolling page during a fling, at 1080x1920 device pixels: 50 to 5000 rows
// (the argument), each a card with a picture, a Persian title and a line of Persian text, under
// a vertical-free scroller that is kept gliding (pushed again whenever it slows, turned round at
// the ends). The frame is the scroller's step and everything else of the frame loop, then the
// drawing. The 50-row page is the yardstick: rows off the screen should cost nothing. Goal:
// under 4 ms at 5000 rows, and within 1.5 times the 50-row frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/ScrollDX.h"
#include "app/TextPutter.h"
#include "app/UnicodeStatic.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Container.h"
#include "platform/display/TextField.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/Clock.h"

using namespace platform;

namespace {

const char* const kTitles[] = {"بازی با رنگ‌ها", "شمارش تا ده", "قصه‌ی شب", "حافظه‌ی تصویری", "نقاشی آزاد"};
const char* const kLines[] = {
    "والدین می‌توانند با بازی‌های ساده به رشد ذهنی فرزندشان کمک کنند.",
    "هر بخش حدود ۱۵ دقیقه وقت می‌گیرد و می‌توان آن را تکرار کرد.",
    "هوش و استعداد کودک را باید با دقت و حوصله ارزیابی کرد.",
};

constexpr double kRowHeight = 150;

// A small picture: a soft two-colour disc on a tinted square.
std::shared_ptr<BitmapData> picture(int i) {
    const int n = 112;
    const uint32_t tints[] = {0xFFD6ECEA, 0xFFF6E3C1, 0xFFF3D3CE, 0xFFDCE6F2};
    auto bmp = BitmapData::create(n, n, false, tints[i % 4]);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double d = std::hypot(x - n / 2.0, y - n / 2.0);
            if (d < 36) bmp->setPixel32(x, y, d < 30 ? 0xFF4A9D9C : 0xFFF6BD60);
        }
    return bmp;
}

std::shared_ptr<TextField> field(double x, double y, double w, double size, uint32_t colour, const char* text) {
    auto f = TextField::create();
    f->setEmbedFonts(true);
    TextFormat fmt;
    fmt.font = u"Nazli";
    fmt.size = size;
    fmt.color = colour;
    fmt.align = TextFormatAlign::Right;
    f->setDefaultTextFormat(fmt);
    f->setWidth(w);
    f->setHeight(size * 1.6);
    TextPutter::OnButton(f, S(text), true);
    f->setX(x);
    f->setY(y);
    return f;
}

struct Page {
    std::filesystem::path storage;
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<Container> holder, page;
    std::shared_ptr<ScrollDX> scroller;
    int rows;

    explicit Page(int rows) : rows(rows) {
        setTraceQuiet(true);
        Clock::useVirtual(true);
        storage = std::filesystem::temp_directory_path() / ("velandra-scroll-bench-" + std::to_string(getpid()));
        files::setDataDirectory(storage);
        UnicodeStatic::setID(u"unicodTextTemp");
        host = std::make_unique<HeadlessHost>(768, 1366, 1080, 1920);
        host->stage().color = 0xF7F3EC;
        holder = Container::create();
        host->stage().addChild(holder);
        page = Container::create();
        for (int i = 0; i < rows; ++i) {
            auto row = Container::create();
            row->setY(i * kRowHeight);
            row->graphics().beginFill(0xFFFFFF);
            row->graphics().drawRoundRect(24, 12, 720, kRowHeight - 24, 32, 32);
            row->graphics().endFill();
            auto pic = Bitmap::create(picture(i), true);
            pic->setX(600);
            pic->setY(19);
            row->addChild(pic);
            row->addChild(field(48, 24, 530, 30, 0x3D4B5C, kTitles[i % std::size(kTitles)]));
            row->addChild(field(48, 76, 530, 20, 0x6B7785, kLines[i % std::size(kLines)]));
            page->addChild(row);
        }
        holder->addChild(page);
        scroller = std::make_shared<ScrollDX>(page, Rect{0, 0, 768, 1366}, std::nullopt, true);
        host->step();
        host->render();
    }
    ~Page() {
        scroller.reset();
        host.reset();
        UnicodeStatic::tempStrings = nullptr;
        PersistentObject::closeAll();
        files::setDataDirectory({});
        std::filesystem::remove_all(storage);
    }

    // Keeps the fling going: pushed again when slow, toward the far end or back.
    void keepFlinging() {
        const double y = page->y(), bottom = 1366 - rows * kRowHeight;
        if (std::abs(scroller->Vy()) > 30) return;
        scroller->stepSlide(0, y < bottom + 3000 ? 90 : -90);
    }
};

void BM_FlingFrame1080x1920(benchmark::State& state) {
    Page p(int(state.range(0)));
    p.scroller->stepSlide(0, -90);
    double travel = 0;
    for (auto _ : state) {
        p.keepFlinging();
        const double y = p.page->y();
        p.host->step();
        travel += std::abs(p.page->y() - y);
        benchmark::DoNotOptimize(p.host->render());
    }
    // Design units the page moved per frame, on average: the fling is real.
    state.counters["travel"] = travel / double(state.iterations());
}
BENCHMARK(BM_FlingFrame1080x1920)
    ->ArgName("rows")
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
