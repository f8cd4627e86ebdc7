#pragma once
// The fixed-width test font: at size 20 every covered glyph is 10 wide, the Arabic marks
// U+064B..U+0652 are 5 wide, lines are 16 up and 4 down (20 high).
#include <memory>
#include <string>

#include "platform/display/TextField.h"
#include "platform/text/Fonts.h"

namespace texttest {

inline const platform::String kMono = u"Velandra Test Mono";

inline void registerTestFont() {
    static bool done = [] {
        platform::text::Fonts::instance().registerFontFile(std::string(VELANDRA_SOURCE_DIR) +
                                                           "/tests/fixtures/text/VelandraTestMono.ttf");
        return true;
    }();
    (void)done;
}

// A field in the test font at size 20, embedded, box w x h.
inline std::shared_ptr<platform::TextField> monoField(double w = 100, double h = 100) {
    registerTestFont();
    auto f = platform::TextField::create();
    f->setEmbedFonts(true);
    platform::TextFormat fmt;
    fmt.font = kMono;
    fmt.size = 20;
    fmt.color = 0x000000;
    f->setDefaultTextFormat(fmt);
    f->setWidth(w);
    f->setHeight(h);
    return f;
}

}  // namespace texttest
