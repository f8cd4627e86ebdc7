#pragma once
#include <gtest/gtest.h>

#include "platform/system/Application.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/Timer.h"

// Every test starts on a fresh virtual clock with no timers, stage or listeners left over.
class SystemTest : public ::testing::Test {
  protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }
    static void resetAll() {
        platform::Clock::useVirtual(true);
        platform::Clock::reset();
        platform::timers::clearAll();
        platform::FrameLoop::instance().reset();
        platform::Application::instance().reset();
    }
};
