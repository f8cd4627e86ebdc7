// The virtual clock waits for real work in flight; late work lets frames follow the real clock;
// the real clock never waits.
#include <chrono>
#include <thread>

#include "platform/system/InFlight.h"
#include "tests/platform/system/SystemFixture.h"

using namespace platform;
using namespace std::chrono_literals;
using InFlightTest = SystemTest;

namespace {

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

TEST_F(InFlightTest, AThreadsAnswerLandsOnTheNextFrame) {
    auto& loop = FrameLoop::instance();
    for (int delayMs : {0, 40, 200}) {
        SCOPED_TRACE(delayMs);
        uint64_t heardAt = 0;
        std::thread worker([&, hold = InFlight::begin("a test job")]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            loop.post([&] { heardAt = loop.frameCount(); });
            hold.release();
        });
        const uint64_t asked = loop.frameCount();
        loop.step();
        EXPECT_EQ(heardAt, asked + 1);
        worker.join();
    }
    EXPECT_EQ(InFlight::count(), 0u);
}

// Work that shows no sign of life is late after the stall bound: the frame goes on, and while
// it stays in flight each frame lasts a frame interval of real time. A sign of life makes it
// hold again; without any work, frames run free.
TEST_F(InFlightTest, StalledWorkIsLateAndFramesFollowTheRealClock) {
    auto& loop = FrameLoop::instance();
    const double interval = loop.frameInterval();
    auto hold = InFlight::begin("a silent transfer", true);
    auto started = std::chrono::steady_clock::now();
    loop.step();
    EXPECT_GE(msSince(started), InFlight::kStallMs - 20);
    EXPECT_LT(msSince(started), InFlight::kHoldMs);

    started = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) loop.step();
    EXPECT_GE(msSince(started), 5 * interval) << "late work: frames follow the real clock";

    // Bytes came (a sign of life): the work holds again, here until it ends.
    hold.touch();
    std::thread ends([&] {
        std::this_thread::sleep_for(100ms);
        hold.release();
    });
    started = std::chrono::steady_clock::now();
    loop.step();
    EXPECT_GE(msSince(started), 100);
    EXPECT_LT(msSince(started), InFlight::kStallMs);
    ends.join();

    started = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) loop.step();
    EXPECT_LT(msSince(started), 15 * interval) << "with nothing in flight frames run free";
}

// The desktop's frames come from the real clock: nothing in flight ever holds one.
TEST_F(InFlightTest, TheRealClockNeverWaits) {
    Clock::useVirtual(false);
    auto hold = InFlight::begin("work on the desktop");
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) FrameLoop::instance().step();
    EXPECT_LT(msSince(started), 1000);
    EXPECT_EQ(InFlight::count(), 1u);
    hold.release();
    EXPECT_EQ(InFlight::count(), 0u);
}

}  // namespace
