// A busy screen: 1,000 shapes and 100 tweening clips on a 750x1334 stage. One benchmark
// renders a frame, the other steps frames without rendering (timeline, tweens, broadcasts).
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/core/Trace.h"
#include "platform/display/Clip.h"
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

void BM_RenderFrame(benchmark::State& state) {
    setTraceQuiet(true);
    HeadlessHost host(750, 1334);
    buildScene(host.stage());
    host.step(1);
    for (auto _ : state) benchmark::DoNotOptimize(host.render().data()[0]);
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
