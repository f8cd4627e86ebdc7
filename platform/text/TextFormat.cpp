/*
 * Converts alignments to and from their names and combines text formats whose properties may be
 * unset. Merging lays one format over another; intersecting keeps the values on which two formats
 * agree. Both work property by property, so a property added to the format needs a line in each.
 */
#include "platform/display/TextFormat.h"

namespace platform {

String alignName(TextFormatAlign a) {
    switch (a) {
        case TextFormatAlign::Left:
            return u"left";
        case TextFormatAlign::Right:
            return u"right";
        case TextFormatAlign::Center:
            return u"center";
        case TextFormatAlign::Justify:
            return u"justify";
    }
    return u"left";
}

// Case and surrounding blanks do not matter, so " Center " gives Center; an unknown name gives
// nullopt, not a default.
std::optional<TextFormatAlign> parseAlign(StringView name) {
    String n = toLower(trim(name));
    if (n == u"left") return TextFormatAlign::Left;
    if (n == u"right") return TextFormatAlign::Right;
    if (n == u"center") return TextFormatAlign::Center;
    if (n == u"justify") return TextFormatAlign::Justify;
    return std::nullopt;
}

namespace {
template <class T>
void take(std::optional<T>& into, const std::optional<T>& from) {
    if (from) into = from;
}
// Presence counts as well as value: 12 against an unset size differs and is cleared.
template <class T>
void keepEqual(std::optional<T>& a, const std::optional<T>& b) {
    if (a != b) a.reset();
}
}  // namespace

void TextFormat::mergeFrom(const TextFormat& o) {
    take(font, o.font);
    take(size, o.size);
    take(color, o.color);
    take(bold, o.bold);
    take(italic, o.italic);
    take(underline, o.underline);
    take(url, o.url);
    take(target, o.target);
    take(align, o.align);
    take(leftMargin, o.leftMargin);
    take(rightMargin, o.rightMargin);
    take(indent, o.indent);
    take(leading, o.leading);
}

// A cleared property stays cleared in later calls, so the formats of several runs can be folded in
// one after another.
void TextFormat::intersectWith(const TextFormat& o) {
    keepEqual(font, o.font);
    keepEqual(size, o.size);
    keepEqual(color, o.color);
    keepEqual(bold, o.bold);
    keepEqual(italic, o.italic);
    keepEqual(underline, o.underline);
    keepEqual(url, o.url);
    keepEqual(target, o.target);
    keepEqual(align, o.align);
    keepEqual(leftMargin, o.leftMargin);
    keepEqual(rightMargin, o.rightMargin);
    keepEqual(indent, o.indent);
    keepEqual(leading, o.leading);
}

}  // namespace platform
