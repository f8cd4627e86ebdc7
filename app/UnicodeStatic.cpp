#include "app/UnicodeStatic.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "app/com/dravixapp/StringFunctions.h"
#include "platform/codec/Digest.h"
#include "platform/codec/Json.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/TextField.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/text/Fonts.h"

using com::dravixapp::StringFunctions;
using platform::String;
using platform::StringView;
using platform::TextField;
using platform::Value;

namespace {

constexpr const char16_t* kMap = u"unicodetemp";
constexpr const char16_t* kVersion = u"version";
constexpr const char16_t* kFonts = u"fonts";
constexpr const char16_t* kPlaceholder = u"QVTorvik";

// A new field's width and default format, which stand for lines shaped without a field.
const TextField& defaultField() {
    static const std::shared_ptr<TextField> field = TextField::create();
    return *field;
}

// Hashes the raw UTF-16 code units, two bytes each, so the result depends on the machine's byte
// order.
String digest(StringView text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    return platform::fromUtf8(platform::codec::md5Hex(std::span<const uint8_t>(bytes, text.size() * 2)));
}

// Which font files the app measures with: every embedded family's regular and bold face,
// with the file's size and time. Cached layouts are only good for the same files.
String fontsFingerprint(size_t& families) {
    auto& fonts = platform::text::Fonts::instance();
    std::vector<String> names = fonts.embeddedFamilies();
    // Hands the count back so that checkFonts can later notice new families without reading any
    // file.
    families = names.size();
    // Sorted, so the same families listed in another order give the same fingerprint.
    std::sort(names.begin(), names.end());
    String all;
    for (const String& family : names) {
        for (bool bold : {false, true}) {
            const platform::text::Font* f = fonts.resolve(family, bold, false, true).primary;
            if (!f) continue;
            std::error_code ec;
            const auto size = std::filesystem::file_size(f->path(), ec);
            const auto time = std::filesystem::last_write_time(f->path(), ec);
            all += family + u"|" + platform::fromUtf8(f->path()) + u"|" +
                   platform::number::toString(static_cast<double>(ec ? 0 : size)) + u"|" +
                   platform::number::toString(static_cast<double>(time.time_since_epoch().count())) + u";";
        }
    }
    return digest(all);
}

// Anything else counts as a miss: no entry, a value that is not a string, an empty string or the
// word "undefined". The caller then shapes the text again.
bool usable(const Value& v) {
    return v.isString() && !v.asString().empty() && v.asString() != u"undefined";
}

// The size of a text written as JSON into the store.
uint64_t jsonBytes(const String& text) {
    auto json = platform::json::stringifyUtf8(Value(text));
    return json ? json->size() : text.size() * 6 + 2;
}
// Room for what the store holds besides the map: the version and the fonts' digest.
constexpr uint64_t kStoreHead = 4096;

// Turns "[[b]]x[[/b]]" into "<b>x</b>".
String withTags(StringView text) {
    return platform::replaceAll(platform::replaceAll(text, u"[[", u"<"), u"]]", u">");
}

}  // namespace

// ---------------------------------------------------------------- store

void UnicodeStatic::firstSetUp() {
    // Each part is made only while it is null, so a store dropped by clearMyTemp, or one that
    // failed to open, is tried again at the next call.
    if (!uni) uni = std::make_shared<Unicode>();
    if (!tempStrings) openStore();
}

void UnicodeStatic::openStore() {
    // Opened without a path: the store lives with the app's main file.
    tempStrings = platform::PersistentObject::getLocal(tempID);
    if (!tempStrings) return;
    Value& d = tempStrings->data;
    const String fonts = fontsFingerprint(fontFamilies_);
    const Value map = d.get(kMap);
    const Value version = d.get(kVersion);
    const bool current = map.isObject() && version.isNumber() && version.asNumber() == cacheVersion &&
                         d.get(kFonts).isString() && d.get(kFonts).asString() == fonts;
    storeBytes_ = tempStrings->storedBytes();
    if (current) return;
    if (map.size() > 0)
        platform::trace(u"Shaped-text cache " + tempID +
                        u" dropped: written by another version or with other fonts");
    d[kMap] = Value::object();
    d[kVersion] = cacheVersion;
    d[kFonts] = fonts;
    if (tempStrings->flush()) storeBytes_ = tempStrings->storedBytes();
}

