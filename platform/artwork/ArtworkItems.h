#pragma once
// Pieces the artwork loader builds items from.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Graphics.h"

namespace platform {

// "#RGB", "#RRGGBB", "0xRRGGBB" -> 0xRRGGBB.
std::optional<uint32_t> parseColor(const std::string& text);

// Drawing of a shape item, replayed into every instance.
struct ShapeRecipe {
    struct Op {
        enum Kind { Rect, Ellipse, Path } kind = Rect;
        double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;  // rect: x y w h ellipseW ellipseH; ellipse: cx cy rx ry
        String path;
        FillStyle fill;
        LineStyle line;
    };
    std::vector<Op> ops;
    void drawInto(Graphics& g) const;
};

struct TextSpec {
    String name, font, align, text;
    double size = 12, width = 100, height = 20;
    uint32_t color = 0;
    bool bold = false, italic = false, multiline = false, wordWrap = false, selectable = false, embedFonts = true;
};

std::shared_ptr<DisplayObject> makeArtworkText(const TextSpec& spec);
// PNG or JPEG beside the artwork file, or why it cannot be read or decoded. A picture of more
// than pixelsLeft pixels is refused before it is decoded.
std::expected<std::shared_ptr<BitmapData>, std::string> loadArtworkBitmap(const std::string& path,
                                                                          uint64_t pixelsLeft);

}  // namespace platform
