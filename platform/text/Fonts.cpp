/*
 * Turns a family name and style into an opened FreeType face, and hands out glyph indices and
 * advances from it. resolve() is the way in: it asks either the list of registered faces or
 * fontconfig, and both routes get their faces from open(), which owns each Font by path and face
 * index. Registering a file extends the list and raises a generation number, which is how cached
 * choices learn that they are stale. Lookups fill their caches as they go, even in const methods,
 * and take no lock.
 */
#include "platform/text/Fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/display/DisplayVersion.h"

#include "platform/core/Trace.h"

namespace platform::text {

struct Fonts::Library {
    FT_Library ft = nullptr;
};

// The glyph and advance caches are mutable because the const lookups of Font fill them on demand.
struct Font::Impl {
    FT_Face face = nullptr;
    cairo_font_face_t* cairo = nullptr;
    mutable std::unordered_map<char32_t, uint32_t> glyphs;
    mutable std::vector<float> advances;  // NaN = not read yet
};

Font::~Font() {
    // Fonts live for the whole run (the registry is never destroyed), so nothing to free.
}

// A missing glyph is remembered too, as index 0, so asking again for an absent character costs one
// hash lookup.
uint32_t Font::glyphIndex(char32_t cp) const {
    auto it = impl_->glyphs.find(cp);
    if (it != impl_->glyphs.end()) return it->second;
    uint32_t g = FT_Get_Char_Index(impl_->face, cp);
    impl_->glyphs.emplace(cp, g);
    return g;
}

// Advances are read one by one on first use. An index past the glyph count gives 0, and a glyph
// FreeType cannot measure is stored as 0, so it is not tried again.
double Font::advance(uint32_t glyph) const {
    auto& adv = impl_->advances;
    if (glyph >= adv.size()) return 0;
    if (std::isnan(adv[glyph])) {
        FT_Fixed a = 0;
        // With FT_LOAD_NO_SCALE the result is in plain font units, not 16.16 pixels: 1229 in a
        // face of 2048 units per em is about 0.6 em.
        if (FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE, &a) != 0) a = 0;
        adv[glyph] = static_cast<float>(a);
    }
    return adv[glyph];
}

cairo_font_face_t* Font::cairoFace() const {
    // Cairo does not take over the FT_Face, so the face has to outlive this object. Hinting is off
    // to agree with the unhinted advances above.
    if (!impl_->cairo) impl_->cairo = cairo_ft_font_face_create_for_ft_face(impl_->face, FT_LOAD_NO_HINTING);
    return impl_->cairo;
}

// The first call also starts FreeType and runs the fontconfig searches of registerDefaults().
Fonts& Fonts::instance() {
    // Never destroyed: cairo may keep scaled fonts of our faces until the process ends.
    static Fonts* fonts = new Fonts();
    return *fonts;
}

Fonts::Fonts() : lib_(std::make_unique<Library>()) {
    if (FT_Init_FreeType(&lib_->ft) != 0) {
        error("fonts: FreeType could not start; text fields draw nothing");
        // A null library makes open() return null, and with no defaults registered the embedded
        // list stays empty, so resolve() still answers but with null fonts.
        lib_->ft = nullptr;
        return;
    }
    registerDefaults();
}

namespace {

// Family names are compared in this form only: " DejaVu Sans " becomes "dejavu sans". A key that
// skips it will not match the list.
String lowerKey(StringView s) {
    return toLower(trim(s));
}

// A registered face is told apart only by family, bold and italic. A style such as "Condensed"
// would claim the same slot as the regular face, so the defaults accept just these exact,
// case-sensitive names.
bool plainStyle(const std::string& style) {
    static const char* ok[] = {"Regular", "Book",        "Normal",       "Roman",      "Bold",       "Italic",
                               "Oblique", "Bold Italic", "Bold Oblique", "BoldItalic", "BoldOblique"};
    for (auto* s : ok)
        if (style == s) return true;
    return false;
}

}  // namespace

