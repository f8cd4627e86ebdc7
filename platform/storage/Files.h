#pragma once
// Folders and files: the application folder (where Data/ is), the app's own storage folder
// (persistent objects, caches, private files), the user's home folder and temporary files;
// whole-file reads and writes, atomic replacement, listing and the usual queries.
//
// Asynchronous operations run on one background I/O thread and answer on the frame loop's
// thread (FrameLoop::post), so callbacks run between frames like every other handler.
#include "platform/core/Bytes.h"
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/FileRead.h"
#include "platform/core/String.h"

namespace platform {


namespace files {

using Path = std::filesystem::path;


// ---- folders

// The folder that holds Data/. Set by the host (--app-dir); by default the source tree.
Path applicationDirectory();
void setApplicationDirectory(const Path& dir);

// The app's own storage: VELANDRA_DATA_DIR, else $XDG_DATA_HOME/velandra, else
// ~/.local/share/velandra. A test can point it elsewhere (an empty path restores the default).
Path dataDirectory();
void setDataDirectory(const Path& dir);
inline Path applicationStorageDirectory() {
    return dataDirectory();
}
// A folder inside the storage folder that only this user can enter (0700), created on use.
Result<Path> privateDirectory();

// $HOME (a test can point it elsewhere; an empty path restores the default).
Path userDirectory();
void setUserDirectory(const Path& dir);

Path tempDirectory();
// A new empty file / folder under the temporary folder, with a unique name.
Result<Path> createTempFile(std::string_view prefix = "velandra-");
Result<Path> createTempDirectory(std::string_view prefix = "velandra-");

// ---- text <-> paths and file URLs

Path toPath(StringView text);
String toString(const Path& path);
// file:///... with the path's bytes percent-encoded where a URL needs it.
String fileUrl(const Path& path);
// Understands file: URLs (no host or "localhost"), app:/ (under the application folder),
// app-storage:/ (under the storage folder) and plain absolute paths. Percent escapes are
// decoded; app:/ and app-storage:/ addresses that would climb out of their folder are refused.
std::optional<Path> pathFromUrl(StringView url);

// ---- synchronous operations

// Inside the storage folder a symbolic link is what these see, never its target, and a link in
// place of a folder on the way means the path is not there.
bool exists(const Path& path);
bool isDirectory(const Path& path);
bool isFile(const Path& path);  // a regular file
Result<uint64_t> fileSize(const Path& path);
// Milliseconds since 1970-01-01 UTC.
Result<double> modificationTime(const Path& path);

// Every whole-file read opens the file the same way: a FIFO, a device or a folder in place of a
// file is refused before it could block the caller. Inside the storage folder (DataDir.h) a
// symbolic link, in place of the file or of a folder on the way, is refused and never followed,
// and so is a file with a second hard link: it is not the app's own.
inline constexpr uint64_t kDefaultMaxReadBytes = 1ull << 31;
Result<Bytes> readFile(const Path& path, uint64_t maxBytes = kDefaultMaxReadBytes);
Result<Bytes> readFile(const Path& path, FileKind kind);
Result<std::string> readTextFile(const Path& path, uint64_t maxBytes = kDefaultMaxReadBytes);
Result<std::string> readTextFile(const Path& path, FileKind kind);
// The same open, for a caller that reads or inspects the descriptor itself (closed on scope
// exit); read it with readAll (platform/core/FileRead.h).
Result<OpenFile> openForReading(const Path& path);
// True when the path lies in the storage folder (where links are not followed).
bool inDataDirectory(const Path& path);
// A symbolic link at the path or at a folder between the storage folder and it (only inside the
// storage folder; elsewhere links are the user's business).
bool reachedThroughLink(const Path& path);
// Truncates and writes in place: a failure can leave a partial file. Prefer writeFileAtomic.
Result<void> writeFile(const Path& path, std::span<const uint8_t> bytes);
// A new empty file; fails (EEXIST) when the name is taken.
Result<void> createFile(const Path& path, unsigned mode = 0644);
// Writes a temporary file beside the target, flushes it to the disk and renames it over
// the target, so a failure or a crash leaves the old file whole. mode applies to a new file.
Result<void> writeFileAtomic(const Path& path, std::span<const uint8_t> bytes, unsigned mode = 0644);
Result<void> writeFileAtomic(const Path& path, std::string_view text, unsigned mode = 0644);
// The same for a file of a kind with a size limit: what the limit would refuse to read back is not
// written ("cannot write ...: File too large (...)") and the earlier file stays.
Result<void> writeFileAtomic(const Path& path, std::span<const uint8_t> bytes, FileKind kind, unsigned mode);
Result<void> writeFileAtomic(const Path& path, std::string_view text, FileKind kind, unsigned mode);

struct DirEntry {
    std::string name;  // file name only
    Path path;
    bool directory = false;
    uint64_t size = 0;
    double modified = 0;  // ms since 1970
};
// Sorted by name.
Result<std::vector<DirEntry>> listDirectory(const Path& dir);

// Also succeeds when another process creates the same folders at the same time.
Result<void> createDirectories(const Path& dir);
// A file or an empty folder. True when something was removed, false when it was missing.
Result<bool> remove(const Path& path);
// A file or a folder with everything in it; the count of entries removed.
Result<uint64_t> removeAll(const Path& path);
Result<void> copyFile(const Path& from, const Path& to, bool overwrite = true);
Result<void> moveFile(const Path& from, const Path& to, bool overwrite = true);

// Keeps a damaged file for inspection: renames it beside itself to "<stem>.<why>-<UTC time>",
// with "-1", "-2" ... added when that name is taken, so an earlier copy is never overwritten.
// Only the name moves: the file's mode and content stay as they are. The new path.
Result<Path> setAside(const Path& file, std::string_view why);
// A temporary file of writeFileAtomic ("<name>.tmp-<pid>-<n>") that no write is still using:
// its process is gone, or it is older than an hour.
bool isStaleTempFile(const Path& tmp);

// ---- asynchronous operations

using AsyncId = uint64_t;
AsyncId readFileAsync(const Path& path, std::function<void(Result<Bytes>)> done);
AsyncId writeFileAsync(const Path& path, Bytes bytes, std::function<void(Result<void>)> done = {},
                       bool atomic = true);
AsyncId listDirectoryAsync(const Path& dir, std::function<void(Result<std::vector<DirEntry>>)> done);
// The callback of a pending operation will not be called (the work itself may still run).
void cancelAsync(AsyncId id);
// Blocks until the I/O thread has no work left (answers may still wait on the frame loop).
void waitForAsyncIdle();

// ---- test seams

struct Faults {
    bool failRename = false;  // an atomic write stops after its temporary file, as a crash would
    bool failWrite = false;   // every write reports an I/O error
};
void setFaults(const Faults& faults);
Faults faults();

}  // namespace files
}  // namespace platform
