// The shaper, the rewriting of server HTML and the measured line breaker on any text, in any
// field width and line limit: no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/Unicode.h"
#include "platform/core/Trace.h"
#include "tests/platform/text/TextTestFont.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (setTraceQuiet(true), true);
    (void)quiet;
    if (size < 3 || size > 8192) return 0;
    // Three bytes of choices: the field's width, the line limit and justification.
    const double width = 8 + data[0] * 2;
    const uint32_t maxLines = data[1] == 0 ? 4294967295u : data[1] % 16;
    const bool justify = data[2] & 1;
    String text = fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));

    static Unicode shaper;
    (void)shaper.toUnicode(text);
    (void)shaper.toUnicode(text, 1);
    (void)Unicode::htmlCorrect(text, data[0] & 1 ? 0xFF0000 : -1, data[2] & 2, 10 + data[1] % 30);
    (void)shaper.HTMLUnicode(text);

    auto field = texttest::monoField(width, 400);
    field->setMultiline(true);
    field->setWordWrap(false);
    if (shaper.HTMLfastUnicodeOnLines(*field, text, justify, maxLines)) (void)field->numLines();
    (void)shaper.fastUnicodeOnLines(*field, text);
    return 0;
}
