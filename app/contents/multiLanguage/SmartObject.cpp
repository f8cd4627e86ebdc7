/*
 * Keeps the current language's texts in a map by id, along with a declaration line for each id,
 * which saveForCompiler can write out.
 */
#include "app/contents/multiLanguage/SmartObject.h"

#include <algorithm>

#include "app/DevicePrefrence.h"
#include "app/contents/TextFile.h"

namespace contents::multiLanguage {

using platform::String;

std::optional<String> SmartObject::get(const String& id) const {
    auto it = values_.find(id);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void SmartObject::saveValue(const String& name, const String& text) {
    const bool known = values_.contains(name);
    values_[name] = text;
    // A language change replaces the text of a known id without adding a second declaration.
    if (known) return;
    String member = name;
    // Parentheses cannot stand in a member name: "about(us)" is declared as "aboutus".
    std::erase_if(member, [](char16_t c) { return c == u'(' || c == u')'; });
    declarations_.push_back(u"platform::String " + member + u";");
}

void SmartObject::saveForCompiler() const {
    if (!DevicePrefrence::isItPC() || !compilerFile) return;
    std::error_code ec;
    if (!std::filesystem::exists(*compilerFile, ec)) return;
    String text;
    for (const auto& line : declarations_) text += line + u"\n";
    TextFile::save(*compilerFile, text);
}

}  // namespace contents::multiLanguage
