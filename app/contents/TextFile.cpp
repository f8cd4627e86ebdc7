/*
 * Converts between UTF-8 files and strings, with a failed read giving nullopt and a write giving a
 * status text.
 */
#include "app/contents/TextFile.h"

#include <string>

#include "app/FileManager.h"
#include "platform/core/Trace.h"

namespace contents {

std::optional<String> TextFile::load(const std::filesystem::path& file, platform::files::FileKind kind) {
    auto bytes = platform::files::readRegularTextFile(file, kind);
    if (!bytes) {
        if (bytes.error().notFound())
            platform::trace(file.string() + " file is not exists");
        else
            platform::warn(bytes.error().message);
        return std::nullopt;
    }
    std::string_view view(*bytes);
    // Left in, the mark would become U+FEFF before the first character; bytes EF BB BF 41 give
    // just "A".
    if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    return platform::fromUtf8(view);
}

String TextFile::save(const std::filesystem::path& file, platform::StringView text) {
    const std::string utf8 = platform::toUtf8(text);
    // An empty status can also mean the write still waits for permission, so it doesn't prove a
    // finished save.
    const String status = FileManager::seveFile(file, platform::Bytes(utf8.begin(), utf8.end()));
    platform::trace(u"File save status : " + status);
    return status;
}

}  // namespace contents
