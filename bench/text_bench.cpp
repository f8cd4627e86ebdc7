// Text layout of 100 shaped Persian lines (presentation forms, visual order) in Nazli 20:
//  - SingleLines: each line into its own one-line field, then its text width (button labels);
//  - WrappedField: all lines into one word-wrapped multi-line field, then its line count;
//  - MeasuredBreaking: each line as rich text into an unwrapped field, then the glyph
//    rectangle of every character (what the app's own line breaker reads);
//  - DrawWrappedField: drawing the laid-out field of WrappedField (for the frame budget).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

#include "platform/display/TextField.h"

using namespace platform;

namespace {

// Words as their shaped letters in visual order.
const char16_t* const kWords[] = {
    u"\uFEE1\uFEFC\uFEB3",
    u"\uFE8E\uFBFF\uFEE7\uFEA9",
    u"\uFE8F\uFE8E\uFE98\uFB90",
    u"\uFE8F\uFEEE\uFEA7",
    u"\uFB8E\uFEA9\uFEEE\uFB90",
    u"\uFEEA\uFEB3\uFEAD\uFEAA\uFEE3",
    u"\uFBFC\uFEAF\uFE8E\uFE91",
    u"\uFB93\uFEE7\uFEAD",
    u"\uFEEA\uFEE7\uFE8E\uFEA7",
    u"\uFE96\uFEB3\uFEED\uFEA9",
    u"\uFE8F\uFE81",
    u"\uFEE5\uFE8E\uFEE7",
    u"\uFEEA\uFEBC\uFED7",
    u"\uFE90\uFEB7",
    u"\uFEAF\uFEED\uFEAD",
    u"\uFEED",
    u"\uFEAF\uFE8D",
    u"\uFE8E\uFE91",
    u"\uFB8F\uFBFE",
    u"\uFEE9\uFE8E\uFEE3",
};

std::vector<String> persianLines() {
    std::vector<String> lines;
    uint32_t s = 20240601;
    auto next = [&] { return (s = s * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < 100; ++i) {
        int n = 8 + static_cast<int>(next() % 7);
        std::vector<String> words;
        for (int w = 0; w < n; ++w) words.push_back(kWords[next() % std::size(kWords)]);
        String line;  // the logically first word ends up on the right
        for (int w = n - 1; w >= 0; --w) line += words[w] + (w ? u" " : u"");
        lines.push_back(line);
    }
    return lines;
}

TextFormat nazli() {
    TextFormat f;
    f.font = u"Nazli";
    f.size = 20;
    f.color = 0x222222;
    f.align = TextFormatAlign::Right;
    return f;
}

std::shared_ptr<TextField> field(double w, double h) {
    auto f = TextField::create();
    f->setEmbedFonts(true);
    f->setDefaultTextFormat(nazli());
    f->setWidth(w);
    f->setHeight(h);
    return f;
}

void SingleLines(benchmark::State& state) {
    auto lines = persianLines();
    std::vector<std::shared_ptr<TextField>> fields;
    for (size_t i = 0; i < lines.size(); ++i) fields.push_back(field(400, 40));
    for (auto _ : state) {
        double total = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            fields[i]->setText(lines[i]);
            total += fields[i]->textWidth();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(SingleLines)->Unit(benchmark::kMicrosecond);

String joined() {
    String all;
    for (auto& l : persianLines()) all += l + u"\n";
    return all;
}

void WrappedField(benchmark::State& state) {
    String all = joined();
    auto f = field(300, 600);
    f->setMultiline(true);
    f->setWordWrap(true);
    for (auto _ : state) {
        f->setText(all);
        benchmark::DoNotOptimize(f->numLines());
    }
    state.counters["lines"] = f->numLines();
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(WrappedField)->Unit(benchmark::kMicrosecond);

void MeasuredBreaking(benchmark::State& state) {
    auto lines = persianLines();
    auto f = field(300, 100);
    f->setMultiline(true);
    for (auto _ : state) {
        double sum = 0;
        for (auto& l : lines) {
            f->setHtmlText(u"<FONT SIZE=\"20\">" + l + u"</FONT>");
            int n = f->length();
            for (int i = n - 1; i >= 0; --i)
                if (auto r = f->getCharBoundaries(i)) sum += r->x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(MeasuredBreaking)->Unit(benchmark::kMicrosecond);

void DrawWrappedField(benchmark::State& state) {
    auto f = field(300, 3000);
    f->setMultiline(true);
    f->setWordWrap(true);
    f->setText(joined());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 3000);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(s);
        f->drawSelf(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(s);
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(DrawWrappedField)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
