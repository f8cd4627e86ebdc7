// The pop-up window and its records, the message facade, and the back-key order with the media
// viewer in front of the pop-up and the shell behind it.
#include <vector>

#include "PopupsTestEnv.h"
#include "app/PopMenu2.h"
#include "app/popForm/PopButton.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

using platform::String;
using platform::Value;
using popForm::PopButtonData;
using popForm::PopMenu;
using popForm::PopMenuContent;
using popForm::PopMenuEntry;
using popForm::PopMenuEvent;

namespace {

// An id left out stays an undefined Value, which the back-key test tells apart from null; data
// left out is null.
std::shared_ptr<PopButtonData> record(std::optional<String> title, unsigned frame = 1, Value id = Value(),
                                      bool singleLine = false, Value data = Value::null()) {
    return std::make_shared<PopButtonData>(std::move(title), frame, std::move(id), true, singleLine, true,
                                           String(), std::move(data));
}

// No frame list is passed, so each plain text entry falls back to frame 1, while a record brings
// its own frame.
std::shared_ptr<PopMenuContent> content(String text, std::vector<PopMenuEntry> entries) {
    return std::make_shared<PopMenuContent>(std::move(text), nullptr, std::move(entries));
}

}  // namespace

TEST(PopMenuRecords, FramesPadIdsStayUnsetAndAnswersCarryTheMarker) {
    // An absent frames value means the content is built with no list at all.
    struct Case {
        size_t entries;
        std::optional<std::vector<unsigned>> frames;
        std::vector<unsigned> expected;
    };
    // The last frame given is repeated until each entry has one: five entries with {1, 1, 2} get 2
    // for the fourth and fifth. A list longer than the entries is kept whole, so two entries can
    // go with three frames.
    const Case cases[] = {{5, std::vector<unsigned>{1, 1, 2}, {1, 1, 2, 2, 2}},
                          {2, std::vector<unsigned>{3}, {3, 3}},
                          {2, std::vector<unsigned>{1, 2, 3}, {1, 2, 3}},
                          {3, std::nullopt, {1, 1, 1}},
                          {0, std::nullopt, {}}};
    for (const auto& c : cases) {
        std::vector<PopMenuEntry> entries(c.entries, PopMenuEntry(u"a"));
        PopMenuContent made(u"", nullptr, entries, nullptr, c.frames);
        EXPECT_EQ(made.buttonsInterface, c.expected) << c.entries;
        EXPECT_EQ(made.buttonList.size(), c.entries);
    }
    // The caller's list is copied.
    std::vector<PopMenuEntry> mine{PopMenuEntry(u"a")};
    PopMenuContent copied(u"", nullptr, mine);
    mine.push_back(PopMenuEntry(u"b"));
    EXPECT_EQ(copied.buttonList.size(), 1u);

    // A missing id and a null id both end up undefined, but the number 0 is a real id and must
    // survive.
    EXPECT_TRUE(PopButtonData(u"t").id.isUndefined());
    EXPECT_TRUE(PopButtonData(u"t", 1, Value::null()).id.isUndefined());
    EXPECT_EQ(PopButtonData(u"t", 1, Value(0)).id.toNumber(), 0);
    // Each call yields a different object, so two CAUTION values can't be matched by comparing the
    // pointers; their frame can be compared.
    EXPECT_NE(popForm::PopMenuTypes::CAUTION(), popForm::PopMenuTypes::CAUTION());
    EXPECT_EQ(popForm::PopMenuTypes::CAUTION()->frame, 2u);

    // With the type alone the event falls back to id 0 and an empty title, and its field stays
    // empty: no marker is added when the caller hands in no object.
    PopMenuEvent bare(PopMenuEvent::POP_BUTTON_SELECTED);
    EXPECT_EQ(bare.buttonID.toNumber(), 0);
    EXPECT_EQ(bare.buttonTitle, String());
    EXPECT_EQ(bare.field.size(), 0u);
    Value given = Value::object();
    PopMenuEvent marked(PopMenuEvent::POP_BUTTON_SELECTED, 0, given);
    EXPECT_EQ(given.get(u"0").toString(), PopMenuEvent::FIELD_MARKER) << "the object itself, not a copy";
    // The marker goes under key "0" only when that key is free. An entry the caller has already
    // put there is left alone.
    Value kept = Value::object();
    kept[u"0"] = Value(u"mine");
    PopMenuEvent keeps(PopMenuEvent::POP_BUTTON_SELECTED, 0, kept);
    EXPECT_EQ(keeps.field.get(u"0").toString(), u"mine");
}

