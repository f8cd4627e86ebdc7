#pragma once
// The debug log: plain lines without levels. Tests capture it to check what was reported.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/String.h"

namespace platform {

void trace(std::string_view line);
void trace(StringView line);
inline void trace(const char* line) { trace(std::string_view(line)); }
inline void trace(const String& line) { trace(StringView(line)); }
inline void trace(const std::string& line) { trace(std::string_view(line)); }

// While alive, every trace line is kept here (and not printed unless echo is set).
class TraceCapture {
public:
    explicit TraceCapture(bool echo = false);
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    void clear();

public:
    struct State;

private:
    State* state_;
};

// Silences stderr output of trace lines (tests and benchmarks that expect noise).
void setTraceQuiet(bool quiet);

}  // namespace platform
