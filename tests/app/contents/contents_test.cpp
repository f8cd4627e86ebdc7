// The page table: the shipped rows, lookups that hand out copies, broken files, run-time
// additions, the region test and whole-file text reading.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "app/appManager/event/ContentEventDispatcher.h"
#include "app/appManager/event/ContentsEvent.h"
#include "app/com/dravixapp/sanction/SanctionControl.h"
#include "app/contents/Contents.h"
#include "app/contents/TextFile.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/storage/StoragePermission.h"
#include "platform/system/PlatformInfo.h"

using contents::Contents;
using contents::PageData;
using platform::String;
using Sanction = com::dravixapp::sanction::SanctionControl;

namespace {

// The build passes in the source folder, so the tests find the shipped data from any working
// directory.
const std::filesystem::path kRoot = VELANDRA_SOURCE_DIR;
const std::filesystem::path kFixtures = kRoot / "tests/fixtures/contents";
// Written out here and not taken from Config, so that a changed default host is noticed by the
// comparisons below.
const String kHost = u"https://velandra.example";

// The page table, the sanction switches and the platform kind are all static. Both ends of a test
// reset the table, and TearDown also puts the others back; a forced foreign user left behind would
// hide pages in later tests.
class ContentsTest : public ::testing::Test {
  protected:
    void SetUp() override { Contents::resetForTests(); }
    void TearDown() override {
        Contents::resetForTests();
        Sanction::forceToBeForeingDebug = false;
        Sanction::activateSanctionForAllOSs(false);
        platform::PlatformInfo::reset();
    }
    // Call it before setUp, which is when the table is read from the application folder.
    void useFixture(const char* name) { platform::PlatformInfo::setApplicationDirectory(kFixtures / name); }
};

// One row of the shipped table as the app reads it.
struct Row {
    String id, type, title, content;
    String align;  // "" with no content attributes
    double w;      // content width, NaN when absent
    size_t links1, links2;
    // Levels can be negative: the link of the last shipped row has -1, so only the link counts
    // tell whether there is a link.
    int firstLevel;  // level of the first link of either list, 0 when none
};

// NaN stands for an absent number. It is not equal to itself, so comparisons with it need
// std::isnan.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const String C = u"/vevezevov/app/Controller/";

// The rows stand in file order, because one test compares them by position. Two of them have an
// empty id and cannot both be looked up. A row added to or moved in the shipped table has to
// change here too.
const std::vector<Row>& shippedRows() {
    static const std::vector<Row> rows = {
        {u"home", u"home", u"", u"", u"1", 750, 0, 1, 1},
        {u"MatalebAmoozande_filter", u"WebViewPage1", u"مطالب آموزشی",
         kHost + C + u"MatalebAmoozande/index.html", u"1", 750, 0, 0, 0},
        {u"Video_Angizeshi_filter", u"WebViewPage1", u"ویدیوهای انگیزشی",
         kHost + C + u"VideohayeAngizeshi/index.html", u"1", 750, 0, 0, 0},
        {u"Videoamoozeshi_filter", u"WebViewPage1", u"ویدیو های آموزشی",
         kHost + C + u"VideohayeAmoozeshi/index.html", u"1", 750, 0, 0, 0},
        {u"", u"WebViewPage1", u"صفحه من", u"", u"1", 750, 0, 0, 0},
        {u"Darbarema", u"WebViewPage1", u"درباره ما", kHost + u"/درباره-ما-اپ/", u"1", 750, 0, 0, 0},
        {u"moarefi", u"moarefi", u"معرفی بسته زریمو", u"", u"1", 750, 0, 0, 0},
        {u"ScrollerArzyabi", u"ScrollerArzyabi", u"جدول ارزیابی", u"", u"1", 750, 0, 0, 0},
        {u"Shomarande", u"classFolder.counter", u"زمان سنج", u"", u"1", 750, 0, 0, 0},
        {u"GoWeb", u"iVOTRA.ui.pages.InlineURL", u"رزرو بلیط", u"", u"", NaN, 0, 0, 0},
        {u"TamasBama", u"iVOTRA.ui.pages.Tabdilarz", u"تماس با ما", u"", u"", NaN, 0, 0, 0},
        {u"View", u"iVOTRA.ui.pages.Enter", u"ویدیو های آموزشی", u"", u"", NaN, 0, 0, 0},
        {u"SafheMan", u"iVOTRA.ui.pages.instama", u"صفحه من", u"", u"1", 750, 0, 0, 0},
        {u"", u"WebViewPage1", u"تماس با ما", kHost + C + u"ContactUs/index.html", u"1", 750, 0, 0, 0},
        {u"Musics", u"WebViewPage1", u"موسیقی", kHost + C + u"Music/index.html", u"1", 750, 0, 0, 0},
        {u"AmoozeshBaziha", u"WebViewPage1", u"آموزش بازی ها", kHost + C + u"AmoozeshBaziha/index0.html",
         u"1", 750, 0, 0, 0},
        {u"NoNet", u"classFolder.NoNet", u"", u"", u"0", 750, 1, 0, -1},
    };
    return rows;
}

TEST(ShippedData, FileFormat) {
    // Read as raw bytes, since TextFile::load would take away the byte-order mark checked next.
    std::ifstream in(kRoot / "Data/data.xml", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    pugi::xml_document doc;
    // Skips the three bytes of the mark. Comments have to be asked for, as pugixml drops them by
    // default and the count below would stay 0.
    ASSERT_TRUE(doc.load_string(bytes.c_str() + 3, pugi::parse_default | pugi::parse_comments));
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "app");
    EXPECT_FALSE(root.child("debug"));
    int comments = 0;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_comment) ++comments;
    EXPECT_GE(comments, 3);
    // Rows with standard content carry an "images" element holding only whitespace.
    for (pugi::xml_node p = root.child("page"); p; p = p.next_sibling("page")) {
        pugi::xml_node c = p.child("content");
        ASSERT_TRUE(c) << p.attribute("id").value();
        // Only rows with an align attribute are held to this: x and y are there, x is empty and h
        // is missing.
        if (c.attribute("align")) {
            EXPECT_TRUE(c.attribute("x") && c.attribute("y") && !c.attribute("h"))
                << p.attribute("id").value();
            EXPECT_STREQ(c.attribute("x").value(), "");
        }
    }
}

