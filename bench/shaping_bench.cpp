// Shaping throughput: the app's shaper (toUnicode) and FriBidi (levels, joining,
// presentation forms with ligatures, reordering) on the same lines, in code points per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/Unicode.h"
#include "platform/core/String.h"
#include "tests/app/text/FribidiShape.h"

namespace {

using platform::String;

// A mixed paragraph: Persian words, half spaces, Persian and ASCII digits, brackets, punctuation.
constexpr const char* kParagraph =
    "هوش و استعداد کودک را باید با دقت و حوصله ارزیابی کرد. والدین می‌توانند با بازی‌های "
    "ساده، "
    "خواندن کتاب و گفت‌وگوی روزانه به رشد ذهنی فرزندشان کمک کنند. در این برنامه ۱۲ مقاله "
    "آموزشی، "
    "ویدئوهای انگیزشی و جدول ارزیابی (نسخه 2.5) آماده شده است؛ هر بخش حدود ۱۵ دقیقه وقت "
    "می‌گیرد.";

// Holds each line twice, as a String for toUnicode and as UTF-32 for FriBidi. Only add() fills it,
// so lines[i] and lines32[i] stay the same text and one codePoints total serves both shapers.
// Converting here keeps that work out of the timed loops.
struct Corpus {
    std::vector<String> lines;
    std::vector<std::vector<FriBidiChar>> lines32;
    size_t codePoints = 0;

    void add(const String& line) {
        lines.push_back(line);
        lines32.push_back(texttest::FribidiShaper::toUtf32(line));
        codePoints += lines32.back().size();
    }
};

// About 8 KB of words from the myspell-fa list, twelve words a line; the paragraph when
// the list is not installed.
const Corpus& wordCorpus() {
    // Built once, on the first call, which happens before the timing loop starts; later benchmarks
    // and repeated runs reuse it.
    static const Corpus corpus = [] {
        Corpus c;
        std::ifstream in("/usr/share/hunspell/fa_IR.dic");
        std::string word;
        // Skips the first line of a .dic file, which holds the entry count and not a word.
        std::getline(in, word);
        String line;
        int n = 0, words = 0;
        // codePoints grows only when a full line is added, so the limit takes effect at line ends
        // and the last line may run past 8000.
        while (std::getline(in, word) && c.codePoints < 8000) {
            // Takes entries 0, 331, 662 and so on, to spread the sample over the list.
            if (n++ % 331 != 0) continue;
            // A hunspell entry may carry affix flags after a slash; only the word before it is
            // kept.
            if (const size_t slash = word.find('/'); slash != std::string::npos) word.resize(slash);
            line += (words ? u" " : u"") + platform::fromUtf8(word);
            if (++words == 12) {
                c.add(line);
                line.clear();
                words = 0;
            }
        }
        // Also true for a list too short for one full line: the twelfth word is entry 3641, and an
        // unfinished line is dropped.
        if (c.lines.empty())
            for (int i = 0; i < 20; ++i) c.add(platform::fromUtf8(kParagraph));
        return c;
    }();
    return corpus;
}

const Corpus& paragraphCorpus() {
    static const Corpus corpus = [] {
        Corpus c;
        for (int i = 0; i < 20; ++i) c.add(platform::fromUtf8(kParagraph));
        return c;
    }();
    return corpus;
}

void setRate(benchmark::State& state, const Corpus& c) {
    // kIsRate divides the total by the elapsed time: 8000 code points over 1000 iterations in 2 s
    // give 4,000,000 cp/s.
    state.counters["cp/s"] =
        benchmark::Counter(static_cast<double>(c.codePoints) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void runUnicode(benchmark::State& state, const Corpus& c) {
    Unicode uni;
    for (auto _ : state) {
        for (const String& line : c.lines) {
            String v = uni.toUnicode(line);
            benchmark::DoNotOptimize(v.data());
        }
    }
    setRate(state, c);
}

void runFribidi(benchmark::State& state, const Corpus& c) {
    texttest::FribidiShaper fribidi;
    for (auto _ : state) {
        for (const auto& line : c.lines32) {
            const auto& v = fribidi.visual(line.data(), line.size());
            benchmark::DoNotOptimize(v.data());
        }
    }
    setRate(state, c);
}

void BM_toUnicode_words(benchmark::State& s) {
    runUnicode(s, wordCorpus());
}
void BM_fribidi_words(benchmark::State& s) {
    runFribidi(s, wordCorpus());
}
void BM_toUnicode_paragraph(benchmark::State& s) {
    runUnicode(s, paragraphCorpus());
}
void BM_fribidi_paragraph(benchmark::State& s) {
    runFribidi(s, paragraphCorpus());
}

BENCHMARK(BM_toUnicode_words);
BENCHMARK(BM_fribidi_words);
BENCHMARK(BM_toUnicode_paragraph);
BENCHMARK(BM_fribidi_paragraph);

}  // namespace

BENCHMARK_MAIN();
