// JSON text -> Value -> JSON text -> Value must give the same Value, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/codec/Json.h"

using namespace platform;

namespace {

void roundTrip(const Value& v) {
    json::WriteOptions w;
    w.storeTokens = true;  // plain JSON has no NaN or Infinity (1e400 reads as Infinity)
    auto text = json::stringify(v, w);
    if (!text) __builtin_trap();  // a parsed value is never cyclic nor too deep
    json::ParseOptions p;
    p.storeTokens = true;
    auto back = json::parse(*text, p);
    if (!back || !back->deepEquals(v)) __builtin_trap();
    auto utf8 = json::stringifyUtf8(v, w);
    if (!utf8) __builtin_trap();
    auto back8 = json::parseUtf8(*utf8, p);
    if (!back8 || !back8->deepEquals(v)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool store : {false, true}) {
        json::ParseOptions p;
        p.storeTokens = store;
        if (auto v = json::parseUtf8(bytes, p)) roundTrip(*v);
    }
    // The same bytes as 16-bit units, which may hold lone surrogates anywhere.
    String units(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2) units[i / 2] = char16_t(data[i] | data[i + 1] << 8);
    if (auto v = json::parse(units)) roundTrip(*v);
    return 0;
}
