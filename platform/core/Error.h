#pragma once
// Errors thrown as plain text (set-up faults addressed to the developer), and the
// catch-and-log wrapper that keeps one faulty handler from stopping the app.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/String.h"

namespace platform {

class TextError : public std::exception {
public:
    explicit TextError(String text) : text_(std::move(text)), utf8_(toUtf8(text_)) {}
    const String& text() const { return text_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    String text_;
    std::string utf8_;
};

// Text of the exception in flight (for logging); call only inside a catch block.
std::string describeCurrentException();

// Runs fn; any exception is written to the debug log with the place name and swallowed.
// Returns false when fn threw.
bool runGuarded(std::string_view where, const std::function<void()>& fn);

}  // namespace platform
