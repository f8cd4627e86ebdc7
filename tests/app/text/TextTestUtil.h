#pragma once
#include <cstdio>
#include <string>

#include "platform/core/String.h"

namespace texttest {

// "U+FEE1 U+FEFC" style dump, readable in failure messages.
inline std::string hex(platform::StringView s) {
    std::string out;
    char buf[16];
    for (char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

}  // namespace texttest
