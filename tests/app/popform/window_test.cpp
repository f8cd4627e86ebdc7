// The window's answers and closes (time-out, back keys, a new request), the card following its
// column, and the message facade's selector, wait form and picture view.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "PopformTestEnv.h"
#include "app/appManager/displayContentElemets/Image.h"
#include "app/popForm/PopButton.h"
#include "app/popForm/PopButtonData.h"
#include "app/popForm/PopMenuEvent.h"
#include "app/popForm/PopMenuFields.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"

using platform::String;
using platform::Value;
using popForm::PopButtonData;
using popForm::PopMenu;
using popForm::PopMenuContent;
using popForm::PopMenuEntry;
using popForm::PopMenuEvent;

namespace {

// Leaves the second constructor argument null and the later ones at their defaults, so a test that
// needs those, such as the one on keeping the scroll, builds its content itself.
std::shared_ptr<PopMenuContent> content(String text, std::vector<PopMenuEntry> entries) {
    return std::make_shared<PopMenuContent>(std::move(text), nullptr, std::move(entries));
}

}  // namespace

TEST_F(PopformTest, EveryCloseEndsTheTimeOutAndTheCloseCallbackRunsOncePerRequest) {
    // One log shared by all the callbacks, so the comparisons below check their order as well as
    // how often they ran.
    std::vector<std::string> log;
    // This listener belongs to the window's dispatcher and not to a request, so it outlives the
    // answer callback and still hears a tap made after the close.
    window().dispatcher()->addEventListener(PopMenuEvent::POP_BUTTON_SELECTED,
                                            [&](platform::Event&) { log.push_back("dispatcher"); });
    PopMenu1::popUp(
        u"", nullptr, content(u"a", {u"ok"}), 3000, [&](PopMenuEvent&) { log.push_back("answer"); },
        [&] { log.push_back("timeout"); }, [&] { log.push_back("close"); });
    // At 33 ms a frame this is about 990 ms, well short of the 3000 ms time-out.
    frames(30);
    tapObject(*body().buttons()[0]);
    EXPECT_EQ(log, (std::vector<std::string>{"close", "answer", "dispatcher"}));
    // A tap on the closing window's button goes to the dispatcher only.
    tapObject(*body().buttons()[0]);
    // Closing a window that has already closed must add nothing to the log. The 90 frames after it
    // bring the total to about 120 x 33 = 3960 ms, past the 3000 ms at which a timer left running
    // would have logged.
    PopMenu1::close();
    frames(90);
    EXPECT_EQ(log, (std::vector<std::string>{"close", "answer", "dispatcher", "dispatcher"}))
        << "no second close callback, no time-out after the answer";

    // Only the timer closing the window calls the time-out callback.
    log.clear();
    PopMenu1::popUp(
        u"", nullptr, content(u"b", {u"ok"}), 1000, nullptr, [&] { log.push_back("timeout"); },
        [&] { log.push_back("close"); });
    // 31 x 33 = 1023 ms, just over the 1000 ms limit; 30 frames would give 990 and the window
    // would still be open. The close callback comes before the time-out one, as it comes before
    // the answer above.
    frames(31);
    EXPECT_EQ(log, (std::vector<std::string>{"close", "timeout"}));
    EXPECT_FALSE(PopMenu1::isOpen);
}

