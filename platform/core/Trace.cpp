/*
 * Filters each log line and sends what is left to stderr or the installed sink. A line goes first
 * to the innermost TraceCapture, then past the quiet flag, then past the verbose flag (debug) or
 * the set of texts already shown (warnings and errors). One mutex guards all of this state, and it
 * is still held while the sink runs, so a sink must not log or call these functions.
 */
#include "platform/core/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace platform {

// Captures form a stack through previous; only the newest one receives lines, and the outer one
// takes over again when it ends.
struct TraceCapture::State {
    std::vector<std::pair<TraceLevel, std::string>> lines;
    bool echo;
    State* previous;
};

namespace {
std::mutex gMutex;
TraceCapture::State* gCapture = nullptr;
bool gQuiet = false;
TraceSink gSink;
std::set<std::string, std::less<>> gShown;
// Lines with ever-new text (addresses, times) must not grow the set without end.
constexpr std::size_t kShownLimit = 2000;

bool verboseFromEnvironment() {
    const char* v = std::getenv("VELANDRA_LOG");
    return v && (std::strcmp(v, "debug") == 0 || std::strcmp(v, "DEBUG") == 0);
}

bool& verboseFlag() {
    // The environment is read at the first call; later calls only see what setTraceVerbose stored.
    // Callers hold gMutex.
    static bool verbose = verboseFromEnvironment();
    return verbose;
}

void print(TraceLevel level, std::string_view line) {
    if (gSink) {
        gSink(level, line);
        return;
    }
    std::string out;
    out.reserve(line.size() + 10);
    if (level == TraceLevel::warning) out = "warning: ";
    else if (level == TraceLevel::error) out = "error: ";
    out.append(line);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
}
}  // namespace

void trace(TraceLevel level, std::string_view line) {
    std::lock_guard lock(gMutex);
    if (gCapture) {
        gCapture->lines.emplace_back(level, std::string(line));
        // Leaving here keeps the text out of gShown, so a warning swallowed by a capture is still
        // printed when it next occurs outside.
        if (!gCapture->echo) return;
    }
    if (gQuiet) return;
    if (level == TraceLevel::debug) {
        if (!verboseFlag()) return;
    } else {
        // A fault met again (a file read twice, a retried write) is told once.
        if (gShown.contains(line)) return;
        // Once the set is full, texts not in it are printed at each call, while stored ones stay
        // silent.
        if (gShown.size() < kShownLimit) gShown.emplace(line);
    }
    print(level, line);
}

void trace(TraceLevel level, StringView line) { trace(level, std::string_view(toUtf8(line))); }

void setTraceVerbose(bool verbose) {
    std::lock_guard lock(gMutex);
    verboseFlag() = verbose;
}

bool traceVerbose() {
    std::lock_guard lock(gMutex);
    return verboseFlag();
}

TraceCapture::TraceCapture(bool echo) {
    std::lock_guard lock(gMutex);
    state_ = new State{{}, echo, gCapture};
    gCapture = state_;
}

TraceCapture::~TraceCapture() {
    std::lock_guard lock(gMutex);
    // Captures must end in the reverse order of their creation, as nested scopes do, for previous
    // to be valid.
    if (gCapture == state_) gCapture = state_->previous;
    delete state_;
}

std::vector<std::string> TraceCapture::lines() const {
    std::lock_guard lock(gMutex);
    std::vector<std::string> out;
    out.reserve(state_->lines.size());
    for (auto& [level, l] : state_->lines) out.push_back(l);
    return out;
}

std::vector<std::string> TraceCapture::lines(TraceLevel level) const {
    std::lock_guard lock(gMutex);
    std::vector<std::string> out;
    for (auto& [lv, l] : state_->lines)
        if (lv == level) out.push_back(l);
    return out;
}

bool TraceCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(gMutex);
    for (auto& [level, l] : state_->lines)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

void TraceCapture::clear() {
    std::lock_guard lock(gMutex);
    state_->lines.clear();
}

void setTraceQuiet(bool quiet) {
    std::lock_guard lock(gMutex);
    gQuiet = quiet;
}

void setTraceSink(TraceSink sink) {
    std::lock_guard lock(gMutex);
    gSink = std::move(sink);
}

void resetTraceShown() {
    std::lock_guard lock(gMutex);
    gShown.clear();
}

}  // namespace platform
