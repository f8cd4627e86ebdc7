// The swipe detector: direction and speed thresholds, rectangles tested at the release point,
// several registrations, and registering the same pair again.
#include "ScrollTestEnv.h"

#include <string>
#include <vector>

#include "platform/system/Clock.h"

using platform::Clock;
using platform::Rect;

namespace {

std::vector<std::string> calls;
void nextA() { calls.push_back("nextA"); }
void prevA() { calls.push_back("prevA"); }

class SwipeTest : public ScrollTest {
  protected:
    void SetUp() override {
        ScrollTest::SetUp();
        calls.clear();
        MouseDrag::setUp(&host->stage());
    }
    void swipe(double x, double y, double dx, double dy, double ms) {
        host->stage().pointerDown(x, y);
        Clock::advance(ms);
        host->stage().pointerUp(x + dx, y + dy);
    }
};

}  // namespace

TEST_F(SwipeTest, FastMostlySidewaysSwipesAskForTheNextOrPreviousItem) {
    MouseDrag::addFunctions([] { calls.push_back("next"); }, [] { calls.push_back("prev"); });
    struct Case {
        double dx, dy, ms;
        const char* fires;  // "" for none
    } cases[] = {
        {71, 0, 100, "prev"},   {-71, 0, 100, "next"}, {70, 0, 100, ""},   {-70, 0, 100, ""},
        {-100, 100, 100, "next"}, {-100, -101, 100, ""}, {5, 0, 0, "prev"}, {0, 0, 0, ""},
        {0, 40, 10, ""},
    };
    for (const auto& c : cases) {
        calls.clear();
        swipe(300, 600, c.dx, c.dy, c.ms);
        EXPECT_EQ(calls, std::string(c.fires).empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.fires})
            << c.dx << "," << c.dy << " in " << c.ms << " ms";
    }
}

TEST_F(SwipeTest, EveryRegistrationHoldingTheReleasePointFiresInOrder) {
    // A release with no press since set-up is no swipe, however far and fast it looks from the
    // start values (0, 0 at time 0).
    const uint32_t anywhere =
        MouseDrag::addFunctions([] { calls.push_back("a-next"); }, [] { calls.push_back("a-prev"); });
    host->stage().pointerUp(500, 500);
    Clock::advance(10);
    host->stage().pointerUp(-500, 0);
    EXPECT_TRUE(calls.empty());
    MouseDrag::removeFunction(anywhere);

    MouseDrag::reset();
    calls.clear();
    auto viewer = MouseDrag::addFunctions([] { calls.push_back("v-next"); }, [] { calls.push_back("v-prev"); },
                                          Rect{0, 0, 400, 800});
    MouseDrag::addFunctions([] { calls.push_back("w-next"); }, [] { calls.push_back("w-prev"); },
                            Rect{200, 0, 400, 800});
    swipe(500, 100, -200, 0, 50);  // pressed outside the first, released inside both
    EXPECT_EQ(calls, (std::vector<std::string>{"v-next", "w-next"}));

    // The same pair again: one entry for it, under a new id; the old id is unknown.
    const uint32_t first = MouseDrag::addFunctions(nextA, prevA);
    const uint32_t second = MouseDrag::addFunctions(nextA, prevA);
    EXPECT_GT(second, first);
    EXPECT_EQ(MouseDrag::registrations(), 3u);
    MouseDrag::removeFunction(first);
    EXPECT_EQ(MouseDrag::registrations(), 3u);
    MouseDrag::removeFunction(viewer);
    MouseDrag::removeFunction(second);
    EXPECT_EQ(MouseDrag::registrations(), 1u);
}
