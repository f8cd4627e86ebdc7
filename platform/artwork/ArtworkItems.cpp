/*
 * Turns colour text into 24-bit numbers and replays a shape's recorded operations onto a Graphics,
 * restating line and fill for each operation so none depends on the one before.
 */
#include "platform/artwork/ArtworkItems.h"

#include <cctype>

namespace platform {

std::optional<uint32_t> parseColor(const std::string& t) {
    std::string h;
    if (!t.empty() && t[0] == '#')
        h = t.substr(1);
    else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        h = t.substr(2);
    else
        return std::nullopt;
    // Checked before std::stoul, which would throw on text without digits and stop quietly at a
    // bad character.
    for (char c : h)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // Each short digit is doubled, so F80 becomes FF8800.
    if (h.size() == 3) h = {h[0], h[0], h[1], h[1], h[2], h[2]};
    if (h.size() != 6) return std::nullopt;
    return static_cast<uint32_t>(std::stoul(h, nullptr, 16));
}

void ShapeRecipe::drawInto(Graphics& g) const {
    for (auto& op : ops) {
        g.lineStyle(op.line.thickness, op.line.color, op.line.alpha);
        if (op.fill.kind == FillStyle::Kind::Solid)
            g.beginFill(op.fill.color, op.fill.alpha);
        else if (op.fill.kind == FillStyle::Kind::Gradient)
            g.beginGradientFill(op.fill.gradient);
        switch (op.kind) {
            case Op::Rect:
                if (op.e > 0)
                    g.drawRoundRect(op.a, op.b, op.c, op.d, op.e, op.f);
                else
                    g.drawRect(op.a, op.b, op.c, op.d);
                break;
            // Centre and radii become a bounding box: cx 50 with rx 20 gives x 30 and width 40.
            case Op::Ellipse: g.drawEllipse(op.a - op.c, op.b - op.d, op.c * 2, op.d * 2); break;
            case Op::Path: g.drawPath(op.path); break;
        }
        if (op.fill.kind != FillStyle::Kind::None) g.endFill();
    }
    // Resets the line so later drawing on g doesn't inherit the last operation's style.
    g.lineStyle();
}

}  // namespace platform