void UnicodeStatic::checkFonts() {
    // Fonts registered during the run can change what a family resolves to.
    if (!tempStrings || platform::text::Fonts::instance().embeddedFamilies().size() == fontFamilies_) return;
    const String fonts = fontsFingerprint(fontFamilies_);
    Value& d = tempStrings->data;
    if (d.get(kFonts).isString() && d.get(kFonts).asString() == fonts) return;
    if (d.get(kMap).size() > 0)
        platform::trace(u"Shaped-text cache " + tempID + u" dropped: the fonts changed");
    d[kMap] = Value::object();
    d[kFonts] = fonts;
    if (tempStrings->flush()) storeBytes_ = tempStrings->storedBytes();
}

Value UnicodeStatic::loadStringFromData(const String& id) {
    checkFonts();
    return tempStrings ? tempStrings->data.get(kMap).get(id) : Value();
}

void UnicodeStatic::saveStringOnID(const String& id, const String& value) {
    if (!tempStrings) return;
    checkFonts();
    Value& map = tempStrings->data[kMap];
    if (!map.isObject()) map = Value::object();
    // The store is read back whole at the next start, and no more than a stored object may hold:
    // an entry that would take it past that starts the cache over, one too large on its own is
    // not kept.
    const uint64_t limit = platform::files::fileLimit(platform::files::FileKind::StoredObject).maxBytes;
    const uint64_t entry = jsonBytes(id) + jsonBytes(value) + 2;
    if (entry + kStoreHead > limit) {
        platform::trace(u"Shaped-text cache " + tempID + u": a text too large to keep (" +
                        platform::number::toString(double(entry)) + u" bytes)");
        return;
    }
    if (storeBytes_ + entry > limit) {
        map = Value::object();
        platform::trace(u"Shaped-text cache " + tempID + u" started over: it would pass " +
                        platform::number::toString(double(limit >> 20)) + u" MB");
    }
    map[id] = value;
    // A failed write is logged by the store; the entry stays in memory for the run.
    if (tempStrings->flush())
        storeBytes_ = tempStrings->storedBytes();
    else
        storeBytes_ += entry;
}

void UnicodeStatic::setID(StringView name) {
    // Set before openStore, which opens the store by this name.
    tempID = String(name);
    uni = std::make_shared<Unicode>();
    tempStrings = nullptr;
    openStore();
}

void UnicodeStatic::clearMyTemp(std::optional<StringView> name) {
    const String store = name ? String(*name) : tempID;
    if (auto so = platform::PersistentObject::getLocal(store)) so->clear();
    // Letting go of the current store makes the next firstSetUp reopen it and write the map,
    // version and fingerprint anew. Clearing another store leaves the current one in use.
    if (store == tempID) tempStrings = nullptr;
}

void UnicodeStatic::resetTemp() {
    firstSetUp();
    // The version and fingerprint stay, so the emptied store still counts as current.
    if (tempStrings) tempStrings->data[kMap] = Value::object();
}

