/*
 * Checks how the Application instance passes on keys, activation changes and exit requests.
 * Listeners append to a log, so the tests compare the order of delivery as well as the fact of it.
 * For keys and for exit, preventDefault on the event is what changes the outcome. Application and
 * FrameLoop are shared instances, so state set on them outlives a single call.
 */
#include <string>
#include <vector>

#include "platform/display/Stage.h"
#include "tests/platform/system/SystemFixture.h"

using namespace platform;

using ApplicationTest = SystemTest;

TEST_F(ApplicationTest, KeysReachTheStageThenTheApplication) {
    auto stage = Stage::create(100, 100);
    FrameLoop::instance().setStage(stage);
    auto field = Container::create();
    stage->addChild(field);
    stage->setFocus(field.get());
    std::vector<std::string> log;
    field->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event&) { log.push_back("focus"); });
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        log.push_back("stage");
        // Stopping propagation ends the event's way through the display list only; "app" is still
        // expected after "stage".
        e.stopPropagation();
    });
    auto& app = Application::instance();
    app.addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        log.push_back("app");
        if (e.as<KeyboardEvent>()->keyCode == Keyboard::BACK) e.preventDefault();
    });
    // key returns true when no listener prevented the default, and false for BACK because the
    // app's listener did.
    EXPECT_TRUE(app.key(KeyboardEvent::KEY_DOWN, Keyboard::SPACE));
    EXPECT_FALSE(app.key(KeyboardEvent::KEY_DOWN, Keyboard::BACK));  // the app keeps the back key
    EXPECT_EQ(log, (std::vector<std::string>{"focus", "stage", "app", "focus", "stage", "app"}));
    FrameLoop::instance().reset();
    log.clear();
    EXPECT_TRUE(app.key(KeyboardEvent::KEY_UP, Keyboard::BACK));  // no stage: only the app hears it
    // The listeners above are all for KEY_DOWN, so a KEY_UP adds nothing to the log.
    EXPECT_TRUE(log.empty());
}

TEST_F(ApplicationTest, ActivateAndDeactivateAreBroadcast) {
    auto& app = Application::instance();
    auto someone = Container::create();
    std::vector<std::string> log;
    // This container is never put on a stage, yet it is told, and before the application is.
    someone->addEventListener(Event::DEACTIVATE, [&](Event&) { log.push_back("someone off"); });
    app.addEventListener(Event::DEACTIVATE, [&](Event&) { log.push_back("app off"); });
    app.addEventListener(Event::ACTIVATE, [&](Event&) { log.push_back("app on"); });
    EXPECT_TRUE(app.isActive());
    app.deactivate();
    EXPECT_FALSE(app.isActive());
    app.activate();
    EXPECT_TRUE(app.isActive());
    EXPECT_EQ(log, (std::vector<std::string>{"someone off", "app off", "app on"}));
}

TEST_F(ApplicationTest, ExitCanBeHeldBack) {
    auto& app = Application::instance();
    // The returned handle is what removeEventListener needs later to let the second exit through.
    auto hold = app.addEventListener(Event::EXITING, [](Event& e) { e.preventDefault(); });
    app.exit(3);
    EXPECT_FALSE(app.exitRequested());
    app.removeEventListener(hold);
    app.exit(3);
    EXPECT_TRUE(app.exitRequested());
    EXPECT_EQ(app.exitCode(), 3);
    app.reset();
    EXPECT_FALSE(app.exitRequested());
}
