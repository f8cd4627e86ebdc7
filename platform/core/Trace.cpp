#include "platform/core/Trace.h"

#include <cstdio>
#include <mutex>

namespace platform {

struct TraceCapture::State {
    std::vector<std::string> lines;
    bool echo;
    State* previous;
};

namespace {
std::mutex gMutex;
TraceCapture::State* gCapture = nullptr;
bool gQuiet = false;
}  // namespace

void trace(std::string_view line) {
    std::lock_guard lock(gMutex);
    if (gCapture) {
        gCapture->lines.emplace_back(line);
        if (!gCapture->echo) return;
    }
    if (gQuiet) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

void trace(StringView line) { trace(std::string_view(toUtf8(line))); }

TraceCapture::TraceCapture(bool echo) {
    std::lock_guard lock(gMutex);
    state_ = new State{{}, echo, gCapture};
    gCapture = state_;
}

TraceCapture::~TraceCapture() {
    std::lock_guard lock(gMutex);
    if (gCapture == state_) gCapture = state_->previous;
    delete state_;
}

std::vector<std::string> TraceCapture::lines() const {
    std::lock_guard lock(gMutex);
    return state_->lines;
}

bool TraceCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(gMutex);
    for (auto& l : state_->lines)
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

}  // namespace platform
