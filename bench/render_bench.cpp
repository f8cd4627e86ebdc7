// A busy screen: 1,000 shapes and 100 tweening clips on a 750x1334 stage: a frame rendered
// (kept:0 draws every path anew, as the frame after a change does; kept:1 is a still screen
// whose drawings' pixels are kept), a frame stepped and rendered while the clips move, and
// frames stepped without rendering (timeline, tweens, broadcasts). Then a screen like the
// app's home at 1080x1920 device pixels (goal: under 4 ms), with and without kept pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "platform/core/Trace.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"
#include "platform/host/headless/HeadlessHost.h"

using namespace platform;

namespace {

struct Lcg {
    uint32_t s = 12345;
    double next() {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / double(1 << 24);
    }
};

constexpr uint32_t kPalette[] = {0x7CC6A4, 0xF7A98B, 0x8DB8E8, 0xFFD66B, 0xCDEBC5, 0xB9A4D6, 0xF4F1EA};

void buildScene(Stage& stage) {
    stage.color = 0xFFF8EE;
    Lcg rnd;
    auto root = Container::create();
    stage.addChild(root);
    for (int i = 0; i < 1000; ++i) {
        auto s = Shape::create();
        auto& g = s->graphics();
        double w = 20 + rnd.next() * 120, h = 20 + rnd.next() * 80;
        uint32_t c = kPalette[i % 7];
        if (i % 10 == 0) {
            GradientFill gf;
            gf.colors = {c, kPalette[(i + 3) % 7]};
            gf.alphas = {1, 0.6};
            gf.ratios = {0, 255};
            gf.matrix = {w / 1638.4, 0, 0, h / 1638.4, w / 2, h / 2};
            g.beginGradientFill(gf);
        } else {
            g.beginFill(c, i % 3 == 0 ? 0.7 : 1);
        }
        switch (i % 3) {
            case 0:
                g.drawRect(0, 0, w, h);
                break;
            case 1:
                g.drawRoundRect(0, 0, w, h, 24);
                break;
            default:
                g.drawEllipse(0, 0, w, h);
                break;
        }
        g.endFill();
        if (i % 5 == 0) {
            g.lineStyle(2, 0x2F4858);
            g.drawRect(0, 0, w, h);
        }
        s->setX(rnd.next() * 700);
        s->setY(rnd.next() * 1300);
        s->setRotation(i % 4 == 0 ? rnd.next() * 90 : 0);
        root->addChild(s);
    }
    for (int i = 0; i < 100; ++i) {
        auto t = std::make_shared<Timeline>();
        t->totalFrames = 60;
        Placement p;
        p.depth = 1;
        p.lastFrame = 60;
        p.name = u"puff";
        uint32_t c = kPalette[i % 7];
        p.make = [c] {
            auto s = Shape::create();
            s->graphics().beginFill(c);
            s->graphics().drawCircle(0, 0, 30);
            s->graphics().endFill();
            return s;
        };
        double x = rnd.next() * 700, y = rnd.next() * 1300;
        p.keys = {KeyFrame{1, x, y, 1, 1, 0, 1, true}, KeyFrame{30, x + 40, y - 30, 1.3, 1.3, 45, 0.6, true},
                  KeyFrame{60, x, y, 1, 1, 0, 1, false}};
        t->placements.push_back(std::move(p));
        auto clip = Clip::create();
        clip->setTimeline(t);
        root->addChild(clip);
    }
}

// The home screen on a 768x1366 design: a full-surface background, a header band with a
// gradient and a title, ten rounded gradient buttons with labels, five lines of Persian text
// (presentation forms, visual order, as the app hands them over), three icons and a photo
// card masked by a rounded rectangle.
constexpr const char16_t* kPersian[] = {
    u"\uFE8E\uFBFF\uFEE7\uFEA9 \uFEE1\uFEFC\uFEB3",
    u"\uFE8F\uFEEE\uFEA7 \uFE8F\uFE8E\uFE98\uFB90",
    u"\uFEEA\uFEB3\uFEAD\uFEAA\uFEE3 \uFB93\uFEE7\uFEAD \uFEAF\uFEED\uFEAD",
    u"\uFEEA\uFEE7\uFE8E\uFEA7 \uFE96\uFEB3\uFEED\uFEA9 \uFE8F\uFE81",
    u"\uFEE5\uFE8E\uFEE7 \uFEEA\uFEBC\uFED7 \uFE90\uFEB7 \uFEE9\uFE8E\uFEE3",
};

GradientFill verticalGradient(double x, double y, double w, double h, uint32_t top, uint32_t bottom) {
    GradientFill g;
    g.colors = {top, bottom};
    g.alphas = {1, 1};
    g.ratios = {0, 255};
    // The unit box turned a quarter so the colours run from top to bottom.
    g.matrix = {0, h / 1638.4, -w / 1638.4, 0, x + w / 2, y + h / 2};
    return g;
}

std::shared_ptr<TextField> persianField(const String& text, double w, double h, double size,
                                        uint32_t colour) {
    auto f = TextField::create();
    f->setEmbedFonts(true);
    TextFormat fmt;
    fmt.font = u"Nazli";
    fmt.size = size;
    fmt.color = colour;
    fmt.align = TextFormatAlign::Right;
    f->setDefaultTextFormat(fmt);
    f->setWidth(w);
    f->setHeight(h);
    f->setText(text);
    return f;
}

// A checked picture, cut to a disc for an icon.
std::shared_ptr<BitmapData> picture(int n, uint32_t a, uint32_t b, bool disc) {
    auto bmp = BitmapData::create(n, n, true, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double dx = x - n / 2.0, dy = y - n / 2.0;
            if (!disc || dx * dx + dy * dy < n * n / 4.0)
                bmp->setPixel32(x, y, ((x / 8 + y / 8) % 2) ? a : b);
        }
    return bmp;
}

void buildHome(Stage& stage) {
    stage.color = 0x10202A;
    auto root = Container::create();
    stage.addChild(root);

    auto background = Shape::create();
    background->graphics().beginFill(0xF4F1EA);
    background->graphics().drawRect(0, 0, 768, 1366);
    background->graphics().endFill();
    root->addChild(background);

    auto header = Shape::create();
    header->graphics().beginGradientFill(verticalGradient(0, 0, 768, 180, 0x2A7F62, 0x7CC6A4));
    header->graphics().drawRect(0, 0, 768, 180);
    header->graphics().endFill();
    root->addChild(header);
    auto title = persianField(kPersian[0], 500, 70, 44, 0xFFFFFF);
    title->setX(240);
    title->setY(60);
    root->addChild(title);

    for (int i = 0; i < 10; ++i) {
        auto button = Container::create();
        auto& g = button->graphics();
        g.beginGradientFill(verticalGradient(0, 0, 330, 96, kPalette[i % 7], 0x2F4858));
        g.drawRoundRect(0, 0, 330, 96, 36);
        g.endFill();
        g.lineStyle(2, 0x2F4858, 0.5);
        g.drawRoundRect(0, 0, 330, 96, 36);
        auto label = persianField(kPersian[(i + 1) % 5], 300, 56, 30, 0x1A1A1A);
        label->setX(15);
        label->setY(20);
        button->addChild(label);
        button->setX(i % 2 ? 36 : 402);
        button->setY(220 + (i / 2) * 120);
        root->addChild(button);
    }

    for (int i = 0; i < 4; ++i) {
        auto line = persianField(kPersian[(i + 2) % 5], 696, 44, 26, 0x2F4858);
        line->setX(36);
        line->setY(830 + i * 48);
        root->addChild(line);
    }

    for (int i = 0; i < 3; ++i) {
        auto b = Bitmap::create(picture(96, 0xFF264653, 0xFFE9C46A, true), true);
        b->setX(60 + i * 240);
        b->setY(1040);
        root->addChild(b);
    }

    // The photo card: a picture and a caption strip under a rounded mask.
    auto card = Container::create();
    auto photo = Bitmap::create(picture(256, 0xFFE76F51, 0xFF8DB8E8, false), true);
    photo->setScaleX(696 / 256.0);
    photo->setScaleY(160 / 256.0);
    card->addChild(photo);
    auto strip = Shape::create();
    strip->graphics().beginFill(0x000000, 0.4);
    strip->graphics().drawRect(0, 110, 696, 50);
    strip->graphics().endFill();
    card->addChild(strip);
    card->setX(36);
    card->setY(1160);
    root->addChild(card);
    auto mask = Shape::create();
    mask->graphics().beginFill(0xFF00FF);
    mask->graphics().drawRoundRect(36, 1160, 696, 160, 40);
    mask->graphics().endFill();
    root->addChild(mask);
    card->setMask(mask);
}

// kept:0 draws every path anew each frame (no kept pixels), as a frame right after a change
// does; kept:1 is the steady state of a screen where little moves. Each frame is told that
// something changed, else the renderer would hand back the last image without drawing.
void BM_RenderFrame(benchmark::State& state) {
    setTraceQuiet(true);
    HeadlessHost host(750, 1334);
    buildScene(host.stage());
    host.step(1);
    host.renderer().setPixelCache(state.range(0));
    for (auto _ : state) {
        displayChanged();
        benchmark::DoNotOptimize(host.render().data()[0]);
    }
    state.counters["kept_MB"] = host.renderer().pixelCacheBytes() / 1048576.0;
}
BENCHMARK(BM_RenderFrame)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The 100 clips tween (they move, turn and fade every frame) while the 1,000 shapes stand
// still: a frame stepped and rendered.
void BM_StepAndRenderFrame(benchmark::State& state) {
    setTraceQuiet(true);
    HeadlessHost host(750, 1334);
    buildScene(host.stage());
    host.step(1);
    for (auto _ : state) {
        host.step(1);
        benchmark::DoNotOptimize(host.render().data()[0]);
    }
}
BENCHMARK(BM_StepAndRenderFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RenderHome1080x1920(benchmark::State& state) {
    setTraceQuiet(true);
    HeadlessHost host(768, 1366, 1080, 1920);
    buildHome(host.stage());
    host.step(1);
    host.renderer().setPixelCache(state.range(0));
    // RENDER_BENCH_SHOT=file.png keeps a picture of a frame in the steady state for a look.
    if (const char* shot = std::getenv("RENDER_BENCH_SHOT")) {
        for (int i = 0; i < 3; ++i) {
            displayChanged();
            host.render();
        }
        host.writePng(shot);
    }
    for (auto _ : state) {
        displayChanged();
        benchmark::DoNotOptimize(host.render().data()[0]);
    }
    state.counters["kept_MB"] = host.renderer().pixelCacheBytes() / 1048576.0;
}
BENCHMARK(BM_RenderHome1080x1920)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_Step1000Frames(benchmark::State& state) {
    setTraceQuiet(true);
    HeadlessHost host(750, 1334);
    buildScene(host.stage());
    for (auto _ : state) host.step(1000);
    state.counters["per_frame"] = benchmark::Counter(
        double(state.iterations()) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Step1000Frames)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