TEST_F(PopformTest, BackKeysWithAndWithoutABackName) {
    int shellSaw = 0;
    // Counts the keys that get past the window, which is how the test tells a swallowed key from
    // one let through.
    platform::Application::instance().addEventListener(platform::KeyboardEvent::KEY_DOWN,
                                                       [&](platform::Event&) { ++shellSaw; });
    std::optional<PopMenuEvent> answer;
    // The callback gets the event by reference, so its parts are copied into a new event that can
    // be examined after the callback has returned.
    auto remember = [&](PopMenuEvent& e) { answer.emplace(e.type(), e.buttonID, e.field, e.buttonTitle); };
    // Without a back name the shown window swallows all three keys and nothing answers.
    PopMenu1::popUp(u"", nullptr, content(u"", {u"back"}), 0, remember);
    // The entry's text is "back", but that alone does not make it a back button: no name has been
    // enabled yet.
    for (uint32_t k : {platform::Keyboard::BACK, platform::Keyboard::BACKSPACE, platform::Keyboard::PAGE_UP})
        key(k);
    EXPECT_FALSE(answer);
    EXPECT_EQ(shellSaw, 0);
    EXPECT_TRUE(PopMenu1::isOpen);

    // With one, the first entry bearing it answers, its text as id.
    PopMenu::backEnable(Value(u"back"));
    // The name was enabled after the window opened, so it has to work on the request already
    // showing, without a new popUp.
    key(platform::Keyboard::BACKSPACE);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->buttonID.toString(), u"back");
    EXPECT_FALSE(PopMenu1::isOpen);
    frames(3);
    key(platform::Keyboard::BACK);
    // The total is 1 although five keys were sent: the first three were swallowed and the fourth
    // was used up by the answer.
    EXPECT_EQ(shellSaw, 1) << "a closed window lets the key through";
}

TEST_F(PopformTest, ANewRequestReplacesTheOldOnesCallbacksInPlace) {
    int first = 0, second = 0, closes = 0;
    PopMenu1::popUp(
        u"", nullptr, content(u"a", {u"ok"}), 0, [&](PopMenuEvent&) { ++first; }, {}, [&] { ++closes; });
    frames(6);
    int shows = 0;
    // Added after the first request has shown, so it counts later shows alone. It must stay at 0,
    // because neither the replacement nor the nested request counts as a new show.
    window().dispatcher()->addEventListener(PopMenuEvent::POP_SHOWS, [&](platform::Event&) { ++shows; });
    PopMenu1::popUp(u"", nullptr, content(u"b", {u"x", u"y"}), 0, [&](PopMenuEvent& e) {
        // Opening from inside an answer works only if the window has finished closing the old
        // request before it calls back. A close that ran afterwards would take the new request
        // with it, which the checks after the tap would reveal.
        ++second;
        // An answer callback may open the next pop-up: it shows at once, in place.
        PopMenu1::popUp(u"", nullptr, content(u"c", {u"z"}));
        EXPECT_TRUE(PopMenu1::isOpen);
        (void)e;
    });
    EXPECT_EQ(window().currentFrame(), window().totalFrames()) << "replaced in place, no animation";
    tapObject(*body().buttons()[1]);
    EXPECT_EQ(first, 0);
    // A replaced request loses its callbacks without their being run: its close callback stays
    // silent just as its answer callback does.
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(second, 1);
    frames(6);
    EXPECT_TRUE(PopMenu1::isOpen);
    EXPECT_EQ(body().buttons().size(), 1u);
    EXPECT_EQ(shows, 0);
}

TEST_F(PopformTest, TheCardFollowsTheColumn) {
    // Two nested clips share this name: the inner call finds the outer one in the window, and the
    // outer call finds the card itself inside it.
    auto* panel = Obj::get(u"backGround_mc", Obj::get(u"backGround_mc", &window()).get()).get();
    // Read before the first request, since this is the artwork's own height and serves as the
    // card's lower limit.
    const double minH = panel->height();
    PopMenu1::popUp(u"", nullptr, content(u"", {u"ok"}));
    EXPECT_DOUBLE_EQ(panel->height(), std::max(body().columnHeight() + 50, minH));
    std::vector<PopMenuEntry> many(20, PopMenuEntry(u"row"));
    PopMenu1::popUp(u"", nullptr, content(u"", many));
    // With 20 rows the card no longer follows the column plus 50 but stops at 600, so the rest
    // must be reached by scrolling.
    EXPECT_DOUBLE_EQ(panel->height(), 600);
    EXPECT_FALSE(body().scroller()->isLocked()) << "a long column scrolls";
}

