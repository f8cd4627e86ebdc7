// XML text -> Value -> XML text -> Value must give the same Value, our own XML output must
// always parse, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/codec/Xml.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = xml::parse(text);
    if (!doc) return 0;
    pugi::xml_node root = doc->document_element();
    (void)xml::text(root);
    (void)xml::toText(root);
    auto value = xml::toValue(root);
    if (!value) return 0;  // nested too deep
    auto whole = xml::toValue(*doc);
    if (!whole) __builtin_trap();
    auto written = xml::fromValue(*value, xml::name(root));
    if (!written) return 0;  // a name our writer does not accept
    auto again = xml::parse(std::string_view(*written));
    if (!again) __builtin_trap();
    auto back = xml::toValue(again->document_element());
    if (!back || !back->deepEquals(*value)) __builtin_trap();
    return 0;
}
