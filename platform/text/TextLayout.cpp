/*
 * Turns a field's text into positioned glyphs and lines. buildLayout gives the code units their
 * glyphs and advances, breaks the paragraphs into lines and stacks these by their font metrics; it
 * ends with placeLines, which sets the horizontal positions. placeLines can run again alone for
 * another width and then keeps the line breaks. Glyphs, text and format ids share one index, the
 * code unit's position, so the text must be the same in both calls.
 */
#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace platform::text {

namespace {

constexpr double kGutter = 2;
constexpr double kTabStop = 36;
// Absorbs the rounding of summed advances, so a line that fits exactly is not broken.
constexpr double kEpsilon = 1e-9;

// The zero-width space and the hyphen are not blanks, though a line may break after them: they can
// overflow a line and are not trimmed from its end.
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\u3000';
}
// A line may end after these.
bool breaksAfter(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\u200B' || c == u'\u3000' || c == u'-';
}

// Fields draw one glyph per character, without shaping, and shaped text shows the isolated
// heh as the plain letter. The farsiweb fonts (Nazli, Titr, Homa) map that letter to their
// initial heh, whose stroke runs into the blank after it and joins it to the next word; the
// isolated presentation form is the glyph meant.
uint32_t glyphFor(const Font& f, char32_t cp) {
    if (cp == 0x0647)
        if (const uint32_t isolated = f.glyphIndex(0xFEE9)) return isolated;
    return f.glyphIndex(cp);
}

// Resolves a format's font at its first use and keeps the pointer in the layout, so the resolved
// choice must stay at its address while the layout is in use.
const FontChoice* choiceFor(Layout& L, const LayoutInput& in, uint32_t id) {
    if (L.choices.size() <= id) L.choices.resize(in.formats.size(), nullptr);
    if (!L.choices[id]) {
        const TextFormat& f = in.formats[id];
        L.choices[id] = &Fonts::instance().resolve(f.font.value_or(u""), f.bold.value_or(false),
                                                   f.italic.value_or(false), in.embedFonts);
    }
    return L.choices[id];
}

// Scales font units to the text size: an ascender of 1600 at 2000 units per em and size 20 gives
// 16. Without metrics the size is split 80 to 20.
void lineMetricsFor(const FontChoice* c, double size, double& asc, double& desc) {
    const Font* m = c->metrics;
    if (!m) {
        asc = size * 0.8;
        desc = size * 0.2;
        return;
    }
    asc = m->ascender() * size / m->unitsPerEm();
    desc = m->descender() * size / m->unitsPerEm();
}

}  // namespace

