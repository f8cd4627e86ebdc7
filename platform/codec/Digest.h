#pragma once
// MD5 (RFC 1321) and Base64 (RFC 4648, standard alphabet, with padding).
#include "platform/core/Bytes.h"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/String.h"

namespace platform::codec {

using platform::Bytes;

Bytes md5(std::span<const uint8_t> data);
// 32 lower-case hexadecimal digits.
std::string md5Hex(std::span<const uint8_t> data);
std::string md5Hex(std::string_view data);
// Of the text's UTF-8 bytes.
String md5Hex(StringView text);

// One line, no breaks, padded with "=".
std::string base64Encode(std::span<const uint8_t> data);
// Line breaks and other ASCII white space are skipped and missing padding is tolerated;
// any other character outside the alphabet, or misplaced padding, gives nullopt.
std::optional<Bytes> base64Decode(std::string_view text);
std::optional<Bytes> base64Decode(StringView text);

}  // namespace platform::codec
