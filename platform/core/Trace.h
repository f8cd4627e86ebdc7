#pragma once
// The app's log, in three levels.
//
//   trace(line)  debug detail; hidden unless --verbose or VELANDRA_LOG=debug.
//   warn(line)   something failed and the app goes on with a fallback (a malformed or
//                missing data file, a refused address, a failed write). Always shown.
//   error(line)  something failed that the user will notice (a screen or a save is lost).
//                Always shown.
//
// A warning or error line says on its own what failed and what the app does instead,
// e.g. warn("data.xml line 3: not well formed; pages start without titles").
// The same warning or error text is printed once per run, so a file read twice reports
// its fault once. TraceCapture sees every call at every level, shown or not.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/String.h"

namespace platform {

enum class TraceLevel { debug, warning, error };

void trace(TraceLevel level, std::string_view line);
void trace(TraceLevel level, StringView line);

inline void trace(std::string_view line) { trace(TraceLevel::debug, line); }
inline void trace(StringView line) { trace(TraceLevel::debug, line); }
inline void trace(const char* line) { trace(TraceLevel::debug, std::string_view(line)); }
inline void trace(const String& line) { trace(TraceLevel::debug, StringView(line)); }
inline void trace(const std::string& line) { trace(TraceLevel::debug, std::string_view(line)); }

inline void warn(std::string_view line) { trace(TraceLevel::warning, line); }
inline void warn(StringView line) { trace(TraceLevel::warning, line); }
inline void warn(const char* line) { trace(TraceLevel::warning, std::string_view(line)); }
inline void warn(const String& line) { trace(TraceLevel::warning, StringView(line)); }
inline void warn(const std::string& line) { trace(TraceLevel::warning, std::string_view(line)); }

inline void error(std::string_view line) { trace(TraceLevel::error, line); }
inline void error(StringView line) { trace(TraceLevel::error, line); }
inline void error(const char* line) { trace(TraceLevel::error, std::string_view(line)); }
inline void error(const String& line) { trace(TraceLevel::error, StringView(line)); }
inline void error(const std::string& line) { trace(TraceLevel::error, std::string_view(line)); }

// Shows debug lines too (--verbose). The default comes from VELANDRA_LOG=debug.
void setTraceVerbose(bool verbose);
bool traceVerbose();

// While alive, every line at every level is kept here (and not printed unless echo is set).
class TraceCapture {
public:
    explicit TraceCapture(bool echo = false);
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<std::string> lines() const;
    // Only the lines logged at this level.
    std::vector<std::string> lines(TraceLevel level) const;
    bool contains(std::string_view fragment) const;
    void clear();

public:
    struct State;

private:
    State* state_;
};

// Silences printing of every level (tests and benchmarks that expect noise).
void setTraceQuiet(bool quiet);

// Where shown lines go (default: stderr, warnings and errors with a "warning: " or
// "error: " prefix). Receives only what would be printed, after the level filter and
// the once-per-run rule. An empty function restores stderr. Tests use it.
using TraceSink = std::function<void(TraceLevel, std::string_view)>;
void setTraceSink(TraceSink sink);
// Forgets which warnings were already shown (tests).
void resetTraceShown();

}  // namespace platform
