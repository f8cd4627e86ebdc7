#pragma once
// The rich-text markup of text fields, read into and written from per-character formats.
#include <cstdint>
#include <vector>

#include "platform/display/TextFormat.h"

namespace platform::text {

// Text with one format id per code unit; ids index `formats`, each a complete format.
struct StyledText {
    String text;
    std::vector<uint32_t> ids;
    std::vector<TextFormat> formats;

    uint32_t intern(const TextFormat& f);
};

// Reads markup over a complete base format. Lenient: unknown tags are skipped (their content
// kept), a closing tag closes the most recent open element of its name, a stray "<" is text.
StyledText parseHtml(StringView html, const TextFormat& base, bool condenseWhite = false);

// Writes canonical upper-case markup: per paragraph TEXTFORMAT (when margins, indent or
// leading are used), P ALIGN, then FONT FACE/SIZE/COLOR holding A, B, I, U and the text.
String writeHtml(const String& text, const std::vector<uint32_t>& ids, const std::vector<TextFormat>& formats,
                 const TextFormat& defaultFormat);

String escapeText(StringView s);
String decodeEntities(StringView s);

}  // namespace platform::text