TEST(ShippedData, EveryRowReadsBackInFileOrder) {
    // Goes through the app's own reader and then back to UTF-8 for the parser, so the text
    // conversion is tested along with the rows.
    std::optional<String> text = contents::TextFile::load(kRoot / "Data/data.xml");
    ASSERT_TRUE(text);
    pugi::xml_document doc;
    std::string utf8 = platform::toUtf8(*text);
    ASSERT_TRUE(doc.load_string(utf8.c_str()));
    std::vector<std::shared_ptr<PageData>> pages;
    for (pugi::xml_node p = doc.document_element().child("page"); p; p = p.next_sibling("page"))
        pages.push_back(std::make_shared<PageData>(p));
    const auto& rows = shippedRows();
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(pages.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1) + " " + platform::toUtf8(rows[i].id));
        const PageData& p = *pages[i];
        const Row& r = rows[i];
        EXPECT_EQ(p.id, r.id);
        EXPECT_EQ(p.type, r.type);
        EXPECT_EQ(p.title, r.title);
        EXPECT_EQ(p.content, r.content);
        EXPECT_EQ(p.contentAlign, r.align);
        // An empty attribute and a missing one both read as NaN, not as 0.
        EXPECT_TRUE(std::isnan(p.contentX) && std::isnan(p.contentY) && std::isnan(p.contentH));
        // Two absent widths count as equal, which == alone would deny.
        EXPECT_TRUE(((std::isnan(p.contentW) && std::isnan(r.w)) || p.contentW == r.w)) << p.contentW;
        EXPECT_EQ(p.links1.size(), r.links1);
        EXPECT_EQ(p.links2.size(), r.links2);
        // Takes the first link of whichever list has one; rows without links skip this.
        if (r.links1 + r.links2) {
            const auto& l = r.links1 ? p.links1[0] : p.links2[0];
            EXPECT_EQ(l->level, r.firstLevel);
            EXPECT_EQ(l->id, u"");
            EXPECT_EQ(l->name, u"");
            EXPECT_EQ(l->iconURL, u"");
        }
        EXPECT_TRUE(p.images.empty());
        EXPECT_EQ(p.musicURL, u"");
        EXPECT_EQ(p.musicVolume, 1);
        EXPECT_EQ(p.imageTarget, u"");
        EXPECT_EQ(p.menuType, u"");
        EXPECT_FALSE(p.scrollAble);
    }
}

