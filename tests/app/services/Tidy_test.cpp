// Address tidying and the timing lines.
#include <gtest/gtest.h>

#include "app/TimeTracer.h"
#include "app/URLCorrector.h"
#include "app/com/dravixapp/PerformanceTest.h"
#include "app/contents/alert/Alert.h"
#include "platform/core/Trace.h"
#include "platform/system/Clock.h"

using platform::String;

namespace {

// Both ends lose their blanks and each backslash becomes a slash, so "  a\b\c " gives "a/b/c". A
// blank inside the address stays, and a string of blanks alone comes out empty.
TEST(URLCorrector, TrimsBlanksAndTurnsBackslashes) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"  a\\b\\c ", u"a/b/c"},
        {u"   ", u""},
        {u"", u""},
        {u"\thttp://x.ir\\a.mp3\n", u"\thttp://x.ir/a.mp3\n"},  // only blanks are trimmed
        {u"http://x.ir/a b.mp3", u"http://x.ir/a b.mp3"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(URLCorrector::correct(in), out);
}

class TimingTest : public ::testing::Test {
  protected:
    // The expected lines hold absolute times, and one test needs a first call with nothing before
    // it. The clock therefore restarts and the static state of the classes is cleared before each
    // test.
    void SetUp() override {
        platform::Clock::useVirtual(true);
        platform::Clock::reset();
        TimeTracer::resetForTests();
        contents::alert::Alert::resetForTests();
        com::dravixapp::PerformanceTest::resetForTests();
    }
};

// Each line gives the time since the last call, the text, a tab and the running total. The second
// call comes 40 after the first, at 140. The clock doesn't move before the third, hence 0.
TEST_F(TimingTest, TraceDelayGivesTheTimeSinceThePreviousCall) {
    using com::dravixapp::PerformanceTest;
    platform::TraceCapture log;
    platform::Clock::advance(100);
    PerformanceTest::traceDelay();
    platform::Clock::advance(40);
    PerformanceTest::traceDelay(platform::Value(u"image is loaded"));
    PerformanceTest::traceDelay(platform::Value(3));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"100 ********* \t100", "40 ********* image is loaded\t140",
                                        "0 ********* 3\t140"}));
}

// The first call has no earlier one to subtract, so its delay is NaN. The second gives 40 - 25 =
// 15.
TEST_F(TimingTest, TimeTracerShowsNaNOnItsFirstCall) {
    platform::TraceCapture log;
    platform::Clock::advance(25);
    TimeTracer::tr(platform::Value(u"start"));
    platform::Clock::advance(15);
    TimeTracer::tr(platform::Value(7));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"\u2022 start : 25 > delay : NaN", "\u2022 7 : 40 > delay : 15"}));

    // Asked for, the line goes to the native alert box instead.
    log.clear();
    // The clock reaches 45 and the last call was at 40, so the delay is 5.
    platform::Clock::advance(5);
    TimeTracer::tr(platform::Value(u"shown"), true);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Alert:\u2022 shown : 45 > delay : 5"});
}

}  // namespace
