#pragma once
// JSON text <-> Value. Our own reader and writer, because every 16-bit unit of a text must
// survive a round trip: a lone surrogate is written as a \uXXXX escape and read back as
// that unit (common JSON libraries refuse it).
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace platform::json {

struct ParseOptions {
    // Our own stores also keep NaN, Infinity, -Infinity and undefined array items, written
    // as bare words; plain JSON has no form for them.
    bool storeTokens = false;
    size_t maxDepth = 512;
};

struct ParseError {
    std::string message;
    size_t offset = 0;  // in UTF-16 units of the input
};

// Strict RFC 8259 (a leading byte-order mark is skipped). Duplicate keys: the last wins.
std::expected<Value, ParseError> parse(StringView text, const ParseOptions& options = {});
// UTF-8 input; malformed bytes read as U+FFFD.
std::expected<Value, ParseError> parseUtf8(std::string_view text, const ParseOptions& options = {});

struct WriteOptions {
    int indent = 0;            // 0: one line
    bool asciiOnly = false;    // escape everything above U+007E
    bool storeTokens = false;  // see ParseOptions; otherwise they become null like JSON.stringify
    size_t maxDepth = 512;
};

// Like JSON.stringify: undefined members are left out, undefined array items become null.
// Fails on a cycle, on nesting deeper than maxDepth and for an undefined value on its own.
std::expected<String, std::string> stringify(const Value& value, const WriteOptions& options = {});
std::expected<std::string, std::string> stringifyUtf8(const Value& value, const WriteOptions& options = {});

}  // namespace platform::json