// Returns the one Font for this path and face index, or null. The map keeps ownership, so callers
// hold plain pointers.
const Font* Fonts::open(const std::string& path, int index) {
    auto key = std::make_pair(path, index);
    auto it = open_.find(key);
    if (it != open_.end()) return it->second.get();
    if (!lib_->ft) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(lib_->ft, path.c_str(), index, &face) != 0 || !face) {
        warn("fonts: cannot read font file " + path);
        // The null entry records the failure: the next call finds it and returns at once, without
        // reading the file or warning again.
        open_[key] = nullptr;
        return nullptr;
    }
    // glyphIndex() passes Unicode code points to the active charmap, so a face without a Unicode
    // one is refused. No Font owns the face yet, hence the explicit FT_Done_Face.
    if (!FT_IS_SCALABLE(face) || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        warn("fonts: no scalable Unicode face in " + path);
        FT_Done_Face(face);
        open_[key] = nullptr;
        return nullptr;
    }
    std::unique_ptr<Font> f(new Font());
    f->impl_ = std::make_unique<Font::Impl>();
    f->impl_->face = face;
    // One slot per glyph, with NaN marking unread ones because 0 is a valid advance.
    f->impl_->advances.assign(static_cast<size_t>(face->num_glyphs), NAN);
    f->path_ = path;
    f->family_ = fromUtf8(face->family_name ? face->family_name : "");
    f->bold_ = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    f->italic_ = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    f->upem_ = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    f->ascender_ = face->ascender;
    // FreeType gives the descender as a negative number, so -483 is stored as 483.
    f->descender_ = -face->descender;
    if (f->ascender_ <= 0 && f->descender_ <= 0) {  // broken hhea: use the bounding box
        f->ascender_ = face->bbox.yMax;
        f->descender_ = -face->bbox.yMin;
    }
    // Without a usable thickness or position the em decides: 2048 units give a thickness of 102.4
    // and a position of 204.8 below the baseline.
    f->underlineThickness_ = face->underline_thickness > 0 ? face->underline_thickness : f->upem_ / 20;
    f->underlinePos_ = face->underline_position != 0 ? -face->underline_position : f->upem_ / 10;
    const Font* raw = f.get();
    open_[key] = std::move(f);
    return raw;
}

// Each face of a collection is registered under its own family name, but only the name of face 0
// is returned.
String Fonts::registerFontFile(const std::string& path) {
    const Font* first = open(path, 0);
    if (!first) return {};
    displayChanged();  // texts in this family draw differently from now on
    FT_Long faces = first->impl_->face->num_faces;
    for (FT_Long i = 0; i < faces; ++i) {
        const Font* f = i == 0 ? first : open(path, static_cast<int>(i));
        if (!f) continue;
        String key = lowerKey(f->family());
        // The first face registered for a family and style keeps its place; a later one with the
        // same three values is left out.
        bool dup = std::any_of(embedded_.begin(), embedded_.end(), [&](const Face& e) {
            return e.familyKey == key && e.bold == f->bold() && e.italic == f->italic();
        });
        if (!dup) embedded_.push_back({key, f->bold(), f->italic(), f});
    }
    ++generation_;  // earlier answers may now resolve differently
    return first->family();
}

// Fontconfig only proposes files here. Each one is opened and judged by the family and style names
// FreeType reads, since fontconfig may match a font by any of several family names.
void Fonts::registerDefaults() {
    for (const char* family : {"Nazli", "Titr", "Homa", "DejaVu Sans"}) {
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, nullptr);
        FcFontSet* set = FcFontList(nullptr, pat, os);
        std::vector<std::pair<std::string, int>> files;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            // The path string belongs to the font set, so it is copied before the set is destroyed
            // below.
            files.emplace_back(reinterpret_cast<const char*>(file), index);
        }
        // Fontconfig promises no order, and the first face of a style wins, so sorting keeps the
        // choice the same from run to run.
        std::sort(files.begin(), files.end());
        for (auto& [file, index] : files) {
            const Font* f = open(file, index);
            if (!f || lowerKey(f->family()) != lowerKey(fromUtf8(family))) continue;
            if (!plainStyle(f->impl_->face->style_name ? f->impl_->face->style_name : "")) continue;
            String key = lowerKey(f->family());
            bool dup = std::any_of(embedded_.begin(), embedded_.end(), [&](const Face& e) {
                return e.familyKey == key && e.bold == f->bold() && e.italic == f->italic();
            });
            if (!dup) embedded_.push_back({key, f->bold(), f->italic(), f});
        }
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(os);
        FcPatternDestroy(pat);
    }
    if (!isEmbedded(u"Nazli")) warn("fonts: Nazli (fonts-farsiweb) is not installed; using DejaVu Sans");
    if (!isEmbedded(u"DejaVu Sans")) warn("fonts: DejaVu Sans (fonts-dejavu-core) is not installed");
}

bool Fonts::isEmbedded(StringView family) const {
    String key = lowerKey(family);
    return std::any_of(embedded_.begin(), embedded_.end(), [&](const Face& e) { return e.familyKey == key; });
}

std::vector<String> Fonts::embeddedFamilies() const {
    std::vector<String> out;
    for (auto& e : embedded_)
        if (std::find(out.begin(), out.end(), e.font->family()) == out.end()) out.push_back(e.font->family());
    return out;
}

// DejaVu Sans is named even if it is not registered, so looking up the default family can still
// find nothing.
String Fonts::defaultFamily() const {
    if (isEmbedded(u"Nazli")) return u"Nazli";
    return u"DejaVu Sans";
}

char32_t Fonts::glyphCodePoint(char32_t cp) {
    return cp == 0xE824 ? 0x064C : cp;
}

