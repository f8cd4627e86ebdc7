/*
 * Checks the JSON codec in both directions, from text to Value and from Value to text. Two helpers
 * wrap the parse and stringify calls, so most tests compare plain values or strings, while the
 * tests of refusals call the codec directly and look at its result. The store-token flag has to be
 * set on both sides of a round trip, because tokens such as NaN and undefined lie outside plain
 * JSON.
 */
#include "platform/codec/Json.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A failed parse marks the test as failed without stopping it; the caller then goes on with an
// undefined Value.
Value parsed(std::string_view text, bool storeTokens = false) {
    json::ParseOptions o;
    o.storeTokens = storeTokens;
    auto v = json::parseUtf8(text, o);
    EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().message);
    return v ? *v : Value();
}

std::string written(const Value& v, bool storeTokens = false) {
    json::WriteOptions o;
    o.storeTokens = storeTokens;
    auto t = json::stringifyUtf8(v, o);
    EXPECT_TRUE(t.has_value()) << (t ? "" : t.error());
    return t ? *t : "";
}

}  // namespace

// Strings here are rows of 16-bit units that need not be valid UTF-16, so the round trip has to
// keep lone and swapped surrogates and an embedded NUL, not just readable text.
TEST(Json, EveryUnitOfTextSurvivesARoundTrip) {
    const String texts[] = {
        u"سلام دنیا",                                // Persian
        String(1, char16_t(0xD800)),                 // lone high surrogate
        String(1, char16_t(0xDFFF)) + u"x",          // lone low surrogate
        String{char16_t(0xDC00), char16_t(0xD800)},  // a pair in the wrong order
        u"😀",                                        // a proper pair
        String{u'\0', u'\x1f', u'"', u'\\', u'\n', u'\u2028'},
    };
    for (const String& t : texts) {
        Value v = Value::object();
        v[t] = Value(t);  // as key and as value
        std::string text = written(v);
        // The output is valid UTF-8 (lone units are escapes), and reads back unit for unit.
        EXPECT_EQ(toUtf8(fromUtf8(text)), text);
        Value back = parsed(text);
        EXPECT_TRUE(back.deepEquals(v)) << text;
    }
    // A lone surrogate has no UTF-8 form and is written as a lower-case escape, while an ordinary
    // Persian letter goes out as raw UTF-8.
    EXPECT_EQ(written(Value(String(1, char16_t(0xD83D)))), "\"\\ud83d\"");
    EXPECT_EQ(written(Value(u"ی")), "\"ی\"");
}

TEST(Json, EscapesInInputGiveSingleUnits) {
    Value v = parsed(R"(["\ud800", "\udc00\ud800", "\ud83d\ude00", "\u0041\/\b\f\n\r\t"])");
    EXPECT_EQ(v.at(0).asString(), String(1, char16_t(0xD800)));
    EXPECT_EQ(v.at(1).asString(), (String{char16_t(0xDC00), char16_t(0xD800)}));
    EXPECT_EQ(v.at(2).asString(), u"😀");
    EXPECT_EQ(v.at(3).asString(), u"A/\b\f\n\r\t");
}

TEST(Json, NumbersReadAndWriteLikeTheRuntime) {
    struct Case {
        const char* in;
        double value;
        const char* out;
    } cases[] = {
        {"0", 0, "0"},          {"-12", -12, "-12"},
        {"0.1", 0.1, "0.1"},    {"1e21", 1e21, "1e+21"},
        {"1E-7", 1e-7, "1e-7"}, {"123456789012", 123456789012.0, "123456789012"},
        {"-0", -0.0, "0"},      {"1e400", INFINITY, "null"},
    };
    // Reading and writing are not mirror images for every case: 1e400 overflows to infinity, which
    // plain JSON can only write as null, and -0 is written as 0.
    for (const auto& c : cases) {
        Value v = parsed(c.in);
        ASSERT_TRUE(v.isNumber()) << c.in;
        EXPECT_EQ(v.asNumber(), c.value) << c.in;
        EXPECT_EQ(written(v), c.out) << c.in;
    }
    // The loop cannot see the sign of zero, since -0.0 == 0 holds for doubles, so the sign bit is
    // checked on its own.
    EXPECT_TRUE(std::signbit(parsed("-0").asNumber()));
}