// Breaking needs the advances, and a line's height needs its final characters, hence the separate
// passes. An empty text still gets one line, measured in the default format.
Layout buildLayout(const LayoutInput& in, double boxWidth) {
    Layout L;
    const String& t = in.text;
    const int n = static_cast<int>(t.size());
    L.glyphs.resize(n);
    L.choices.assign(in.formats.size(), nullptr);

    // Glyphs and advances (tabs are measured during breaking, where the pen position is known).
    for (int i = 0; i < n; ++i) {
        char16_t c = t[i];
        Glyph& g = L.glyphs[i];
        if (c == u'\r' || c == u'\t') continue;
        char32_t cp = c;
        // The first half draws the pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // The second half keeps an advance of 0, so sums over code units count the character once.
        if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(t[i + 1])) {
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(t[i + 1]) - 0xDC00);
        } else if (isHighSurrogate(c) || isLowSurrogate(c) || c < 0x20) {
            continue;  // lone halves, second halves and control characters draw nothing
        }
        // Replaced after the surrogate check, so a pair shows one star, not two.
        if (in.password) cp = u'*';
        cp = Fonts::glyphCodePoint(cp);
        const FontChoice* ch = choiceFor(L, in, in.ids[i]);
        const Font* f = ch->primary;
        uint32_t gid = f ? glyphFor(*f, cp) : 0;
        if (!gid && ch->fallback) {
            f = ch->fallback;
            gid = glyphFor(*f, cp);
        }
        // Neither font has it: the font stays nullptr and the advance 0, so the character takes no
        // room.
        if (!gid) continue;
        g.font = f;
        g.glyph = gid;
        g.advance = f->advance(gid) * in.formats[in.ids[i]].size.value_or(12) / f->unitsPerEm();
    }

    // Lines.
    int pb = 0;
    // One paragraph a turn. A text ending in "\r" gets a further turn with pb == n, which makes
    // the empty last line.
    while (true) {
        int pe = pb;
        while (pe < n && t[pe] != u'\r') ++pe;
        // The paragraph's first character decides, which in an empty paragraph is its break; an
        // empty last paragraph takes the format of the break before it.
        const TextFormat& pf = pb < n   ? in.formats[in.ids[pb]]
                               : pb > 0 ? in.formats[in.ids[pb - 1]]
                                        : in.defaultFormat;
        double lm = pf.leftMargin.value_or(0), rm = pf.rightMargin.value_or(0),
               indent = pf.indent.value_or(0);
        bool first = true;
        int i = pb;
        while (true) {
            Line line;
            line.begin = i;
            line.paragraphStart = first;
            double maxW = boxWidth - 2 * kGutter - lm - rm - (first ? indent : 0);
            double width = 0;
            int lastBreak = -1;
            int j = i;
            int end = pe;
            for (; j < pe; ++j) {
                Glyph& g = L.glyphs[j];
                if (t[j] == u'\t') {
                    // Stops are counted from the line's start: at width 50 the tab is 36 - 14 = 22
                    // wide. If rounding leaves the pen a hair before a stop, the tab takes a full
                    // 36.
                    double w = kTabStop - std::fmod(width, kTabStop);
                    g.advance = w < kEpsilon ? kTabStop : w;
                    const FontChoice* ch = choiceFor(L, in, in.ids[j]);
                    g.font = ch->primary ? ch->primary : ch->fallback;
                    g.glyph = 0;
                }
                // Blanks may run past the edge without wrapping. j > i leaves at least one code
                // unit on the line, so the loop advances even in a box too narrow for anything.
                if (in.wordWrap && !isBlank(t[j]) && j > i && width + g.advance > maxW + kEpsilon) {
                    // With advances of 10 and room for 42, "ab cd" overflows at d; the line ends
                    // after the blank, at 3, and c starts the next. A word without a break point
                    // is cut at j.
                    end = lastBreak > i ? lastBreak : j;
                    break;
                }
                width += g.advance;
                if (breaksAfter(t[j])) lastBreak = j + 1;
            }
            line.end = end;
            line.wrapped = end < pe;
            line.hasBreak = !line.wrapped && pe < n;
            L.lines.push_back(line);
            if (!line.wrapped) break;
            i = end;
            first = false;
        }
        if (pe >= n) break;
        pb = pe + 1;
    }

    // Vertical metrics.
    double top = kGutter;
    for (auto& line : L.lines) {
        double asc = 0, desc = 0;
        bool any = false;
        for (int k = line.begin; k < line.end; ++k) {
            if (isLowSurrogate(t[k]) && k > line.begin) continue;
            const TextFormat& f = in.formats[in.ids[k]];
            double a, d;
            lineMetricsFor(choiceFor(L, in, in.ids[k]), f.size.value_or(12), a, d);
            // Ascent and descent are maximised separately, so characters of different fonts and
            // sizes fit around one baseline.
            asc = std::max(asc, a);
            desc = std::max(desc, d);
            any = true;
        }
        int src = line.end < n ? line.end : line.begin - 1;  // an empty line: its break, else the one before
        const TextFormat& lf = any                   ? in.formats[in.ids[line.begin]]
                               : src >= 0 && src < n ? in.formats[in.ids[src]]
                                                     : in.defaultFormat;
        // Resolved directly, not through choiceFor, because the default format has no id to look
        // it up by.
        if (!any) {
            const FontChoice& c = Fonts::instance().resolve(lf.font.value_or(u""), lf.bold.value_or(false),
                                                            lf.italic.value_or(false), in.embedFonts);
            lineMetricsFor(&c, lf.size.value_or(12), asc, desc);
        }
        // Leading is a paragraph property: read it where the paragraph starts.
        int p = line.begin;
        while (p > 0 && t[p - 1] != u'\r') --p;
        const TextFormat& paraF = p < n ? in.formats[in.ids[p]] : lf;
        line.ascent = asc;
        line.descent = desc;
        line.leading = paraF.leading.value_or(0);
        line.top = top;
        top += line.height();
        for (int k = line.begin; k < line.end + (line.hasBreak ? 1 : 0) && k < n; ++k)
            L.glyphs[k].line = static_cast<int>(&line - L.lines.data());
    }
    placeLines(L, in, boxWidth);
    // Adds up the lines alone, without the gutter above the first one.
    double h = 0;
    for (auto& line : L.lines) h += line.height();
    L.textHeight = h;
    return L;
}

