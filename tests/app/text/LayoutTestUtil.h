#pragma once
// Helpers for the layout, cache and placement tests: Persian words of one repeated letter
// (each glyph of the fixed-width test font is 10 wide at size 20), the shaped form of a
// logical text, a field's lines, and a private storage folder per test for the cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/Unicode.h"
#include "app/UnicodeStatic.h"
#include "platform/core/String.h"
#include "platform/display/TextField.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "tests/platform/text/TextTestFont.h"

namespace texttest {

// n copies of a letter that joins on both sides: n glyphs once shaped.
inline platform::String word(char16_t letter, int n) {
    return platform::String(static_cast<size_t>(n), letter);
}

// Letters for distinct words: beh, teh, jeem, hah, seen, sheen, sad, tah, ain, feh, meem, noon.
inline constexpr char16_t kLetters[] = {u'\u0628', u'\u062A', u'\u062C', u'\u062D', u'\u0633', u'\u0634',
                                        u'\u0635', u'\u0637', u'\u0639', u'\u0641', u'\u0645', u'\u0646'};

// Words 1..count of `letters` letters each, joined by blanks (logical order).
inline platform::String words(int count, int letters, int first = 0) {
    platform::String s;
    for (int k = 0; k < count; ++k) {
        if (k) s += u' ';
        s += word(kLetters[(first + k) % 12], letters);
    }
    return s;
}

inline platform::String shape(platform::StringView logical) {
    static Unicode shaper;
    return shaper.toUnicode(logical);
}

inline std::vector<platform::String> linesOf(const platform::TextField& f) {
    return platform::split(f.text(), u"\r");
}

// A storage folder of its own for each test, and a shaped-text cache opened afresh in it.
class CacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerTestFont();
        char tmpl[] = "/tmp/velandra-textapp-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        platform::files::setDataDirectory(root / "data");
        platform::PersistentObject::closeAll();
        UnicodeStatic::deactiveConvertor = false;
        UnicodeStatic::detectArabicScript = false;
        UnicodeStatic::setID(u"unicodTextTemp");
    }
    void TearDown() override {
        UnicodeStatic::tempStrings = nullptr;
        platform::PersistentObject::closeAll();
        platform::files::setDataDirectory({});
        std::filesystem::remove_all(root);
    }
    // As after a restart of the app: the store is read again from its file.
    void restart() {
        platform::PersistentObject::flushAll();
        platform::PersistentObject::closeAll();
        UnicodeStatic::setID(u"unicodTextTemp");
    }
    platform::Value cache() const { return UnicodeStatic::tempStrings->data.get(u"unicodetemp"); }

    std::filesystem::path root;
};

}  // namespace texttest
