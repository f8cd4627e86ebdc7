/*
 * Converts between a small HTML dialect and styled text, which is a UTF-16 string with one format
 * id per unit and a table of distinct formats. Reading walks the markup once, keeps a stack of
 * open elements with their formats, and gives each character the id on top. Writing splits the
 * text at "\r" into paragraphs and groups equal neighbours into nested tags. Text and ids have to
 * grow together, because every id is found by its character's position. The two directions share
 * conventions, above all for empty paragraphs, so a change to one usually needs a matching change
 * in the other.
 */
#include "platform/text/RichText.h"

#include <cstdio>

#include "platform/core/Number.h"

namespace platform::text {

// Equal formats share one id. Ids are positions in the table, so entries must not be removed or
// reordered once text refers to them.
uint32_t StyledText::intern(const TextFormat& f) {
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i] == f) return static_cast<uint32_t>(i);
    formats.push_back(f);
    return static_cast<uint32_t>(formats.size() - 1);
}

namespace {

// The no-break space is left out on purpose of this set, so "&nbsp;" survives condensing.
bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}
bool isNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_' || c == u':';
}

// Zero, lone surrogates and values past U+10FFFF become U+FFFD. Above U+FFFF a pair is written:
// for U+1F600 the remainder is 0xF600, giving 0xD83D and 0xDE00.
void appendCodePoint(String& out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

struct Attr {
    String name;  // upper case
    String value;
};

struct Tag {
    String name;  // upper case
    bool closing = false;
    std::vector<Attr> attrs;
    // The name has to be given in upper case. If an attribute is repeated, the first one counts.
    const String* get(StringView n) const {
        for (auto& a : attrs)
            if (a.name == n) return &a.value;
        return nullptr;
    }
};

// Reads the tag whose "<" is at i; returns the index after its ">", or npos when it is no tag.
size_t readTag(StringView s, size_t i, Tag& tag) {
    size_t n = s.size(), p = i + 1;
    if (p < n && s[p] == u'/') {
        tag.closing = true;
        ++p;
    }
    size_t start = p;
    while (p < n && isNameChar(s[p])) ++p;
    // A name must follow the "<" or "</" directly, so the "<" in "a < b" is no tag.
    if (p == start) return StringView::npos;
    tag.name = toUpper(s.substr(start, p - start));
    while (p < n) {
        while (p < n && isSpace(s[p])) ++p;
        if (p >= n) return StringView::npos;
        if (s[p] == u'>') return p + 1;
        // A slash after the name is skipped, so "<BR/>" reads like "<BR>"; only a slash before the
        // name makes a closing tag.
        if (s[p] == u'/') {
            ++p;
            continue;
        }
        size_t a = p;
        while (p < n && !isSpace(s[p]) && s[p] != u'=' && s[p] != u'>' && s[p] != u'/') ++p;
        Attr attr;
        attr.name = toUpper(s.substr(a, p - a));
        while (p < n && isSpace(s[p])) ++p;
        if (p < n && s[p] == u'=') {
            ++p;
            while (p < n && isSpace(s[p])) ++p;
            // Inside quotes a ">" belongs to the value. If the closing quote is missing, the whole
            // thing is no tag.
            if (p < n && (s[p] == u'"' || s[p] == u'\'')) {
                char16_t q = s[p++];
                size_t v = p;
                while (p < n && s[p] != q) ++p;
                if (p >= n) return StringView::npos;
                attr.value = decodeEntities(s.substr(v, p - v));
                ++p;
            } else {
                // An unquoted value ends at white space or ">", so the slashes of a path stay in
                // it.
                size_t v = p;
                while (p < n && !isSpace(s[p]) && s[p] != u'>') ++p;
                attr.value = decodeEntities(s.substr(v, p - v));
            }
        }
        if (!attr.name.empty()) tag.attrs.push_back(std::move(attr));
        if (p == a) ++p;  // never stall on an odd character
    }
    return StringView::npos;
}

std::optional<uint32_t> parseColor(StringView v) {
    String t = trim(v);
    StringView h = t;
    if (startsWith(h, u"#"))
        h = h.substr(1);
    else if (startsWith(h, u"0x") || startsWith(h, u"0X"))
        h = h.substr(2);
    // Eight hex digits are the most that fit the 32-bit value built below.
    if (h.empty() || h.size() > 8) return std::nullopt;
    uint32_t c = 0;
    for (char16_t ch : h) {
        int d = ch >= u'0' && ch <= u'9'   ? ch - u'0'
                : ch >= u'a' && ch <= u'f' ? ch - u'a' + 10
                : ch >= u'A' && ch <= u'F' ? ch - u'A' + 10
                                           : -1;
        if (d < 0) return std::nullopt;
        c = (c << 4) | static_cast<uint32_t>(d);
    }
    // Only the low 24 bits are kept: "#80FF0000" gives 0xFF0000.
    return c & 0xFFFFFF;
}

// An absent attribute and an unreadable one both give nullopt, so the caller keeps the inherited
// value in either case.
std::optional<double> parseNumberAttr(const String* v) {
    if (!v) return std::nullopt;
    double d = number::parseFloat(trim(*v));
    if (number::isNaN(d)) return std::nullopt;
    return d;
}

// Compares everything written inside a paragraph and leaves out paragraph settings, so a change of
// margin does not split a run. It has to include all that sameFontAttrs() compares, or a run could
// reach past its FONT element.
bool sameCharAttrs(const TextFormat& a, const TextFormat& b) {
    return a.font == b.font && a.size == b.size && a.color == b.color && a.bold == b.bold &&
           a.italic == b.italic && a.underline == b.underline && a.url == b.url && a.target == b.target;
}
bool sameFontAttrs(const TextFormat& a, const TextFormat& b) {
    return a.font == b.font && a.size == b.size && a.color == b.color;
}
void copyParaAttrs(TextFormat& into, const TextFormat& from) {
    into.align = from.align;
    into.leftMargin = from.leftMargin;
    into.rightMargin = from.rightMargin;
    into.indent = from.indent;
    into.leading = from.leading;
}

// Padded to six digits, so 0xFF becomes "#0000FF", a form parseColor() reads back.
String colorText(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
    return S(buf);
}

// Quotes are replaced last; done first, the "&" of "&quot;" would itself be escaped.
String escapeAttr(StringView s) {
    String out = escapeText(s);
    return replaceAll(out, u"\"", u"&quot;");
}

}  // namespace

