#include "platform/system/Timer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/system/Clock.h"

namespace platform {

namespace {
struct Entry {
    double due;
    double interval;  // 0 = one-shot
    // Shared, so that one running while it is cleared lives on without a copy.
    std::shared_ptr<std::function<void()>> fn;
};

struct TimerState {
    // Keyed by id: ids grow, so equal due times run in creation order.
    std::map<TimerId, Entry> timers;
    std::vector<std::function<void()>> later;
    TimerId nextId = 1;
    std::vector<std::pair<double, TimerId>> due;  // of the outermost pass running, kept for the next
    int passes = 0;
};

// Never destroyed: a Timer held by a static may stop itself after it at exit.
TimerState& state() {
    static auto* s = new TimerState();
    return *s;
}

TimerId add(std::function<void()> fn, double ms, bool repeat) {
    auto& s = state();
    if (!(ms >= 0)) ms = 0;  // NaN and negative delays run at the next chance
    TimerId id = s.nextId++;
    // A repeating timer needs a positive period, or it would run without end.
    if (repeat) ms = std::max(ms, 1.0);
    s.timers.emplace(id, Entry{Clock::now() + ms, repeat ? ms : 0,
                               std::make_shared<std::function<void()>>(std::move(fn))});
    return id;
}

void runLaterJobs() {
    auto& s = state();
    for (int rounds = 0; !s.later.empty() && rounds < 100; ++rounds) {
        auto jobs = std::move(s.later);
        s.later.clear();
        for (auto& job : jobs) runGuarded("callLater", job);
    }
}
}  // namespace

TimerId setTimeout(std::function<void()> fn, double ms) {
    return add(std::move(fn), ms, false);
}
TimerId setInterval(std::function<void()> fn, double ms) {
    return add(std::move(fn), ms, true);
}

void clearTimer(TimerId id) {
    if (id) state().timers.erase(id);
}

void callLater(std::function<void()> fn) {
    if (fn) state().later.push_back(std::move(fn));
}

namespace timers {

void runDue() {
    auto& s = state();
    runLaterJobs();
    const double now = Clock::now();
    // Timers set while this runs wait for the next pass, so a zero delay never spins. What is
    // due is found in one look, earliest first and equal times in creation order; each is
    // checked again at its turn, since an earlier one may have cleared it (or a pass inside a
    // timer run it). Nothing else can make a timer due sooner meanwhile.
    const TimerId limit = s.nextId;
    std::vector<std::pair<double, TimerId>> nested;
    auto& due = s.passes ? nested : s.due;  // a pass inside a timer has its own
    due.clear();
    for (auto& [id, e] : s.timers)
        if (id < limit && e.due <= now) due.emplace_back(e.due, id);
    std::sort(due.begin(), due.end());
    ++s.passes;
    for (const auto& [when, id] : due) {
        auto it = s.timers.find(id);
        if (it == s.timers.end() || it->second.due > now) continue;
        const std::shared_ptr<std::function<void()>> fn = it->second.fn;
        if (it->second.interval > 0) {
            // Missed periods are skipped, keeping the phase.
            Entry& e = it->second;
            do e.due += e.interval;
            while (e.due <= now);
        } else {
            s.timers.erase(it);
        }
        runGuarded("timer", *fn);
    }
    --s.passes;
    runLaterJobs();
}

void runLater() {
    runLaterJobs();
}

double nextDue() {
    auto& s = state();
    if (!s.later.empty()) return Clock::now();
    double best = -1;
    for (auto& [id, e] : s.timers)
        if (best < 0 || e.due < best) best = e.due;
    return best;
}

void clearAll() {
    auto& s = state();
    s.timers.clear();
    s.later.clear();
}

size_t pendingCount() {
    return state().timers.size() + state().later.size();
}

}  // namespace timers

Timer::Timer(double delay, int repeatCount) : repeatCount(repeatCount), delay_(delay) {}

Timer::~Timer() {
    clearTimer(id_);
}

void Timer::start() {
    if (id_) return;
    id_ = setInterval([this] { tick(); }, delay_);
}

void Timer::stop() {
    clearTimer(id_);
    id_ = 0;
}

void Timer::reset() {
    stop();
    count_ = 0;
}

void Timer::setDelay(double ms) {
    delay_ = ms;
    if (id_) {
        // A new delay restarts the period.
        stop();
        start();
    }
}

void Timer::tick() {
    auto keep = weak_from_this().lock();
    ++count_;
    TimerEvent e(TimerEvent::TIMER);
    dispatchEvent(e);
    if (id_ && repeatCount > 0 && count_ >= repeatCount) {
        stop();
        TimerEvent done(TimerEvent::TIMER_COMPLETE);
        dispatchEvent(done);
    }
}

}  // namespace platform