// For "abc", n is 3 and half is 1, so the first sum is 97 and the second 98 + 99 = 197; the id
// holds "3,abc,abc,197,97" after the width. Saved ids are matched in later runs, so a change to
// the order or form of these parts makes existing entries unreachable.
String UnicodeStatic::textID(const TextField* field, StringView text, uint32_t maxLines) {
    using platform::number::toString;
    const TextField& f = field ? *field : defaultField();
    const size_t n = text.size(), half = n / 2;
    uint32_t firstHalf = 0, secondHalf = 0;
    for (size_t i = 0; i < half; ++i) firstHalf += text[i];
    for (size_t i = half; i < n; ++i) secondHalf += text[i];
    const platform::TextFormat format = f.defaultTextFormat();
    // Three states, since a format may leave bold unset.
    const char16_t* bold = format.bold ? (*format.bold ? u"true" : u"false") : u"null";
    String id = toString(f.width());
    id += u",";
    id += toString(static_cast<double>(n));
    id += u",";
    id += text.substr(0, 20);
    id += u",";
    // The min keeps the start position from going below zero for texts shorter than five
    // characters.
    id += text.substr(n - std::min<size_t>(5, n));
    id += u",";
    id += toString(secondHalf);
    id += u",";
    id += toString(firstHalf);
    id += u",";
    id += toString(format.size.value_or(0));
    id += u",";
    id += format.font.value_or(u"");
    id += bold;
    id += u",";
    id += toString(maxLines);
    id += u",";
    id += digest(text);
    return id;
}

// ---------------------------------------------------------------- shaping

// Whether the text is shaped (measured, for fields) rather than shown as given. `persian`
// tells whether it counts as Persian: always, unless script detection is on.
bool UnicodeStatic::shaped(StringView text, bool& persian) {
    persian = !detectArabicScript || StringFunctions::isPersian(text);
    // With detection on, the script alone decides, whether or not the converter is off. With
    // detection off, everything is shaped or, if the converter is off, nothing is.
    return deactiveConvertor ? detectArabicScript && persian : persian;
}

// While the converter is on, this shapes non-Persian lines too, even under script detection; the
// field methods show those as plain text.
String UnicodeStatic::convert(StringView text, bool useCash, bool arabicNumber) {
    // Lines are shaped unless the converter is off for this text.
    if (deactiveConvertor && !(detectArabicScript && StringFunctions::isPersian(text))) return String(text);
    firstSetUp();
    if (text.empty()) return String();
    String key;
    if (useCash) {
        // No field and a limit of 0 stand for a single line. The suffix keeps the two digit styles
        // of one text apart.
        key = textID(nullptr, text, 0) + (arabicNumber ? u",n1" : u",n0");
        const Value hit = loadStringFromData(key);
        if (usable(hit)) return hit.asString();
    }
    String out = uni->toUnicode(text);
    // Digits are changed before saving, so a hit can be returned as it is.
    if (arabicNumber) out = Unicode::NumberChange(out);
    if (useCash) saveStringOnID(key, out);
    return out;
}

std::optional<String> UnicodeStatic::convert(const String* text, bool useCash, bool arabicNumber) {
    if (text) return convert(StringView(*text), useCash, arabicNumber);
    if (deactiveConvertor && !detectArabicScript) return std::nullopt;
    return String();
}

// Overwrites the field's text, so the caller must set the real text afterwards. In a box with room
// for four lines the fifth makes it scroll, and 5 - 1 = 4 is returned.
uint32_t UnicodeStatic::linesThatFit(TextField& field) {
    // Lines are added until the field scrolls; a bound keeps a very tall field finite.
    constexpr int kMaxProbe = 1000;
    field.setText(u"-");
    for (int k = 0; k < kMaxProbe && field.maxScrollV() <= 1; ++k) field.appendText(u"\n-");
    return static_cast<uint32_t>(std::max(0, field.numLines() - 1));
}

void UnicodeStatic::plainText(TextField& field, StringView text, bool justify) {
    // The text takes the field's own paragraph and font markup by standing in for a placeholder.
    field.setText(kPlaceholder);
    // Read while the placeholder is still in the field, so it describes the field's own style and
    // not markup in the new text.
    platform::TextFormat format = field.getTextFormat(0, field.length());
    field.setHtmlText(platform::replaceAll(field.htmlText(), kPlaceholder, text));
    const auto align = field.defaultTextFormat().align;
    // A field centred by default is not justified, even when asked.
    if (justify && align != platform::TextFormatAlign::Center) {
        format.align = platform::TextFormatAlign::Justify;
    } else if (format.align == platform::TextFormatAlign::Right) {
        format.align = platform::TextFormatAlign::Left;
    }
    field.setDefaultTextFormat(format);
}