TEST_F(PopupsTest, PopUpLaysOutShowsAndAnswersOnceInOrder) {
    // The window comes with the artwork: loading the document is enough for it to exist, hidden
    // and closed.
    world();
    ASSERT_TRUE(PopMenu1::isExists());
    EXPECT_FALSE(window().visible());
    EXPECT_FALSE(PopMenu::isOpen);
    // Listeners and callbacks write to one log, so their order relative to each other can be
    // checked.
    std::vector<std::string> log;
    window().dispatcher()->addEventListener(PopMenuEvent::POP_SHOWS,
                                            [&](platform::Event&) { log.push_back("shows"); });
    window().dispatcher()->addEventListener(PopMenuEvent::POP_CLOSED,
                                            [&](platform::Event&) { log.push_back("closed"); });

    Value data = Value::object();
    auto rec = record(u"rec", 2, Value(u"id7"), false, data);
    std::optional<PopMenuEvent> answer;
    // A time-out of 0 sets no limit. The empty argument after the answer callback is the time-out
    // callback, and the last one is called on closing.
    PopMenu1::popUp(
        u"title", nullptr, content(u"message text", {u"ok", u"", rec}), 0,
        [&](PopMenuEvent& e) {
            log.push_back("answer");
            // The event arrives by reference, so its parts are kept in a new one that can still be
            // read after the callback has returned.
            answer.emplace(e.type(), e.buttonID, e.field, e.buttonTitle, false, e.buttonData);
        },
        {}, [&] { log.push_back("onClose"); });
    EXPECT_TRUE(PopMenu::isOpen) << "open before any frame";
    EXPECT_TRUE(PopMenu1::isOpen());
    EXPECT_TRUE(window().visible());

    // Text entry, gap entry (no button, 20 more units), record with its own frame.
    const auto& buttons = body().buttons();
    // Each entry keeps its slot: the gap leaves a null pointer instead of shortening the list, so
    // a button's index equals its entry's index. Check a slot before using it.
    ASSERT_EQ(buttons.size(), 3u);
    ASSERT_TRUE(buttons[0] && buttons[2]);
    EXPECT_FALSE(buttons[1]);
    EXPECT_EQ(buttons[0]->title, String(u"ok"));
    // A plain text entry has no id of its own and takes its index in the list.
    EXPECT_EQ(buttons[0]->ID.toNumber(), 0);
    EXPECT_EQ(buttons[2]->currentFrame(), 2);
    const double h = buttons[0]->height();
    // A button's y is its centre, so half the height is taken off to get its top edge.
    EXPECT_NEAR(body().messageField()->y() + body().messageField()->height(), buttons[0]->y() - h / 2, 1e-9)
        << "the first button's top at the message's bottom";
    // From the bottom of the first button to the top of the third there are 30 units, 10 of normal
    // spacing and 20 for the gap entry, which puts their centres h + 30 apart.
    EXPECT_NEAR(buttons[2]->y() - h / 2, buttons[0]->y() + h / 2 + 10 + 20, 1e-9);
    EXPECT_FALSE(body().messageField()->text().empty());

    // The state is open at once, but the window's timeline needs some frames to reach its last
    // one.
    frames(5);
    EXPECT_EQ(window().currentFrame(), window().totalFrames());
    EXPECT_EQ(log, (std::vector<std::string>{"shows"}));

    tapObject(*buttons[2]);
    // Both callbacks run within the tap, onClose ahead of the answer. The closed event is not in
    // the log yet: it follows once the window has had its frames to close.
    EXPECT_EQ(log, (std::vector<std::string>{"shows", "onClose", "answer"}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->buttonID.toString(), u"id7");
    EXPECT_EQ(answer->buttonTitle, String(u"rec"));
    // The record's data comes back as the same object, not as an equal copy.
    EXPECT_TRUE(answer->buttonData.same(data));
    EXPECT_EQ(answer->field.get(u"0").toString(), PopMenuEvent::FIELD_MARKER);
    EXPECT_FALSE(PopMenu::isOpen);

    frames(3);
    EXPECT_FALSE(window().visible());
    EXPECT_EQ(window().currentFrame(), 1);
    EXPECT_EQ(log.back(), "closed");
    EXPECT_TRUE(body().buttons().empty()) << "the body is cleared when the window has closed";
}

TEST_F(PopupsTest, SingleLineRecordsShareARowWhileTheyFit) {
    world();
    // 200-unit buttons in a 600-unit column: two share a row at the two ends, a third opens a row.
    PopMenu1::popUp(u"", nullptr,
                    content(u"", {record(u"a", 1, Value(), true), record(u"b", 1, Value(), true),
                                  record(u"c", 1, Value(), true), u"plain"}));
    const auto& b = body().buttons();
    ASSERT_EQ(b.size(), 4u);
    // The column runs from -300 to 300 around its centre. A 200-unit button centred at -200 covers
    // -300 to -100, and one at 200 covers 100 to 300, so both touch the column's edges.
    EXPECT_DOUBLE_EQ(b[0]->x(), -200);
    EXPECT_DOUBLE_EQ(b[1]->x(), 200);
    EXPECT_DOUBLE_EQ(b[0]->y(), b[1]->y());
    // The third record is alone in its row, as the plain entry after it does not share rows, and
    // so it sits in the centre.
    EXPECT_DOUBLE_EQ(b[2]->x(), 0);
    EXPECT_GT(b[2]->y(), b[1]->y());
    EXPECT_GT(b[3]->y(), b[2]->y());
}

TEST_F(PopupsTest, BackKeyGoesToTheViewerThenThePopUpThenTheShell) {
    world();
    darkBox::DarkBox::setUp(stageManager::StageManager::stageVisibleArea());
    int shellSaw = 0;
    // The shell registers its back handler after the placed instances were built.
    platform::Application::instance().addEventListener(
        platform::KeyboardEvent::KEY_DOWN, [&](platform::Event& e) {
            if (e.as<platform::KeyboardEvent>()->keyCode == platform::Keyboard::BACK) ++shellSaw;
        });

    frames(5);  // past the viewer's second close at start
    // A time-out of 0 keeps the message up through all the frames stepped below, so it can't close
    // by itself between the key presses.
    Hints::show(u"wait", true, 0);
    darkBox::DarkBox::show({});
    frames(25);
    ASSERT_TRUE(darkBox::DarkBox::isOpen());

    key(platform::Keyboard::BACK);
    EXPECT_EQ(shellSaw, 0);
    EXPECT_TRUE(PopMenu1::isOpen) << "the viewer kept the key";
    frames(25);
    EXPECT_FALSE(darkBox::DarkBox::isOpen());

    // No back name in this app: the shown pop-up swallows the key and nothing answers.
    key(platform::Keyboard::BACK);
    EXPECT_EQ(shellSaw, 0);
    EXPECT_TRUE(PopMenu1::isOpen);

    Hints::hide();
    frames(3);
    // With the viewer closed and the message hidden, nothing in front takes the key any more and
    // the shell's listener gets its first one.
    key(platform::Keyboard::BACK);
    EXPECT_EQ(shellSaw, 1);
}

TEST_F(PopupsTest, BackNameSelectsAHiddenEntryAndAnswersWithItsName) {
    world();
    // The back name is set ahead of the request and is compared with the entries when a back key
    // is pressed.
    PopMenu::backEnable(Value(u"x"));
    std::optional<PopMenuEvent> answer;
    auto remember = [&](PopMenuEvent& e) { answer.emplace(e.type(), e.buttonID, e.field, e.buttonTitle); };

    // A record with frame 0 gets no button but stays among the entries, so the back key can still
    // choose it.
    PopMenu1::popUp(u"", nullptr, content(u"", {record(u"x", 0)}), 0, remember);
    EXPECT_TRUE(body().buttons().empty() || !body().buttons()[0]) << "frame 0 shows no button";
    key(platform::Keyboard::BACK);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->buttonTitle, String(u"x"));
    EXPECT_TRUE(answer->buttonID.isNull()) << "the back search turns an unset id into none";
    EXPECT_FALSE(PopMenu::isOpen);

    // A tap on a shown record without an id answers with no value at all.
    answer.reset();
    // These frames let the window finish closing before the next request.
    frames(3);
    PopMenu1::popUp(u"", nullptr, content(u"", {record(u"x", 1)}), 0, remember);
    frames(6);
    tapObject(*body().buttons()[0]);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->buttonTitle, String(u"x"));
    EXPECT_TRUE(answer->buttonID.isUndefined());

    // A list matches by id too; a text entry answers the back search with its text as id, a
    // tap with its index.
    answer.reset();
    frames(3);
    // The title "named" is not in the list of back names; the record is found through its id
    // alone.
    PopMenu::backEnable(Value(platform::ValueArray{Value(u"k7")}));
    PopMenu1::popUp(u"", nullptr, content(u"", {u"other", record(u"named", 1, Value(u"k7"))}), 0, remember);
    // BACKSPACE starts the same search as BACK, and so does PAGE_UP further down.
    key(platform::Keyboard::BACKSPACE);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->buttonTitle, String(u"named"));
    EXPECT_EQ(answer->buttonID.toString(), u"k7");

    answer.reset();
    frames(3);
    PopMenu::backEnable(Value(u"t"));
    PopMenu1::popUp(u"", nullptr, content(u"", {u"s", u"t"}), 0, remember);
    key(platform::Keyboard::PAGE_UP);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->buttonID.toString(), u"t");
    // This request follows the answer directly, with no frames in between for the window to close,
    // and must still show its buttons. The old answer is not reset: its id "t" can't pass for the
    // number 1, so the check needs the tap's new answer.
    PopMenu1::popUp(u"", nullptr, content(u"", {u"s", u"t"}), 0, remember);
    frames(6);
    tapObject(*body().buttons()[1]);
    EXPECT_EQ(answer->buttonID.toNumber(), 1);
}

