// Navigation requests and the history.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/appManager/event/AppEvent.h"
#include "app/appManager/event/AppEventContent.h"
#include "app/appManager/event/ContentsEvent.h"
#include "app/appManager/event/HistoryDispatcher.h"
#include "app/appManager/event/MenuEvent.h"
#include "app/appManager/event/PageControllEvent.h"
#include "app/appManager/event/TitleEvent.h"
#include "app/appManager/mains/History.h"
#include "app/contents/Contents.h"
#include "platform/core/Trace.h"
#include "platform/display/Clip.h"
#include "platform/display/Container.h"

using appManager::event::AppEvent;
using appManager::event::AppEventContent;
using appManager::mains::History;
using contents::Contents;
using contents::LinkData;
using platform::String;

namespace {

// The page table, the history and currentLink are static, so each is cleared around a test.
// Contents::setUp follows its reset because requests look their pages up in the shipped table.
class Navigation : public ::testing::Test {
  protected:
    void SetUp() override {
        Contents::resetForTests();
        Contents::setUp();
        History::resetForTests();
        AppEventContent::currentLink = nullptr;
    }
    void TearDown() override {
        History::resetForTests();
        Contents::resetForTests();
        AppEventContent::currentLink = nullptr;
    }
};

// The default level of -1 makes the history append the link.
std::shared_ptr<LinkData> link(const String& id, int level = -1) {
    auto l = std::make_shared<LinkData>();
    l->id = id;
    l->level = level;
    return l;
}

// The constructor copies the link, makes the copy the current link and looks up the page by the
// link's id. Type and page data therefore come from the table, not from the sender.
TEST_F(Navigation, RequestFromALinkLooksUpItsPage) {
    auto sender = link(u"Darbarema");
    AppEventContent request(sender);
    EXPECT_EQ(request.type(), u"PAGE_CHANGES");
    EXPECT_TRUE(request.bubbles());
    EXPECT_FALSE(request.cancelable());
    EXPECT_EQ(request.myID, String(u"Darbarema"));
    EXPECT_EQ(request.myType, String(u"WebViewPage1"));
    ASSERT_TRUE(request.pageData);
    EXPECT_EQ(request.pageData->title, u"درباره ما");
    EXPECT_FALSE(request.SkipHistory);
    EXPECT_FALSE(request.reload);
    // A copy of the link, and the same copy as currentLink.
    EXPECT_NE(request.linkData.get(), sender.get());
    EXPECT_EQ(request.linkData.get(), AppEventContent::currentLink.get());
    EXPECT_EQ(AppEventContent::currentPage(), u"Darbarema");

    // The arguments are SkipHistory and reload, in this order; the link builds the same kind of
    // request as the constructor does.
    auto built = sender->event(true, true);
    EXPECT_TRUE(built->SkipHistory);
    EXPECT_TRUE(built->reload);
    EXPECT_EQ(built->pageData->type, u"WebViewPage1");
}

// The id comes from the link and survives a failed lookup, while the type and the page data are
// empty. A handler can thus tell which page was asked for.
TEST_F(Navigation, UnknownIdNoLinkAndHomeLevel) {
    AppEventContent unknown(link(u"nope"));
    EXPECT_EQ(unknown.myType, String(u""));
    EXPECT_EQ(unknown.myID, String(u"nope"));
    EXPECT_EQ(unknown.pageData->id, u"");

    // Checked before the next request is built, since each construction replaces the current link.
    EXPECT_EQ(AppEventContent::currentPage(), u"nope");
    AppEventContent none;  // a title-only request
    EXPECT_EQ(none.myID, String(u""));
    EXPECT_EQ(none.myType, String(u""));
    EXPECT_TRUE(none.SkipHistory);
    EXPECT_EQ(none.linkData->level, -1);
    EXPECT_EQ(AppEventContent::currentPage(), u"");

    for (int level : {-1, 1}) {
        auto home = link(u"home", level);
        AppEventContent request(home);
        // A link to home is set to level 0 whatever it asked for, which makes the history start
        // again from it. The change is made on the request's copy.
        EXPECT_EQ(request.linkData->level, 0);
        EXPECT_EQ(home->level, level);  // the sender's own link keeps its level
        EXPECT_EQ(request.myType, String(u"home"));
    }
}

// Dynamic data belongs to the link and is handed to the page of that one request. It is not stored
// in the table, so a second request for the same page has none.
TEST_F(Navigation, DynamicDataTravelsWithThePage) {
    auto withData = link(u"Musics");
    withData->dynamicData = platform::Value::object();
    withData->dynamicData[u"song"] = String(u"a.mp3");
    AppEventContent request(withData);
    // Compares identity, not content: the page refers to the very object that the sender put in
    // the link.
    EXPECT_TRUE(request.pageData->dynamicData.same(withData->dynamicData));
    AppEventContent plain(link(u"Musics"));
    EXPECT_TRUE(plain.pageData->dynamicData.isUndefined());
    request.updateMyPageData();
    EXPECT_TRUE(request.pageData->dynamicData.isUndefined());  // re-read from the table
}

// With no arguments the event means home, for type and id alike; with a type alone, the id takes
// the same text. An explicit std::nullopt leaves both unset.
TEST_F(Navigation, PlainEventsRefreshAndClone) {
    AppEvent home;
    EXPECT_EQ(home.myType, String(u"home"));
    EXPECT_EQ(home.myID, String(u"home"));
    EXPECT_EQ(home.type(), u"PAGE_CHANGES");
    AppEvent x(String(u"x"));
    EXPECT_EQ(x.myID, String(u"x"));
    AppEvent starts(std::nullopt, AppEvent::APP_STARTS);
    EXPECT_FALSE(starts.myType.has_value());
    EXPECT_FALSE(starts.myID.has_value());
    EXPECT_TRUE(starts.bubbles());

    auto refresh = AppEvent::refreshEvent();
    EXPECT_EQ(refresh->myType, String(u"ReffreshCurrentPage"));
    EXPECT_TRUE(refresh->SkipHistory);
    EXPECT_TRUE(AppEvent::isRefereshEvent(refresh.get()));
    EXPECT_FALSE(AppEvent::isRefereshEvent(&home));
    EXPECT_FALSE(AppEvent::isRefereshEvent(nullptr));
    // The type alone decides whether an event is a refresh; the id "p" makes no difference.
    AppEvent typed(String(u"ReffreshCurrentPage"), AppEvent::PAGE_CHANGES, String(u"p"));
    EXPECT_TRUE(AppEvent::isRefereshEvent(&typed));

    AppEventContent request(link(u"Musics"), false, true);
    auto copy = request.clone();
    // A clone is a plain AppEvent: id, type and reload are carried over, but link and page data
    // are not available from it. Listeners that need those must use the original event.
    EXPECT_EQ(dynamic_cast<AppEventContent*>(copy.get()), nullptr);
    EXPECT_EQ(copy->myID, String(u"Musics"));
    EXPECT_EQ(copy->myType, String(u"WebViewPage1"));
    EXPECT_TRUE(copy->reload);
    auto refreshCopy = refresh->clone();
    EXPECT_TRUE(AppEvent::isRefereshEvent(refreshCopy.get()));
    EXPECT_EQ(refreshCopy->myID, String(u"id_not_set"));
}

// Builds root, mid and button and dispatches from the button, so what the root hears has come up
// through two levels.
TEST_F(Navigation, RequestsBubbleToTheRootAndNoticesFollowTheirFlags) {
    auto root = platform::Container::create();
    auto mid = platform::Container::create();
    auto button = platform::Clip::create();
    root->addChild(mid);
    mid->addChild(button);

    std::vector<std::string> heard;
    std::shared_ptr<contents::PageData> page;
    root->addEventListener(AppEvent::PAGE_CHANGES, [&](platform::Event& e) {
        auto* request = e.as<AppEventContent>();
        ASSERT_NE(request, nullptr);
        // The target stays the button where the event began, although the listener sits on the
        // root.
        EXPECT_EQ(e.target(), button.get());
        page = request->pageData;
        heard.push_back("page");
    });
    root->addEventListener(appManager::event::TitleEvent::CHANGE_TITLE, [&](platform::Event& e) {
        heard.push_back(platform::toUtf8(e.as<appManager::event::TitleEvent>()->title));
    });
    root->addEventListener(appManager::event::MenuEvent::MENU_READY,
                           [&](platform::Event&) { heard.push_back("menu"); });
    root->addEventListener(appManager::event::PageControllEvent::PREVENT_PAGE_CHANGING,
                           [&](platform::Event&) { heard.push_back("veto"); });

    // The temporary link and its event live until the end of this statement; the page outlasts
    // them because the listener keeps a shared pointer to it.
    button->dispatchEvent(*link(u"Shomarande")->event());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->type, u"classFolder.counter");
    button->dispatchEvent(appManager::event::TitleEvent(u"عنوان"));
    button->dispatchEvent(appManager::event::MenuEvent(appManager::event::MenuEvent::MENU_READY, button));
    // Sent with the last argument true, this notice does not reach the root, which is why "menu"
    // appears once below: five events are sent and four are heard.
    button->dispatchEvent(
        appManager::event::MenuEvent(appManager::event::MenuEvent::MENU_READY, button, true));
    button->dispatchEvent(appManager::event::PageControllEvent(
        appManager::event::PageControllEvent::PREVENT_PAGE_CHANGING, std::function<void()>([] {}), button));
    EXPECT_EQ(heard, (std::vector<std::string>{"page", "عنوان", "menu", "veto"}));
    EXPECT_FALSE(appManager::event::ContentsEvent().bubbles());
}