TEST_F(PopformTest, SelectorListsSearchBackGapAndItemsAndPassesTheTypedText) {
    std::map<String, String> texts{{u"back", u"B"}, {u"search", u"S"}, {u"no_matches_found", u"none"}};
    contents::Contents::langEnabled = true;
    // A key missing from the map gives nullopt, which stands for an absent title and is not the
    // same as an empty one.
    contents::Contents::langTexts = [&](const String& k) -> std::optional<String> {
        auto it = texts.find(k);
        return it == texts.end() ? std::nullopt : std::optional<String>(it->second);
    };
    std::optional<String> searched;
    std::optional<Value> picked;
    int cancelled = 0;
    auto open = [&](std::vector<PopMenuEntry> items, bool withSearch, bool back) {
        // The 1 and 2 are the button kinds for the selector's own buttons and for the items; they
        // come back in buttonsInterface below.
        Hints::selector(
            u"t", u"pick", items, [&](PopMenuEvent& e) { picked = e.buttonID; },
            withSearch ? Hints::Searched([&](const String& s) { searched = s; }) : nullptr, 1, 2, back,
            [&] { ++cancelled; });
        frames(6);
    };
    // With no items the list is search, back and the gap, and the no-match text is put on a line
    // before the hint.
    open({}, true, true);
    const auto& c = *window().currentContent();
    ASSERT_EQ(c.buttonList.size(), 3u);
    EXPECT_EQ(c.buttonList[0].text(), u"S");
    EXPECT_EQ(c.buttonList[1].text(), u"B");
    EXPECT_EQ(c.buttonList[2].text(), u"");
    EXPECT_EQ(c.mainTXT, u"none\npick");
    auto field = std::static_pointer_cast<popForm::PopField>(body().getFields()[0]);
    field->nativeKeyBoard->focuseOnStageText();
    nativeOf(*field->nativeKeyBoard)->type(u"sun");
    tapObject(*body().buttons()[0]);
    EXPECT_EQ(searched, String(u"sun"));
    EXPECT_FALSE(PopMenu1::isOpen);

    frames(3);
    open({u"a", u"b"}, false, true);
    EXPECT_EQ(window().currentContent()->buttonsInterface, (std::vector<unsigned>{1, 1, 2, 2}));
    // The list is back, gap, "a", "b", so index 3 is "b" and its id is 3 too. Callers must allow
    // for the leading entries when they turn an id into an item.
    tapObject(*body().buttons()[3]);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->toNumber(), 3) << "counted in the whole list";
    frames(3);
    open({u"a"}, false, true);
    tapObject(*body().buttons()[0]);
    EXPECT_EQ(cancelled, 1);

    frames(3);
    open({u"a"}, true, false);
    EXPECT_EQ(window().currentContent()->buttonList.size(), 3u) << "search, gap, item";
    EXPECT_EQ(window().currentContent()->mainTXT, u"pick");

    // The picture view's hidden back entry still answers the back key.
    PopMenu::backEnable(Value(u"B"));
    // The back entry is still titled "B" from the language texts, which is why enabling "B" lets
    // the back key find it though it is not drawn.
    Hints::showImage(u"pic", platform::fromUtf8((root / "none.jpg").string()), false);
    // The button list can hold an empty slot for an entry that is not drawn, so a slot must be
    // tested before it is dereferenced.
    EXPECT_TRUE(body().buttons().empty() || !body().buttons()[0]);
    key(platform::Keyboard::BACK);
    EXPECT_FALSE(PopMenu1::isOpen);
}

TEST_F(PopformTest, UnlabelledFacadeButtonsShowTheirDrawingAndAnswer) {
    int done = 0;
    Hints::show(u"saved", true, 0, [&] { ++done; });
    auto& back = *body().buttons()[0];
    EXPECT_FALSE(back.title.has_value());
    // With no title to go by, the icon's frame label is what shows that this is the back button.
    EXPECT_EQ(Obj::get<platform::Clip>(u"icon_mc", &back)->currentFrameLabel(), u"back");
    frames(6);
    tapObject(back);
    EXPECT_EQ(done, 1);

    frames(3);
    Hints::pleaseWait();
    EXPECT_TRUE(body().buttons().empty());
    // Integer division gives 1212 frames, and 5 more make 1217 x 33 = 40161 ms, just beyond the 40
    // s limit.
    frames(40000 / 33 + 5);
    EXPECT_FALSE(PopMenu1::isOpen) << "an unanswered wait closes after 40 s";
    int answered = 0;
    // Adds 1 for a button answer and 0 for another event type, so the count also checks the type.
    Hints::pleaseWait([&](PopMenuEvent& e) { answered += e.type() == PopMenuEvent::POP_BUTTON_SELECTED; },
                      String(u"x"));
    EXPECT_EQ(body().buttons()[0]->title, String(u"x"));
    frames(6);
    tapObject(*body().buttons()[0]);
    EXPECT_EQ(answered, 1);
}

