// The shaper against references nobody here wrote: Unicode's character data (letter forms
// and joining types) and FriBidi's shaping of the Persian word list of myspell-fa.
//
// The app's shaper departs from Unicode on purpose in a few letter rows (Persian glyphs
// for kaf and yeh, plain isolated heh, ...). Those rows are listed below once, exactly;
// every other row and every other word must agree with the reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/Unicode.h"
#include "tests/app/text/FribidiShape.h"
#include "tests/app/text/TextTestUtil.h"

using platform::String;
using texttest::hex;

namespace {

namespace fs = std::filesystem;

// First existing path of the candidates; an environment variable may point elsewhere.
std::string locate(const char* envVar, std::initializer_list<const char*> candidates) {
    if (const char* env = std::getenv(envVar); env && *env && fs::exists(env)) return env;
    for (const char* c : candidates)
        if (fs::exists(c)) return c;
    return {};
}

std::string unicodeDataFile(const char* name) {
    const std::string dir =
        locate("VELANDRA_UNICODE_DATA_DIR", {"/usr/share/unicode", "/usr/share/unicode-data"});
    if (dir.empty()) return {};
    const fs::path p = fs::path(dir) / name;
    return fs::exists(p) ? p.string() : std::string();
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, ';')) {
        const size_t a = f.find_first_not_of(' '), b = f.find_last_not_of(' ');
        out.push_back(a == std::string::npos ? std::string() : f.substr(a, b - a + 1));
    }
    return out;
}

struct UnicodeReference {
    // base letter -> presentation form by tag ("isolated", "final", "initial", "medial")
    std::map<char16_t, std::map<std::string, char16_t>> forms;
    std::map<char32_t, char> joining;          // explicit ArabicShaping.txt entries (U, R, L, D, C, T)
    std::set<char32_t> transparentByCategory;  // Mn, Me, Cf: joining type T when not listed
};

const UnicodeReference& reference() {
    static UnicodeReference ref = [] {
        UnicodeReference r;
        std::ifstream data(unicodeDataFile("UnicodeData.txt"));
        for (std::string line; std::getline(data, line);) {
            const auto f = fields(line);
            if (f.size() < 6) continue;
            const auto code = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
            if (f[2] == "Mn" || f[2] == "Me" || f[2] == "Cf") r.transparentByCategory.insert(code);
            const std::string& d = f[5];
            if (d.empty() || d[0] != '<') continue;
            const size_t close = d.find('>');
            const std::string tag = d.substr(1, close - 1);
            const std::string rest = d.substr(close + 2);
            if (rest.find(' ') != std::string::npos) continue;  // ligatures of several letters
            if (tag != "isolated" && tag != "final" && tag != "initial" && tag != "medial") continue;
            const auto base = static_cast<char16_t>(std::stoul(rest, nullptr, 16));
            r.forms[base].emplace(tag, static_cast<char16_t>(code));  // first form of a tag wins
        }
        std::ifstream shaping(unicodeDataFile("ArabicShaping.txt"));
        for (std::string line; std::getline(shaping, line);) {
            if (line.empty() || line[0] == '#') continue;
            const auto f = fields(line);
            if (f.size() < 3 || f[2].empty()) continue;
            r.joining[static_cast<char32_t>(std::stoul(f[0], nullptr, 16))] = f[2][0];
        }
        return r;
    }();
    return ref;
}

// Joining type in the shaper's numbering: 1 joins the previous letter, 2 the next, 4 transparent.
int referenceJoiningType(char32_t c) {
    const auto& ref = reference();
    char t = 'U';
    if (auto it = ref.joining.find(c); it != ref.joining.end()) {
        t = it->second;
    } else if (ref.transparentByCategory.count(c)) {
        t = 'T';
    }
    switch (t) {
        case 'R':
            return 1;
        case 'L':
            return 2;
        case 'D':
        case 'C':
            return 3;
        case 'T':
            return 4;
        default:
            return 0;
    }
}

struct Forms {
    char16_t isolated, final, medial, initial;
};

