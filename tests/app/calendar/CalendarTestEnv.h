#pragma once
// A time zone for the test's run (restored afterwards), and the virtual clock.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/Clock.h"
#include "platform/system/Timer.h"

class ZoneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        platform::Clock::useVirtual(true);
        platform::Clock::reset();
        platform::timers::clearAll();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        platform::timers::clearAll();
    }
    // POSIX zone texts need no zone database: "EST5" is five hours behind UTC, "IRST-3:30"
    // three and a half ahead.
    static void zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};
