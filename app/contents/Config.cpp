/*
 * Fills typed settings from an XML file and answers lookups by name. A table ties each declared
 * name to a member, so the file, get() and set() reach the same fields; other names go to a map of
 * custom values. load() walks the root's child elements and passes each to apply(), which converts
 * the text to the type of its target. shared() keeps one loaded copy per path behind a mutex. The
 * rectangle functions derive their areas from two stored rectangles, so their results mean
 * something only once the app has set those.
 */
#include "app/contents/Config.h"

#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <variant>

#include "app/contents/DataXml.h"
#include "app/contents/TextFile.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/system/PlatformInfo.h"

namespace contents {

namespace {

using Field = std::variant<String Config::*, double Config::*, bool Config::*>;
struct Declared {
    const char16_t* name;
    Field field;
};

// A new setting needs a row here as well as its member. Without the row its key in the file
// becomes a custom value and the member keeps its default.
const std::array<Declared, 19> kDeclared{{
    {u"domain", &Config::domain},
    {u"wsdl", &Config::wsdl},
    {u"maximomStageWidth", &Config::maximomStageWidth},
    {u"maximomStageHeight", &Config::maximomStageHeight},
    {u"debug1", &Config::debug1},
    {u"debug2", &Config::debug2},
    {u"debug3", &Config::debug3},
    {u"debug4", &Config::debug4},
    {u"debugStageHeight", &Config::debugStageHeight},
    {u"debugStageWidth", &Config::debugStageWidth},
    {u"internal_menu_height_top", &Config::internal_menu_height_top},
    {u"internal_menu_height_bottom", &Config::internal_menu_height_bottom},
    {u"internal_menu_width_left", &Config::internal_menu_width_left},
    {u"internal_menu_width_right", &Config::internal_menu_width_right},
    {u"skipAnimations", &Config::skipAnimations},
    {u"version_controll_url", &Config::version_controll_url},
    {u"createDownLoadLink", &Config::createDownLoadLink},
    {u"activateURLCaller", &Config::activateURLCaller},
    {u"makerHost", &Config::makerHost},
}};

// Reserved names: has() knows them, apply() and set() refuse them, and their values come from the
// rectangle functions instead.
constexpr std::array<const char16_t*, 5> kRectangles{u"stageRect", u"stageOrgRect", u"deltaStageRect",
                                                     u"pageRect", u"stageMovedRect"};

const Declared* findDeclared(StringView key) {
    for (const auto& d : kDeclared)
        if (key == d.name) return &d;
    return nullptr;
}

bool isRectangle(StringView key) {
    for (const auto* r : kRectangles)
        if (key == r) return true;
    return false;
}

// The built-in version endpoint, kept out of plain sight in the binary.
constexpr unsigned char kVersionURL[] = {
    0x32, 0x2E, 0x2E, 0x2A, 0x29, 0x60, 0x75, 0x75, 0x2C, 0x3F, 0x36, 0x3B, 0x34, 0x3E, 0x28,
    0x3B, 0x74, 0x3F, 0x22, 0x3B, 0x37, 0x2A, 0x36, 0x3F, 0x75, 0x2C, 0x3F, 0x2C, 0x3F, 0x20,
    0x3F, 0x2C, 0x35, 0x2C, 0x75, 0x3B, 0x2A, 0x2A, 0x75, 0x19, 0x35, 0x34, 0x2E, 0x28, 0x35,
    0x36, 0x36, 0x3F, 0x28, 0x75, 0x2C, 0x3F, 0x28, 0x29, 0x33, 0x35, 0x34};
constexpr unsigned char kScramble = 0x5A;

// XOR with the same byte undoes itself, so this one step both scrambles and restores. The length
// is passed in because the table has no end mark.
String unscramble(const unsigned char* bytes, size_t n) {
    String out;
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(bytes[i] ^ kScramble));
    return out;
}

// A flag is set by any text but "false" (any case); empty text clears it.
bool flagOf(const String& text) {
    return !text.empty() && platform::toLower(text) != u"false";
}

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// What an undeclared key's text stands for: a number, a flag, a "0x" prefix of hex digits
// (so "0x1FZ" is 31), or the text itself.
platform::Value customValueOf(const String& text) {
    double n = platform::number::toNumber(text);
    if (!std::isnan(n)) return n;
    String lower = platform::toLower(text);
    if (lower == u"true") return true;
    if (lower == u"false") return false;
    // The digit test keeps a text such as "0xZ" as it is, where parseInt() would find no digits to
    // read.
    if (platform::startsWith(text, u"0x") && text.size() > 2 && isHexDigit(text[2]))
        return platform::number::parseInt(text, 16);
    return text;
}

std::string keyForLog(const String& key) {
    return "config " + platform::toUtf8(key);
}

}  // namespace

Config::Config() {
    platform::trace("Config starts");
    // Set before any load(), so an entry of this name in the settings file replaces it.
    version_controll_url = unscramble(kVersionURL, sizeof kVersionURL);
}

namespace {
std::mutex gSharedMutex;
std::map<std::filesystem::path, std::shared_ptr<const Config>> gShared;
}  // namespace

std::shared_ptr<const Config> Config::shared(const std::filesystem::path& file) {
    const std::filesystem::path key = platform::PlatformInfo::applicationDirectory() / file;
    // Held through the load, so when two threads ask first for the same file, one reads it and the
    // other waits and gets the same object.
    std::lock_guard lock(gSharedMutex);
    auto& slot = gShared[key];
    if (!slot) {
        // Loaded into a local and stored only when done: if load() throws, the slot stays empty
        // and the next call tries again.
        auto config = std::make_shared<Config>();
        config->load(file);
        slot = std::move(config);
    }
    return slot;
}

