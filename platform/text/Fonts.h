#pragma once
// Fonts for text fields, read with FreeType. Two sources:
//  - the app's own fonts ("embedded"): font files registered here; Nazli, Titr, Homa
//    (fonts-farsiweb) and DejaVu Sans are registered at first use;
//  - device fonts: the installed families, found with fontconfig.
// A glyph missing from a field's font is taken from DejaVu Sans. Display thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/String.h"

typedef struct _cairo_font_face cairo_font_face_t;

namespace platform::text {

// One face of one font file.
class Font {
  public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& path() const { return path_; }
    const String& family() const { return family_; }
    bool bold() const { return bold_; }
    bool italic() const { return italic_; }

    // Metrics in font units; descender is positive (below the baseline).
    double unitsPerEm() const { return upem_; }
    double ascender() const { return ascender_; }
    double descender() const { return descender_; }
    double underlinePosition() const { return underlinePos_; }  // below the baseline, positive
    double underlineThickness() const { return underlineThickness_; }

    // 0 when the font has no glyph for the code point.
    uint32_t glyphIndex(char32_t cp) const;
    // Advance of a glyph in font units (unhinted, so layout does not depend on the size).
    double advance(uint32_t glyph) const;
    // Shared cairo face; lives as long as the font.
    cairo_font_face_t* cairoFace() const;

  private:
    friend class Fonts;
    Font() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    String family_;
    bool bold_ = false, italic_ = false;
    double upem_ = 1000, ascender_ = 0, descender_ = 0, underlinePos_ = 0, underlineThickness_ = 0;
};

// How a field's format is drawn: its font (absent when an embedded field names a font the
// app does not have), the fallback for glyphs that font lacks, and synthetic styles where
// the family has no bold or italic face.
struct FontChoice {
    const Font* primary = nullptr;
    const Font* fallback = nullptr;
    bool bold = false;  // as asked; a face without the style gets it drawn synthetically
    bool italic = false;
    // Metrics source for lines even when primary is absent.
    const Font* metrics = nullptr;

    bool synthBold(const Font* f) const { return bold && f && !f->bold(); }
    bool synthItalic(const Font* f) const { return italic && f && !f->italic(); }
};

class Fonts {
  public:
    static Fonts& instance();

    // Adds a font file (TrueType/OpenType; every face of a collection) to the app's own
    // fonts. Returns the family name, or "" when the file cannot be read (logged).
    String registerFontFile(const std::string& path);
    bool isEmbedded(StringView family) const;
    std::vector<String> embeddedFamilies() const;
    // "Nazli" when installed, else "DejaVu Sans".
    String defaultFamily() const;

    // The code point actually looked up for a character (U+E824 uses U+064C's glyph).
    static char32_t glyphCodePoint(char32_t cp);

    const FontChoice& resolve(StringView family, bool bold, bool italic, bool embedded);

    // Font file of an installed family (fontconfig), "" when none.
    static std::string findDeviceFontFile(StringView family, bool bold, bool italic,
                                          int* faceIndex = nullptr);

  private:
    Fonts();
    struct Face {
        String familyKey;  // lower-case family
        bool bold, italic;
        const Font* font;
    };
    const Font* open(const std::string& path, int index);
    void registerDefaults();
    const Font* findEmbedded(const String& familyKey, bool bold, bool italic) const;
    FontChoice resolveEmbedded(const String& family, bool bold, bool italic);
    FontChoice resolveDevice(const String& family, bool bold, bool italic);

    struct Library;
    std::unique_ptr<Library> lib_;
    std::map<std::pair<std::string, int>, std::unique_ptr<Font>> open_;
    std::vector<Face> embedded_;
    // Answers stay at their address (layouts keep pointers to them); a newly registered font
    // makes them stale, and they are worked out again in place when next asked for.
    struct Cached {
        FontChoice choice;
        uint64_t generation = 0;
    };
    std::map<std::tuple<String, bool, bool, bool>, Cached> choices_;
    uint64_t generation_ = 1;
    std::vector<String> reportedMissing_;
};

}  // namespace platform::text
