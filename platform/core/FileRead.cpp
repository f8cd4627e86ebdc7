/*
 * Opens and reads regular files only, under a byte cap chosen by file kind. A read opens the file,
 * checks its type on the open descriptor, then loops over chunks while enforcing the cap. Failures
 * carry a readable message and an error code, and isNotPlainFile sorts them by that code.
 */
#include "platform/core/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::files {

namespace {

FileError errnoError(const std::string& what, const Path& path, int err) {
    return FileError{what + " " + path.string() + ": " + std::strerror(err),
                     std::error_code(err, std::generic_category())};
}

// Picks a unit only when it divides exactly, so the text never rounds: 2048 gives "2 KB", while
// 1536 stays "1536 bytes".
std::string limitText(uint64_t n) {
    if (n >= (1ull << 20) && n % (1ull << 20) == 0) return std::to_string(n >> 20) + " MB";
    if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KB";
    return std::to_string(n) + " bytes";
}

FileError tooLarge(const Path& path, uint64_t maxBytes, std::string_view what, const char* verb = "read") {
    std::string limit = what.empty() ? "the limit is " + limitText(maxBytes)
                                     : std::string(what) + " may hold at most " + limitText(maxBytes);
    return FileError{std::string("cannot ") + verb + " " + path.string() + ": " + std::strerror(EFBIG) +
                         " (" + limit + ")",
                     std::error_code(EFBIG, std::generic_category())};
}

}  // namespace

// The source is left at -1 so that only one object closes the descriptor. Without the self check,
// assigning an object to itself would close the descriptor it still holds.
OpenFile& OpenFile::operator=(OpenFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

OpenFile::~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<OpenFile> openRegularFile(const Path& path, bool noFollow) {
    return openRegularFileAt(AT_FDCWD, path.c_str(), path, noFollow);
}

// name is what gets opened, relative to dir; path serves only for the error messages.
Result<OpenFile> openRegularFileAt(int dir, const char* name, const Path& path, bool noFollow) {
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0);
    int fd = ::openat(dir, name, flags);
    if (fd < 0) return std::unexpected(errnoError("cannot open", path, errno));
    // From here the descriptor has an owner, so each early return below closes it.
    OpenFile file(fd);
    struct stat st;
    // Examining the descriptor rather than the path means the file checked is the one later read,
    // even if the path is replaced in between.
    if (::fstat(fd, &st) != 0) return std::unexpected(errnoError("cannot stat", path, errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(errnoError("cannot read", path, EISDIR));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(FileError{"cannot read " + path.string() + ": not a regular file",
                                         std::error_code(EINVAL, std::generic_category())});
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

Result<Bytes> readAll(const OpenFile& file, const Path& path, uint64_t maxBytes, std::string_view what) {
    const int fd = file.fd();
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::unexpected(errnoError("cannot stat", path, errno));
    if (uint64_t(st.st_size) > maxBytes) return std::unexpected(tooLarge(path, maxBytes, what));
    Bytes out;
    out.reserve(size_t(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            // A signal arrived before any byte was read, so trying again loses nothing.
            if (errno == EINTR) continue;
            return std::unexpected(errnoError("cannot read", path, errno));
        }
        if (n == 0) break;
        // The file may grow after fstat, so the cap is checked again before each append. With a
        // cap of 100000, a first chunk of 65536 passes and a second of 40000 would make 105536 and
        // fails; exactly 100000 is accepted.
        if (out.size() + size_t(n) > maxBytes) return std::unexpected(tooLarge(path, maxBytes, what));
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

Result<Bytes> readRegularFile(const Path& path, FileKind kind, bool noFollow) {
    auto file = openRegularFile(path, noFollow);
    if (!file) return std::unexpected(file.error());
    const FileLimit& limit = fileLimit(kind);
    return readAll(*file, path, limit.maxBytes, limit.what);
}

Result<std::string> readRegularTextFile(const Path& path, FileKind kind, bool noFollow) {
    auto bytes = readRegularFile(path, kind, noFollow);
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

// Takes the same limit as readRegularFile, so a writer can refuse content that could not be read
// back.
FileError tooLargeToWrite(const Path& path, FileKind kind) {
    const FileLimit& limit = fileLimit(kind);
    return tooLarge(path, limit.maxBytes, limit.what, "write");
}

// With noFollow, a symbolic link as the last step gives ELOOP on Linux and EMLINK on FreeBSD.
// EISDIR and EINVAL are what openRegularFileAt reports for a folder and for other non-regular
// files.
bool isNotPlainFile(const FileError& e) {
    return e.code == std::errc::too_many_symbolic_link_levels || e.code == std::errc::is_a_directory ||
           e.code == std::errc::invalid_argument || e.code == std::errc::too_many_links;
}

}  // namespace platform::files