// With no language texts every facade title is absent, so equal titles cannot tell the
// buttons apart: no must not accept, and search must not cancel.
TEST_F(PopformTest, UnlabelledQuestionAndSelectorButtonsKeepTheirOwnMeaning) {
    int accepted = 0;
    struct Tap {
        size_t button;
        int accepts;
    };
    // Button 0 accepts and button 1 declines. Declining is tried first, and the counter starts
    // from 0 on both rounds.
    for (const Tap t : {Tap{1, 0}, Tap{0, 1}}) {
        accepted = 0;
        Hints::ask(u"?", u"sure", [&] { ++accepted; });
        frames(6);
        ASSERT_EQ(body().buttons().size(), 2u);
        tapObject(*body().buttons()[t.button]);
        EXPECT_EQ(accepted, t.accepts) << "button " << t.button;
        frames(3);
    }

    int searched = 0, cancelled = 0, picked = 0;
    struct Pick {
        bool withSearch;
        size_t button;
        int searches, cancels, picks;
    };
    // With search the order is search 0, back 1, gap 2, item 3; without it back moves up to 0. So
    // the same index 0 must search in the first row and cancel in the third.
    for (const Pick p :
         {Pick{true, 0, 1, 0, 0}, Pick{true, 1, 0, 1, 0}, Pick{false, 0, 0, 1, 0}, Pick{true, 3, 0, 0, 1}}) {
        searched = cancelled = picked = 0;
        Hints::selector(
            u"t", u"pick", {PopMenuEntry(std::make_shared<popForm::PopButtonData>(std::nullopt))},
            [&](PopMenuEvent&) { ++picked; },
            p.withSearch ? Hints::Searched([&](const String&) { ++searched; }) : nullptr, 1, 2, true,
            [&] { ++cancelled; });
        frames(6);
        ASSERT_TRUE(body().buttons()[p.button]);
        tapObject(*body().buttons()[p.button]);
        EXPECT_EQ(searched, p.searches) << p.button;
        EXPECT_EQ(cancelled, p.cancels) << p.button;
        EXPECT_EQ(picked, p.picks) << p.button;
        frames(3);
    }
}

TEST_F(PopformTest, AContentThatKeepsTheScrollStartsWhereTheLastOneStood) {
    std::vector<PopMenuEntry> many(20, PopMenuEntry(u"row"));
    PopMenu1::popUp(u"", nullptr, content(u"", many));
    frames(6);
    const double top = body().y();
    // NaN leaves the horizontal position as it is; the vertical one is an offset from the resting
    // place, hence top - 120 below.
    body().scroller()->setPose(ScrollDX::NaN, -120);
    frames(1);
    ASSERT_NEAR(body().y(), top - 120, 1e-6);
    // The final false is what asks to keep the scroll position; the content() helper leaves that
    // argument at its default.
    auto keeps = std::make_shared<PopMenuContent>(u"", nullptr, many, nullptr, std::nullopt, false);
    PopMenu1::popUp(u"", nullptr, keeps);
    frames(1);
    EXPECT_NEAR(body().y(), top - 120, 1e-6);
}

