// The shaping facade: its switches, the shaped-text cache "unicodTextTemp" (hits, the key,
// restarts, version and font changes), the capacity probe and the normalisations.
#include "app/UnicodeStatic.h"

#include <gtest/gtest.h>

#include <span>

#include "platform/codec/Digest.h"
#include "platform/core/Trace.h"
#include "tests/app/text/LayoutTestUtil.h"
#include "tests/app/text/TextTestUtil.h"

using platform::String;
using platform::Value;
using texttest::CacheTest;
using texttest::linesOf;
using texttest::monoField;
using texttest::shape;
using texttest::word;
using texttest::words;

namespace {

const String kSalam = u"\u0633\u0644\u0627\u0645";  // shaped: U+FEE1 U+FEFC U+FEB3

String md5Of(platform::StringView text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return platform::fromUtf8(platform::codec::md5Hex(std::span<const uint8_t>(bytes, text.size() * 2)));
}

class FacadeTest : public CacheTest {};

TEST_F(FacadeTest, TextIdHoldsTheFieldTheTextAndADigest) {
    const String text = u"abcdefghijklmnopqrstuvwxyz";
    auto f = monoField(105, 100);
    // Sums: n..z = 1508 (second half), a..m = 1339 (first half).
    EXPECT_EQ(UnicodeStatic::textID(f.get(), text, 3),
              u"105,26,abcdefghijklmnopqrst,vwxyz,1508,1339,20,Velandra Test Monofalse,3," + md5Of(text));
    // Without a field a new field's defaults stand in; a short text is its own head and tail.
    const String def = UnicodeStatic::textID(nullptr, u"ab");
    EXPECT_TRUE(platform::startsWith(def, u"100,2,ab,ab,98,97,12,")) << platform::toUtf8(def);
    EXPECT_TRUE(platform::endsWith(def, u"false,0," + md5Of(u"ab")));

    // Two texts alike in length, ends and both sums still get their own ids.
    String a = String(20, u'x') + u"ab" + String(18, u'y');
    String b = String(20, u'x') + u"ba" + String(18, u'y');
    EXPECT_NE(UnicodeStatic::textID(f.get(), a), UnicodeStatic::textID(f.get(), b));
}

TEST_F(FacadeTest, ConvertServesTheCacheByTextAndDigitOption) {
    EXPECT_EQ(UnicodeStatic::convert(u""), u"");
    EXPECT_EQ(UnicodeStatic::convert(kSalam), u"\uFEE1\uFEFC\uFEB3");
    EXPECT_EQ(cache().size(), 0u);  // not asked to cache

    const String line = kSalam + u" 12";
    const String shaped = UnicodeStatic::convert(line, true);
    const String key = UnicodeStatic::textID(nullptr, line) + u",n0";
    ASSERT_TRUE(cache().get(key).isString());
    EXPECT_EQ(cache().get(key).asString(), shaped);
    // A hit is served from the store, not shaped again.
    UnicodeStatic::tempStrings->data[u"unicodetemp"][key] = u"from the store";
    EXPECT_EQ(UnicodeStatic::convert(line, true), u"from the store");
    // Persian digits are another entry.
    EXPECT_EQ(UnicodeStatic::convert(line, true, true), u" \u06F1\u06F2\uFEE1\uFEFC\uFEB3");
    // A stored "undefined" or empty text is a miss.
    UnicodeStatic::tempStrings->data[u"unicodetemp"][key] = u"undefined";
    EXPECT_EQ(UnicodeStatic::convert(line, true), shaped);
}

TEST_F(FacadeTest, TheCacheSurvivesARestartAndDropsOnVersionOrFontChange) {
    const String key = UnicodeStatic::textID(nullptr, kSalam) + u",n0";
    UnicodeStatic::convert(kSalam, true);
    restart();
    ASSERT_TRUE(cache().get(key).isString());
    EXPECT_EQ(UnicodeStatic::tempStrings->data.get(u"version").asNumber(), UnicodeStatic::cacheVersion);

    struct {
        const char* name;
        const char16_t* field;
        Value value;
    } const changes[] = {
        {"older version", u"version", Value(UnicodeStatic::cacheVersion - 1)},
        {"other fonts", u"fonts", Value(u"measured with other font files")},
    };
    for (const auto& c : changes) {
        UnicodeStatic::convert(kSalam, true);
        UnicodeStatic::tempStrings->data[c.field] = c.value;
        UnicodeStatic::tempStrings->flush();
        platform::TraceCapture log;
        restart();
        EXPECT_EQ(cache().size(), 0u) << c.name;
        EXPECT_TRUE(log.contains("Shaped-text cache unicodTextTemp dropped")) << c.name;
        EXPECT_EQ(UnicodeStatic::tempStrings->data.get(u"version").asNumber(), UnicodeStatic::cacheVersion);
    }
    // The store is rewritten at once, so a second restart keeps the fresh cache.
    UnicodeStatic::convert(kSalam, true);
    restart();
    EXPECT_TRUE(cache().get(key).isString());
}

TEST_F(FacadeTest, HtmlTextCachesLayoutsPerJustification) {
    const String text = words(4, 3);
    auto a = monoField(105, 100);
    UnicodeStatic::htmlText(*a, text);
    const auto justified = linesOf(*a);
    ASSERT_EQ(justified.size(), 2u);
    EXPECT_EQ(justified[0], shape(word(u'\u062A', 3)) + u"   " + shape(word(u'\u0628', 3)));
    const String key = UnicodeStatic::textID(a.get(), text, 4294967295u) + u",j1";
    ASSERT_TRUE(cache().get(key).isString());
    EXPECT_EQ(cache().get(key).asString(), a->htmlText());

    // A field of the same kind gets the stored layout; an unjustified request its own.
    auto b = monoField(105, 100);
    UnicodeStatic::htmlText(*b, text);
    EXPECT_EQ(b->htmlText(), a->htmlText());
    UnicodeStatic::tempStrings->data[u"unicodetemp"][key] = u"<B>stored</B>";
    auto d = monoField(105, 100);
    UnicodeStatic::htmlText(*d, text);
    EXPECT_EQ(d->text(), u"stored");
    auto c = monoField(105, 100);
    UnicodeStatic::htmlText(*c, text, true, false, false);
    EXPECT_EQ(linesOf(*c)[0], shape(word(u'\u062A', 3)) + u" " + shape(word(u'\u0628', 3)));
    EXPECT_TRUE(cache().get(UnicodeStatic::textID(c.get(), text, 4294967295u) + u",j0").isString());

    // A field whose font cannot be measured shows the plain text, which is never stored.
    auto plain = monoField(105, 100);
    platform::TextFormat missing;
    missing.font = u"No Such Font";
    plain->setDefaultTextFormat(missing);
    platform::TraceCapture log;
    const size_t before = cache().size();
    UnicodeStatic::htmlText(*plain, text);
    EXPECT_EQ(plain->text(), text);
    EXPECT_EQ(cache().size(), before);
}

TEST_F(FacadeTest, BracketsBecomeTagsOnlyForHtmlText) {
    const String text = u"[[B]]" + word(u'\u0628', 3) + u"[[/B]]";
    auto f = monoField(205, 100);
    UnicodeStatic::htmlText(*f, text, false);
    EXPECT_EQ(f->text(), shape(word(u'\u0628', 3)));
    EXPECT_EQ(f->getTextFormat(0, 3).bold, true);
    auto g = monoField(205, 100);
    UnicodeStatic::fastUnicodeOnLines(*g, text, true);
    EXPECT_NE(g->text().find(u"[[B]]"), String::npos);
    EXPECT_TRUE(g->wordWrap() == false && g->multiline());
    EXPECT_FALSE(g->mouseWheelEnabled);
    EXPECT_EQ(g->height(), g->textHeight() + 10);
}

TEST_F(FacadeTest, SplitIfTooLongKeepsToTheLinesThatFit) {
    // 64 high: three lines of 20 and the gutters. Ten lines of text come out as three.
    auto f = monoField(105, 64);
    UnicodeStatic::htmlText(*f, words(20, 3), true, false, true, true);
    const auto lines = linesOf(*f);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(platform::startsWith(lines[2], u"...")) << texttest::hex(lines[2]);
    EXPECT_EQ(f->height(), 64);

    // A field that sizes itself to its text (it never scrolls) is probed at its present height.
    auto grows = monoField(105, 64);
    grows->setWordWrap(true);
    grows->setAutoSize(platform::TextFieldAutoSize::Left);
    grows->setText(u"a\nb\nc");
    ASSERT_EQ(grows->height(), 64);
    UnicodeStatic::htmlText(*grows, words(20, 3), false, false, true, true);
    EXPECT_EQ(linesOf(*grows).size(), 3u);
}

TEST_F(FacadeTest, SwitchesDecideBetweenShapedAndPlain) {
    const String latin = u"plain words";
    struct {
        bool deactive, detect;
        String text;
        bool shaped;
    } const cases[] = {
        {false, false, kSalam, true}, {false, true, kSalam, true}, {false, true, latin, false},
        {true, false, kSalam, false}, {true, true, kSalam, true},  {true, true, latin, false},
    };
    for (const auto& c : cases) {
        UnicodeStatic::deactiveConvertor = c.deactive;
        UnicodeStatic::detectArabicScript = c.detect;
        const String line = UnicodeStatic::convert(c.text);
        EXPECT_EQ(line != c.text, c.shaped && c.text == kSalam) << c.deactive << c.detect;
        auto f = monoField(205, 100);
        f->setText(u"x");
        platform::TextFormat right;
        right.align = platform::TextFormatAlign::Right;
        f->setDefaultTextFormat(right);
        UnicodeStatic::htmlText(*f, c.text, true, false, false);
        if (c.shaped) {
            EXPECT_EQ(f->text(), shape(c.text)) << c.deactive << c.detect;
        } else {
            // Plain: the text in the field's own markup, a right alignment turned left.
            EXPECT_EQ(f->text(), c.text) << c.deactive << c.detect;
            EXPECT_EQ(f->defaultTextFormat().align, platform::TextFormatAlign::Left);
        }
    }
    // An absent text stays absent only where texts are returned untouched.
    UnicodeStatic::deactiveConvertor = true;
    UnicodeStatic::detectArabicScript = false;
    EXPECT_EQ(UnicodeStatic::convert(static_cast<const String*>(nullptr)), std::nullopt);
    UnicodeStatic::deactiveConvertor = false;
    EXPECT_EQ(UnicodeStatic::convert(static_cast<const String*>(nullptr)), String());
}

TEST_F(FacadeTest, NormalisationsAndStoreOperations) {
    EXPECT_EQ(UnicodeStatic::KaafYe(u"\u06CC\u06A9\u0649a\u0628"), u"\u064A\u0643\u064Aa\u0628");
    EXPECT_EQ(UnicodeStatic::clearArabicStyles(u"\u064A\u0629\u200F\u0643"), u"\u06CC\u0647 \u06A9");
    EXPECT_EQ(UnicodeStatic::arabicNumber(u"a12"), u"a\u06F1\u06F2");
    EXPECT_EQ(UnicodeStatic::numberCorrection(u"\u06F1\u0662"), u"12");
    EXPECT_TRUE(UnicodeStatic::isArabic(u"a\u0628"));
    EXPECT_FALSE(UnicodeStatic::isArabic(u"abc\u00E9"));
    EXPECT_EQ(UnicodeStatic::revertConvert(u"\uFEE1\uFEB3"), u"\u0633\u0645");

    UnicodeStatic::convert(kSalam, true);
    UnicodeStatic::resetTemp();
    EXPECT_EQ(cache().size(), 0u);
    UnicodeStatic::convert(kSalam, true);
    UnicodeStatic::clearMyTemp();
    EXPECT_EQ(UnicodeStatic::tempStrings, nullptr);
    UnicodeStatic::convert(u"\u0628", true);  // opens the store again, empty
    EXPECT_EQ(cache().size(), 1u);
}

}  // namespace
