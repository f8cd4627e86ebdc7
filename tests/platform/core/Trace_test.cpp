/*
 * Checks which trace lines are shown and which are held back by level, repetition, capture or the
 * quiet switch. The sink, the verbose flag and the memory of faults already told are shared by the
 * whole process, so each test starts with a Shown object that clears that memory, collects the
 * lines and restores things at the end.
 */
#include <gtest/gtest.h>

#include "platform/core/Trace.h"

using namespace platform;

namespace {
// Records what would reach the terminal, and puts the defaults back afterwards.
struct Shown {
    // Lines are copied into strings because the sink receives only a view.
    std::vector<std::pair<TraceLevel, std::string>> lines;
    bool wasVerbose = traceVerbose();
    Shown() {
        resetTraceShown();
        // The sink keeps a pointer to this object, so the destructor has to remove it before the
        // lines are gone.
        setTraceSink([this](TraceLevel level, std::string_view line) { lines.emplace_back(level, line); });
    }
    ~Shown() {
        setTraceSink({});
        setTraceVerbose(wasVerbose);
        resetTraceShown();
    }
};
}  // namespace

TEST(Trace, DebugLinesHiddenUnlessVerboseWarningsAndErrorsAlwaysShown) {
    Shown shown;
    setTraceVerbose(false);
    trace("setUp !");
    warn("data.xml: not well formed; pages start without titles");
    error(String(u"cannot write settings.json; changes are lost at exit"));
    ASSERT_EQ(shown.lines.size(), 2u);
    EXPECT_EQ(shown.lines[0].first, TraceLevel::warning);
    EXPECT_EQ(shown.lines[1].first, TraceLevel::error);
    EXPECT_EQ(shown.lines[1].second, "cannot write settings.json; changes are lost at exit");

    setTraceVerbose(true);
    trace("setUp !");
    ASSERT_EQ(shown.lines.size(), 3u);
    EXPECT_EQ(shown.lines[2], std::make_pair(TraceLevel::debug, std::string("setUp !")));
}

TEST(Trace, SameFaultToldOnceButDebugLinesRepeat) {
    Shown shown;
    setTraceVerbose(true);
    for (int i = 0; i < 3; ++i) {
        warn("data.xml: missing; pages start without titles");
        trace("Same music :");
    }
    warn("pages.xml: missing; the home screen has no pages");
    size_t warnings = 0, debug = 0;
    for (auto& [level, line] : shown.lines) (level == TraceLevel::debug ? debug : warnings)++;
    // Three equal warnings count once and the different one once more, which makes two.
    EXPECT_EQ(warnings, 2u);
    EXPECT_EQ(debug, 3u);
}

TEST(Trace, CaptureSeesEveryCallAtEveryLevelAndPrintsNothing) {
    Shown shown;
    // While it lives, the capture takes the lines in place of the sink, repeats included.
    TraceCapture capture;
    trace("a");
    warn("b");
    warn("b");
    error("c");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"a", "b", "b", "c"}));
    EXPECT_EQ(capture.lines(TraceLevel::warning), (std::vector<std::string>{"b", "b"}));
    EXPECT_TRUE(capture.contains("c"));
    EXPECT_TRUE(shown.lines.empty());
}

TEST(Trace, QuietSilencesEveryLevel) {
    Shown shown;
    setTraceQuiet(true);
    warn("x");
    error("y");
    // Shown does not restore the quiet switch, so the test turns it off itself; left on, it would
    // silence later tests.
    setTraceQuiet(false);
    EXPECT_TRUE(shown.lines.empty());
}