TEST_F(PopupsTest, TimeOutClosesCallsByArityAndANewRequestDropsTheOldCallbacks) {
    world();
    int bare = 0, withArg = 0, answered = 0;
    // It starts as a non-null value, so finding null later proves that the time-out callback was
    // handed one.
    Value seen = Value(1);
    PopMenu1::popUp(
        u"", nullptr, content(u"a", {u"ok"}), 1000, [&](PopMenuEvent&) { ++answered; },
        [&](const Value& v) {
            ++withArg;
            seen = v;
        });
    // The clock is virtual, so the whole time-out passes without real waiting.
    platform::Clock::advance(1000);
    frames(1);
    EXPECT_EQ(withArg, 1);
    EXPECT_TRUE(seen.isNull());
    EXPECT_FALSE(PopMenu::isOpen);

    // A request in between stops the timer; the earlier request's callbacks never run.
    PopMenu1::popUp(
        u"", nullptr, content(u"b", {u"ok"}), 1000, [&](PopMenuEvent&) { ++answered; }, [&] { ++bare; });
    platform::Clock::advance(500);
    frames(1);
    PopMenu1::popUp(u"", nullptr, content(u"c", {u"ok"}), 0);
    // The second request had used 500 of its 1000 ms when it was replaced. Another 2000 ms goes
    // well past its old deadline, so a timer left running would show up here.
    platform::Clock::advance(2000);
    frames(6);
    EXPECT_EQ(bare, 0);
    EXPECT_TRUE(PopMenu::isOpen);
    tapObject(*body().buttons()[0]);
    // The count stays 0 over all three requests: a time-out is not an answer, the second request's
    // callback was dropped, and the third was given none.
    EXPECT_EQ(answered, 0);
}