TEST_F(ContentsTest, ShippedFilesLoadAndLookupsFindTheFirstRow) {
    int started = 0, ready = 0;
    // The listener refers to a local counter, so it is removed at the end of the test, before that
    // counter goes away.
    auto handle = Contents::eventDispatcher()->addEventListener(
        appManager::event::ContentsEvent::CONTENT_READY_EVENT, [&](platform::Event&) { ++ready; });
    Contents::setUp([&] { ++started; }, false, true, nullptr, true);
    EXPECT_TRUE(Contents::isReady());
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ready, 1);
    ASSERT_TRUE(Contents::config);
    EXPECT_EQ(Contents::config->internal_menu_height_top, 175);

    for (const Row& r : shippedRows()) {
        // An empty id finds the first such row, so the second one would fail this comparison.
        if (r.id.empty()) continue;
        auto p = Contents::getPage(r.id);
        EXPECT_EQ(p->type, r.type) << platform::toUtf8(r.id);
        EXPECT_EQ(p->title, r.title) << platform::toUtf8(r.id);
    }
    // The empty id finds the first row without an id.
    auto empty = Contents::getPage(u"");
    // The later row with an empty id, the ContactUs page, cannot be reached by id at all.
    EXPECT_EQ(empty->title, u"صفحه من");
    EXPECT_EQ(empty->type, u"WebViewPage1");
    EXPECT_EQ(empty->content, u"");

    // An unknown id gives an empty page and not null, so callers tell a miss by its empty id or
    // type.
    auto unknown = Contents::getPage(u"NotInTheTable");
    EXPECT_EQ(unknown->id, u"");
    EXPECT_EQ(unknown->type, u"");

    EXPECT_EQ(Contents::homePage()->contentW, 750);
    EXPECT_TRUE(std::isnan(Contents::homePage()->contentH));

    // A second setUp calls its own callback but sends no second ready notice.
    Contents::setUp([&] { ++started; });
    EXPECT_EQ(started, 2);
    // Code that waits for the ready event must therefore listen before the first setUp or ask
    // isReady().
    EXPECT_EQ(ready, 1);
    Contents::eventDispatcher()->removeEventListener(handle);
}

TEST_F(ContentsTest, ShippedAddressesAndVersionEndpointUseTheConfiguredHost) {
    Contents::setUp({}, false, true, nullptr, true);
    const String host = Contents::config->makerHost;
    EXPECT_EQ(host, kHost);
    EXPECT_EQ(host, String(contents::Config::defaultMakerHost));
    // The slash is part of the check: without it a longer host that merely starts with the same
    // letters would pass.
    EXPECT_TRUE(platform::startsWith(Contents::config->version_controll_url, host + u"/"));
    int webRows = 0;
    for (const Row& r : shippedRows())
        if (!r.content.empty()) {
            EXPECT_TRUE(platform::startsWith(r.content, host + u"/")) << platform::toUtf8(r.content);
            ++webRows;
        }
    // Guards against a loop that checks nothing, and fixes how many rows point at the host.
    EXPECT_EQ(webRows, 7);
}

TEST_F(ContentsTest, LookupsHandOutCopies) {
    Contents::setUp();
    auto first = Contents::getPage(u"home");
    first->title = u"changed";
    // The link is changed through its pointer before the list is cleared. This catches a copy that
    // has its own list but still shares the link objects with the table.
    first->links2[0]->id = u"changed";
    first->links2.clear();
    first->type = u"x";
    auto again = Contents::getPage(u"home");
    EXPECT_EQ(again->title, u"");
    EXPECT_EQ(again->type, u"home");
    ASSERT_EQ(again->links2.size(), 1u);
    EXPECT_EQ(again->links2[0]->id, u"");
    // Both pages are still held here, so two different addresses really mean two objects.
    EXPECT_NE(first.get(), again.get());
}

