#pragma once
// Line layout of a text field: glyphs strictly left to right in the order given (no shaping,
// no reordering), lines broken at explicit breaks and, with word wrap, at blanks.
#include <cstdint>
#include <vector>

#include "platform/display/TextFormat.h"
#include "platform/text/Fonts.h"

namespace platform::text {

struct Glyph {     // one per code unit
    double x = 0;  // left edge in field coordinates (gutter, margins, alignment included)
    double advance = 0;
    double extra = 0;  // room added to a blank of a justified line
    uint32_t glyph = 0;
    const Font* font = nullptr;  // nullptr: nothing drawn and no glyph rectangle
    int line = 0;
};

struct Line {
    int begin = 0, end = 0;  // [begin, end), without the line break
    bool hasBreak = false;   // a "\r" at end belongs to this line
    bool wrapped = false;    // ended by word wrap
    bool paragraphStart = false;
    double x = 0, width = 0, top = 0, ascent = 0, descent = 0, leading = 0;
    double height() const { return ascent + descent + leading; }
};

struct Layout {
    std::vector<Glyph> glyphs;
    std::vector<Line> lines;
    std::vector<const FontChoice*> choices;  // per format id
    double textWidth = 0, textHeight = 0;
    double boxWidth = 0;  // the width the lines were placed in
};

struct LayoutInput {
    const String& text;
    const std::vector<uint32_t>& ids;
    const std::vector<TextFormat>& formats;  // complete formats
    const TextFormat& defaultFormat;         // for an empty text
    bool wordWrap = false;
    bool embedFonts = false;
    bool password = false;
};

// Glyphs and lines; word wrap breaks at boxWidth. Then places the lines in boxWidth.
Layout buildLayout(const LayoutInput& in, double boxWidth);
// Places the lines again in another width (auto size without word wrap).
void placeLines(Layout& layout, const LayoutInput& in, double boxWidth);

}  // namespace platform::text
