#pragma once
// What every app test run starts from: a temporary folder of its own, and the platform back to a
// clean state (open objects closed, no extensions, the desktop's facts, a virtual clock at 0, no
// timers, posts or listeners left from an earlier test).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/storage/PersistentObject.h"
#include "platform/system/Application.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/InFlight.h"
#include "platform/system/NativeExtensions.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"

namespace testrun {

// A new folder under /tmp named after the test area; empty when it cannot be made.
inline std::filesystem::path makeFolder(const std::string& area) {
    std::string tmpl = "/tmp/velandra-" + area + "-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) return {};
    return tmpl;
}

inline void resetPlatform() {
    platform::PersistentObject::closeAll();
    platform::NativeExtensions::clear();
    platform::PlatformInfo::reset();
    platform::Clock::useVirtual(true);
    platform::Clock::reset();
    platform::timers::clearAll();
    platform::FrameLoop::instance().reset();
    platform::Application::instance().reset();
}

// Steps frames until the real work the app started (transfers, worker and file jobs) has
// ended and its answers have been told: a frame that began with nothing in flight told every
// answer posted before it, and one that ends with nothing in flight started nothing new.
// False after maxFrames.
inline bool stepUntilQuiet(int maxFrames = 300) {
    for (int i = 0; i < maxFrames; ++i) {
        const bool quietBefore = platform::InFlight::count() == 0;
        platform::FrameLoop::instance().step();
        if (quietBefore && platform::InFlight::count() == 0) return true;
    }
    return false;
}

}  // namespace testrun
