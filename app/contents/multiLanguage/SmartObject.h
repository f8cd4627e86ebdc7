#pragma once
// The texts of the current language by text id. Beside the texts it keeps one declaration
// line per id, which saveForCompiler writes for a developer tool (desktop only, and only into
// a file location that has been set and exists; the app sets none).
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/String.h"

namespace contents::multiLanguage {

class SmartObject {
  public:
    // The one declared member; it has no value.
    std::optional<platform::String> about_lable;

    // The text of an id; nullopt when the table has no entry for it.
    std::optional<platform::String> get(const platform::String& id) const;
    bool has(const platform::String& id) const { return values_.contains(id); }
    size_t size() const { return values_.size(); }

    void saveValue(const platform::String& name, const platform::String& text);
    void saveForCompiler() const;

    const std::vector<platform::String>& declarations() const { return declarations_; }

    // Where saveForCompiler writes; nothing is written while it is unset.
    static inline std::optional<std::filesystem::path> compilerFile;

  private:
    std::map<platform::String, platform::String> values_;
    std::vector<platform::String> declarations_;
};

}  // namespace contents::multiLanguage