TEST(Json, MalformedTextIsRefusedWithAPosition) {
    const char* bad[] = {"",          "[1,]", "{\"a\":1,}", "01",        "1.",       ".5",    "+1",
                         "NaN",       "'a'",  "\"abc",      "\"a\tb\"",  "[1 2]",    "{a:1}", "\"\\x\"",
                         "\"\\u12\"", "tru",  "[1] x",      "{\"a\" 1}", "undefined"};
    for (const char* text : bad) {
        auto v = json::parseUtf8(text);
        EXPECT_FALSE(v.has_value()) << text;
    }
    auto v = json::parseUtf8("[1, 2, x]");
    ASSERT_FALSE(v.has_value());
    // The offset counts from zero: in "[1, 2, x]" the x comes after seven characters, so it stands
    // at 7.
    EXPECT_EQ(v.error().offset, 7u);
}

TEST(Json, NestingIsLimited) {
    // The two depths only bracket the limit: 100 levels must pass and 600 must be refused, though
    // both texts are well formed.
    std::string deep(600, '[');
    deep += std::string(600, ']');
    EXPECT_FALSE(json::parseUtf8(deep).has_value());
    std::string fine(100, '[');
    fine += std::string(100, ']');
    EXPECT_TRUE(json::parseUtf8(fine).has_value());
}

TEST(Json, ObjectsFollowJsonParseAndStringify) {
    // The three leading bytes are a UTF-8 byte order mark, which the parser has to skip.
    Value v = parsed("\xEF\xBB\xBF{\"a\":1,\"a\":2,\"b\":[true,false,null],\"c\":{}}");
    EXPECT_EQ(v.get(u"a").asNumber(), 2);  // the last duplicate wins
    EXPECT_TRUE(v.get(u"b").at(2).isNull());

    Value w = Value::object();
    // An undefined member is left out together with its key, but inside an array it becomes null
    // so that later items keep their index. The output also puts "empty" before "list", although
    // "list" was set first.
    w[u"gone"] = Value();
    w[u"list"] = Value(ValueArray{Value(), Value(1)});
    w[u"empty"] = Value(u"");
    EXPECT_EQ(written(w), R"({"empty":"","list":[null,1]})");

    json::WriteOptions pretty;
    pretty.indent = 2;
    EXPECT_EQ(*json::stringifyUtf8(parsed(R"({"a":[1]})"), pretty), "{\n  \"a\": [\n    1\n  ]\n}");
    json::WriteOptions ascii;
    ascii.asciiOnly = true;
    // With asciiOnly the emoji, one character beyond U+FFFF, needs two escapes, one for each half
    // of its surrogate pair.
    EXPECT_EQ(*json::stringifyUtf8(Value(u"سa😀"), ascii), "\"\\u0633a\\ud83d\\ude00\"");
}

TEST(Json, CyclesAndLoneUndefinedCannotBeWritten) {
    Value v = Value::object();
    // Assigning the Value to its own member shares the object rather than copying it, so writing
    // it out would never end; stringify has to notice this and fail.
    v[u"self"] = v;
    EXPECT_FALSE(json::stringify(v).has_value());
    v.remove(u"self");  // break the cycle so the test does not leak it
    EXPECT_FALSE(json::stringify(Value()).has_value());
    // The same array twice is no cycle.
    Value shared = Value(ValueArray{Value(1)});
    // Only an object that contains itself may be refused. A check that merely remembered every
    // array seen so far would wrongly reject the second use here.
    Value twice = Value(ValueArray{shared, shared});
    EXPECT_EQ(written(twice), "[[1],[1]]");
}

TEST(Json, StoreTokensKeepWhatPlainJsonCannot) {
    // These five values have no exact form in plain JSON. The deepEquals below can only hold if it
    // counts NaN as equal to NaN, unlike ==.
    Value v = Value(ValueArray{Value(std::numeric_limits<double>::quiet_NaN()), Value(INFINITY),
                               Value(-INFINITY), Value(), Value(-0.0)});
    std::string text = written(v, true);
    EXPECT_EQ(text, "[NaN,Infinity,-Infinity,undefined,-0]");
    Value back = parsed(text, true);
    EXPECT_TRUE(back.deepEquals(v));
    EXPECT_TRUE(back.at(3).isUndefined());
    EXPECT_TRUE(std::signbit(back.at(4).asNumber()));
    // Without the tokens the same array loses this: the first four become null and the zero drops
    // its sign.
    EXPECT_EQ(written(v), "[null,null,null,null,0]");
}
