/*
 * Moves whole texts between disk and the platform's string type, converting from and to UTF-8 on
 * the way. Neither direction reports failure by throwing: load returns an empty optional, save a
 * text that starts with "Error:".
 */
#include "app/contents/TextFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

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
    // These three bytes are the UTF-8 byte-order mark; left in, they would decode to an extra
    // first character.
    if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    return platform::fromUtf8(view);
}

String TextFile::save(const std::filesystem::path& file, platform::StringView text) {
    // Written beside the target and renamed over it, so a failed write keeps the old file.
    std::string status;
    std::string bytes = platform::toUtf8(text);
    std::filesystem::path temp = file;
    // The random suffix keeps two saves of one target from sharing a temporary file, and staying
    // in the target's folder keeps the rename within one file system.
    temp += ".tmp" + std::to_string(std::random_device{}() & 0xFFFFFF);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            status = std::string("Error:cannot open ") + temp.string() + ": " + std::strerror(errno);
        else {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the buffer, so a write that fails late, as on a full disk, is seen
            // before the rename.
            out.close();
            if (!out) status = std::string("Error:cannot write ") + temp.string();
        }
    }
    if (status.empty()) {
        std::error_code ec;
        std::filesystem::rename(temp, file, ec);
        if (ec) status = "Error:" + ec.message();
    }
    if (!status.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
    }
    platform::trace("File save status : " + status);
    return platform::fromUtf8(status);
}

}  // namespace contents