// History: each step is an operation and the list expected after it ("-" while absent).
struct Step {
    std::string op;  // "push ID LEVEL", "back", "undo", "reset"
    std::string expected;
    std::string request = {};  // for back: the id of the request it returns
    bool answer = true;        // for undo
};

// Writes the list from bottom to top, such as "home,A". A missing list gives "-" and an existing
// but empty one "[]", so the two cannot be confused.
std::string ids() {
    if (!History::history) return "-";
    std::string out;
    for (const auto& l : *History::history) out += (out.empty() ? "" : ",") + platform::toUtf8(l->id);
    return out.empty() ? "[]" : out;
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// Replays each sequence from an absent list and compares after each step, so a wrong intermediate
// state is reported where it arises.
TEST_F(Navigation, HistorySequences) {
    // The level decides what a push keeps. A level n of 0 or more keeps the first n entries: B at
    // 1 turns home,A into home,B, and 5 on a shorter list just appends. -1 appends, -2 replaces
    // the top, and from -3 on that many entries go: C at -3 removes home, A and B. A first push
    // creates the list with home in it, except that level 0 or -2 then drops that entry.
    const Sequence sequences[] = {
        {"levels_one_one_append",
         {{"push A 1", "home,A"}, {"push B 1", "home,B"}, {"push C -1", "home,B,C"}}},
        {"level_zero_then_back", {{"push X 0", "X"}, {"back", "X", "home"}}},
        {"back_then_undo_twice",
         {{"push A -1", "home,A"},
          {"push B -1", "home,A,B"},
          {"back", "home,A", "A"},
          {"undo", "home,A,B"},
          {"undo", "home,A,B"}}},
        {"push_after_back_clears_undo",
         {{"push A -1", "home,A"},
          {"back", "home", "home"},
          {"push B -1", "home,B"},
          {"undo", "home,B", "", false}}},
        {"replace_top_on_new_list", {{"push L -2", "L"}}},
        {"replace_top", {{"push A -1", "home,A"}, {"push B -2", "home,B"}}},
        {"level_beyond_length_appends", {{"push A 5", "home,A"}}},
        {"minus_k_drops_k",
         {{"push A -1", "home,A"}, {"push B -1", "home,A,B"}, {"push C -3", "C"}, {"push D -9", "D"}}},
        {"back_at_root", {{"back", "home", "home"}, {"back", "home", "home"}}},
        {"undo_before_any_back", {{"undo", "-", "", false}}},
        {"reset_clears_undo",
         {{"push A -1", "home,A"}, {"back", "home", "home"}, {"reset", "home"}, {"undo", "home", "", false}}},
    };
    for (const Sequence& seq : sequences) {
        SCOPED_TRACE(seq.name);
        History::resetForTests();
        for (const Step& step : seq.steps) {
            SCOPED_TRACE(step.op);
            // Words that are missing, as in "back", leave the id empty and the level at 0; those
            // operations do not use them.
            std::istringstream words(step.op);
            std::string op, id;
            int level = 0;
            words >> op >> id >> level;
            if (op == "push") {
                History::pushHistory(link(platform::fromUtf8(id), level));
            } else if (op == "back") {
                // Going back removes the top entry and returns a request for the one below:
                // home,A,B becomes home,A with a request for A. With a single entry the list stays
                // as it is and the request is for home.
                auto request = History::lastPage();
                ASSERT_TRUE(request);
                EXPECT_EQ(platform::toUtf8(request->linkData->id), step.request);
                // The step has already changed the list, so the request must not be pushed again
                // when it is carried out.
                EXPECT_TRUE(request->SkipHistory);
            } else if (op == "undo") {
                // Undo puts back the entry that the last back step removed. A repeated undo still
                // answers true but adds nothing; after a push or a reset it answers false.
                EXPECT_EQ(History::undoLastPageHisotry(), step.answer);
            } else if (op == "reset") {
                History::reset();
            }
            EXPECT_EQ(ids(), step.expected);
        }
    }
}

// While there is no list, home counts as contained but not as the current page, and the length is
// 0.
TEST_F(Navigation, HistoryQueriesAndChangeNotices) {
    EXPECT_FALSE(History::backAvailable());
    EXPECT_EQ(History::length(), 0u);
    EXPECT_TRUE(History::isHistoryContainsThePageNamed(u"home"));
    EXPECT_FALSE(History::isHistoryContainsThePageNamed(u"A"));
    EXPECT_FALSE(History::isCurrentPageNamed(u"home"));

    int changes = 0;
    // Counts change notices: creating the list and each push or back step send one, while an undo
    // sends none.
    auto handle = History::historyDispatcher()->addEventListener(platform::Event::CHANGE,
                                                                 [&](platform::Event&) { ++changes; });
    platform::TraceCapture log;
    History::pushHistory(link(u"A"));
    EXPECT_EQ(changes, 2);  // the list is created first, then changed
    EXPECT_TRUE(log.contains("Yes, the history is changing"));
    History::pushHistory(link(u"B", -2));
    EXPECT_TRUE(log.contains("current page replaced with last page level"));
    History::pushHistory(link(u"C"));
    // Two notices from the first push and one from each of the next two make 4; B replaced A, so
    // the list is home,B,C.
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(History::backAvailable());
    EXPECT_EQ(History::length(), 3u);
    EXPECT_TRUE(History::isCurrentPageNamed(u"C"));
    // A longer list does not count as "home", although its bottom entry is home.
    EXPECT_FALSE(History::isHistoryContainsThePageNamed(u"home"));
    EXPECT_TRUE(History::isHistoryContainsThePageNamed(u"B"));
    // The second argument limits the search to that many entries from the top: 1 looks at C alone,
    // 2 at C and B.
    EXPECT_FALSE(History::isHistoryContainsThePageNamed(u"B", 1));
    EXPECT_TRUE(History::isHistoryContainsThePageNamed(u"B", 2));
    History::lastPage();
    EXPECT_EQ(changes, 5);
    History::undoLastPageHisotry();
    EXPECT_EQ(changes, 5);  // an undo sends nothing
    History::reset();
    // After a reset home is the single entry, and in that case it does count as contained.
    EXPECT_TRUE(History::isHistoryContainsThePageNamed(u"home"));
    // Removed here because the listener refers to the local counter.
    History::historyDispatcher()->removeEventListener(handle);
}

// Pushes the copies held by two requests, not the links themselves, as these copies are what must
// carry the dynamic data into the history.
TEST_F(Navigation, BackStepCarriesTheEntrysDynamicDataAndLooksItsPageUp) {
    auto withData = link(u"Musics");
    withData->dynamicData = platform::Value::object();
    AppEventContent forward(withData);
    History::pushHistory(forward.linkData);
    History::pushHistory(AppEventContent(link(u"Darbarema")).linkData);
    // From home,Musics,Darbarema the step returns Musics. Its page is looked up in the table again
    // and then receives the data kept in the history entry.
    auto back = AppEventContent::lastPage();
    EXPECT_EQ(back->myID, String(u"Musics"));
    EXPECT_EQ(back->pageData->type, u"WebViewPage1");
    // Still the same object after the link was copied for the request and stored in the history.
    EXPECT_TRUE(back->pageData->dynamicData.same(withData->dynamicData));
    EXPECT_TRUE(AppEventContent::backAvailable());  // [home, Musics]
}

}  // namespace
