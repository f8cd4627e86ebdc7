// Link buttons: the request a tap sends, and the history highlight of multi-frame buttons.
#include "app/appManager/event/AppEventContent.h"
#include "app/contents/displayElements/ContentNameDispatcher.h"
#include "platform/events/InputEvents.h"
#include "tests/app/shell/ShellTestEnv.h"

namespace {

using appManager::event::AppEventContent;
using appManager::mains::History;
using contents::displayElements::ContentNameDispatcher;
using contents::displayElements::NextLevelContentNameDispatcher;
using platform::String;

// Buttons are placed under one holder on a headless stage. The listener sits on the holder, not on
// the buttons, so a request counts as sent only when it gets as far as the parent.
class LinkButtons : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        host = std::make_unique<platform::HeadlessHost>(768, 1366);
        contents::Contents::setUp();
        holder = platform::Container::create();
        host->stage().addChild(holder);
        // The event is only borrowed during dispatch, so a copy is kept for the checks that follow
        // the tap.
        holder->addEventListener(AppEventContent::PAGE_CHANGES, [this](platform::Event& e) {
            if (auto* r = e.as<AppEventContent>()) sent.push_back(std::make_shared<AppEventContent>(*r));
        });
    }

    // Timeline, name and alpha are all set before addChild, so whatever a button reads on joining
    // the stage already has its final value.
    template <class T>
    std::shared_ptr<T> place(const String& name, int frames = 1, double alpha = 1) {
        auto button = std::make_shared<T>();
        auto t = std::make_shared<platform::Timeline>();
        t->totalFrames = frames;
        button->setTimeline(t);
        button->onConstructed();
        button->setName(name);
        button->setAlpha(alpha);
        holder->addChild(button);
        return button;
    }
    // The click is dispatched straight at the button, so its position, size and visibility play no
    // part.
    void tapOn(platform::DisplayObject& button) {
        platform::MouseEvent click(platform::MouseEvent::CLICK);
        button.dispatchEvent(click);
    }

    std::shared_ptr<platform::Container> holder;
    std::vector<std::shared_ptr<AppEventContent>> sent;
};

TEST_F(LinkButtons, TheRequestATapSends) {
    struct Case {
        const char* name;
        bool nextLevel;
        const char16_t* instance;
        int32_t level;
    };
    // Home asks for level 0 from either class. For other names the class decides: the plain button
    // sends 1, the appending one -1.
    const std::vector<Case> cases = {
        {"home whatever its class", false, u"home", 0},
        {"home on an appending button", true, u"home", 0},
        {"a page from level 1", false, u"TamasBama", 1},
        {"a page appended", true, u"TamasBama", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Buttons from earlier rows stay in the holder, so the list is emptied to count this tap
        // alone.
        sent.clear();
        std::shared_ptr<ContentNameDispatcher> button;
        if (c.nextLevel)
            button = place<NextLevelContentNameDispatcher>(c.instance);
        else
            button = place<ContentNameDispatcher>(c.instance);
        tapOn(*button);
        // This must stop the test on failure, because the next lines read sent[0].
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->myID, String(c.instance));
        EXPECT_EQ(sent[0]->linkData->level, c.level);
        EXPECT_FALSE(sent[0]->SkipHistory);
        EXPECT_FALSE(sent[0]->reload);
    }
}

TEST_F(LinkButtons, BackButtonAndUnnamedButtons) {
    auto unnamed = place<ContentNameDispatcher>(u"instance12");
    tapOn(*unnamed);
    EXPECT_TRUE(sent.empty()) << "an unnamed instance sends nothing";

    // At home the back button still asks for home, marked as a back step.
    auto back = place<ContentNameDispatcher>(ContentNameDispatcher::backButtonDispatcher);
    // The unnamed tap left the list empty, so the single entry expected next comes from this tap.
    tapOn(*back);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->myID, String(u"home"));
    EXPECT_TRUE(sent[0]->SkipHistory);
}

TEST_F(LinkButtons, HighlightFollowsTheHistory) {
    auto link = [](const String& id, int32_t level) {
        auto l = std::make_shared<contents::LinkData>();
        l->id = id;
        l->level = level;
        return l;
    };
    History::pushHistory(link(u"TamasBama", 1));  // [home, TamasBama]
    // With two frames, the second-to-last is frame 1. The id is in the history, so one step takes
    // it to frame 2.
    auto lit = place<ContentNameDispatcher>(u"TamasBama", 2);
    EXPECT_EQ(lit->currentFrame(), 1) << "it starts on its second-to-last frame";
    host->step();
    EXPECT_EQ(lit->currentFrame(), 2);

    // Home is still in the history here, but TamasBama follows it, so being listed is not enough.
    auto homeButton = place<ContentNameDispatcher>(u"home", 3);
    EXPECT_FALSE(homeButton->inHistory()) << "home is lit only while the history is home alone";

    // It has the same id as the lit button, so frame 2 would be expected if it followed the
    // history. Raising alpha later doesn't start it.
    auto hidden = place<ContentNameDispatcher>(u"TamasBama", 2, 0);
    host->step();
    hidden->setAlpha(1);
    host->step(3);
    EXPECT_EQ(hidden->currentFrame(), 1) << "a button hidden when built never animates";

    // With home alone the two swap: the page button falls back from 2 to 1 and the home button
    // ends on its last frame, 3.
    History::reset();  // [home]
    host->step(3);
    EXPECT_EQ(lit->currentFrame(), 1);
    EXPECT_EQ(homeButton->currentFrame(), 3);

    // Off the stage it stops following; put back, it does not resume.
    holder->removeChild(lit.get());
    // The test's own pointer keeps the button alive while it is out of the holder.
    holder->addChild(lit);
    // The id is back in the history, which would light a button that still follows it, so staying
    // on frame 1 shows that this one doesn't.
    History::pushHistory(link(u"TamasBama", 1));
    host->step(3);
    EXPECT_EQ(lit->currentFrame(), 1);
}

}  // namespace