TEST_F(PopformTest, WritingTheBodysHeightSetsItsScrollWindowAndNeverScalesIt) {
    std::vector<PopMenuEntry> few(2, PopMenuEntry(u"row"));
    PopMenu1::popUp(u"", nullptr, content(u"", few));
    ASSERT_TRUE(body().scroller());
    const double placed = body().scroller()->maskRect().height;
    EXPECT_TRUE(body().scroller()->isLocked()) << "two rows fit the placed window";
    const double shown = body().height();

    // A window lower than the column: the same content now scrolls, the body keeps its scale.
    const double low = shown / 2;
    ASSERT_LT(low + 10, shown);
    // Written through a plain display object as any layout code would.
    platform::DisplayObject& asObject = body();
    // Called through the base type, this reaches the body's own handling only if setHeight is
    // virtual; a plain display object would change its scale instead.
    asObject.setHeight(low);
    EXPECT_DOUBLE_EQ(body().scaleY(), 1);
    EXPECT_DOUBLE_EQ(body().height(), shown) << "reading gives the displayed height";
    // The written height is checked on the scroller of a new request, with the same two rows that
    // fitted before.
    PopMenu1::popUp(u"", nullptr, content(u"", few));
    ASSERT_TRUE(body().scroller());
    EXPECT_DOUBLE_EQ(body().scroller()->maskRect().height, low);
    EXPECT_FALSE(body().scroller()->isLocked());
    EXPECT_DOUBLE_EQ(body().scaleY(), 1);

    // The extras no longer count, and the height holds for later layouts.
    popForm::PopMenuContenDisplay::addMoreHeight(40);
    PopMenu1::popUp(u"", nullptr, content(u"", few));
    // The height stays at low and does not become low + 40: once a height has been written, it
    // replaces the placed one together with its extras.
    EXPECT_DOUBLE_EQ(body().scroller()->maskRect().height, low);
    EXPECT_NE(low, placed);
}

TEST_F(PopformTest, WithAPageHeightATallBodyGrowsUpOverThePage) {
    // The places given by the artwork, taken before a page height is set, against which the rise
    // is measured.
    const double titleY = window().titleContainer()->y(), bodyY = body().y();
    std::vector<PopMenuEntry> many(20, PopMenuEntry(u"row"));
    PopMenu1::popUp(u"", nullptr, content(u"", many));
    EXPECT_DOUBLE_EQ(window().titleContainer()->y(), titleY) << "off while no page height is set";

    PopMenu1::makeHeightDynamic(1600, 1366);
    PopMenu1::popUp(u"", nullptr, content(u"", many));
    // The title rises, but not above the page's top (stage y -117); the body follows below it.
    const double top = -(1600.0 - 1366) / 2;
    EXPECT_LT(window().titleContainer()->y(), titleY);
    // The title's own y is relative to its parent, so it is converted to stage coordinates before
    // it is compared with the page's top.
    EXPECT_NEAR(window().titleContainer()->localToGlobal({0, 0}).y, top, 1e-6);
    EXPECT_LT(body().y(), bodyY);
    EXPECT_GE(body().y() + 1e-6, window().titleContainer()->y() + window().titleContainer()->height());
}