TEST_F(PopupsTest, HintsMessageClosesByItselfAndCallsBackOnlyWhenAnswered) {
    world();
    // Language support off: the back text is absent, yet its button is laid out and answers.
    Hints::show(u"message");
    ASSERT_TRUE(Hints::isOpen);
    ASSERT_EQ(body().buttons().size(), 1u);
    ASSERT_TRUE(body().buttons()[0]);
    EXPECT_FALSE(body().buttons()[0]->title.has_value());
    // A frame takes about 33.3 ms, so 89 frames make about 2967 ms and two more about 3033 ms, on
    // either side of the default time-out.
    frames(89);  // just under 3000 ms
    EXPECT_TRUE(Hints::isOpen);
    frames(2);
    EXPECT_FALSE(Hints::isOpen);

    int done = 0;
    Hints::show(u"message", true, 5000, [&] { ++done; });
    frames(30);
    tapObject(*body().buttons()[0]);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(Hints::isOpen);
    // Together with the 30 frames before the tap this makes about 6000 ms, beyond the 5000 asked
    // for, and the answered message must not call back again.
    frames(150);  // past the time-out
    EXPECT_EQ(done, 1);

    // Without a button and without a time-out the message stays until hide() is called; 200 frames
    // are more than twice the default time.
    Hints::show(u"no button", false, 0);
    EXPECT_TRUE(body().buttons().empty());
    frames(200);
    EXPECT_TRUE(Hints::isOpen);
    Hints::hide();
    EXPECT_FALSE(Hints::isOpen);
}

