/*
 * Turns the events of one download and a one-second timer into a bandwidth figure. start() sends
 * the request, its open event starts the timer, and from then on progress events only store a byte
 * count that the ticks turn into samples. The third tick, the end of the download or a failure
 * that counts closes the request and goes through report(), where tested_ shuts out whatever comes
 * later.
 */
#include "app/nativeClasses/player/BandwidthTester.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "platform/core/Trace.h"
#include "platform/net/HttpRequest.h"

namespace nativeClasses::player {

using platform::Event;

BandwidthTester::BandwidthTester(double latency, platform::String testFile)
    : testfile(std::move(testFile)), _latency(1 - latency) {
    timer_ = platform::Timer::create(1000, 3);
    tick_ = timer_->addEventListener(u"timer", [this](Event&) { onTick(); });
    done_ = timer_->addEventListener(u"timerComplete", [this](Event&) { onTimerComplete(); });
}

BandwidthTester::~BandwidthTester() {
    platform::clearTimeout(openWait_);
    timer_->stop();
    timer_->removeAllEventListeners();
    closeDownload();
}

// The tester has to be owned by a shared_ptr here: without an owner the weak pointer below is
// empty and the open timeout does nothing.
void BandwidthTester::start() {
    closeDownload();
    loader_ = platform::HttpRequest::create();
    auto* self = this;
    loader_->addEventListener(platform::HttpRequest::OPEN, [self](Event&) { self->onOpen(); });
    loader_->addEventListener(platform::HttpRequest::PROGRESS, [self](Event&) {
        if (self->loader_) self->received_ = self->loader_->bytesLoaded();
    });
    loader_->addEventListener(platform::HttpRequest::COMPLETE, [self](Event&) {
        if (self->loader_) self->received_ = double(self->loader_->bytes().size());
        self->onLoaded();
    });
    loader_->addEventListener(platform::HttpRequest::IO_ERROR, [self](Event& e) {
        auto* err = e.as<platform::ErrorEvent>();
        self->onFailed(err ? err->errorID : 0);
    });
    // No open within the time: the test file cannot be had.
    std::weak_ptr<EventDispatcher> weak = weak_from_this();
    openWait_ = platform::setTimeout(
        [self, weak] {
            if (weak.expired()) return;
            self->openWait_ = 0;
            if (self->opened_ || self->tested_) return;
            platform::trace("BandwidthTester: the test file did not open in time");
            self->onFailed(0);
        },
        openTimeout);
    auto request = platform::HttpRequestData::get(testfile);
    request.dataFormat = platform::HttpDataFormat::Binary;
    // The local copy keeps the request alive during load() even if an event raised inside it leads
    // to closeDownload(), which gives up loader_.
    auto loader = loader_;
    loader->load(std::move(request));
}

void BandwidthTester::onOpen() {
    if (opened_ || tested_) return;
    opened_ = true;
    platform::clearTimeout(openWait_);
    openWait_ = 0;
    // Sampling starts only now, so the time spent connecting does not lower the first sample.
    timer_->start();
}

void BandwidthTester::onTick() {
    // Bytes per second divided by 125 are kbit/s: 62500 new bytes give 500, or 450 with a latency
    // of 0.1.
    const double sample = std::floor((received_ - last_bytes) / 125 * _latency);
    curr_bandwidth = sample;
    bands.push_back(sample);
    last_bytes = received_;
    dispatchEvent(Event(TEST));
}

void BandwidthTester::onTimerComplete() {
    if (tested_) return;
    closeDownload();
    std::sort(bands.begin(), bands.end(), std::greater<>());
    peak_bandwidth = bands.empty() ? 0 : bands.front();
    const double mean =
        bands.empty() ? 0 : std::accumulate(bands.begin(), bands.end(), 0.0) / double(bands.size());
    // Samples of 500, 401 and 300 have a mean of 400.33 and report 400, with a peak of 500.
    bandwidth = std::floor(mean + 0.5);
    report();
}

void BandwidthTester::onLoaded() {
    if (tested_) return;
    // Finished before the sampling: a fast link.
    timer_->removeEventListener(tick_);
    timer_->removeEventListener(done_);
    timer_->stop();
    closeDownload();
    std::sort(bands.begin(), bands.end(), std::greater<>());
    bandwidth = fastLink;
    // A file that ends before the first tick has no samples, so its peak is fastLink too; after
    // samples of 300 and 500 the peak is 500.
    peak_bandwidth = !bands.empty() && bands.front() != 0 ? bands.front() : fastLink;
    report();
}

void BandwidthTester::onFailed(int status) {
    if (tested_) return;
    // Once open, a download that breaks off keeps being sampled (low or zero samples, a low
    // result); an HTTP error, or a failure before it opened, ends the test with nothing measured.
    if (status < 400 && opened_) return;
    platform::trace("BandwidthTester: the test file " + platform::toUtf8(testfile) + " could not be had" +
                    (status ? " (HTTP " + std::to_string(status) + ")" : std::string()));
    timer_->removeEventListener(tick_);
    timer_->removeEventListener(done_);
    timer_->stop();
    closeDownload();
    bandwidth = 0;
    peak_bandwidth = 0;
    report();
}

void BandwidthTester::closeDownload() {
    if (!loader_) return;
    // Harmless also on a download that has completed.
    auto loader = std::move(loader_);
    loader->close();
    loader->removeAllEventListeners();
}

void BandwidthTester::report() {
    // Set before the event goes out, so a listener already sees tested() as true.
    tested_ = true;
    platform::clearTimeout(openWait_);
    openWait_ = 0;
    // A listener may drop the last owner of the tester; this reference keeps it alive until the
    // dispatch has returned.
    auto keep = weak_from_this().lock();
    dispatchEvent(Event(BAND_TESTED));
}

}  // namespace nativeClasses::player