TEST_F(PopformTest, CancelClipLateLabelsAndTheSpaceKeyTrigger) {
    auto cancel = Obj::get(u"cancel_mc", &window());
    ASSERT_TRUE(cancel);
    // These names are static and hold for later requests. The clip shows when the current content
    // has an entry bearing one of them: "a", "b", "c" shows it, "c" alone hides it.
    PopMenu::staticCanselEnabled({Value(u"a"), Value(u"b")});
    std::optional<PopMenuEvent> answer;
    int answers = 0;
    auto remember = [&](PopMenuEvent& e) {
        ++answers;
        answer.emplace(e.type(), e.buttonID, e.field, e.buttonTitle);
    };
    PopMenu1::popUp(u"", nullptr, content(u"", {u"a", u"b", u"c"}), 0, remember);
    EXPECT_TRUE(cancel->visible());
    frames(6);
    tapObject(*cancel);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->buttonTitle, String(u"b")) << "the later entry wins";
    EXPECT_EQ(answer->buttonID.toString(), u"b");
    frames(3);
    PopMenu1::popUp(u"", nullptr, content(u"", {u"c"}));
    EXPECT_FALSE(cancel->visible());

    // A record without an id answers the cancel clip as the back search does: with none.
    answer.reset();
    frames(3);
    // A plain text entry uses its text as id, but a record keeps the id it was given, here none.
    // The title is therefore the part that identifies this answer.
    PopMenu1::popUp(u"", nullptr, content(u"", {std::make_shared<PopButtonData>(String(u"a"))}), 0, remember);
    frames(6);
    tapObject(*cancel);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->buttonTitle, String(u"a"));
    EXPECT_TRUE(answer->buttonID.isNull());
    frames(3);

    // Labels of buttons below stage y 1400 wait until they come up.
    std::vector<PopMenuEntry> rows(20, PopMenuEntry(u"row"));
    PopMenu1::popUp(u"", nullptr, content(u"", rows), 0, remember);
    frames(6);
    auto last = body().buttons().back();
    EXPECT_TRUE(body().buttons().front()->elementsCreated());
    EXPECT_FALSE(last->elementsCreated());
    // Moves the column up by 800 as scrolling would; one frame later the last button must have
    // noticed its new place and made its label.
    body().setY(body().y() - 800);
    frames(1);
    EXPECT_TRUE(last->elementsCreated());

    // A back title lets the space key press its visible buttons.
    answers = 0;
    // The trigger is registered before the request is made, and the key then goes through the same
    // answer callback as a tap.
    popForm::PopButton::addBackTitleTrigger(u"go");
    PopMenu1::popUp(u"", nullptr, content(u"", {u"go"}), 0, remember);
    frames(6);
    key(platform::Keyboard::SPACE);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answer->buttonTitle, String(u"go"));
}

namespace {
// An image element that only remembers what it was asked to load.
class Picture : public appManager::displayContentElemets::Image {
  public:
    // Loads nothing: it keeps the address and the area flag and ignores the sizes, so a test needs
    // no image file and can see how many calls were made.
    void setUp(const String& imageURL, bool loadInThisArea, double, double, double, double, bool) override {
        loaded.push_back(imageURL);
        inArea = loadInThisArea;
    }
    std::vector<String> loaded;
    bool inArea = false;
};
// The initializer of this constant does the registering at program start, before a test builds
// artwork that asks for the class by name.
const bool pictureRegistered = [] {
    platform::ClassRegistry::instance().add<Picture>(u"PopformTest.Picture");
    return true;
}();
}  // namespace

TEST_F(PopformTest, AButtonHandsItsPictureAddressToTheImageElementOfItsFrame) {
    // Frame 2 of the button holds an image element and frame 1, used by the next record, does not.
    // The address here is empty but present, which must still lead to a load.
    auto withPicture = std::make_shared<PopButtonData>(String(u"p"), 2, Value(), true, false, true, String());
    auto plain =
        std::make_shared<PopButtonData>(String(u"q"), 1, Value(), true, false, true, String(u"x.png"));
    PopMenu1::popUp(u"", nullptr, content(u"", {PopMenuEntry(withPicture), PopMenuEntry(plain), u"text"}));
    const auto& b = body().buttons();
    auto* picture = dynamic_cast<Picture*>(b[0]->imageElement().get());
    ASSERT_TRUE(picture) << "the empty address is an address too";
    // Exactly one entry: the address was handed over once, not again on a later layout step.
    EXPECT_EQ(picture->loaded, std::vector<String>{String()});
    EXPECT_TRUE(picture->inArea);
    EXPECT_FALSE(b[1]->imageElement()) << "its frame holds no image element";
    EXPECT_FALSE(b[2]->imageElement()) << "a text entry has no picture";
}

TEST_F(PopformTest, EveryButtonIsMadeWithTheDefaultsAndThenSetUp) {
    // Must exist before popUp, because the lines it looks for are traced while the buttons are
    // being made.
    platform::TraceCapture log;
    PopMenu1::popUp(u"", nullptr, content(u"", {u"a", u"b"}));
    ASSERT_EQ(body().buttons().size(), 2u);
    const auto lines = log.lines();
    // One line for each of the two buttons. The title check that follows shows that the entry's
    // data then took the place of the defaults.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "It should be the default values for the button"), 2);
    EXPECT_EQ(body().buttons()[1]->title, String(u"b"));
}