TEST_F(PopupsTest, AskCallsOnlyForTheYesTextAndShowingClosesTheSideMenu) {
    std::map<String, String> texts{{u"yes", u"Y"}, {u"no", u"N"}};
    contents::Contents::langEnabled = true;
    // The lookup captures the map by reference, so it may be used only while this test's locals
    // are alive. An unknown key gives no text at all instead of an empty one.
    contents::Contents::langTexts = [&](const String& k) -> std::optional<String> {
        auto it = texts.find(k);
        return it == texts.end() ? std::nullopt : std::optional<String>(it->second);
    };
    world();
    sliderMenu::SliderManager::setMenu(Obj::get(u"sliderMenu_mc", document.get()), 493,
                                       sliderMenu::SliderManager::RIGHT_MENU, true, false);
    sliderMenu::SliderManager::openMenu();
    ASSERT_TRUE(sliderMenu::SliderManager::isOpen());

    int yes = 0;
    Hints::ask(u"?", u"sure", [&] { ++yes; });
    // The menu counts as closed as soon as the question is asked, before any frame has run.
    EXPECT_FALSE(sliderMenu::SliderManager::isOpen());
    const auto& b = body().buttons();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_DOUBLE_EQ(b[0]->y(), b[1]->y()) << "yes and no share a row";
    frames(6);
    // The buttons keep the order yes, no. Index 1 therefore declines and runs no callback, while
    // index 0 in the second question confirms.
    tapObject(*b[1]);
    EXPECT_EQ(yes, 0);
    frames(3);
    Hints::ask(u"?", u"sure", [&] { ++yes; });
    frames(6);
    tapObject(*body().buttons()[0]);
    EXPECT_EQ(yes, 1);
}

TEST_F(PopupsTest, WithoutAWindowTheClassLevelOperationsDoNothing) {
    EXPECT_FALSE(PopMenu1::isExists());
    EXPECT_FALSE(PopMenu::isAvailable());
    EXPECT_FALSE(PopMenu::isOpen);
    // The dispatcher is null as long as there is no window, so callers must check it before adding
    // listeners.
    EXPECT_EQ(PopMenu1::popDispatcher(), nullptr);
    PopMenu1::popUp(u"t");
    PopMenu1::close();
    PopMenu2::close();
    Hints::hide();
    EXPECT_FALSE(Hints::isOpen);
}