TEST_F(ContentsTest, HomeLinkIsAlwaysLevelZero) {
    // No setUp has run: the home link does not come from the table and is there even when the
    // table is not.
    auto link = Contents::homeLink();
    EXPECT_EQ(link->id, u"home");
    EXPECT_EQ(link->level, 0);
    EXPECT_NE(Contents::homeLink().get(), link.get());
}

TEST_F(ContentsTest, MalformedOrMissingTableStartsWithAnEmptyTable) {
    struct Case {
        const char* fixture;
        const char* logged;
    };
    for (const Case& c : {Case{"notxml", "is not well-formed XML"}, Case{"bomonly", "is not well-formed XML"},
                          Case{"nowhere", " file is not exists"}}) {
        SCOPED_TRACE(c.fixture);
        // SetUp runs once for the test and not for each case, so the loop clears the table and
        // settings itself.
        Contents::resetForTests();
        useFixture(c.fixture);
        platform::TraceCapture log;
        int started = 0;
        Contents::setUp([&] { ++started; }, false, true, nullptr, true);
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(log.contains("Settings keep their defaults"));
        EXPECT_EQ(started, 1);  // the app still starts and reaches home
        // The start callback has run although the table is not ready, so being called back is no
        // proof that pages exist.
        EXPECT_FALSE(Contents::isReady());
        EXPECT_EQ(Contents::getPage(u"home")->type, u"");
        EXPECT_EQ(Contents::homeLink()->id, u"home");
        // The shipped settings give 175; here the field keeps its default of 0.
        EXPECT_EQ(Contents::config->internal_menu_height_top, 0);
    }
}

TEST_F(ContentsTest, StartCallbackThatThrowsIsLoggedAndSetUpCompletes) {
    platform::TraceCapture log;
    // The exception stops at setUp, which logs its text. The lookup below shows that the table is
    // loaded all the same.
    Contents::setUp([] { throw platform::TextError(u"broken start"); });
    EXPECT_TRUE(log.contains("broken start"));
    EXPECT_TRUE(Contents::isReady());
    EXPECT_EQ(Contents::getPage(u"NoNet")->type, u"classFolder.NoNet");
}

TEST_F(ContentsTest, DuplicatesOtherRootsAndSingleAdditions) {
    useFixture("duplicates");
    Contents::setUp();
    // The fixture holds the id "dup" twice, and a lookup returns the first match.
    EXPECT_EQ(Contents::getPage(u"dup")->title, u"first");
    EXPECT_EQ(Contents::getPage(u"")->title, u"no id");  // "note" is not a page
    auto mine = std::make_shared<PageData>();
    mine->id = u"dup";
    mine->title = u"third";
    Contents::addSinglePageData(mine);
    // Only the earlier row goes; the later one read from the file now shadows the new page.
    EXPECT_EQ(Contents::getPage(u"dup")->title, u"second");
    // The same call again takes away the row "second", so the added page is now the one found.
    Contents::addSinglePageData(mine);
    EXPECT_EQ(Contents::getPage(u"dup")->title, u"third");
    // The table keeps the caller's own object, so later changes to it show up in lookups. This is
    // the opposite direction to getPage, which hands out copies.
    mine->title = u"the object itself was added";
    EXPECT_EQ(Contents::getPage(u"dup")->title, u"the object itself was added");
}

