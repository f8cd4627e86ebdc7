#pragma once
// Measures how fast one file downloads: once the download has opened, the bytes received are
// sampled every second, three times, in kbit/s (times 1 - latency); then the download is
// closed and "tested" reports the peak and the rounded mean. A file that finishes before the
// third sample counts as a fast link (bandwidth 10000). A test file that cannot be had (an
// HTTP error, no connection before any byte, nothing opened within 5 s) reports bandwidth 0 and
// peak 0, so whoever waits for "tested" always hears it. One tester measures once.
#include <memory>
#include <vector>

#include "platform/core/String.h"
#include "platform/events/EventDispatcher.h"
#include "platform/system/Timer.h"

namespace platform {
class HttpRequest;
}

namespace nativeClasses::player {

class BandwidthTester : public platform::EventDispatcher {
  public:
    static constexpr const char16_t* TEST = u"test";
    static constexpr const char16_t* BAND_TESTED = u"tested";
    // The result of a file that finished before the sampling did.
    static constexpr double fastLink = 10000;
    static constexpr double openTimeout = 5000;

    explicit BandwidthTester(double latency = 0, platform::String testFile = platform::String());
    ~BandwidthTester() override;

    void start();
    // Write-only: the correction factor becomes 1 - value; samples taken keep their value.
    void latency(double value) { _latency = 1 - value; }

    double getBandwidth() const { return bandwidth; }
    double getPeak() const { return peak_bandwidth; }
    double last_speed() const { return curr_bandwidth; }

    double bandwidth = 0;
    double peak_bandwidth = 0;
    double curr_bandwidth = 0;
    platform::String testfile;
    double last_bytes = 0;
    std::vector<double> bands;
    double _latency = 1;

    bool tested() const { return tested_; }

  private:
    void onOpen();
    void onTick();
    void onTimerComplete();
    void onLoaded();
    void onFailed(int status);
    void closeDownload();
    void report();

    std::shared_ptr<platform::HttpRequest> loader_;
    std::shared_ptr<platform::Timer> timer_;
    platform::ListenerHandle tick_, done_;
    platform::TimerId openWait_ = 0;
    double received_ = 0;
    bool opened_ = false;
    bool tested_ = false;
};

}  // namespace nativeClasses::player
