#pragma once
// The one way files are opened and read whole: anything that is not a regular file (a FIFO, a
// device, a socket, a folder) is refused before it could block the caller, and each kind of file
// the app reads whole has a size limit, stated in the one table below. Storage (Files.h) adds
// its folders and the refusal of symbolic links inside the app's own storage folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/core/Bytes.h"

namespace platform::files {

using Path = std::filesystem::path;

struct FileError {
    std::string message;  // names the file and the cause
    std::error_code code;
    bool onTheWay = false;  // the fault is a folder on the way (a link, a file), not the file itself
    bool notFound() const { return code == std::errc::no_such_file_or_directory; }
};

template <typename T>
using Result = std::expected<T, FileError>;

// The largest file of each kind that is read whole: a bigger one is refused ("File too large")
// before a byte of it is read, instead of filling memory. What the app writes of a kind obeys
// the same limit, so that it never writes what it would refuse to read back.
enum class FileKind {
    StoredObject,   // a persistent object's JSON
    SecureItems,    // the private item store
    PageTable,      // Data/data.xml
    Settings,       // Data/config.xml
    Language,       // Data/language.xml
    Artwork,        // an artwork XML file and the files it includes
    ArtworkBitmap,  // a picture the artwork names
    Picture,        // a local picture a page names
    Descriptor,     // the application descriptor
    VersionAnswer,  // the version endpoint's reply, which is also stored as it came
};
struct FileLimit {
    FileKind kind;
    std::string_view what;
    uint64_t maxBytes;
};
inline constexpr FileLimit kFileLimits[] = {
    {FileKind::StoredObject, "a stored object", 64ull << 20},
    {FileKind::SecureItems, "the secure store", 16ull << 20},
    {FileKind::PageTable, "the page table", 32ull << 20},
    {FileKind::Settings, "the settings", 1ull << 20},
    {FileKind::Language, "the language table", 16ull << 20},
    {FileKind::Artwork, "an artwork file", 64ull << 20},
    {FileKind::ArtworkBitmap, "an artwork picture", 64ull << 20},
    {FileKind::Picture, "a picture", 64ull << 20},
    {FileKind::Descriptor, "the application descriptor", 1ull << 20},
    {FileKind::VersionAnswer, "a version answer", 64ull << 10},
};
constexpr const FileLimit& fileLimit(FileKind kind) {
    for (const FileLimit& l : kFileLimits)
        if (l.kind == kind) return l;
    return kFileLimits[0];
}

// An open file descriptor, closed on scope exit.
class OpenFile {
  public:
    OpenFile() = default;
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(OpenFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    OpenFile& operator=(OpenFile&& o) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();
    int fd() const { return fd_; }
    // Gives up the descriptor without closing it.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

// Opens a regular file for reading without blocking on a FIFO; with noFollow a symbolic link in
// place of the file is refused (ELOOP) instead of followed.
Result<OpenFile> openRegularFile(const Path& path, bool noFollow = false);
// The same for `name` in the open folder `dir` (AT_FDCWD: name is a path); `shown` names the
// file in messages.
Result<OpenFile> openRegularFileAt(int dir, const char* name, const Path& shown, bool noFollow);
// Reads the rest of an open file, refusing more than maxBytes; `what` names the kind of file in
// the message ("File too large (the settings may hold at most 1 MB)").
Result<Bytes> readAll(const OpenFile& file, const Path& path, uint64_t maxBytes, std::string_view what = {});
// openRegularFile and readAll with the limit of the kind.
Result<Bytes> readRegularFile(const Path& path, FileKind kind, bool noFollow = false);
Result<std::string> readRegularTextFile(const Path& path, FileKind kind, bool noFollow = false);
// The refusal of a write past the kind's limit, worded as the read's ("cannot write ...").
FileError tooLargeToWrite(const Path& path, FileKind kind);
// True for the error given for a link, a FIFO, a file with a second hard link in the storage
// folder or anything else that is not a plain file.
bool isNotPlainFile(const FileError& e);

}  // namespace platform::files
