/*
 * Keeps a process-wide table of work in flight and holds the frame loop back while that work may
 * still answer in time. Holds add, refresh and remove entries under one mutex. settle() reads the
 * table, works out the earliest moment it must look again, then pumps the sources or sleeps until
 * a release or that moment.
 */
#include "platform/system/InFlight.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Trace.h"

namespace platform {

namespace {
using Steady = std::chrono::steady_clock;

Steady::duration ms(double v) {
    return std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double, std::milli>(v));
}

struct Entry {
    const char* what;
    Steady::time_point start;
    Steady::time_point life;  // the last sign of life
    bool stalls;
    bool toldLate = false;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t generation = 0;  // grows on every release
    // Starts at 1 because id 0 marks a Hold that owns nothing.
    uint64_t nextId = 1;
    std::map<uint64_t, Entry> entries;
    std::vector<InFlight::Source*> sources;
    Steady::time_point lastFrame;
};

Registry& registry() {
    // Never destroyed: threads still ending at exit release their holds here.
    static auto* r = new Registry();
    return *r;
}

// Signs of life can only bring the limit forward, never past start + kHoldMs: last touched at 3000
// ms, work is late at 4500; touched at 9000, at 10000 rather than 10500.
Steady::time_point lateAt(const Entry& e) {
    auto at = e.start + ms(InFlight::kHoldMs);
    if (e.stalls) at = std::min(at, e.life + ms(InFlight::kStallMs));
    return at;
}
}  // namespace

InFlight::Hold& InFlight::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        // Drops the entry held so far; overwriting its id would leave it in the table with nobody
        // to release it.
        release();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void InFlight::Hold::release() {
    if (!id_) return;
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        r.entries.erase(id_);
        ++r.generation;
        // Runs under the registry mutex, so a wake() that calls back into InFlight would deadlock.
        for (Source* s : r.sources) s->wake();
    }
    id_ = 0;
    r.changed.notify_all();
}

void InFlight::Hold::touch() {
    if (!id_) return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.entries.find(id_); it != r.entries.end()) it->second.life = Steady::now();
}

InFlight::Hold InFlight::begin(const char* what, bool stalls) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const uint64_t id = r.nextId++;
    const auto now = Steady::now();
    r.entries.emplace(id, Entry{what, now, now, stalls});
    return Hold(id);
}

void InFlight::addSource(Source* source) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.sources.push_back(source);
}

void InFlight::removeSource(Source* source) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.sources, source);
}

size_t InFlight::count() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.entries.size();
}

void InFlight::settle(double frameMs) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    const auto began = Steady::now();
    const auto paceUntil = r.lastFrame + ms(frameMs);
    std::vector<std::string> late;
    for (;;) {
        if (r.entries.empty()) break;
        const auto now = Steady::now();
        auto until = Steady::time_point::max();
        bool held = false;
        for (auto& [id, e] : r.entries) {
            auto at = lateAt(e);
            if (now >= at) {
                if (!e.toldLate) late.emplace_back(e.what);
                e.toldLate = true;
                continue;
            }
            e.toldLate = false;
            // Bytes that came while we waited are told once a frame interval has passed,
            // as a real clock's next frame would.
            if (e.life > began) {
                // With a 16 ms frame, the last frame at 100, settle() entered at 105 and bytes at
                // 108, this entry holds until 116 and then lets the frame begin, though the work
                // goes on.
                if (now >= paceUntil) continue;
                at = std::min(at, paceUntil);
            }
            held = true;
            until = std::min(until, at);
        }
        if (!held) {
            if (now >= paceUntil) break;
            until = paceUntil;  // only late work: one frame interval of real time
        }
        // Read before unlocking, so a release during the pumps makes the wait below return at
        // once. Comparing entry counts would miss a release paired with a new begin().
        const uint64_t seen = r.generation;
        const auto sources = r.sources;
        // A pump may release or touch holds, which lock this same mutex.
        lock.unlock();
        for (const auto& what : late)
            trace("frame loop: " + what + " is late; frames follow the real clock while it lasts");
        late.clear();
        // Several sources each get a slice, so the one not waited on is not left behind.
        double waitMs = std::chrono::duration<double, std::milli>(until - Steady::now()).count();
        if (sources.size() > 1) waitMs = std::min(waitMs, 10.0);
        bool pumped = false;
        for (Source* s : sources)
            if (s->pump(pumped ? 0 : std::max(0.0, waitMs))) pumped = true;
        lock.lock();
        // After a successful pump the table is examined again without sleeping.
        if (!pumped) r.changed.wait_until(lock, until, [&] { return r.generation != seen; });
    }
    // Taken after the waiting, so the next frame interval counts from here.
    r.lastFrame = Steady::now();
}

}  // namespace platform