TEST_F(ContentsTest, AddMoreDataAndExportAll) {
    useFixture("duplicates");
    Contents::setUp();
    // The text is a run of elements with no root around them. Here an element with another name
    // still becomes a page, while in the table file only "page" elements do.
    Contents::addMoreData(
        u"<page id=\"n1\"><type>A</type></page><anything id=\"n2\"><title>two</title></anything>"
        u"<page id=\"dup\"><title>replaced</title></page>");
    EXPECT_EQ(Contents::getPage(u"n1")->type, u"A");
    EXPECT_EQ(Contents::getPage(u"n2")->title, u"two");
    // Each addition removes one earlier row with its id. "first" went when "replaced" came in at
    // the end, so "second" is now in front.
    EXPECT_EQ(Contents::getPage(u"dup")->title, u"second");
    String all = Contents::exportAll();
    // dup(second), no id, n1, n2, dup(replaced): one export and one "\n" each.
    size_t pages = 0;
    // Starts one character past the last hit, or it would find the same one for ever.
    for (size_t at = all.find(u"<page"); at != String::npos; at = all.find(u"<page", at + 1)) ++pages;
    EXPECT_EQ(pages, 5u);
    EXPECT_TRUE(platform::endsWith(all, u"</page>\n"));

    platform::TraceCapture log;
    // The title is never closed. The whole text is refused with a log line, and its page does not
    // appear in the table.
    Contents::addMoreData(u"<page id=\"broken\"><title></page>");
    EXPECT_TRUE(log.contains("is not well-formed XML"));
    EXPECT_EQ(Contents::getPage(u"broken")->id, u"");
}

TEST_F(ContentsTest, LinksNestedByTheThousandAreCutWithOneLineAndTheRestLoads) {
    useFixture("duplicates");
    Contents::setUp();
    // One chain of 50000 links, each inside the one before, followed by an ordinary page. The
    // second page shows that the cut does not end the reading of the text.
    String deep = u"<page id=\"deep\"><links>";
    const int levels = 50000;
    for (int i = 0; i < levels; ++i) deep += u"<link id=\"L\">";
    for (int i = 0; i < levels; ++i) deep += u"</link>";
    deep += u"</links></page><page id=\"after\"><title>still here</title></page>";
    platform::TraceCapture log;
    Contents::addMoreData(deep);
    EXPECT_EQ(Contents::getPage(u"after")->title, u"still here");
    auto page = Contents::getPage(u"deep");
    ASSERT_EQ(page->links1.size(), 1u);
    int depth = 0;
    // Walks down by a loop and counts the top link as 1, so kMaxDepth includes the top level.
    for (auto l = page->links1[0]; l; l = l->subLinks.empty() ? nullptr : l->subLinks[0]) ++depth;
    EXPECT_EQ(depth, contents::LinkData::kMaxDepth);
    // One warning for the page, not one for each level or link left out.
    auto warnings = log.lines(platform::TraceLevel::warning);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& l) { return l.find("nests links deeper than") != l.npos; }),
              1);
    // Copies and exports walk what was kept.
    EXPECT_NE(Contents::exportAll().find(u"id=\"deep\""), String::npos);
}

TEST_F(ContentsTest, DebugModeRereadsTheTableAndDropsAdditions) {
    useFixture("debug");
    Contents::setUp();
    Contents::addMoreData(u"<page id=\"news\"><title>N</title></page>");
    // Capturing starts after setUp and the addition, so the warning found below comes from a
    // lookup.
    platform::TraceCapture log;
    // In debug mode a lookup reads the file again, and a page added at run time is lost with the
    // old table.
    EXPECT_EQ(Contents::getPage(u"news")->id, u"");
    EXPECT_TRUE(log.contains("Debug mode. Warning"));
    EXPECT_EQ(Contents::getPage(u"a")->title, u"A");
}

