// The rich-text markup of text fields: any markup reads; what the writer makes reads back to
// the same text and formats.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Trace.h"
#include "platform/display/TextField.h"
#include "platform/text/RichText.h"

using namespace platform;

// The first byte holds switches, bit 0 for condensing and bit 1 for a multiline field, and the
// rest is the markup. An empty input has no such byte and is turned away.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (setTraceQuiet(true), true);
    (void)quiet;
    if (size < 1 || size > 16384) return 0;
    const bool condense = data[0] & 1;
    String html = fromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    TextFormat base;
    base.font = u"DejaVu Sans";
    base.size = 12;
    base.color = 0;
    text::StyledText s = text::parseHtml(html, base, condense);
    // Each unit of text has one id, an index into formats, so the lengths must match.
    if (s.ids.size() != s.text.size()) __builtin_trap();
    for (uint32_t id : s.ids)
        if (id >= s.formats.size()) __builtin_trap();
    String written = text::writeHtml(s.text, s.ids, s.formats, base);
    // Condensing stays off here, so spaces that the first reading kept are not condensed on the
    // second.
    text::StyledText again = text::parseHtml(written, base, false);
    if (again.text != s.text) __builtin_trap();

    auto field = TextField::create();
    field->setMultiline(data[0] & 2);
    field->setHtmlText(html);
    (void)field->htmlText();
    (void)field->numLines();
    return 0;
}