// An entity that cannot be decoded stays in the text as written: its "&" is copied and reading
// goes on with the next character.
String decodeEntities(StringView s) {
    if (s.find(u'&') == StringView::npos) return String(s);
    String out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != u'&') {
            out += s[i];
            continue;
        }
        size_t semi = s.find(u';', i + 1);
        // Allows names of up to nine characters, enough for "&#1114111;" and "&#x10FFFF;", and
        // keeps a plain "&" from pairing with a distant semicolon.
        if (semi == StringView::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        String name(s.substr(i + 1, semi - i - 1));
        bool ok = true;
        if (name == u"amp")
            out += u'&';
        else if (name == u"lt")
            out += u'<';
        else if (name == u"gt")
            out += u'>';
        else if (name == u"quot")
            out += u'"';
        else if (name == u"apos")
            out += u'\'';
        else if (name == u"nbsp")
            out += u'\u00A0';
        else if (name.size() > 1 && name[0] == u'#') {
            bool hex = name[1] == u'x' || name[1] == u'X';
            // "&#x627;" and "&#1575;" both give U+0627. Huge numbers are cut to 1114112, one past
            // the last code point, which keeps the cast in range and ends as U+FFFD.
            double v = number::parseInt(StringView(name).substr(hex ? 2 : 1), hex ? 16 : 10);
            if (number::isNaN(v) || v < 0)
                ok = false;
            else
                appendCodePoint(out, static_cast<uint32_t>(std::min(v, 1114112.0)));
        } else {
            ok = false;
        }
        if (!ok) {
            out += s[i];
            continue;
        }
        // Continues after the semicolon, so decoded output is not decoded again: "&amp;lt;"
        // becomes "&lt;".
        i = semi;
    }
    return out;
}