// The rows where the app's table differs from Unicode, or where Unicode fixes no forms.
const std::map<char16_t, Forms>& deliberateRows() {
    static const std::map<char16_t, Forms> rows = {
        {0x0626, {0x0621, 0xFE8A, 0xFE8C, 0xFE8B}}, {0x0629, {0xFE93, 0xFE94, 0xFEEC, 0xFEEB}},
        {0x0643, {0xFB8E, 0xFB8F, 0xFB91, 0xFB90}}, {0x0647, {0x0647, 0xFEEA, 0xFEEC, 0xFEEB}},
        {0x0649, {0xFBFC, 0xFBFD, 0xFEF4, 0xFBFE}}, {0x064A, {0xFBFC, 0xFBFD, 0xFEF4, 0xFBFE}},
        {0x06CC, {0xFBFC, 0xFBFD, 0xFEF4, 0xFBFE}}, {0x06CE, {0x06CE, 0xFBFD, 0xFEF4, 0xFBFE}},
        {0x06B5, {0x06B5, 0xFEDE, 0xFEE0, 0xFEDF}}, {0x0695, {0x0695, 0xFEAE, 0xFEAE, 0xFEAD}},
        {0x06C6, {0x06C6, 0xFEEE, 0xFEEE, 0x06C6}}, {0x06C0, {0xFBA4, 0xFBA5, 0xFBA5, 0xFEEB}},
    };
    return rows;
}

bool haveUnicodeData() {
    return !unicodeDataFile("UnicodeData.txt").empty() && !unicodeDataFile("ArabicShaping.txt").empty();
}

#define REQUIRE_UNICODE_DATA()                                                       \
    if (!haveUnicodeData())                                                          \
    FAIL() << "UnicodeData.txt / ArabicShaping.txt not found in /usr/share/unicode " \
              "(install the Debian package unicode-data, or set VELANDRA_UNICODE_DATA_DIR)"

// Forms of a letter as Unicode gives them: a right-joining letter repeats its final form
// as medial and its isolated form as initial. Empty when Unicode has no forms for it.
std::optional<Forms> standardForms(char16_t key) {
    const auto& ref = reference();
    auto it = ref.forms.find(key);
    if (it == ref.forms.end()) return std::nullopt;
    const auto& f = it->second;
    auto get = [&](const char* tag) -> char16_t {
        auto j = f.find(tag);
        return j == f.end() ? 0 : j->second;
    };
    Forms s{get("isolated"), get("final"), get("medial"), get("initial")};
    if (referenceJoiningType(key) == 1) {
        s.medial = s.final;
        s.initial = s.isolated;
    }
    if (!s.isolated || !s.final || !s.medial || !s.initial) return std::nullopt;
    return s;
}

TEST(UnicodeOracle, LetterTableMatchesUnicodeDataExceptTheListedRows) {
    REQUIRE_UNICODE_DATA();
    Unicode uni;
    int letters = 0, standard = 0, listed = 0;
    for (char16_t key : uni.QVDlistChr.keys()) {
        const auto entry = *uni.QVDlistChr.find(String(1, key));
        if (entry.size() != 7) continue;
        ++letters;
        const Forms ours{entry[0], entry[2], entry[4], entry[6]};
        const String k(1, key);
        // The shaper's own lookup reads the same slots.
        EXPECT_EQ(uni.QVDbekesh(k, 0), String(1, ours.isolated));
        EXPECT_EQ(uni.QVDbekesh(k, 1), String(1, ours.final));
        EXPECT_EQ(uni.QVDbekesh(k, 3), String(1, ours.medial));
        EXPECT_EQ(uni.QVDbekesh(k, 2), String(1, ours.initial));
        auto row = deliberateRows().find(key);
        Forms want{};
        if (row != deliberateRows().end()) {
            ++listed;
            want = row->second;
        } else {
            const auto s = standardForms(key);
            ASSERT_TRUE(s.has_value()) << hex(k) << " has no presentation forms in UnicodeData.txt";
            want = *s;
            ++standard;
        }
        EXPECT_EQ(hex(String{ours.isolated, ours.final, ours.medial, ours.initial}),
                  hex(String{want.isolated, want.final, want.medial, want.initial}))
            << "letter " << hex(k);
    }
    EXPECT_EQ(letters, 46);
    EXPECT_EQ(listed, 12);
    std::printf("[ oracle   ] letter rows: %d, equal to UnicodeData.txt: %d, listed app rows: %d\n", letters,
                standard, listed);
}

