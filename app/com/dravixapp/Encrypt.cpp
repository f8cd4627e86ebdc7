/*
 * Shifts each unit of a text by a unit of the key, up for encrypt and down for decrypt, through
 * one shared routine, so decrypting needs the same key and the same revert flag.
 */
#include "app/com/dravixapp/Encrypt.h"

#include <cstdlib>

namespace com::dravixapp {

using platform::String;
using platform::StringView;

namespace {

size_t keyIndex(size_t i, size_t length, bool revert) {
    if (!revert) return i % length;
    // For a key of 3 units the index runs 0, 2, 1, 0, 1, 2, 0: backwards through the first key
    // length, then forwards, because labs drops the sign.
    long d = static_cast<long>(length) - static_cast<long>(i);
    return static_cast<size_t>(std::labs(d)) % length;
}

String shift(StringView text, StringView key, bool revert, int sign) {
    String out(text);
    if (key.empty()) return out;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned k = key[keyIndex(i, key.size(), revert)];
        unsigned u = text[i];
        out[i] = static_cast<char16_t>(sign > 0 ? (u + k) & 0xFFFF : (u + 0x10000 - k) & 0xFFFF);
    }
    return out;
}

}  // namespace

String Encrypt::encrypt(StringView text, StringView key, bool revert) {
    return shift(text, key, revert, 1);
}

String Encrypt::encrypt(const String* text, StringView key, bool revert) {
    return text ? encrypt(StringView(*text), key, revert) : String();
}

String Encrypt::decrypt(StringView text, StringView key, bool revert) {
    return shift(text, key, revert, -1);
}

String Encrypt::decrypt(const String* text, StringView key, bool revert) {
    return text ? decrypt(StringView(*text), key, revert) : String();
}

}  // namespace com::dravixapp
