// Paragraph placement through TextPutter.onTextArea: a Persian paragraph that comes out as 50
// lines of a 300-wide Nazli 18 field, shaped, measured and justified:
//  - Measured: the layout alone (no cache, no bitmap);
//  - MeasuredWithStrips: the same, then covered by bitmap strips at resolution 2;
//  - Cached: served from the shaped-text cache (one rich-text assignment);
//  - Shaping: the shaping part alone (HTMLUnicode of the paragraph), for scale.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/TextPutter.h"
#include "app/Unicode.h"
#include "app/UnicodeStatic.h"
#include "platform/core/Trace.h"
#include "platform/display/Container.h"
#include "platform/display/TextField.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"

using namespace platform;

namespace {

const char* const kSentences[] = {
    "هوش و استعداد کودک را باید با دقت و حوصله ارزیابی کرد.",
    "والدین می‌توانند با بازی‌های ساده، خواندن کتاب و گفت‌وگوی روزانه به رشد ذهنی فرزندشان کمک "
    "کنند.",
    "در این برنامه ۱۲ مقاله آموزشی، ویدئوهای انگیزشی و جدول ارزیابی آماده شده است.",
    "هر بخش حدود ۱۵ دقیقه وقت می‌گیرد و می‌توان آن را چند بار تکرار "
    "کرد.",
};

// Sentences in turn until the paragraph fills 50 lines of the field.
String paragraph(const std::shared_ptr<TextField>& probe) {
    String text;
    for (int k = 0;; ++k) {
        if (k) text += u' ';
        text += S(kSentences[k % std::size(kSentences)]);
        if (k % 4 != 3) continue;
        UnicodeStatic::htmlText(*probe, text, false);
        if (probe->numLines() >= 50) return text;
    }
}

struct Scene {
    std::shared_ptr<Container> box = Container::create();
    std::shared_ptr<TextField> field = TextField::create();
    String text;
    std::filesystem::path storage;

    Scene() {
        setTraceQuiet(true);
        storage =
            std::filesystem::temp_directory_path() / ("velandra-textplace-bench-" + std::to_string(getpid()));
        files::setDataDirectory(storage);
        UnicodeStatic::setID(u"unicodTextTemp");
        field->setEmbedFonts(true);
        TextFormat f;
        f.font = u"Nazli";
        f.size = 18;
        field->setDefaultTextFormat(f);
        field->setMultiline(true);
        box->addChild(field);
        reset();
        text = paragraph(field);
    }
    ~Scene() {
        UnicodeStatic::tempStrings = nullptr;
        PersistentObject::closeAll();
        files::setDataDirectory({});
        std::filesystem::remove_all(storage);
    }
    void reset() {
        field->setWidth(300);
        field->setHeight(40);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void run(benchmark::State& state, bool strips, bool cache) {
    Scene& s = scene();
    if (cache) TextPutter::onTextArea(s.field, s.text, true, strips, true);  // the first call stores it
    for (auto _ : state) {
        s.reset();
        benchmark::DoNotOptimize(TextPutter::onTextArea(s.field, s.text, true, strips, cache));
    }
    state.counters["lines"] = TextPutter::lastInfo_numLines;
    state.counters["chars"] = static_cast<double>(s.text.size());
}

void Measured(benchmark::State& state) {
    run(state, false, false);
}
void MeasuredWithStrips(benchmark::State& state) {
    run(state, true, false);
}
void Cached(benchmark::State& state) {
    run(state, false, true);
}
void Shaping(benchmark::State& state) {
    Scene& s = scene();
    Unicode uni;
    for (auto _ : state) benchmark::DoNotOptimize(uni.HTMLUnicode(s.text));
    state.counters["chars"] = static_cast<double>(s.text.size());
}

BENCHMARK(Measured)->Unit(benchmark::kMillisecond);
BENCHMARK(MeasuredWithStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(Cached)->Unit(benchmark::kMillisecond);
BENCHMARK(Shaping)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