String escapeText(StringView s) {
    String out;
    out.reserve(s.size());
    for (char16_t c : s) {
        if (c == u'&')
            out += u"&amp;";
        else if (c == u'<')
            out += u"&lt;";
        else if (c == u'>')
            out += u"&gt;";
        else
            out += c;
    }
    return out;
}

// Id 0 is the base format, used wherever no element is open. Elements left open simply last to the
// end of the input.
StyledText parseHtml(StringView html, const TextFormat& base, bool condenseWhite) {
    StyledText out;
    struct Element {
        String name;
        uint32_t id;
    };
    std::vector<Element> stack;
    uint32_t baseId = out.intern(base);
    auto current = [&] { return stack.empty() ? baseId : stack.back().id; };
    uint32_t lastFmt = baseId;
    // A closed paragraph owes a break that is written only when something follows, so
    // "<P>a</P><P>b</P>" gives "a\rb" with no break at the end.
    bool pendingBreak = false;
    uint32_t pendingFmt = baseId;
    int breakFromP = -1;  // index of the last "\r" made by a paragraph start
    // Starts true so that condensing drops leading white space.
    bool lastWasSpace = true;

    // Pays an owed break before adding the character. That break gets the format saved when its
    // paragraph closed, not that of the new text.
    auto emit = [&](char16_t c, uint32_t id) {
        if (pendingBreak) {
            pendingBreak = false;
            out.text += u'\r';
            out.ids.push_back(pendingFmt);
        }
        out.text += c;
        out.ids.push_back(id);
        lastFmt = id;
    };
    // Entities are decoded before condensing, so a space written as a number is condensed as well.
    auto emitText = [&](StringView raw) {
        String t = decodeEntities(raw);
        uint32_t id = current();
        for (size_t i = 0; i < t.size(); ++i) {
            char16_t c = t[i];
            if (condenseWhite) {
                if (isSpace(c)) {
                    // The flag outlives a single piece of text, so "a <B> b</B>" gives "a b". It
                    // is also set after a closed paragraph, which keeps white space between two
                    // paragraphs from releasing the owed break.
                    if (lastWasSpace) continue;
                    c = u' ';
                    lastWasSpace = true;
                } else {
                    lastWasSpace = false;
                }
                emit(c, id);
                continue;
            }
            // "\r\n" and a lone "\n" both become one "\r", the only line break the styled text
            // uses.
            if (c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') ++i;
            if (c == u'\n') c = u'\r';
            emit(c, id);
        }
    };
    auto push = [&](const String& name, const TextFormat& f) {
        uint32_t id = out.intern(f);
        stack.push_back({name, id});
        // Recorded even if the element stays empty, so the font of an empty paragraph can still
        // reach its break.
        lastFmt = id;
    };

    size_t i = 0, n = html.size(), textStart = 0;
    while (i < n) {
        if (html[i] != u'<') {
            ++i;
            continue;
        }
        if (html.substr(i, 4) == u"<!--") {
            size_t end = html.find(u"-->", i + 4);
            if (textStart < i) emitText(html.substr(textStart, i - textStart));
            // A comment that is never closed swallows the rest of the input.
            i = end == StringView::npos ? n : end + 3;
            textStart = i;
            continue;
        }
        Tag tag;
        size_t after = readTag(html, i, tag);
        if (after == StringView::npos) {
            ++i;  // a stray "<" stays text
            continue;
        }
        if (textStart < i) emitText(html.substr(textStart, i - textStart));
        i = textStart = after;

        if (tag.closing) {
            // Searches from the innermost element outwards and drops everything opened after the
            // match: in "<B><I>x</B>y" the "y" is neither bold nor italic. A closing tag without a
            // partner changes nothing.
            for (size_t k = stack.size(); k-- > 0;) {
                if (stack[k].name != tag.name) continue;
                stack.resize(k);
                if (tag.name == u"P" || tag.name == u"LI") {
                    pendingBreak = true;
                    pendingFmt = lastFmt;
                    lastWasSpace = true;
                }
                break;
            }
            continue;
        }
        // A copy, because it is altered below and push() may move the table when it adds an entry.
        TextFormat f = out.formats[current()];
        if (tag.name == u"P" || tag.name == u"LI") {
            // A new paragraph first pays the owed break; otherwise it adds one only if the text
            // does not already end in a break, so "a<BR><P>b" gives "a\rb".
            if (pendingBreak) {
                pendingBreak = false;
                out.text += u'\r';
                out.ids.push_back(pendingFmt);
                breakFromP = static_cast<int>(out.text.size()) - 1;
            } else if (!out.text.empty() && out.text.back() != u'\r') {
                out.text += u'\r';
                out.ids.push_back(lastFmt);
                breakFromP = static_cast<int>(out.text.size()) - 1;
            }
            if (auto* a = tag.get(u"ALIGN"))
                if (auto al = parseAlign(*a)) f.align = al;
            push(tag.name, f);
            lastWasSpace = true;
        } else if (tag.name == u"BR") {
            // Goes through emit(), so after a closed paragraph two breaks appear: the owed one and
            // this one.
            emit(u'\r', current());
            lastWasSpace = true;
        } else if (tag.name == u"FONT") {
            if (auto* a = tag.get(u"FACE"); a && !trim(*a).empty()) f.font = trim(*a);
            if (auto* a = tag.get(u"SIZE")) {
                String v = trim(*a);
                double d = number::parseFloat(v);
                if (!number::isNaN(d)) {
                    // A sign makes the size relative to the inherited one: "+2" on 14 gives 16.
                    // Results below zero become 0.
                    bool relative = !v.empty() && (v[0] == u'+' || v[0] == u'-');
                    f.size = std::max(0.0, relative ? f.size.value_or(12) + d : d);
                }
            }
            if (auto* a = tag.get(u"COLOR"))
                if (auto c = parseColor(*a)) f.color = c;
            push(tag.name, f);
        } else if (tag.name == u"B") {
            f.bold = true;
            push(tag.name, f);
        } else if (tag.name == u"I") {
            f.italic = true;
            push(tag.name, f);
        } else if (tag.name == u"U") {
            f.underline = true;
            push(tag.name, f);
        } else if (tag.name == u"A") {
            auto* href = tag.get(u"HREF");
            auto* target = tag.get(u"TARGET");
            // A link without an address gets an empty one, which writeHtml() treats as no link.
            f.url = href ? *href : String();
            f.target = target ? *target : String();
            push(tag.name, f);
        } else if (tag.name == u"TEXTFORMAT") {
            if (auto v = parseNumberAttr(tag.get(u"LEFTMARGIN"))) f.leftMargin = *v;
            if (auto v = parseNumberAttr(tag.get(u"RIGHTMARGIN"))) f.rightMargin = *v;
            if (auto v = parseNumberAttr(tag.get(u"INDENT"))) f.indent = *v;
            if (auto v = parseNumberAttr(tag.get(u"LEADING"))) f.leading = *v;
            push(tag.name, f);
        }
        // Any other tag is skipped; its content stays.
    }
    if (textStart < n) emitText(html.substr(textStart));

    // An empty last paragraph keeps its font on the break before it, where writing reads it.
    if (breakFromP >= 0 && breakFromP == static_cast<int>(out.text.size()) - 1) {
        // Only character settings come from the empty paragraph; alignment and margins stay those
        // already on the break.
        TextFormat f = out.formats[lastFmt];
        copyParaAttrs(f, out.formats[out.ids[breakFromP]]);
        out.ids[breakFromP] = out.intern(f);
    }
    return out;
}

// Needs a valid id for every unit of the text. Empty text still gives one empty paragraph in the
// default format, and text ending in "\r" gives an empty last one.
String writeHtml(const String& text, const std::vector<uint32_t>& ids, const std::vector<TextFormat>& formats,
                 const TextFormat& def) {
    String out;
    out.reserve(text.size() * 2 + 128);
    size_t n = text.size();
    auto fmt = [&](size_t i) -> const TextFormat& { return formats[ids[i]]; };
    auto fontOpen = [&](const TextFormat& f) {
        out += u"<FONT FACE=\"";
        out += escapeAttr(f.font.value_or(u""));
        out += u"\" SIZE=\"";
        out += number::toString(f.size.value_or(12));
        out += u"\" COLOR=\"";
        out += colorText(f.color.value_or(0));
        out += u"\">";
    };
    size_t b = 0;
    while (true) {
        size_t e = text.find(u'\r', b);
        if (e == String::npos) e = n;
        // Paragraph settings come from its first character; an empty paragraph uses its own break,
        // an empty last one the break before it, and empty text the default.
        const TextFormat& pf = b < e ? fmt(b) : e < n ? fmt(e) : b > 0 ? fmt(b - 1) : def;
        double lm = pf.leftMargin.value_or(0), rm = pf.rightMargin.value_or(0), in = pf.indent.value_or(0),
               ld = pf.leading.value_or(0);
        // Zeros are written too when the default differs: with a default left margin of 10,
        // leaving out a 0 would make it read back as 10.
        bool textFormat = lm != 0 || rm != 0 || in != 0 || ld != 0 || lm != def.leftMargin.value_or(0) ||
                          rm != def.rightMargin.value_or(0) || in != def.indent.value_or(0) ||
                          ld != def.leading.value_or(0);
        if (textFormat) {
            out += u"<TEXTFORMAT LEFTMARGIN=\"" + number::toString(lm) + u"\" RIGHTMARGIN=\"" +
                   number::toString(rm) + u"\" INDENT=\"" + number::toString(in) + u"\" LEADING=\"" +
                   number::toString(ld) + u"\">";
        }
        out += u"<P ALIGN=\"";
        out += toUpper(alignName(pf.align.value_or(TextFormatAlign::Left)));
        out += u"\">";
        // The empty FONT element carries the font of a paragraph without characters; parseHtml()
        // picks it up from there.
        if (b == e) {
            fontOpen(pf);
            out += u"</FONT>";
        }
        size_t i = b;
        while (i < e) {
            const TextFormat& ff = fmt(i);
            fontOpen(ff);
            // The outer group shares font, size and colour; inside it each run shares all
            // character settings. Each run takes at least one character, so both loops move
            // forward.
            while (i < e && sameFontAttrs(fmt(i), ff)) {
                const TextFormat& rf = fmt(i);
                size_t j = i + 1;
                while (j < e && sameCharAttrs(fmt(j), rf)) ++j;
                bool link = !rf.url.value_or(u"").empty();
                if (link) {
                    out += u"<A HREF=\"" + escapeAttr(*rf.url) + u"\" TARGET=\"" +
                           escapeAttr(rf.target.value_or(u"")) + u"\">";
                }
                if (rf.bold.value_or(false)) out += u"<B>";
                if (rf.italic.value_or(false)) out += u"<I>";
                if (rf.underline.value_or(false)) out += u"<U>";
                out += escapeText(StringView(text).substr(i, j - i));
                // Closed in the reverse order of opening, so the elements nest properly.
                if (rf.underline.value_or(false)) out += u"</U>";
                if (rf.italic.value_or(false)) out += u"</I>";
                if (rf.bold.value_or(false)) out += u"</B>";
                if (link) out += u"</A>";
                i = j;
            }
            out += u"</FONT>";
        }
        out += u"</P>";
        if (textFormat) out += u"</TEXTFORMAT>";
        // A break at the very end does not stop the loop here: for "a\r" the next round starts at
        // the end of the text and writes the empty last paragraph.
        if (e >= n) break;
        b = e + 1;
    }
    return out;
}

}  // namespace platform::text