void UnicodeStatic::htmlText(TextField& field, StringView text, bool useCash, bool autoSize, bool justify,
                             bool splitIfToLong, uint32_t maxLines) {
    firstSetUp();
    field.setMultiline(true);
    bool persian = true;
    const bool measured = shaped(text, persian);
    if (detectArabicScript)
        platform::trace(u"isPersian : " + String(persian ? u"true" : u"false") + u" : " + String(text));
    // A field that sizes itself to its text would shrink to the probe: it keeps its box until
    // the layout is done.
    const platform::TextFieldAutoSize sizing = field.autoSize();
    if (splitIfToLong) {
        field.setAutoSize(platform::TextFieldAutoSize::None);
        // Replaces the limit the caller passed.
        maxLines = linesThatFit(field);
    }
    // Only this branch uses the cache. Persian text shaped while the converter is off goes to the
    // measured branch below and is laid out each time.
    if (useCash && !deactiveConvertor && persian) {
        const String key = textID(&field, text, maxLines) + (justify ? u",j1" : u",j0");
        const Value hit = loadStringFromData(key);
        if (usable(hit)) {
            field.setWordWrap(false);  // as the layout leaves it
            field.setHtmlText(hit.asString());
        } else if (uni->HTMLfastUnicodeOnLines(field, withTags(text), justify, maxLines)) {
            // Stores the finished markup of the field, not the source text, and only when the
            // layout reports success.
            saveStringOnID(key, field.htmlText());
        }
    } else if (measured) {
        uni->HTMLfastUnicodeOnLines(field, withTags(text), justify, maxLines);
    } else {
        plainText(field, withTags(text), justify);
    }
    if (splitIfToLong) field.setAutoSize(sizing);
    // Comes after the sizing mode is restored and the text is in place, because it measures the
    // final layout.
    if (autoSize) field.setHeight(field.textHeight() + 10);
}

void UnicodeStatic::fastUnicodeOnLines(TextField& field, StringView text, bool autoSize) {
    firstSetUp();
    // A temporary height for the layout; the measured one replaces it at the end.
    if (autoSize) field.setHeight(50);
    field.setMultiline(true);
    field.setWordWrap(true);
    bool persian = true;
    if (shaped(text, persian)) {
        uni->fastUnicodeOnLines(field, text);
    } else {
        field.setText(text);
    }
    if (autoSize) {
        field.setHeight(field.textHeight() + 10);
        field.mouseWheelEnabled = false;
    }
}

// ---------------------------------------------------------------- normalisation

String UnicodeStatic::arabicNumber(StringView text) {
    firstSetUp();
    return Unicode::NumberChange(text);
}

String UnicodeStatic::numberCorrection(StringView text) {
    firstSetUp();
    return Unicode::numCorrection(text);
}

String UnicodeStatic::KaafYe(StringView text) {
    String out(text);
    for (char16_t& c : out) {
        if (c == u'\u06CC' || c == u'\u0649') {
            c = u'\u064A';
        } else if (c == u'\u06A9') {
            c = u'\u0643';
        }
    }
    return out;
}

String UnicodeStatic::revertConvert(StringView text) {
    firstSetUp();
    return uni->revertConvert(text);
}

// Not an exact inverse of KaafYe: an alef maksura that became Arabic yeh there comes back as
// Persian yeh. Teh marbuta also becomes heh, and a right-to-left mark becomes a space. Each
// character is replaced by one other, so the length stays the same.
String UnicodeStatic::clearArabicStyles(StringView text) {
    String out(text);
    for (char16_t& c : out) {
        if (c == u'\u064A') {
            c = u'\u06CC';
        } else if (c == u'\u0629') {
            c = u'\u0647';
        } else if (c == u'\u200F') {
            c = u' ';
        } else if (c == u'\u0643') {
            c = u'\u06A9';
        }
    }
    return out;
}

bool UnicodeStatic::isArabic(StringView text) {
    // Tests the code, not the script: Arabic letters start at 1536, but Cyrillic or a curly quote
    // (8217) also gives true. Empty text gives false.
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 1000; });
}
