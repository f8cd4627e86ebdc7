/*
 * Keeps one shared log of what happens to the pages under test, so that a test can have pages made
 * by class name and then check which calls reached them and in what order. The names must be
 * registered before a page of such a type is opened, and a row added to the contents table links
 * an id to one of them. Some classes fail on purpose, in the constructor or while taking their
 * data, and one answers its set-up by asking for navigation to be held. The log outlives a single
 * test, so entries stay until it is cleared.
 */
#pragma once
// Page classes for the tests, registered by qualified name, and page rows added to the table.
#include <functional>
#include <memory>
#include <vector>

#include "app/appManager/event/AppEvent.h"
#include "app/appManager/event/MenuEvent.h"
#include "app/appManager/event/PageControllEvent.h"
#include "app/contents/Contents.h"
#include "app/contents/interFace/DisplayPageInterface.h"
#include "app/contents/interFace/PageContentBaseClass.h"
#include "platform/core/Error.h"
#include "platform/display/Clip.h"
#include "platform/system/ClassRegistry.h"

namespace shelltest {

// Every page made and what it was told, in order.
struct PageLog {
    std::vector<std::string> events;
    // Counts ProbePage, its subclasses and StaticPage. ThrowingConstructorPage throws without
    // adding to it.
    int made = 0;
    std::shared_ptr<contents::PageData> lastData;
    // Assigning a fresh log also drops the reference to the last page data.
    void clear() { *this = PageLog{}; }
};
inline PageLog& pageLog() {
    // A local static of an inline function is one object for the whole program, even when several
    // test files include this header.
    static PageLog log;
    return log;
}

// Records its set-up, the menu handed over and its ready notice.
class ProbePage : public contents::interFace::PageContentBaseClass {
  public:
    ProbePage() {
        ++pageLog().made;
        addEventListener(appManager::event::PageControllEvent::PAGE_ANIMATION_READY,
                         [](platform::Event&) { pageLog().events.push_back("ready"); });
        addEventListener(platform::Event::ADDED_TO_STAGE,
                         [](platform::Event&) { pageLog().events.push_back("stage"); });
    }
    void setUp(std::shared_ptr<contents::PageData> data) override {
        pageLog().events.push_back("setUp");
        // The pointer is shared, so a test can check that the page got the very same data object.
        pageLog().lastData = data;
        // Something to scroll and to see.
        graphics().clear();
        graphics().beginFill(0x88AACC);
        graphics().drawRect(0, 0, 700, 2000);
        graphics().endFill();
    }
    void menuIsReady(const appManager::event::MenuEvent& e) override {
        // A menu event without a target is logged under its own name, so a test can tell the two
        // cases apart.
        pageLog().events.push_back(e.menuTarget ? "menu" : "menu:none");
    }
};

// A page without the contract.
class StaticPage : public platform::Clip {
  public:
    StaticPage() { ++pageLog().made; }
};

class ThrowingConstructorPage : public platform::Clip {
  public:
    ThrowingConstructorPage() { throw platform::TextError(u"this page cannot be built"); }
};

class ThrowingSetUpPage : public ProbePage {
  public:
    void setUp(std::shared_ptr<contents::PageData> data) override {
        // The base runs first, so "setUp" and the data are already in the log when the error is
        // thrown.
        ProbePage::setUp(data);
        throw platform::TextError(u"this page cannot take its data");
    }
};

// Holds navigation back while it is on the stage; its function records each held request.
class VetoPage : public ProbePage {
  public:
    // Static, so the requests outlive the page that held them. PageLog::clear() does not empty
    // this list.
    static inline std::vector<std::shared_ptr<appManager::event::AppEvent>> held;
    void setUp(std::shared_ptr<contents::PageData> data) override {
        ProbePage::setUp(data);
        using appManager::event::PageControllEvent;
        PageControllEvent veto(
            PageControllEvent::PREVENT_PAGE_CHANGING,
            std::function<void(const std::shared_ptr<appManager::event::AppEvent>&)>(
                [](const std::shared_ptr<appManager::event::AppEvent>& request) { held.push_back(request); }),
            sharedAs<platform::DisplayObject>());
        dispatchEvent(veto);
    }
    // Only announces that pages may change again; the requests in held stay there for the test to
    // look at.
    void release() {
        appManager::event::PageControllEvent let(appManager::event::PageControllEvent::LET_PAGE_CHANGE);
        dispatchEvent(let);
    }
};

// A page with its own animation: three frames, a label on frame 2.
class AnimatedPage : public ProbePage {
  public:
    void onConstructed() override {
        auto t = std::make_shared<platform::Timeline>();
        t->totalFrames = 3;
        t->labels = {{u"open", 2}};
        setTimeline(t);
        // Stops after the timeline is set, so the page waits until something plays it.
        stop();
    }
};

inline void registerTestPages() {
    auto& r = platform::ClassRegistry::instance();
    r.add<ProbePage>(u"test.ProbePage");
    r.add<StaticPage>(u"test.StaticPage");
    r.add<ThrowingConstructorPage>(u"test.ThrowingConstructorPage");
    r.add<ThrowingSetUpPage>(u"test.ThrowingSetUpPage");
    r.add<VetoPage>(u"test.VetoPage");
    r.add<AnimatedPage>(u"test.AnimatedPage");
}

inline std::shared_ptr<contents::PageData> addPage(const platform::String& id, const platform::String& type,
                                                   const platform::String& title = u"",
                                                   bool scrollAble = false) {
    auto page = std::make_shared<contents::PageData>();
    page->id = id;
    page->type = type;
    // An empty title falls back to the id, so addPage(u"home", type) gives a page titled "home".
    page->title = title.empty() ? id : title;
    page->scrollAble = scrollAble;
    contents::Contents::addSinglePageData(page);
    return page;
}

}  // namespace shelltest