TEST_F(ContentsTest, LanguageOffAndOn) {
    Contents::setUp();
    EXPECT_FALSE(Contents::hasThisLanguage(u"fa"));
    try {
        Contents::changeLanguage(u"fa");
        // Reached only if changeLanguage returns; the test is about the exception and its exact
        // text, spelling included.
        FAIL() << "no throw";
    } catch (const platform::TextError& e) {
        EXPECT_EQ(e.text(), u"Lanuage is not enabled yet.");
    }
    useFixture("blocked");
    // A key without a translation gives nullopt, and the original text stays. "home" has one on
    // purpose: the page type is the same word, so a type passed through here by mistake would
    // show.
    Contents::langTexts = [](const String& key) -> std::optional<String> {
        if (key == u"to a") return String(u"به الف");
        if (key == u"nested b stays") return String(u"substituted");
        if (key == u"home") return String(u"خانه");
        return std::nullopt;
    };
    // Runs without a reset, so it has to replace the shipped table loaded above with the
    // fixture's.
    Contents::setUp({}, true);
    auto home = Contents::getPage(u"home");
    EXPECT_EQ(home->links1[0]->name, u"به الف");
    EXPECT_EQ(home->links1[1]->subLinks[0]->name, u"nested b stays");  // sub-links never substituted
    EXPECT_EQ(home->type, u"home");                                    // nor the type
    // The second argument asks for the page with its texts as they stand in the file.
    EXPECT_EQ(Contents::getPage(u"home", true)->links1[0]->name, u"to a");
}

TEST_F(ContentsTest, BlockedPagesOnlyForForeignUsers) {
    useFixture("blocked");
    Contents::setUp();
    // The list alone hides nothing; the user must count as foreign as well.
    Contents::activateSanctionForThesePages({u"a", u"b"});  // desktop, not forced: nobody is foreign
    EXPECT_EQ(Contents::getPage(u"a")->title, u"A");
    EXPECT_EQ(Contents::getPage(u"home")->links1.size(), 3u);

    Sanction::forceToBeForeingDebug = true;
    // Hands the list over again now that the switch is set.
    Contents::activateSanctionForThesePages({u"a", u"b"});
    platform::TraceCapture log;
    auto a = Contents::getPage(u"a");
    // A blocked page looks like an unknown one to the caller: empty, not null. Only the log line
    // tells them apart.
    EXPECT_EQ(a->id, u"");
    EXPECT_EQ(a->title, u"");
    EXPECT_TRUE(log.contains("This user cannot see this page!!!!!!!!!!!!!!"));
    auto home = Contents::getPage(u"home");
    // Links to blocked pages vanish from both lists: of the three in the first, those to a and b
    // go and c stays.
    ASSERT_EQ(home->links1.size(), 1u);
    EXPECT_EQ(home->links1[0]->id, u"c");
    ASSERT_EQ(home->links2.size(), 1u);
    EXPECT_EQ(home->links2[0]->id, u"c");
    // A new call replaces the list.
    Contents::activateSanctionForThesePages({u"c"});
    // Page a is visible again because only c is on the list now; the calls do not add up.
    EXPECT_EQ(Contents::getPage(u"a")->title, u"A");
}

// Sets the TZ variable for one scope and puts the old state back at its end. The variable belongs
// to the whole process, so no other thread may be working with local time meanwhile.
class TimeZone {
  public:
    explicit TimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        // Copied at once, because the setenv below may overwrite the memory getenv points to.
        if (old) saved_ = old;
        // Tells an unset variable from an empty one, so the destructor can unset it instead of
        // leaving an empty value.
        had_ = old != nullptr;
        setenv("TZ", tz, 1);
        // Makes the C library read the variable again; changing it alone need not reach the local
        // time functions.
        tzset();
    }
    ~TimeZone() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string saved_;
    bool had_ = false;
};

TEST_F(ContentsTest, ForeignByTimeZone) {
    struct Case {
        const char* tz;  // POSIX form: the sign is west of UTC
        // Minutes, UTC minus local: "IRST-3:30" gives -210.
        int offset;
        bool ios;
        bool allSystems;
        bool force;
        bool foreign;
    };
    // Offsets -210 and -270 count as home, while -180, -240 and 0 are foreign. On Android the zone
    // matters only when all systems are switched on. The force flag makes even the home zone
    // foreign, on either platform.
    const Case cases[] = {
        {"IRST-3:30", -210, true, false, false, false}, {"AAA-3", -180, true, false, false, true},
        {"AAA-4", -240, true, false, false, true},      {"AAA-4:30", -270, true, false, false, false},
        {"UTC0", 0, true, false, false, true},          {"AAA-3", -180, false, false, false, false},
        {"UTC0", 0, false, false, false, false},        {"UTC0", 0, false, true, false, true},
        {"IRST-3:30", -210, false, true, false, false}, {"IRST-3:30", -210, false, false, true, true},
        {"IRST-3:30", -210, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + (c.ios ? " ios" : " android") + (c.allSystems ? " all" : "") +
                     (c.force ? " forced" : ""));
        // Lives for one pass of the loop, so each case starts from the process's own zone.
        TimeZone zone(c.tz);
        platform::PlatformInfo::setKind(c.ios ? platform::PlatformKind::IOS
                                              : platform::PlatformKind::Android);
        Sanction::activateSanctionForAllOSs(c.allSystems);
        Sanction::forceToBeForeingDebug = c.force;
        // Checked first and with ASSERT: if the zone did not take effect, the answer after it
        // would mean nothing.
        ASSERT_EQ(Sanction::timezoneOffset(), c.offset);
        EXPECT_EQ(Sanction::isForeign(), c.foreign);
    }
}