TEST(UnicodeOracle, JoiningTypesMatchArabicShapingExceptTehMarbuta) {
    REQUIRE_UNICODE_DATA();
    Unicode uni;
    int keys = 0, agree = 0;
    for (char16_t key : uni.QVDlistChr.keys()) {
        ++keys;
        const int want = key == 0x0629 ? 3 : referenceJoiningType(key);  // teh marbuta joins forwards here
        EXPECT_EQ(uni.QVDfindeType(key), want) << hex(String(1, key));
        if (uni.QVDfindeType(key) == referenceJoiningType(key)) ++agree;
    }
    // Characters without an entry never join, whatever Unicode says (hamza above, superscript alef ...).
    int otherJoining = 0;
    for (char16_t c = 0x0600; c <= 0x06FF; ++c) {
        if (uni.QVDlistChr.contains(c)) continue;
        EXPECT_EQ(uni.QVDfindeType(c), 0) << hex(String(1, c));
        if (referenceJoiningType(c) != 0) ++otherJoining;
    }
    EXPECT_EQ(keys, 84);
    std::printf(
        "[ oracle   ] table keys: %d, joining type equal to ArabicShaping.txt: %d; "
        "U+06xx without entry that Unicode would join: %d\n",
        keys, agree, otherJoining);
}

// ---------------------------------------------------------------- FriBidi on the word list

std::string wordListFile() {
    return locate("VELANDRA_FA_DIC", {"/usr/share/hunspell/fa_IR.dic", "/usr/share/hunspell/fa.dic",
                                      "/usr/share/myspell/dicts/fa_IR.dic", "/usr/share/myspell/fa_IR.dic"});
}

std::vector<String> persianWords() {
    std::vector<String> words;
    std::ifstream in(wordListFile());
    std::string line;
    std::getline(in, line);  // the first line is the word count
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t slash = line.find('/');  // affix flags follow the slash
        if (slash != std::string::npos) line.resize(slash);
        if (!line.empty()) words.push_back(platform::fromUtf8(line));
    }
    return words;
}

// Why a word is left out of the comparison (empty: it is compared).
const char* exclusionOf(const Unicode& uni, const String& word) {
    for (char16_t c : word) {
        if (c == 0x0629) return "teh marbuta (dual-joining here, right-joining in Unicode)";
        if (c == 0x06B5 || c == 0x0695 || c == 0x06C6 || c == 0x06CE)
            return "letters with borrowed forms (Unicode has no presentation forms for them)";
        if (c == 0x0621 || c == 0x200C) continue;
        const auto* e = uni.QVDlistChr.find(c);
        if (!e || e->length == 1)
            return "not a letter or mark of the table (digits, punctuation and other letters "
                   "follow the app's own direction and joining rules, not bidi)";
    }
    return nullptr;
}

// FriBidi's visual line in the app's terms: its lam-alef filler (U+FEFF) and the half
// space (drawn as nothing by the app) dropped, and the standard forms of the listed rows
// replaced by the app's glyphs.
String normalisedReference(texttest::FribidiShaper& fribidi, const String& word,
                           const std::map<char16_t, char16_t>& glyphMap) {
    const auto in = texttest::FribidiShaper::toUtf32(word);
    const auto& out = fribidi.visual(in.data(), in.size());
    EXPECT_TRUE(fribidi.ok()) << "FriBidi failed on " << hex(word);
    String s;
    s.reserve(out.size());
    for (FriBidiChar c : out) {
        if (c == 0xFEFF || c == 0x200C) continue;
        const auto g = static_cast<char16_t>(c);
        auto it = glyphMap.find(g);
        s.push_back(it == glyphMap.end() ? g : it->second);
    }
    return s;
}

