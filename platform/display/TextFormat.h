#pragma once
// Character and paragraph format of text fields. Every property is optional: an absent one
// means "not set" in a format given to a field, and "mixed" in a format read from a range.
#include <cstdint>
#include <optional>

#include "platform/core/String.h"

namespace platform {

enum class TextFormatAlign { Left, Right, Center, Justify };

// "left", "right", "center", "justify" (the runtime's names); markup uses them upper-cased.
String alignName(TextFormatAlign a);
// Any letter case; nullopt for an unknown name.
std::optional<TextFormatAlign> parseAlign(StringView name);

struct TextFormat {
    std::optional<String> font;
    std::optional<double> size;
    std::optional<uint32_t> color;  // 0xRRGGBB
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<String> url;  // "" = no link
    std::optional<String> target;
    // Paragraph properties: they apply to whole paragraphs.
    std::optional<TextFormatAlign> align;
    std::optional<double> leftMargin;
    std::optional<double> rightMargin;
    std::optional<double> indent;
    std::optional<double> leading;

    TextFormat() = default;
    TextFormat(String font, double size, uint32_t color = 0, bool bold = false)
        : font(std::move(font)), size(size), color(color), bold(bold) {}

    // The set properties of `over` replace those here.
    void mergeFrom(const TextFormat& over);
    // Properties that differ become absent.
    void intersectWith(const TextFormat& other);
    bool operator==(const TextFormat&) const = default;
};

// A piece of a field's rich text with its complete format: what getTextRuns reads and
// insertTextRuns puts back.
struct TextRun {
    String text;
    TextFormat format;
    bool operator==(const TextRun&) const = default;
};

struct TextLineMetrics {
    double x = 0;  // left edge of the line's first glyph, in field coordinates
    double width = 0;
    double height = 0;  // ascent + descent + leading
    double ascent = 0;
    double descent = 0;
    double leading = 0;
};

}  // namespace platform
