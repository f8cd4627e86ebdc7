/*
 * Checks XML parsing, the reading of text and attributes, and the mapping between elements and
 * Values both ways. Parsing gives a pugixml document whose nodes are then read directly or turned
 * into a Value. In that mapping an attribute becomes a key starting with @, text beside attributes
 * or children goes under #text, and sibling elements of one name gather in an array. Input that
 * cannot be mapped gives a result without a value.
 */
#include "platform/codec/Xml.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Xml, ParseErrorsSayWhere) {
    auto doc = xml::parse(std::string_view("<a>\n  <b>\n</a>"));
    ASSERT_FALSE(doc.has_value());
    // Lines count from 1. The fault shows only at </a> on the third line, where the still open <b>
    // should have been closed, not where <b> began.
    EXPECT_EQ(doc.error().line, 3);
    EXPECT_FALSE(doc.error().message.empty());
    EXPECT_FALSE(xml::parse(std::string_view("")).has_value());
    EXPECT_FALSE(xml::parse(std::string_view("just text")).has_value());
}

TEST(Xml, TextAndAttributesComeOutAsStrings) {
    auto doc = xml::parse(
        std::string_view(R"(<page id="12" title="خانه"><content>سلام &amp; خوش آمدید</content></page>)"));
    ASSERT_TRUE(doc.has_value());
    pugi::xml_node page = doc->child("page");
    EXPECT_EQ(xml::attribute(page, "title"), u"خانه");
    // The third argument is returned only for an attribute that is absent, which lets a caller
    // tell it from one that is present.
    EXPECT_EQ(xml::attribute(page, "missing", u"none"), u"none");
    EXPECT_FALSE(xml::hasAttribute(page, "missing"));
    EXPECT_EQ(xml::text(page.child("content")), u"سلام & خوش آمدید");
    // Reading decodes &amp; to &, so writing the node out has to escape it again.
    EXPECT_EQ(xml::toText(page.child("content")), "<content>سلام &amp; خوش آمدید</content>");
}

TEST(Xml, EntitiesOfADoctypeAreNeverExpanded) {
    auto doc = xml::parse(
        std::string_view("<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><x>&b;</x>"));
    ASSERT_TRUE(doc.has_value());
    // Expanded, &b; would give four copies of ten letters, 40 in all. The reference stays in the
    // text as its three characters, and longer chains of entities cannot grow either.
    EXPECT_EQ(xml::text(doc->child("x")), u"&b;");
}

TEST(Xml, ElementsMapToValues) {
    auto doc = xml::parse(
        std::string_view("<data><page id=\"1\"><title>یک</title></page><page id=\"2\"/><note>متن</note>"
                         "<mixed a=\"x\">before<i/>after</mixed><empty/></data>"));
    ASSERT_TRUE(doc.has_value());
    auto v = xml::toValue(doc->document_element());
    ASSERT_TRUE(v.has_value()) << v.error();
    Value pages = v->get(u"page");
    // Two page elements make an array in document order, while the single note below is a plain
    // string. Code that reads such values has to expect either shape.
    ASSERT_TRUE(pages.isArray());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages.at(0).get(u"@id").asString(), u"1");
    EXPECT_EQ(pages.at(0).get(u"title").asString(), u"یک");
    EXPECT_EQ(pages.at(1).get(u"@id").asString(), u"2");
    EXPECT_EQ(v->get(u"note").asString(), u"متن");
    // The text on both sides of <i/> is joined into one string, so its position relative to the
    // child is lost.
    EXPECT_EQ(v->get(u"mixed").get(u"#text").asString(), u"beforeafter");
    EXPECT_EQ(v->get(u"mixed").get(u"i").asString(), u"");
    EXPECT_EQ(v->get(u"empty").asString(), u"");

    // Converting the document itself, not its root element, adds one level: an object keyed by the
    // root's name.
    auto whole = xml::toValue(*doc);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->get(u"data").isObject());
}