// Expects a key made by lowerKey(). Returns null only if the family has no registered face.
const Font* Fonts::findEmbedded(const String& key, bool bold, bool italic) const {
    const Font* best = nullptr;
    // Any face of the family serves when it is the only one (Titr ships only in bold).
    int bestScore = -100;
    for (auto& e : embedded_) {
        if (e.familyKey != key) continue;
        // Asked for bold upright, a regular face scores 0 + 1 = 1 and a bold italic one 2 + 0 - 4
        // = -2. The regular face wins, because weight can be added synthetically but a slant
        // cannot be taken away.
        int score = (e.bold == bold ? 2 : 0) + (e.italic == italic ? 1 : 0);
        // A real bold face beats a regular one when bold is asked, never the other way round.
        if (e.bold && !bold) score -= 4;
        if (e.italic && !italic) score -= 4;
        // The lowest possible score is -8, so even an unsuitable lone face beats the starting
        // -100. On a tie the face registered earlier stays.
        if (score > bestScore) {
            bestScore = score;
            best = e.font;
        }
    }
    return best;
}

FontChoice Fonts::resolveEmbedded(const String& family, bool bold, bool italic) {
    FontChoice c;
    c.bold = bold;
    c.italic = italic;
    String key = lowerKey(family);
    if (key.empty()) key = lowerKey(defaultFamily());
    const Font* f = findEmbedded(key, bold, italic);
    if (!f) {
        // Authoring tools name styled faces "Family Bold"; read the style from the name.
        String k = key;
        bool b = bold, i = italic, stripped = true;
        // Repeats until no suffix is left: "titr bold italic" loses " italic", then " bold" on the
        // next pass, and is looked up as "titr" with both styles set.
        while (stripped) {
            stripped = false;
            for (auto [suffix, isBold, isItalic] : {std::tuple{StringView(u" bold"), true, false},
                                                    std::tuple{StringView(u" regular"), false, false},
                                                    std::tuple{StringView(u" italic"), false, true}}) {
                if (endsWith(k, suffix)) {
                    k.resize(k.size() - suffix.size());
                    // A suffix can only add a style; " regular" is cut off but does not cancel a
                    // bold that was asked for.
                    b = b || isBold;
                    i = i || isItalic;
                    stripped = true;
                }
            }
        }
        // The style read from the name is adopted only if the shortened family exists; otherwise
        // the choice keeps the style as asked.
        if (k != key && (f = findEmbedded(k, b, i))) {
            c.bold = b;
            c.italic = i;
        }
    }
    c.primary = f;
    // One warning per family key, however many styles of it are asked for.
    if (!f && std::find(reportedMissing_.begin(), reportedMissing_.end(), key) == reportedMissing_.end()) {
        reportedMissing_.push_back(key);
        warn(u"fonts: font is not embedded: " + family + u"; its text is drawn in the default face");
    }
    return c;
}

// Fontconfig returns the nearest match, so an unknown family usually yields the file of some other
// one. The face index is written only when there is a match.
std::string Fonts::findDeviceFontFile(StringView family, bool bold, bool italic, int* faceIndex) {
    std::string name = toUtf8(family);
    FcPattern* pat = FcPatternCreate();
    if (!name.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before FcFontMatch: they apply the user's configuration and
    // fill in the values the pattern leaves open.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string out;
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            out = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (faceIndex) *faceIndex = index;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return out;
}

// The asked style is kept in the choice even if the matched face lacks it, which lets synthBold()
// and synthItalic() make up the difference. With no readable file, the embedded default family is
// used.
FontChoice Fonts::resolveDevice(const String& family, bool bold, bool italic) {
    FontChoice c;
    c.bold = bold;
    c.italic = italic;
    int index = 0;
    std::string file = findDeviceFontFile(family.empty() ? defaultFamily() : family, bold, italic, &index);
    const Font* f = file.empty() ? nullptr : open(file, index);
    if (!f) return resolveEmbedded(defaultFamily(), bold, italic);
    c.primary = f;
    return c;
}

const FontChoice& Fonts::resolve(StringView family, bool bold, bool italic, bool embedded) {
    auto key = std::make_tuple(String(family), bold, italic, embedded);
    Cached& cached = choices_[key];
    // A new entry has generation 0 while the counter starts at 1, so it is always worked out
    // before its first use.
    if (cached.generation == generation_) return cached.choice;
    FontChoice c = embedded ? resolveEmbedded(String(family), bold, italic)
                            : resolveDevice(String(family), bold, italic);
    // Uses the style of the choice, which a name such as "Titr Bold" may have changed. The
    // fallback stays null when there is no primary or when the primary is that same face.
    const Font* fb = findEmbedded(u"dejavu sans", c.bold, c.italic);
    if (c.primary && fb != c.primary) c.fallback = fb;
    c.metrics = c.primary;
    // Line metrics come from the primary, else the regular default face, else DejaVu Sans; they
    // are null only if none of these exists.
    if (!c.metrics) {
        const Font* d = findEmbedded(lowerKey(defaultFamily()), false, false);
        c.metrics = d ? d : fb;
    }
    cached.choice = c;
    cached.generation = generation_;
    return cached.choice;
}

}  // namespace platform::text
