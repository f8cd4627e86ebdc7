/*
 * Keeps a field's text as a string plus a parallel list of ids, one per code unit, that index a
 * table of formats, and draws the result with cairo. Content edits build a new string and id list
 * and hand both to setContent(), while setTextFormat() rewrites ids in place; both routes settle
 * paragraph properties and end in changed(), which drops the cached layout. Measuring, hit
 * testing, scrolling and drawing go through layout(), which rebuilds on demand. Scroll positions
 * are clamped when read, so an edit need not adjust them.
 */
#include "platform/display/TextField.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"
#include "platform/events/ServiceEvents.h"
#include "platform/text/Fonts.h"
#include "platform/text/RichText.h"
#include "platform/text/TextLayout.h"

namespace platform {

namespace {

// One opener shared by all fields. The function-local static is built on first use, so it does not
// depend on static initialisation order.
TextField::LinkOpener& linkOpener() {
    static TextField::LinkOpener opener;
    return opener;
}

// "\n" and "\r\n" become "\r", the field's one line break.
String normalizeBreaks(StringView s) {
    String out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        // For "\r\n" the "\r" is already in c, so skipping the "\n" leaves one break: "a\r\nb"
        // becomes "a\rb". The result can be shorter than the input, so callers must size their id
        // lists from the result.
        if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
        out += c == u'\n' ? u'\r' : c;
    }
    return out;
}

// Clears the five paragraph properties, so that merging the result into a character's format
// touches character properties alone. The same five are listed in the three helpers below; a new
// paragraph property has to be added to all four.
TextFormat charAttrs(const TextFormat& f) {
    TextFormat c = f;
    c.align.reset();
    c.leftMargin.reset();
    c.rightMargin.reset();
    c.indent.reset();
    c.leading.reset();
    return c;
}

TextFormat paraAttrs(const TextFormat& f) {
    TextFormat p;
    p.align = f.align;
    p.leftMargin = f.leftMargin;
    p.rightMargin = f.rightMargin;
    p.indent = f.indent;
    p.leading = f.leading;
    return p;
}

bool hasParaAttrs(const TextFormat& f) {
    return f.align || f.leftMargin || f.rightMargin || f.indent || f.leading;
}

bool sameParaAttrs(const TextFormat& a, const TextFormat& b) {
    return a.align == b.align && a.leftMargin == b.leftMargin && a.rightMargin == b.rightMargin &&
           a.indent == b.indent && a.leading == b.leading;
}

// Built once and shared by every draw; it is kept for the life of the process, so callers must not
// destroy it. With metric hinting off, cairo does not round font metrics to whole device pixels.
cairo_font_options_t* fontOptions() {
    static cairo_font_options_t* o = [] {
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        return fo;
    }();
    return o;
}

// Takes 0xRRGGBB and ignores higher bits: 0xFF8000 gives 1.0, about 0.502, and 0.
void setRgb(cairo_t* cr, uint32_t c) {
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

}  // namespace

// Fills in the default format property by property, because partial formats are merged over it in
// completeFormat() and readers of the text expect a value for each. The listeners capture this, so
// they rely on the field outliving its own listener list.
TextField::TextField() {
    defaultFormat_.font = text::Fonts::instance().defaultFamily();
    defaultFormat_.size = 12;
    defaultFormat_.color = 0;
    defaultFormat_.bold = false;
    defaultFormat_.italic = false;
    defaultFormat_.underline = false;
    defaultFormat_.url = String();
    defaultFormat_.target = String();
    defaultFormat_.align = TextFormatAlign::Left;
    defaultFormat_.leftMargin = 0;
    defaultFormat_.rightMargin = 0;
    defaultFormat_.indent = 0;
    defaultFormat_.leading = 0;
    formats_.push_back(defaultFormat_);

    addEventListener(MouseEvent::CLICK, [this](Event& e) {
        auto* m = e.as<MouseEvent>();
        if (!m) return;
        // On a stage the point is recomputed from stage coordinates, which gives this field's own
        // space; off stage the event's local point is all there is to use.
        Point p = stage() ? globalToLocal({m->stageX, m->stageY}) : Point{m->localX, m->localY};
        activateLinkAt(p.x, p.y);
    });
    addEventListener(MouseEvent::MOUSE_WHEEL, [this](Event& e) {
        auto* m = e.as<MouseEvent>();
        if (!m || !mouseWheelEnabled || m->delta == 0) return;
        // A positive delta moves towards the first line. setScrollV() does the clamping, so
        // overshooting at either end is harmless.
        setScrollV(scrollV() - m->delta);
    });
}

TextField::~TextField() = default;

// ---- storage

int TextField::formatIndex(const TextFormat& f) {
    // A linear search keeps equal formats under one id, which lets other methods compare ids
    // instead of formats. The push_back below may reallocate the table, so a reference into
    // formats_ must not be held across this call; callers copy the format first.
    for (size_t i = 0; i < formats_.size(); ++i)
        if (formats_[i] == f) return static_cast<int>(i);
    formats_.push_back(f);
    return static_cast<int>(formats_.size() - 1);
}

TextFormat TextField::completeFormat(const TextFormat& f) const {
    TextFormat c = defaultFormat_;
    c.mergeFrom(f);
    return c;
}

// Resolves the range shorthand: a negative begin means the whole text, and a negative end means
// one character. With length 5, (-1, -1) becomes (0, 5), (2, -1) becomes (2, 3), and (9, -1)
// becomes the empty range (5, 5). Afterwards 0 <= begin <= end <= length holds.
void TextField::clampRange(int& begin, int& end) const {
    int n = length();
    if (begin < 0) {
        begin = 0;
        end = n;
    } else if (end < 0) {
        end = begin + 1;
    }
    begin = std::clamp(begin, 0, n);
    end = std::clamp(end, begin, n);
}

void TextField::normalizeParagraphs() {
    // Paragraph properties follow the paragraph's first character.
    int n = length(), b = 0;
    while (b < n) {
        int e = b;
        while (e < n && text_[e] != u'\r') ++e;
        // The break belongs to the paragraph it ends, so it is included; the final paragraph has
        // no break and stops at the last character.
        int last = std::min(e, n - 1);
        // A copy, since formatIndex() below can move the table.
        const TextFormat lead = formats_[charFormat_[b]];
        // Remembers the last id translated, so a long stretch in one format costs a single table
        // search. UINT32_MAX stands for "none yet".
        uint32_t fromId = UINT32_MAX, toId = 0;
        for (int i = b + 1; i <= last; ++i) {
            uint32_t id = charFormat_[i];
            if (id == charFormat_[b] || sameParaAttrs(formats_[id], lead)) continue;
            if (id != fromId) {
                TextFormat f = formats_[id];
                f.mergeFrom(paraAttrs(lead));
                fromId = id;
                toId = static_cast<uint32_t>(formatIndex(f));
            }
            charFormat_[i] = toId;
        }
        b = e + 1;
    }
}

// Both arguments must have the same length, and the ids must already index formats_. Paragraphs
// are settled first because changed() may renumber ids and, with auto-sizing on, lays the text out
// at once.
void TextField::setContent(String t, std::vector<uint32_t> fmt) {
    text_ = std::move(t);
    charFormat_ = std::move(fmt);
    normalizeParagraphs();
    changed();
}

void TextField::changed() {
    lookChanged();
    // Drop formats no character uses any more, so long-lived fields do not pile them up.
    if (formats_.size() > 64) {
        // Ids are renumbered in order of first use: 7, 7, 3 becomes 0, 0, 1. Ids obtained before
        // this call are invalid afterwards, so edits must store theirs in charFormat_ before
        // reaching here. Empty text leaves the table empty, and formatIndex() adds the default
        // again when it is next needed.
        std::vector<uint32_t> remap(formats_.size(), UINT32_MAX);
        std::vector<TextFormat> kept;
        for (auto& id : charFormat_) {
            if (remap[id] == UINT32_MAX) {
                remap[id] = static_cast<uint32_t>(kept.size());
                kept.push_back(formats_[id]);
            }
            id = remap[id];
        }
        formats_ = std::move(kept);
    }
    // The old layout holds glyphs and font choices indexed by the previous characters and ids, so
    // it cannot outlive them.
    layout_.reset();
    if (autoSize_ != TextFieldAutoSize::None) applyAutoSize();
}

// Builds the layout on first use after a change and caches it. The returned reference lasts until
// the next reset, so do not keep it across an edit.
const text::Layout& TextField::layout() const {
    if (!layout_) {
        text::LayoutInput in{text_,     charFormat_, formats_,          defaultFormat_,
                             wordWrap_, embedFonts_, displayAsPassword_};
        layout_ = std::make_unique<text::Layout>(text::buildLayout(in, boxW_));
    }
    return *layout_;
}

// Fits the box to the text. With wrapping on, the width is kept and only the height follows. It
// ends in boundsChanged() and not changed(), which would call straight back into this method.
void TextField::applyAutoSize() {
    layout_.reset();
    text::LayoutInput in{text_,     charFormat_, formats_,          defaultFormat_,
                         wordWrap_, embedFonts_, displayAsPassword_};
    auto L = std::make_unique<text::Layout>(text::buildLayout(in, boxW_));
    if (!wordWrap_) {
        double newW = L->textWidth + 2 * GUTTER;
        // Moves the field so that the right edge or the centre stays put. Shrinking from 100 to 60
        // shifts a right-sized field by 40 and a centred one by 20, multiplied by scaleX() because
        // x is in the parent's units.
        double dx = 0;
        if (autoSize_ == TextFieldAutoSize::Right)
            dx = boxW_ - newW;
        else if (autoSize_ == TextFieldAutoSize::Center)
            dx = (boxW_ - newW) / 2;
        if (dx != 0) setX(x() + dx * scaleX());
        boxW_ = newW;
        // The lines were placed for the old width, so they are placed again once boxW_ holds the
        // new one.
        text::placeLines(*L, in, boxW_);
    }
    boxH_ = L->textHeight + 2 * GUTTER;
    layout_ = std::move(L);
    boundsChanged();
}

// ---- content

void TextField::setText(StringView t) {
    String s = normalizeBreaks(t);
    uint32_t id = static_cast<uint32_t>(formatIndex(defaultFormat_));
    std::vector<uint32_t> ids(s.size(), id);
    setContent(std::move(s), std::move(ids));
}

// Added text takes the default format, not that of the character before it, although
// normalizeParagraphs() then gives it the paragraph properties of the paragraph it joins.
void TextField::appendText(StringView t) {
    replaceText(length(), length(), t);
}

// Cuts and joins text and ids at the same offsets to keep them parallel: replacing 1 to 3 of
// "abcd" with "X" gives "aXd", with the default id in the middle. Negative positions are simply
// clamped here; clampRange()'s shorthand does not apply.
void TextField::replaceText(int begin, int end, StringView t) {
    int n = length();
    begin = std::clamp(begin, 0, n);
    end = std::clamp(end, begin, n);
    String s = normalizeBreaks(t);
    uint32_t id = static_cast<uint32_t>(formatIndex(defaultFormat_));
    String nt = text_.substr(0, begin) + s + text_.substr(end);
    std::vector<uint32_t> ids(charFormat_.begin(), charFormat_.begin() + begin);
    ids.insert(ids.end(), s.size(), id);
    ids.insert(ids.end(), charFormat_.begin() + end, charFormat_.end());
    setContent(std::move(nt), std::move(ids));
}

String TextField::htmlText() const {
    return text::writeHtml(text_, charFormat_, formats_, defaultFormat_);
}

void TextField::setHtmlText(StringView html) {
    text::StyledText st = text::parseHtml(html, defaultFormat_, condenseWhite);
    // The parser numbers its formats from its own table, so each one is entered into formats_ and
    // the character ids are translated through this map.
    std::vector<uint32_t> map(st.formats.size());
    for (size_t i = 0; i < st.formats.size(); ++i) map[i] = static_cast<uint32_t>(formatIndex(st.formats[i]));
    for (auto& id : st.ids) id = map[id];
    setContent(std::move(st.text), std::move(st.ids));
}

// Existing characters keep their formats; the new default applies to text set or inserted later.
// An empty font name falls back to the default family.
void TextField::setDefaultTextFormat(const TextFormat& f) {
    defaultFormat_.mergeFrom(f);
    if (defaultFormat_.font && defaultFormat_.font->empty())
        defaultFormat_.font = text::Fonts::instance().defaultFamily();
    if (text_.empty()) changed();  // an empty line is measured in the default format
}

TextFormat TextField::getTextFormat(int begin, int end) const {
    int n = length();
    if (n == 0) return defaultFormat_;
    clampRange(begin, end);
    // An empty range reports the character at begin, or the last character when begin is at the
    // end of the text.
    if (begin >= end) return formats_[charFormat_[std::min(begin, n - 1)]];
    // Starts from the first character's format and intersects it with each further one, so what
    // remains describes the whole range. Comparing with the previous id skips repeated work inside
    // a run.
    TextFormat f = formats_[charFormat_[begin]];
    uint32_t last = charFormat_[begin];
    for (int i = begin + 1; i < end; ++i) {
        if (charFormat_[i] == last) continue;
        last = charFormat_[i];
        f.intersectWith(formats_[last]);
    }
    return f;
}

// Character properties go to the given range, but paragraph properties go to every paragraph the
// range touches, since normalizeParagraphs() would otherwise undo them wherever the first
// character was not included. An empty range inside the text is widened to one character.
void TextField::setTextFormat(const TextFormat& f, int begin, int end) {
    int n = length();
    if (n == 0) return;
    clampRange(begin, end);
    if (begin >= n) return;
    if (end <= begin) end = begin + 1;
    TextFormat ca = charAttrs(f), pa = paraAttrs(f);
    uint32_t fromId = UINT32_MAX, toId = 0;
    for (int i = begin; i < end; ++i) {
        uint32_t id = charFormat_[i];
        if (id != fromId) {
            TextFormat nf = formats_[id];
            nf.mergeFrom(ca);
            fromId = id;
            toId = static_cast<uint32_t>(formatIndex(nf));
        }
        charFormat_[i] = toId;
    }
    if (hasParaAttrs(f)) {
        // Widens to whole paragraphs, including the closing break. In "ab\rcd\ref", the range 4 to
        // 5 grows to 3 to 6, which is "cd\r".
        int pb = begin;
        while (pb > 0 && text_[pb - 1] != u'\r') --pb;
        int pe = end;
        if (pe > 0 && text_[pe - 1] == u'\r') --pe;  // a range ending on a break stops there
        while (pe < n && text_[pe] != u'\r') ++pe;
        pe = std::min(pe + 1, n);
        // The remembered pair came from merging character properties, so it must be forgotten
        // before merging paragraph properties.
        fromId = UINT32_MAX;
        for (int i = pb; i < pe; ++i) {
            uint32_t id = charFormat_[i];
            if (id != fromId) {
                TextFormat nf = formats_[id];
                nf.mergeFrom(pa);
                fromId = id;
                toId = static_cast<uint32_t>(formatIndex(nf));
            }
            charFormat_[i] = toId;
        }
    }
    normalizeParagraphs();
    changed();
}

// Splits the range wherever the id changes. A negative begin means the whole text, and a negative
// end means up to the end of the text, unlike clampRange(), where it means one character.
std::vector<TextRun> TextField::getTextRuns(int begin, int end) const {
    std::vector<TextRun> runs;
    if (begin < 0) {
        begin = 0;
        end = length();
    }
    int n = length();
    begin = std::clamp(begin, 0, n);
    end = std::clamp(end < 0 ? n : end, begin, n);
    int i = begin;
    while (i < end) {
        int j = i + 1;
        while (j < end && charFormat_[j] == charFormat_[i]) ++j;
        runs.push_back({text_.substr(i, j - i), formats_[charFormat_[i]]});
        i = j;
    }
    return runs;
}

// Run formats may be partial; each is completed from the default format before it gets an id. An
// empty list of runs deletes the range.
void TextField::replaceTextRuns(int begin, int end, const std::vector<TextRun>& runs) {
    int n = length();
    begin = std::clamp(begin, 0, n);
    end = std::clamp(end, begin, n);
    String nt = text_.substr(0, begin);
    std::vector<uint32_t> ids(charFormat_.begin(), charFormat_.begin() + begin);
    for (auto& r : runs) {
        String s = normalizeBreaks(r.text);
        uint32_t id = static_cast<uint32_t>(formatIndex(completeFormat(r.format)));
        nt += s;
        ids.insert(ids.end(), s.size(), id);
    }
    nt += text_.substr(end);
    ids.insert(ids.end(), charFormat_.begin() + end, charFormat_.end());
    setContent(std::move(nt), std::move(ids));
}

uint32_t TextField::textColor() const {
    return defaultFormat_.color.value_or(0);
}

// Changes the default as well as the existing characters, so text added later has the same colour.
// Bits above the low 24 are dropped.
void TextField::setTextColor(uint32_t rgb) {
    TextFormat f;
    f.color = rgb & 0xFFFFFF;
    defaultFormat_.color = *f.color;
    if (!text_.empty()) setTextFormat(f, 0, length());
}

// ---- box and flags

void TextField::setWidth(double w) {
    // Widths arrive in the parent's units while boxW_ is unscaled: 200 at scale 2 is stored as
    // 100. At scale 0 the value is taken as it is, avoiding a division by zero.
    double s = std::abs(scaleX());
    boxW_ = std::max(0.0, s > 0 ? w / s : w);
    boundsChanged();
    // Wrapping and alignment depend on the width, so the layout must go. With auto-sizing on and
    // wrapping off, this call also replaces the width just set with the measured one.
    changed();
}

void TextField::setHeight(double h) {
    double s = std::abs(scaleY());
    boxH_ = std::max(0.0, s > 0 ? h / s : h);
    boundsChanged();
    changed();
}

void TextField::setWordWrap(bool v) {
    if (wordWrap_ == v) return;
    wordWrap_ = v;
    changed();
}

void TextField::setAutoSize(TextFieldAutoSize a) {
    if (autoSize_ == a) return;
    // Switching to None leaves the box at its last size; any other mode resizes it inside
    // changed().
    autoSize_ = a;
    changed();
}

void TextField::setEmbedFonts(bool v) {
    if (embedFonts_ == v) return;
    embedFonts_ = v;
    changed();
}

void TextField::setDisplayAsPassword(bool v) {
    if (displayAsPassword_ == v) return;
    displayAsPassword_ = v;
    changed();
}

// ---- measurement

double TextField::textWidth() const {
    return layout().textWidth;
}
double TextField::textHeight() const {
    return layout().textHeight;
}
int TextField::numLines() const {
    return static_cast<int>(layout().lines.size());
}

TextLineMetrics TextField::getLineMetrics(int lineIndex) const {
    const auto& L = layout();
    if (lineIndex < 0 || lineIndex >= static_cast<int>(L.lines.size())) {
        trace("TextField.getLineMetrics: no line " + std::to_string(lineIndex));
        return {};
    }
    const auto& l = L.lines[lineIndex];
    return {l.x, l.width, l.height(), l.ascent, l.descent, l.leading};
}

// Gives no rectangle for a break or for a glyph without a font. The position is in layout
// coordinates, without the scroll offset that the point lookups below apply.
std::optional<Rect> TextField::getCharBoundaries(int i) const {
    if (i < 0 || i >= length() || text_[i] == u'\r') return std::nullopt;
    const auto& L = layout();
    const auto& g = L.glyphs[i];
    if (!g.font) return std::nullopt;
    const auto& l = L.lines[g.line];
    return Rect{g.x, l.top, g.advance + g.extra, l.ascent + l.descent};
}

int TextField::getLineIndexOfChar(int i) const {
    if (i < 0 || i >= length()) return -1;
    return layout().glyphs[i].line;
}

int TextField::getLineOffset(int lineIndex) const {
    const auto& L = layout();
    if (lineIndex < 0 || lineIndex >= static_cast<int>(L.lines.size())) return -1;
    return L.lines[lineIndex].begin;
}

int TextField::getLineLength(int lineIndex) const {
    const auto& L = layout();
    if (lineIndex < 0 || lineIndex >= static_cast<int>(L.lines.size())) return -1;
    const auto& l = L.lines[lineIndex];
    // Counts the closing break, whereas getLineText() leaves it out, so a line "ab" ended by a
    // break has length 3 but yields two characters.
    return l.end - l.begin + (l.hasBreak ? 1 : 0);
}

String TextField::getLineText(int lineIndex) const {
    const auto& L = layout();
    if (lineIndex < 0 || lineIndex >= static_cast<int>(L.lines.size())) return {};
    const auto& l = L.lines[lineIndex];
    return text_.substr(l.begin, l.end - l.begin);
}

int TextField::getLineIndexAtPoint(double x, double y) const {
    const auto& L = layout();
    if (x < 0 || y < 0 || x >= boxW_ || y >= boxH_) return -1;
    int sv = scrollV();
    // Scrolling places the top of the first visible line one GUTTER below the box's top edge.
    // bottomScrollV() and drawSelf() use the same offset and must stay in step with it, or clicks
    // would land on the wrong line. The index needs at least one line in the layout, even for
    // empty text.
    double offset = L.lines[sv - 1].top - GUTTER;
    double yy = y + offset;
    for (size_t i = sv - 1; i < L.lines.size(); ++i) {
        const auto& l = L.lines[i];
        if (yy >= l.top && yy < l.top + l.height()) return static_cast<int>(i);
    }
    return -1;
}

// Returns the character whose advance box holds the point, not the nearest one; a point beside the
// text gives -1.
int TextField::getCharIndexAtPoint(double x, double y) const {
    int li = getLineIndexAtPoint(x, y);
    if (li < 0) return -1;
    const auto& L = layout();
    const auto& l = L.lines[li];
    double xx = x + scrollH_;
    for (int k = l.begin; k < l.end; ++k) {
        const auto& g = L.glyphs[k];
        if (g.font && xx >= g.x && xx < g.x + g.advance + g.extra) return k;
    }
    return -1;
}

// ---- scrolling

int TextField::maxScrollV() const {
    const auto& L = layout();
    int n = static_cast<int>(L.lines.size());
    double room = boxH_ - 2 * GUTTER, used = 0;
    int fit = 0;
    // Counts how many lines fit from the bottom up. Ten lines of 15 in a room of 50 reach 45 after
    // three, and the fourth would make 60, so the result is 10 - 3 + 1 = 8. A last line taller
    // than the room still counts as one, which keeps it reachable. The 1e-9 absorbs rounding in
    // the sum.
    for (int i = n - 1; i >= 0; --i) {
        used += L.lines[i].height();
        if (used > room + 1e-9 && fit > 0) break;
        ++fit;
        if (used > room + 1e-9) break;
    }
    return std::max(1, n - fit + 1);
}

// Line numbers start at 1. The stored value is left alone, so when text shrinks and grows again
// the earlier position returns.
int TextField::scrollV() const {
    return std::clamp(scrollV_, 1, maxScrollV());
}

void TextField::setScrollV(int line) {
    // Compares with the clamped position, so a stored value beyond the end does not cause an event
    // when the visible line stays the same.
    int before = scrollV();
    scrollV_ = std::clamp(line, 1, maxScrollV());
    if (scrollV_ != before) {
        lookChanged();
        dispatchEvent(Event(Event::SCROLL));
    }
}

int TextField::bottomScrollV() const {
    const auto& L = layout();
    int sv = scrollV();
    double offset = L.lines[sv - 1].top - GUTTER;
    // The first visible line counts even if it does not fit; later lines count only when they end
    // above the bottom gutter. Lines cut off by the edge are still drawn but not counted.
    int last = sv;
    for (size_t i = sv; i < L.lines.size(); ++i) {
        const auto& l = L.lines[i];
        if (l.top + l.height() - offset > boxH_ - GUTTER + 1e-9) break;
        last = static_cast<int>(i) + 1;
    }
    return last;
}

// The overhang of the widest line's right edge plus one gutter beyond the box, or 0 when
// everything fits.
double TextField::maxScrollH() const {
    const auto& L = layout();
    double widest = 0;
    for (auto& l : L.lines) widest = std::max(widest, l.x + l.width + GUTTER);
    return std::max(0.0, widest - boxW_);
}

double TextField::scrollH() const {
    return std::clamp(scrollH_, 0.0, maxScrollH());
}

void TextField::setScrollH(double px) {
    double before = scrollH();
    scrollH_ = std::clamp(px, 0.0, maxScrollH());
    if (scrollH_ != before) {
        lookChanged();
        dispatchEvent(Event(Event::SCROLL));
    }
}

// ---- links

void TextField::setLinkOpener(LinkOpener opener) {
    linkOpener() = std::move(opener);
}

bool TextField::isOpenableLink(StringView url) {
    String u = toLower(trim(url));
    for (StringView scheme :
         {StringView(u"http:"), StringView(u"https:"), StringView(u"mailto:"), StringView(u"tel:")})
        if (startsWith(u, scheme) && u.size() > scheme.size()) return true;
    return false;
}

// Returns true whenever the character at the point carries a link, even if nothing gets opened.
bool TextField::activateLinkAt(double x, double y) {
    int i = getCharIndexAtPoint(x, y);
    if (i < 0) return false;
    const TextFormat& f = formats_[charFormat_[i]];
    String url = f.url.value_or(u"");
    if (url.empty()) return false;
    // The address and target are copied before dispatching, because a listener may edit the field
    // and leave f dangling.
    String target = f.target.value_or(u"");
    // The prefix is six code units long: "event:foo" sends "foo" to listeners and stops there.
    // Other links send their full address first and then go on to the opener.
    bool isEvent = startsWith(toLower(url.substr(0, 6)), u"event:");
    TextEvent ev(TextEvent::LINK, isEvent ? url.substr(6) : url);
    dispatchEvent(ev);
    if (isEvent) return true;
    if (!isOpenableLink(url)) {
        warn(u"TextField: link not opened (only http, https, mailto and tel are): " + url);
    } else if (linkOpener()) {
        linkOpener()(trim(url), target);
    } else {
        warn(u"TextField: no link opener for " + url);
    }
    return true;
}

// ---- drawing

void TextField::drawSelf(cairo_t* cr) const {
    if (boxW_ <= 0 || boxH_ <= 0) return;
    cairo_save(cr);
    if (background) {
        setRgb(cr, backgroundColor);
        cairo_rectangle(cr, 0, 0, boxW_, boxH_);
        cairo_fill(cr);
    }
    // The clip and the scroll translation last until cairo_restore() below, so the border, drawn
    // after it, is neither cut nor scrolled.
    cairo_rectangle(cr, 0, 0, boxW_, boxH_);
    cairo_clip(cr);

    const auto& L = layout();
    int sv = scrollV();
    double offY = L.lines[sv - 1].top - GUTTER, offX = scrollH();
    cairo_translate(cr, -offX, -offY);
    cairo_set_font_options(cr, fontOptions());

    std::vector<cairo_glyph_t> run;
    for (size_t li = sv - 1; li < L.lines.size(); ++li) {
        const auto& line = L.lines[li];
        if (line.top - offY >= boxH_) break;
        double baseline = line.top + line.ascent;
        int k = line.begin;
        while (k < line.end) {
            const auto& g0 = L.glyphs[k];
            const TextFormat& f0 = formats_[charFormat_[k]];
            if (!g0.font || g0.glyph == 0) {
                ++k;
                continue;
            }
            // One run: same face, size, colour and style.
            uint32_t id0 = charFormat_[k];
            const text::Font* font = g0.font;
            run.clear();
            int j = k;
            double runEnd = g0.x;
            // The first glyph always matches itself, so j moves past k and the outer loop
            // advances. Glyphs without a font are stepped over without ending the run; those with
            // glyph 0 are not drawn but still extend runEnd, and so the underline.
            for (; j < line.end; ++j) {
                const auto& g = L.glyphs[j];
                if (!g.font) continue;
                if (g.font != font || charFormat_[j] != id0) break;
                if (g.glyph) run.push_back({g.glyph, g.x, baseline});
                runEnd = g.x + g.advance + g.extra;
            }
            double size = f0.size.value_or(12);
            // Uses the choice the layout recorded for this format id and resolves the font by name
            // only when there is none.
            const text::FontChoice& choice =
                id0 < L.choices.size() && L.choices[id0]
                    ? *L.choices[id0]
                    : text::Fonts::instance().resolve(f0.font.value_or(u""), f0.bold.value_or(false),
                                                      f0.italic.value_or(false), embedFonts_);
            cairo_set_font_face(cr, font->cairoFace());
            cairo_matrix_t m;
            // The slant term is negative because y grows downwards: at size 20, a point one em
            // above the baseline moves 4 units to the right.
            cairo_matrix_init(&m, size, 0, choice.synthItalic(font) ? -0.2 * size : 0, size, 0, 0);
            cairo_set_font_matrix(cr, &m);
            setRgb(cr, f0.color.value_or(0));
            if (choice.synthBold(font)) {
                // Bold is imitated by filling the outlines and stroking the same path, which
                // cairo_fill_preserve() keeps. At size 20 the stroke is 0.8 wide and adds 0.4 on
                // each side.
                cairo_glyph_path(cr, run.data(), static_cast<int>(run.size()));
                cairo_set_line_width(cr, size * 0.04);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                cairo_fill_preserve(cr);
                cairo_stroke(cr);
            } else {
                cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
            }
            if (f0.underline.value_or(false)) {
                // Prefers the choice's metrics font to the run's own face, so runs of one format
                // drawn in different faces share an underline height. Font units are scaled by
                // size / unitsPerEm, and the thickness is at least 1.
                const text::Font* mf = choice.metrics ? choice.metrics : font;
                double pos = mf->underlinePosition() * size / mf->unitsPerEm();
                double th = std::max(1.0, mf->underlineThickness() * size / mf->unitsPerEm());
                cairo_rectangle(cr, g0.x, baseline + pos - th / 2, runEnd - g0.x, th);
                cairo_fill(cr);
            }
            k = j;
        }
    }
    cairo_restore(cr);

    if (border) {
        cairo_save(cr);
        setRgb(cr, borderColor);
        cairo_set_line_width(cr, 1);
        // The half-unit inset keeps the 1-unit stroke inside the box: at width 100 it covers 0 to
        // 1 and 99 to 100.
        cairo_rectangle(cr, 0.5, 0.5, std::max(0.0, boxW_ - 1), std::max(0.0, boxH_ - 1));
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

}  // namespace platform
