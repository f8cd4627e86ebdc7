/*
 * Computes MD5 digests and converts to and from Base64 through OpenSSL. The text overloads reduce
 * their input to bytes and hand over to the byte versions.
 */
#include "platform/codec/Digest.h"

#include <openssl/evp.h>

namespace platform::codec {

Bytes md5(std::span<const uint8_t> data) {
    Bytes out(16);
    unsigned len = 0;
    // A failed digest gives an empty result, which md5Hex in turn renders as an empty string, so
    // callers can tell it by its length.
    if (!EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_md5(), nullptr) || len != 16) return {};
    return out;
}

std::string md5Hex(std::span<const uint8_t> data) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : md5(data)) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

std::string md5Hex(std::string_view data) {
    return md5Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

String md5Hex(StringView text) {
    return fromUtf8(md5Hex(std::string_view(toUtf8(text))));
}

std::string base64Encode(std::span<const uint8_t> data) {
    // Every started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
    // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    if (data.empty()) return out;
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), int(data.size()));
    out.resize(n < 0 ? 0 : size_t(n));
    return out;
}

namespace {
bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
}  // namespace

std::optional<Bytes> base64Decode(std::string_view text) {
    // Normalise first: EVP_DecodeBlock wants whole quads and says nothing about padding.
    std::string clean;
    clean.reserve(text.size());
    size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
        if (c == '=') {
            ++padding;
        } else if (inAlphabet(c) && padding == 0) {
            clean.push_back(c);
        } else {
            return std::nullopt;  // foreign character, or data after padding
        }
    }
    size_t tail = clean.size() % 4;
    // One leftover character carries only 6 bits, too few for a byte.
    if (tail == 1 || padding > 2) return std::nullopt;
    // Padding may be absent, but if present it must complete the last quad: "TWE=" passes, "TWE=="
    // and "TWFu=" do not.
    if (padding && (tail == 0 || tail + padding != 4)) return std::nullopt;
    size_t pad = tail ? 4 - tail : 0;
    clean.append(pad, '=');
    Bytes out(clean.size() / 4 * 3);
    if (clean.empty()) return out;
    int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()), int(clean.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes. "TWE" is padded to one quad and decodes to 3
    // bytes, of which 3 - 1 = 2 are real.
    out.resize(size_t(n) - pad);
    return out;
}

std::optional<Bytes> base64Decode(StringView text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        // Must come before the narrowing below, which would otherwise turn U+0141 into a valid
        // "A".
        if (c > 0x7F) return std::nullopt;
        ascii.push_back(char(c));
    }
    return base64Decode(std::string_view(ascii));
}

}  // namespace platform::codec