void Config::forgetShared() {
    std::lock_guard lock(gSharedMutex);
    // Readers that already hold a configuration keep it, since they share its ownership.
    gShared.clear();
}

void Config::load(const std::filesystem::path& file) {
    std::optional<String> text =
        TextFile::load(platform::PlatformInfo::applicationDirectory() / file, platform::files::FileKind::Settings);
    if (!text) {
        platform::warn(file.string() + " is missing or unreadable; settings keep their defaults");
        platform::trace("Settings keep their defaults");
        return;
    }
    pugi::xml_document doc;
    if (!dataXml::parse(doc, platform::toUtf8(*text), file.string(), "settings keep their defaults")) {
        platform::trace("Settings keep their defaults");
        return;
    }
    for (pugi::xml_node child = doc.document_element().first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        String key = platform::fromUtf8(child.name());
        // Cuts a namespace prefix, so "app:domain" sets "domain".
        if (size_t colon = key.find(u':'); colon != String::npos) key = key.substr(colon + 1);
        apply(key, dataXml::textOf(child));
    }
    // A debug stage size that is NaN becomes 0, once the whole file is applied. The early returns
    // above skip this because they apply nothing.
    if (std::isnan(debugStageHeight)) debugStageHeight = 0;
    if (std::isnan(debugStageWidth)) debugStageWidth = 0;
}

void Config::apply(const String& key, const String& text) {
    if (isRectangle(key)) {
        platform::trace("Rectangle values cannot be overriten by config xml");
        return;
    }
    if (const Declared* d = findDeclared(key)) {
        // The same lambda is compiled for each of the three member types, and the type of the
        // field picks the conversion.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(this->*member)>;
                if constexpr (std::is_same_v<T, double>)
                    this->*member = dataXml::numberOf(text, keyForLog(key));
                else if constexpr (std::is_same_v<T, bool>)
                    this->*member = flagOf(text);
                else
                    this->*member = text;
            },
            d->field);
        return;
    }
    auto it = custom_.find(key);
    if (it != custom_.end()) {
        // A key seen earlier in the file keeps the type its first value gave it.
        platform::Value& v = it->second;
        // After a first value "yes", a second "5" for the same key stays the text "5"; after a
        // first "5", a second "7" becomes the number 7.
        if (v.isNumber())
            v = dataXml::numberOf(text, keyForLog(key));
        else if (v.isBool())
            v = flagOf(text);
        else
            v = text;
        return;
    }
    platform::trace(u"Custom value is : " + text + u" with the name of : " + key);
    custom_[key] = customValueOf(text);
}

// Declared names are looked up first and returned as their present member value, so changes made
// directly to a member show here too.
platform::Value Config::get(StringView key) const {
    if (const Declared* d = findDeclared(key))
        return std::visit([&](auto member) { return platform::Value(this->*member); }, d->field);
    auto it = custom_.find(String(key));
    return it == custom_.end() ? platform::Value() : it->second;
}

bool Config::has(StringView key) const {
    return findDeclared(key) || isRectangle(key) || custom_.count(String(key));
}

void Config::set(const String& key, const platform::Value& value) {
    if (isRectangle(key)) {
        platform::trace("Rectangle values cannot be overriten by config xml");
        return;
    }
    if (const Declared* d = findDeclared(key)) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(this->*member)>;
                if constexpr (std::is_same_v<T, double>)
                    this->*member = value.toNumber();
                else if constexpr (std::is_same_v<T, bool>)
                    this->*member = value.toBoolean();
                else
                    this->*member = value.toString();
            },
            d->field);
        return;
    }
    // Replaces the value together with its type, whereas apply() holds a custom key to the type it
    // already has.
    custom_[key] = value;
}

void Config::stageRect(const Rect& r) {
    stageRect_ = r;
    platform::trace("Stage rectangle updated on config class");
}

void Config::stageOrgRect(const Rect& r) {
    // A width of 0 marks the rectangle as not yet set. Later calls are ignored, so the derived
    // rectangles keep measuring against the first size.
    if (stageOrgRect_.width == 0) {
        stageOrgRect_ = r;
        platform::trace("Staage size set on Config");
    } else {
        platform::trace("Stage size cannot change on Config");
    }
}

Rect Config::deltaStageRect() const {
    // Only the growth in size counts: 1100 x 800 now against 1000 x 700 at first gives {0, 0, 100,
    // 100}.
    return {0, 0, stageRect_.width - stageOrgRect_.width, stageRect_.height - stageOrgRect_.height};
}

Rect Config::pageRect() const {
    // With a stage 1000 wide and margins of 50 left and 30 right, the page starts at x 50 and is
    // 1000 - 80 = 920 wide.
    return {internal_menu_width_left, internal_menu_height_top,
            stageRect_.width - (internal_menu_width_left + internal_menu_width_right),
            stageRect_.height - (internal_menu_height_top + internal_menu_height_bottom)};
}

Rect Config::stageMovedRect() const {
    platform::trace("_stageRect.y : " + platform::toUtf8(platform::number::toString(stageRect_.y)));
    // The growth is split evenly on both sides: 1100 wide now against 1000 at first gives x -50.
    // The vertical place is also shifted by the stage rectangle's own y.
    return {-(stageRect_.width - stageOrgRect_.width) / 2,
            -(stageRect_.height - stageOrgRect_.height) / 2 + stageRect_.y, stageRect_.width,
            stageRect_.height};
}

}  // namespace contents