TEST(TextFile, LoadAndSave) {
    // The process id in the name keeps test runs at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("velandra-textfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before it is loaded.
        std::ofstream(dir / "bom.txt", std::ios::binary) << "\xEF\xBB\xBF";
        std::ofstream(dir / "bomtext.txt", std::ios::binary) << "\xEF\xBB\xBF"
                                                                "سلام\n";
    }
    // A file holding only the mark is an empty text and not a failure; a missing file further down
    // gives nullopt.
    EXPECT_EQ(contents::TextFile::load(dir / "bom.txt"), String());
    EXPECT_EQ(contents::TextFile::load(dir / "bomtext.txt"), String(u"سلام\n"));

    platform::TraceCapture log;
    EXPECT_FALSE(contents::TextFile::load(dir / "missing.txt"));
    EXPECT_TRUE(log.contains("missing.txt file is not exists"));

    // save returns the error as text, so an empty result means that none was met.
    EXPECT_EQ(contents::TextFile::save(dir / "out.txt", u"متن"), u"");
    EXPECT_TRUE(log.contains("File save status : "));
    std::ifstream in(dir / "out.txt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "متن");  // no byte-order mark, no length prefix
    // Saving over an existing file replaces its content; the load after it finds only the new
    // word.
    EXPECT_EQ(contents::TextFile::save(dir / "out.txt", u"دوم"), u"");
    EXPECT_EQ(contents::TextFile::load(dir / "out.txt"), String(u"دوم"));

    // A folder in the file's place cannot be replaced.
    std::filesystem::create_directories(dir / "folder");
    String failed = contents::TextFile::save(dir / "folder", u"x");
    EXPECT_TRUE(platform::startsWith(failed, u"Error:")) << platform::toUtf8(failed);
    EXPECT_TRUE(log.contains("File save status : Error:"));
    std::filesystem::remove_all(dir);
}

// The file manager writes it: behind the storage permission, with its log line.
TEST(TextFile, SaveWaitsForTheStoragePermission) {
    auto dir = std::filesystem::temp_directory_path() / ("velandra-textperm-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto permission = std::make_shared<platform::TestStoragePermission>();
    // The permission is shared by the whole process, so it is set back to nullptr at the end;
    // otherwise later saves would wait for this object's answer.
    platform::StoragePermission::setCurrent(permission);
    platform::TraceCapture log;
    // The empty result comes back before anything is written. It says that no error has turned up
    // so far, not that the file exists.
    EXPECT_EQ(contents::TextFile::save(dir / "later.txt", u"متن"), u"");
    EXPECT_EQ(permission->requests, 1) << "the user is asked";
    EXPECT_FALSE(std::filesystem::exists(dir / "later.txt"));
    // The answer sets off the waiting write, and the file can be read as soon as the call returns.
    permission->answer(platform::PermissionStatus::Granted);
    EXPECT_EQ(contents::TextFile::load(dir / "later.txt"), String(u"متن"));
    // The length is in bytes: three letters of two UTF-8 bytes each make 6. The line gives the
    // file name without its folder.
    EXPECT_TRUE(log.contains("File length : 6 save to :later.txt"));
    platform::StoragePermission::setCurrent(nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