std::map<char16_t, char16_t> listedRowGlyphMap() {
    std::map<char16_t, char16_t> map;
    for (const auto& [key, app] : deliberateRows()) {
        if (key == 0x0629 || key == 0x06C0) continue;  // excluded words / a form the shaper never picks
        auto it = reference().forms.find(key);
        if (it == reference().forms.end()) continue;
        const auto& f = it->second;
        auto add = [&](const char* tag, char16_t to) {
            if (auto j = f.find(tag); j != f.end() && j->second != to) map[j->second] = to;
        };
        add("isolated", app.isolated);
        add("final", app.final);
        add("medial", app.medial);
        add("initial", app.initial);
    }
    map[0x064C] = 0xE824;  // dammatan is drawn by the app's private glyph
    return map;
}

TEST(UnicodeOracle, PersianWordListShapesLikeFribidi) {
    REQUIRE_UNICODE_DATA();
    const std::string dic = wordListFile();
    if (dic.empty())
        FAIL() << "Persian word list not found (/usr/share/hunspell/fa_IR.dic): install the Debian package "
                  "myspell-fa, or set VELANDRA_FA_DIC";
    const std::vector<String> words = persianWords();
    ASSERT_GT(words.size(), 1000u) << dic << " holds too few words";

    Unicode uni;
    texttest::FribidiShaper fribidi;
    const auto glyphMap = listedRowGlyphMap();
    std::map<std::string, int> excluded;
    static constexpr char16_t kMarks[] = {0x064B, 0x064C, 0x064D, 0x064E, 0x064F, 0x0650, 0x0651, 0x0652};
    int compared = 0, matched = 0, markCompared = 0, markMatched = 0, lineCompared = 0, lineMatched = 0,
        shown = 0;
    String line;
    int lineWords = 0;
    auto check = [&](const String& word, int& count, int& ok) {
        ++count;
        const String ours = uni.toUnicode(word);
        const String theirs = normalisedReference(fribidi, word, glyphMap);
        if (ours == theirs) {
            ++ok;
        } else if (shown++ < 10) {
            ADD_FAILURE() << "word " << platform::toUtf8(word) << " (" << hex(word)
                          << ")\n  app:     " << hex(ours) << "\n  fribidi: " << hex(theirs);
        }
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const String& w = words[i];
        if (const char* why = exclusionOf(uni, w)) {
            ++excluded[why];
            continue;
        }
        check(w, compared, matched);
        // Lines of six words: blanks between Persian words stay where bidi puts them.
        line += (lineWords ? u" " : u"") + w;
        if (++lineWords == 6) {
            check(line, lineCompared, lineMatched);
            line.clear();
            lineWords = 0;
        }
        // The list holds no marks; put one after a letter of every word, so transparency is
        // compared too. A mark never follows a half space or another mark here.
        const size_t at = i % w.size();
        if (w[at] == 0x200C) continue;
        String marked = w;
        marked.insert(at + 1, 1, kMarks[i % 8]);
        check(marked, markCompared, markMatched);
    }
    int excludedTotal = 0;
    for (const auto& [why, n] : excluded) excludedTotal += n;
    std::printf(
        "[ oracle   ] %s: %zu words, %d excluded; words compared %d, matched %d; "
        "with a mark compared %d, matched %d; six-word lines compared %d, matched %d\n",
        dic.c_str(), words.size(), excludedTotal, compared, matched, markCompared, markMatched, lineCompared,
        lineMatched);
    for (const auto& [why, n] : excluded) std::printf("[ oracle   ]   excluded %d: %s\n", n, why.c_str());
    EXPECT_EQ(matched, compared);
    EXPECT_EQ(markMatched, markCompared);
    EXPECT_EQ(lineMatched, lineCompared);
    EXPECT_GT(compared, 300000);
}

}  // namespace