TEST(Xml, ValuesWriteBackToTheSameValues) {
    Value v = Value::object();
    // XML readers turn literal tabs and line breaks in an attribute into spaces, so these have to
    // be written as character references to come back unchanged.
    v[u"@name"] = Value(u"a\"b'<c>\nd\te\r");
    // A literal carriage return and newline in text would be read back as a newline alone, so the
    // return has to be escaped too.
    v[u"text"] = Value(u"line1\r\nline2 & <tag>");
    v[u"spaces"] = Value(u"  \n ");
    v[u"lone"] = Value(String{u'x', char16_t(0xD800), u'y'});
    v[u"items"] = Value(ValueArray{Value(u"one"), Value(u"دو")});
    v[u"#text"] = Value(u" body ");
    // The root's name is not part of the Value: it is passed in here and dropped again when the
    // root element is read back.
    auto text = xml::fromValue(v, u"root");
    ASSERT_TRUE(text.has_value()) << text.error();
    auto doc = xml::parse(std::string_view(*text));
    ASSERT_TRUE(doc.has_value()) << *text;
    auto back = xml::toValue(doc->document_element());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->deepEquals(v)) << *text;

    // Numbers and flags become text; null an empty element.
    Value scalars = Value::object();
    scalars[u"n"] = Value(1.5);
    scalars[u"f"] = Value(true);
    scalars[u"z"] = Value::null();
    // This direction loses types: 1.5 and true would read back as strings, and the null as an
    // empty one.
    EXPECT_EQ(*xml::fromValue(scalars, u"s"), "<s><f>true</f><n>1.5</n><z/></s>");
}

TEST(Xml, ValuesWithoutAnXmlFormAreRefused) {
    Value badName = Value::object();
    badName[u"1abc"] = Value(u"x");
    EXPECT_FALSE(xml::fromValue(badName, u"r").has_value());
    EXPECT_FALSE(xml::fromValue(Value(u"x"), u"has space").has_value());
    // An array is written as one element per item, each named after the array's key. An array
    // directly inside another has no key to name its items, whether at the root or under "a"
    // below.
    EXPECT_FALSE(xml::fromValue(Value(ValueArray{Value(ValueArray{})}), u"r").has_value());
    Value nested = Value::object();
    nested[u"a"] = Value(ValueArray{Value(ValueArray{Value(1)})});
    EXPECT_FALSE(xml::fromValue(nested, u"r").has_value());
}

TEST(Xml, NestingIsLimited) {
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    auto doc = xml::parse(std::string_view(deep));
    ASSERT_TRUE(doc.has_value());
    // The parser takes all 300 levels; the limit belongs to the conversion to a Value, and its
    // second argument raises it to 400 here.
    EXPECT_FALSE(xml::toValue(doc->document_element()).has_value());
    EXPECT_TRUE(xml::toValue(doc->document_element(), 400).has_value());
}

// Raw encoded surrogates are ill-formed bytes and read as U+FFFD; a reference to a surrogate is
// the writer's own form for one and reads back as it.
TEST(Xml, EncodedSurrogateBytesReadAsReplacementReferencesAsThemselves) {
    auto doc = xml::parse(std::string_view("<r a=\"\xED\xA5\xA5\" b=\"&#xD965;\">\xED\xA5\xA5|&#xD965;</r>"));
    ASSERT_TRUE(doc.has_value());
    auto root = doc->document_element();
    EXPECT_EQ(xml::attribute(root, "a"), (String{0xFFFD, 0xFFFD, 0xFFFD}));
    EXPECT_EQ(xml::attribute(root, "b"), (String{0xD965}));
    // Each of the three raw bytes gives its own U+FFFD, so the text holds five units: three
    // replacements, the bar and the surrogate from the reference.
    EXPECT_EQ(xml::text(root), (String{0xFFFD, 0xFFFD, 0xFFFD, u'|', 0xD965}));
}