void placeLines(Layout& L, const LayoutInput& in, double boxWidth) {
    const String& t = in.text;
    const int n = static_cast<int>(t.size());
    L.boxWidth = boxWidth;
    L.textWidth = 0;
    for (size_t li = 0; li < L.lines.size(); ++li) {
        Line& line = L.lines[li];
        // A wrapped line follows the format at its paragraph's start, even if its own characters
        // have another alignment or margin.
        int p = line.begin;
        while (p > 0 && t[p - 1] != u'\r') --p;
        const TextFormat& pf = p < n   ? in.formats[in.ids[p]]
                               : p > 0 ? in.formats[in.ids[p - 1]]
                                       : in.defaultFormat;
        double lm = pf.leftMargin.value_or(0), rm = pf.rightMargin.value_or(0);
        double indent = line.paragraphStart ? pf.indent.value_or(0) : 0;
        double avail = boxWidth - 2 * kGutter - lm - rm - indent;

        // A wrapped line's trailing blanks hang past its end and do not count.
        int contentEnd = line.end;
        if (line.wrapped)
            while (contentEnd > line.begin && isBlank(t[contentEnd - 1])) --contentEnd;
        double width = 0;
        for (int k = line.begin; k < contentEnd; ++k) width += L.glyphs[k].advance;
        line.width = width;

        TextFormatAlign align = pf.align.value_or(TextFormatAlign::Left);
        double offset = 0, extraPerBlank = 0;
        // Clamped at 0, so a line wider than the room starts at the left edge instead of before
        // it.
        if (align == TextFormatAlign::Right)
            offset = std::max(0.0, avail - width);
        else if (align == TextFormatAlign::Center)
            offset = std::max(0.0, (avail - width) / 2);
        else if (align == TextFormatAlign::Justify && line.wrapped && avail > width) {
            // Wrapped lines alone are justified, so a paragraph's last line keeps its natural
            // spacing. Leading blanks are not stretched: room for 196, content of 180 and 4 spaces
            // after the first ink add 4 to each space.
            int firstInk = line.begin;
            while (firstInk < contentEnd && isBlank(t[firstInk])) ++firstInk;
            int blanks = 0;
            for (int k = firstInk; k < contentEnd; ++k)
                if (t[k] == u' ') ++blanks;
            if (blanks > 0) extraPerBlank = (avail - width) / blanks;
        }
        line.x = kGutter + lm + indent + offset;
        double x = line.x;
        bool inInk = false;
        // Runs to line.end, not contentEnd, so the hanging blanks get positions too.
        for (int k = line.begin; k < line.end; ++k) {
            Glyph& g = L.glyphs[k];
            g.x = x;
            g.extra = 0;
            x += g.advance;
            if (!isBlank(t[k])) inInk = true;
            if (extraPerBlank > 0 && inInk && t[k] == u' ' && k < contentEnd) {
                g.extra = extraPerBlank;
                x += extraPerBlank;
            }
        }
        if (extraPerBlank > 0) line.width = avail;
        L.textWidth = std::max(L.textWidth, line.width);
        // The loop stops before the break, which therefore gets the pen position at the line's end
        // here.
        if (line.hasBreak && line.end < n) L.glyphs[line.end].x = x;
    }
}

}  // namespace platform::text
