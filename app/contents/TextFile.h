#pragma once
// Whole text files in one call: UTF-8 in, UTF-8 out.
#include <filesystem>
#include <optional>

#include "platform/core/FileRead.h"
#include "platform/core/String.h"

namespace contents {

using platform::String;

class TextFile {
  public:
    // The file's text (a leading byte-order mark dropped), or none with a log line when the
    // file does not exist or cannot be read: not a regular file, or larger than its kind allows.
    static std::optional<String> load(const std::filesystem::path& file,
                                      platform::files::FileKind kind = platform::files::FileKind::PageTable);
    // Replaces the file's contents with the text as UTF-8 (no byte-order mark) through
    // FileManager::seveFile, so it waits for the storage permission. Returns the write status:
    // "Error:" and the reason when the write ran at once and failed, else "".
    static String save(const std::filesystem::path& file, platform::StringView text);
};

}  // namespace contents
