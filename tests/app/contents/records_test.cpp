// Page, link and image records: reading their elements, writing them back, copying.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "TestXml.h"
#include "app/contents/DataXml.h"
#include "app/contents/ImageData.h"
#include "app/contents/LinkData.h"
#include "app/contents/PageData.h"
#include "platform/core/Trace.h"

using contents::LinkData;
using contents::PageData;
using platform::String;
using testxml::sameNumber;

namespace {
// NaN compares unequal to itself, so a row expecting it could not pass through EXPECT_EQ; the
// table is compared with sameNumber instead.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// One row of the table below: a page fragment, a way to pull a single number out of the parsed
// page, and what must come out. Keeping the reader in the row lets one test body cover page, link
// and image fields.
struct NumberCase {
    const char* name;
    std::string xml;  // inner elements of a page
    // The link and image readers take element 0 of their list, so a row using them needs at least
    // one link in its first links element, or one img in images.
    std::function<double(const PageData&)> field;
    double expected;
    // Empty and absent values expect false here even where they read as NaN, so the flag follows
    // the text that was given and not the resulting number.
    bool logs;  // a value that is not a number is reported
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NumberCase. A failing row then shows its name instead of a dump of the struct's bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class PageNumbers : public ::testing::TestWithParam<NumberCase> {};

auto volume = [](const PageData& p) { return p.musicVolume; };
auto scrollW = [](const PageData& p) { return p.scrollWidth; };
auto scrollH = [](const PageData& p) { return p.scrollHeight; };
auto contentX = [](const PageData& p) { return p.contentX; };
auto contentW = [](const PageData& p) { return p.contentW; };
auto linkW = [](const PageData& p) { return p.links1.at(0)->w; };
// The level is widened to double to fit the common signature of the readers; 32-bit whole numbers
// survive that exactly, so the wrapping rows lose nothing.
auto linkLevel = [](const PageData& p) { return double(p.links1.at(0)->level); };
auto imgW = [](const PageData& p) { return p.images.at(0)->width; };

// The rows pin down that the same text reads differently by field. "abc" gives 1 for the volume, 0
// for scroll sizes and levels, and NaN for content, link and image sizes. An empty value gives 0
// for the volume and link width, -1 for the level, NaN for content x and image width. Scroll sizes
// wrap as unsigned 32-bit numbers, so -1 becomes 4294967296 - 1 = 4294967295, while levels wrap as
// signed ones, so 4294967295 becomes -1. The row name becomes part of the test name, so it must be
// unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, PageNumbers,
    ::testing::Values(
        NumberCase{"volume_above_one_clamps", "<music v=\"1.7\">m.mp3</music>", volume, 1, false},
        NumberCase{"volume_negative_clamps", "<music v=\"-3\"/>", volume, 0, false},
        NumberCase{"volume_minus_one", "<music v=\"-1\"/>", volume, 0, false},
        NumberCase{"volume_hex", "<music v=\"0x1F\"/>", volume, 1, false},
        NumberCase{"volume_not_a_number_is_one", "<music v=\"abc\"/>", volume, 1, true},
        NumberCase{"volume_empty_is_zero", "<music v=\"\"/>", volume, 0, false},
        NumberCase{"volume_absent_is_one", "<music/>", volume, 1, false},
        NumberCase{"volume_half", "<music v=\"0.5\"/>", volume, 0.5, false},
        NumberCase{"scroll_empty_width", "<scroll/>", scrollW, 0, false},
        NumberCase{"scroll_negative_wraps", "<scroll w=\"-1\" h=\"10.8\" effect=\"True\"/>", scrollW,
                   4294967295.0, false},
        NumberCase{"scroll_fraction_cut", "<scroll w=\"-1\" h=\"10.8\"/>", scrollH, 10, false},
        NumberCase{"scroll_hex", "<scroll w=\"0x1F\"/>", scrollW, 31, false},
        NumberCase{"scroll_not_a_number_is_zero", "<scroll w=\"abc\"/>", scrollW, 0, true},
        NumberCase{"content_x_empty_is_nan", "<content x=\"\"/>", contentX, NaN, false},
        NumberCase{"content_x_not_a_number", "<content x=\"abc\"/>", contentX, NaN, true},
        NumberCase{"content_x_hex", "<content x=\"0x1F\"/>", contentX, 31, false},
        NumberCase{"content_x_negative", "<content x=\"-1\"/>", contentX, -1, false},
        NumberCase{"content_w", "<content w=\"750\"/>", contentW, 750, false},
        NumberCase{"content_absent_is_nan", "", contentW, NaN, false},
        NumberCase{"link_w_absent_is_zero", "<links><link id=\"a\"/></links>", linkW, 0, false},
        NumberCase{"link_w_empty_is_zero", "<links><link w=\"\"/></links>", linkW, 0, false},
        NumberCase{"link_w_not_a_number", "<links><link w=\"abc\"/></links>", linkW, NaN, true},
        NumberCase{"link_w_hex", "<links><link w=\"0x1F\"/></links>", linkW, 31, false},
        NumberCase{"level_absent", "<links><link/></links>", linkLevel, -1, false},
        NumberCase{"level_empty", "<links><link level=\"\"/></links>", linkLevel, -1, false},
        NumberCase{"level_zero", "<links><link level=\"0\"/></links>", linkLevel, 0, false},
        NumberCase{"level_not_a_number_is_zero", "<links><link level=\"abc\"/></links>", linkLevel, 0, true},
        NumberCase{"level_replace_top", "<links><link level=\"-2\"/></links>", linkLevel, -2, false},
        NumberCase{"level_minus_one", "<links><link level=\"-1\"/></links>", linkLevel, -1, false},
        NumberCase{"level_fraction_cut", "<links><link level=\"1.9\"/></links>", linkLevel, 1, false},
        NumberCase{"level_wraps_to_minus_one", "<links><link level=\"4294967295\"/></links>", linkLevel, -1,
                   false},
        NumberCase{"level_hex", "<links><link level=\"0x1F\"/></links>", linkLevel, 31, false},
        NumberCase{"img_w_empty_is_nan", "<images><img w=\"\"/></images>", imgW, NaN, false},
        NumberCase{"img_w_not_a_number", "<images><img w=\"abc\"/></images>", imgW, NaN, true},
        NumberCase{"img_w", "<images><img w=\"5.5\"/></images>", imgW, 5.5, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(PageNumbers, ReadsByTheRules) {
    const NumberCase& c = GetParam();
    // The capture has to exist before the page is parsed, because the report is made while the
    // attributes are read.
    platform::TraceCapture log;
    auto page = testxml::page(c.xml);
    double got = c.field(*page);
    EXPECT_TRUE(sameNumber(got, c.expected)) << "got " << got;
    // Checked in both directions: a row with logs set to false fails if its value is reported,
    // even when the number itself is right.
    EXPECT_EQ(log.contains("Not a number"), c.logs);
}

TEST(PageData, BlankAndCodeBuiltDefaults) {
    PageData blank;
    EXPECT_EQ(blank.id, u"");
    EXPECT_EQ(blank.type, u"");
    EXPECT_EQ(blank.musicVolume, 1);
    // NaN stands for a position or size that was not given, which keeps it apart from a real 0.
    EXPECT_TRUE(std::isnan(blank.contentX) && std::isnan(blank.contentH));
    EXPECT_FALSE(blank.scrollAble);
    EXPECT_TRUE(blank.dynamicData.isUndefined());
    LinkData link;
    EXPECT_EQ(link.level, -1);
    EXPECT_TRUE(std::isnan(link.w) && std::isnan(link.y));  // unlike a link read from a file
}

// One page with each kind of element, plus things the reader must pass over: an unknown element,
// an unknown attribute, a third links element and a second images element.
TEST(PageData, ReadsTextsScrollAndLists) {
    auto p = testxml::page(
        "<music>song.mp3</music><type>a.b.C</type><menutype>m.Menu</menutype><title>T &amp; U</title>"
        "<image>i.png</image><content align=\"1\"><![CDATA[[[b]]x]]></content>"
        "<scroll w=\"300\" h=\"400\" effect=\"true\"/>"
        "<unknown>ignored</unknown>"
        "<links><link id=\"a\" name=\"A\" icon=\"a.png\"><link id=\"a1\"/><link id=\"a2\"/></link>"
        "<link id=\"b\"/></links>"
        "<links><link id=\"c\"/></links>"
        "<links><link id=\"ignored\"/></links>"
        "<images><img targ=\"x.png\" text=\"cap\" w=\"10\"/></images>"
        "<images><img targ=\"ignored.png\"/></images>",
        "id=\"P1\" extra=\"ignored\"");
    EXPECT_EQ(p->id, u"P1");
    EXPECT_EQ(p->musicURL, u"song.mp3");
    EXPECT_EQ(p->type, u"a.b.C");
    EXPECT_EQ(p->menuType, u"m.Menu");
    EXPECT_EQ(p->title, u"T & U");
    EXPECT_EQ(p->imageTarget, u"i.png");
    // The CDATA section ends at the first "]]>", so the "]]" after b belongs to the text, and the
    // square brackets come through unchanged.
    EXPECT_EQ(p->content, u"[[b]]x");
    // The alignment is kept as text, unlike the sizes beside it, so it is compared with a string.
    EXPECT_EQ(p->contentAlign, u"1");
    EXPECT_TRUE(p->scrollAble);
    EXPECT_EQ(p->scrollWidth, 300);
    EXPECT_EQ(p->scrollHeight, 400);
    EXPECT_TRUE(p->scrollEffect);
    ASSERT_EQ(p->links1.size(), 2u);
    EXPECT_EQ(p->links1[0]->name, u"A");
    EXPECT_EQ(p->links1[0]->iconURL, u"a.png");
    ASSERT_EQ(p->links1[0]->subLinks.size(), 2u);  // nested links are sub-links, not entries
    EXPECT_EQ(p->links1[0]->subLinks[1]->id, u"a2");
    ASSERT_EQ(p->links2.size(), 1u);  // a third "links" is ignored
    EXPECT_EQ(p->links2[0]->id, u"c");
    ASSERT_EQ(p->images.size(), 1u);  // a second "images" is ignored
    EXPECT_EQ(p->images[0]->targURL, u"x.png");
    EXPECT_EQ(p->images[0]->text, u"cap");
    EXPECT_EQ(p->images[0]->width, 10);
    // Each size is read on its own: the img gives w but no h, so the width is 10 and the height
    // stays NaN.
    EXPECT_TRUE(std::isnan(p->images[0]->height));
}

// The presence of the scroll element makes a page scrollable, even with no sizes in it. The effect
// needs the exact text "true"; "True" counts as false and is not an error.
TEST(PageData, ScrollEffectIsCaseSensitiveAndAbsentScrollKeepsDefaults) {
    auto capital = testxml::page("<scroll effect=\"True\"/>");
    EXPECT_TRUE(capital->scrollAble);
    EXPECT_FALSE(capital->scrollEffect);
    auto none = testxml::page("<title>x</title>");
    EXPECT_FALSE(none->scrollAble);
    EXPECT_EQ(none->scrollWidth, 0);
}

TEST(PageData, MissingElementsGiveDefaults) {
    // The second argument holds the attributes of the page element, so this page has neither
    // children nor an id.
    auto p = testxml::page("", "");
    EXPECT_EQ(p->id, u"");
    EXPECT_EQ(p->type, u"");
    EXPECT_EQ(p->title, u"");
    EXPECT_EQ(p->musicVolume, 1);
    EXPECT_TRUE(std::isnan(p->contentW));
    EXPECT_TRUE(p->links1.empty() && p->links2.empty() && p->images.empty());
}

// Exports a page, checks the order of elements and attributes as written, then builds a second
// page from the same node and compares the fields. Values that change on the way, such as the
// scroll width, are expected in their changed form.
TEST(PageData, ExportWritesTheFormatAndReadsBackTheSameFields) {
    auto p = testxml::page(
        "<music v=\"0.25\">m.mp3</music><type>T</type><title>عنوان</title>"
        "<content align=\"0\" x=\"1.5\" w=\"750\">https://velandra.example/a</content>"
        "<scroll w=\"12\" h=\"34\" effect=\"true\"/>"
        "<links><link level=\"2\" id=\"a\" w=\"3\"><link id=\"s\"/></link></links>"
        "<links><link id=\"b\"/></links>"
        "<images><img targ=\"t.png\" text=\"c\" x=\"7\"/></images>",
        "id=\"E\"");
    // Set so that the last check of this test means something: the page has dynamic data when it
    // is exported, and the copy read back has none.
    p->dynamicData = platform::Value::object();
    // The field is a double and can hold 12.7 when set from code, but reading cuts the fraction,
    // so the page read back has 12.
    p->scrollWidth = 12.7;  // only whole numbers come back
    // The document owns the memory behind the node that export_ returns, so it must live as long
    // as the node is used.
    pugi::xml_document doc;
    pugi::xml_node node = p->export_(doc);

    std::string order;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) order += std::string(c.name()) + " ";
    // Both link lists are written under the same element name, and reading tells them apart by
    // position: the first links element fills links1, the second links2. The scroll element
    // appears here because the source page is scrollable.
    EXPECT_EQ(order, "links links music type menutype title image content scroll images ");
    std::string contentAttrs;
    for (pugi::xml_attribute a = node.child("content").first_attribute(); a; a = a.next_attribute())
        contentAttrs += std::string(a.name()) + "=" + a.value() + " ";
    // Sizes that were never given are written as the text "NaN" and not left out, so y and h
    // appear although the source has just x and w.
    EXPECT_EQ(contentAttrs, "x=1.5 y=NaN w=750 h=NaN align=0 ");
    std::string linkAttrs;
    for (pugi::xml_attribute a = node.child("links").child("link").first_attribute(); a;
         a = a.next_attribute())
        linkAttrs += std::string(a.name()) + " ";
    EXPECT_EQ(linkAttrs, "level name id icon w h x y ");

    // Started after the source page was parsed and exported, so the log holds just what reading
    // back reports.
    platform::TraceCapture log;  // "NaN" written by export is not reported when read back
    PageData back(node);
    EXPECT_FALSE(log.contains("Not a number"));
    EXPECT_EQ(back.id, u"E");
    EXPECT_EQ(back.title, u"عنوان");
    EXPECT_EQ(back.musicVolume, 0.25);
    EXPECT_EQ(back.content, p->content);
    EXPECT_EQ(back.contentAlign, u"0");
    EXPECT_EQ(back.contentX, 1.5);
    EXPECT_TRUE(std::isnan(back.contentY) && std::isnan(back.contentH));
    EXPECT_EQ(back.scrollWidth, 12);
    EXPECT_TRUE(back.scrollEffect);
    ASSERT_EQ(back.links1.size(), 1u);
    EXPECT_EQ(back.links1[0]->level, 2);
    EXPECT_EQ(back.links1[0]->w, 3);
    EXPECT_EQ(back.links1[0]->subLinks.size(), 1u);
    EXPECT_EQ(back.links1[0]->subLinks[0]->w, 0);  // absent in the source reads as 0
    ASSERT_EQ(back.links2.size(), 1u);
    ASSERT_EQ(back.images.size(), 1u);
    EXPECT_EQ(back.images[0]->x, 7);
    EXPECT_TRUE(std::isnan(back.images[0]->width));
    EXPECT_TRUE(back.dynamicData.isUndefined());  // never written
}

// Both omissions work together with the reader's defaults. A missing v reads as volume 1, so
// leaving it out loses nothing. A scroll element makes the page scrollable by its mere presence,
// so writing one for a blank page would change it on the way back.
TEST(PageData, ExportWritesVolumeOnlyWhenNotOneAndScrollOnlyWhenScrollable) {
    PageData p;
    pugi::xml_document doc;
    pugi::xml_node node = p.export_(doc);
    EXPECT_FALSE(node.child("music").attribute("v"));
    EXPECT_FALSE(node.child("scroll"));
    // The images element is written even when the list is empty.
    EXPECT_TRUE(node.child("images"));
    PageData back(node);
    EXPECT_FALSE(back.scrollAble);
    EXPECT_EQ(back.musicVolume, 1);
    EXPECT_TRUE(std::isnan(back.contentX));
}

// Changes are made through the copy and looked for in the source. The sub-link is changed too,
// since a clone that copied just the top level of links would still share it.
TEST(PageData, CloneIsDeepExceptDynamicData) {
    auto source = testxml::page(
        "<links><link id=\"a\"><link id=\"sub\"/></link></links><images><img targ=\"x\"/></images>");
    source->dynamicData = platform::Value::object();
    source->dynamicData[u"n"] = 1;
    auto copy = source->clone();
    copy->links1[0]->id = u"changed";
    copy->links1[0]->subLinks[0]->id = u"changed";
    copy->images[0]->targURL = u"changed";
    copy->title = u"changed";
    // Written through the copy, yet the source reads 2 afterwards: both pages hold the same
    // object, so a change to dynamic data in one is seen in the other.
    copy->dynamicData[u"n"] = 2;
    EXPECT_EQ(source->links1[0]->id, u"a");
    EXPECT_EQ(source->links1[0]->subLinks[0]->id, u"sub");
    EXPECT_EQ(source->images[0]->targURL, u"x");
    EXPECT_EQ(source->title, u"");
    EXPECT_EQ(source->dynamicData.get(u"n").toNumber(), 2);  // shared, not copied
}

TEST(PageData, CreatePageFor) {
    PageData p;
    // With no id given, one made of decimal digits is generated.
    p.createPageFor(u"classFolder.counter", u"body");
    EXPECT_EQ(p.type, u"classFolder.counter");
    EXPECT_EQ(p.content, u"body");
    // An empty id would pass the digit loop below without a single check, so it is ruled out
    // first.
    ASSERT_FALSE(p.id.empty());
    for (char16_t c : p.id) EXPECT_TRUE(c >= u'0' && c <= u'9') << platform::toUtf8(p.id);
    platform::Value data = platform::Value::object();
    // The fourth argument replaces the generated id from the first call. The function returns the
    // page it was called on, so calls can be chained.
    PageData& same = p.createPageFor(u"x.Y", {}, data, String(u"given"));
    EXPECT_EQ(&same, &p);
    EXPECT_EQ(p.id, u"given");
    EXPECT_TRUE(p.dynamicData.same(data));
}

// The link takes its id from a page's id or from a value turned into text. Fields that are not
// arguments, such as the icon and the width, keep what they had.
TEST(LinkData, CreateLinkForPageOrValueKeepsOtherFields) {
    PageData page;
    page.id = u"Musics";
    LinkData link;
    link.iconURL = u"icon.png";
    link.w = 5;
    platform::Value data = platform::Value::object();
    link.createLinkFor(page, data, 3, u"name");
    EXPECT_EQ(link.id, u"Musics");
    EXPECT_EQ(link.level, 3);
    EXPECT_EQ(link.name, u"name");
    EXPECT_TRUE(link.dynamicData.same(data));
    EXPECT_EQ(link.iconURL, u"icon.png");
    EXPECT_EQ(link.w, 5);
    // Arguments left out go back to their defaults and do not keep the previous call's values: the
    // level returns from 3 to -1, and the dynamic data becomes undefined again.
    link.createLinkFor(platform::Value(42));
    EXPECT_EQ(link.id, u"42");
    EXPECT_EQ(link.level, -1);
    EXPECT_TRUE(link.dynamicData.isUndefined());
}

TEST(ImageData, CloneCopiesTheSixFields) {
    pugi::xml_document doc;
    contents::ImageData img(
        testxml::parse(doc, "<img text=\"t\" targ=\"u\" w=\"1\" h=\"2\" x=\"3\" y=\"4\"/>"));
    auto copy = img.clone();
    EXPECT_EQ(copy->text, u"t");
    EXPECT_EQ(copy->targURL, u"u");
    EXPECT_EQ(copy->width, 1);
    EXPECT_EQ(copy->height, 2);
    EXPECT_EQ(copy->x, 3);
    EXPECT_EQ(copy->y, 4);
    pugi::xml_document out;
    std::string attrs;
    // Exporting the copy and not the original shows that the clone can be written too, and fixes
    // the attribute order.
    for (pugi::xml_attribute a = copy->export_(out).first_attribute(); a; a = a.next_attribute())
        attrs += std::string(a.name()) + " ";
    EXPECT_EQ(attrs, "text targ w h x y ");
}

}  // namespace