TEST_F(PopupsTest, ViewerSetUpNeedsScreenFittingThenLaysItselfOut) {
    // The artwork is loaded by hand because world() would set up screen fitting first, and the
    // error needs it to be missing.
    auto art = platform::Artwork::load(std::string(VELANDRA_SOURCE_DIR) + "/tests/app/popups/popups.xml");
    platform::Artwork::setCurrent(art);
    document = std::dynamic_pointer_cast<platform::Container>(art->createDocument());
    host->stage().addChild(document);
    try {
        darkBox::DarkBox::setUp(platform::Rect{0, 0, 768, 1366});
        FAIL() << "no throw";
    } catch (const platform::TextError& e) {
        // The text is compared exactly, with its wording and the three line breaks at its end.
        EXPECT_EQ(e.text(), u"You should sat the StageManager to use DarkBox.\n\n\n");
    }
    // The viewer exists as soon as the document is built. The failed set-up threw before laying
    // anything out, so the background keeps its width from the artwork.
    auto* viewer = darkBox::DarkBox::ME();
    ASSERT_TRUE(viewer);
    EXPECT_DOUBLE_EQ(Obj::get(u"back_mc", viewer)->width(), 100) << "left as it was";

    stageManager::StageManager::setUp(host->stagePtr());
    darkBox::DarkBox::setUp(stageManager::StageManager::stageVisibleArea());
    EXPECT_DOUBLE_EQ(Obj::get(u"back_mc", viewer)->width(), 768);
    // The buttons are placed from the right edge of the area: 768 - 50 gives 718 for closing and
    // 768 - 100 gives 668 for the download.
    EXPECT_DOUBLE_EQ(Obj::get(u"close_mc", viewer)->x(), 768 - 50);
    EXPECT_DOUBLE_EQ(Obj::get(u"download_mc", viewer)->x(), 768 - 100);
    EXPECT_FALSE(Obj::get(u"download_mc", viewer)->visible()) << "no download callback";
    // The top 80 units are kept out of the picture area, which leaves 1286 of the 1366 in height.
    EXPECT_EQ(viewer->displayArea(), (platform::Rect{0, 80, 768, 1366 - 80}));
}

TEST_F(PopupsTest, ViewerArrowsAndQuickTapsOnTheBackground) {
    world();
    darkBox::DarkBox::setUp(stageManager::StageManager::stageVisibleArea());
    using darkBox::ImageFile;
    std::vector<std::shared_ptr<ImageFile>> items;
    for (const char16_t* t : {u"a", u"b", u"c"})
        items.push_back(
            std::make_shared<ImageFile>(u"https://example.org/x.jpg", t, ImageFile::TYPE_FLAT, false));
    frames(5);
    int closed = 0;
    // The start index counts from 0, so 1 opens on "b", with a neighbour on both sides.
    darkBox::DarkBox::show(items, 1, [&] { ++closed; });
    frames(20);
    auto* viewer = darkBox::DarkBox::ME();
    EXPECT_EQ(viewer->titleText(), u"b");
    auto next = Obj::get(u"next_mc", viewer), prev = Obj::get(u"prev_mc", viewer);
    tapObject(*next);  // right to left: next_mc moves forward
    // Index 2 is the last of the three items, which is why the forward arrow disappears while the
    // other one stays.
    EXPECT_EQ(darkBox::DarkBox::getCurrentImageIndex(), 2u);
    EXPECT_FALSE(next->visible());
    EXPECT_TRUE(prev->visible());

    auto back = Obj::get(u"back_mc", viewer);
    // The bounds are taken in stage coordinates, because the pointer calls below go straight to
    // the stage.
    auto at = back->getBounds(&host->stage());
    const double x = at.x + 300, y = at.y + 700;
    host->stage().pointerDown(x, y);
    platform::Clock::advance(150);
    host->stage().pointerUp(x, y);
    EXPECT_EQ(closed, 0) << "a tap held 150 ms does not close";
    // The same point is pressed again for 80 ms, so the time held is the only difference from the
    // press before.
    host->stage().pointerDown(x, y);
    platform::Clock::advance(80);
    host->stage().pointerUp(x, y);
    // The callback has already run at the release; the viewer is given more frames before it must
    // count as closed.
    EXPECT_EQ(closed, 1);
    frames(25);
    EXPECT_FALSE(darkBox::DarkBox::isOpen());
}
