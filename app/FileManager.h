#pragma once
// File operations, most of them behind the storage permission: whole-file reads and writes,
// temporary files that are deleted on the next run, deleting, copying and searching folder
// trees, the open/save/folder dialogs, and zipping folders.
//
// Everything runs on the frame loop's thread; operations that wait for the permission or
// read in the background call back there.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/Bytes.h"
#include "platform/core/String.h"
#include "platform/storage/Files.h"

class FileManager {
  public:
    using Path = platform::files::Path;
    // A byte buffer that callers share: loadFile hands out an empty one that fills later.
    using ByteArray = std::shared_ptr<platform::Bytes>;
    using FilesCallback = std::function<void(const std::vector<Path>&)>;

    // A read's callback: only a callback that takes the bytes is called.
    struct OnLoaded {
        OnLoaded() = default;
        template <class F>
        requires std::invocable<F&, ByteArray> OnLoaded(F f) : withBytes(std::move(f)) {}
        template <class F>
        requires(std::invocable<F&> && !std::invocable<F&, ByteArray>) OnLoaded(F f)
            : withoutBytes(std::move(f)) {}
        std::function<void(ByteArray)> withBytes;
        std::function<void()> withoutBytes;  // declared no parameter: never called
    };

    // ---- the storage permission
    static bool havePermission();
    // Calls onPermissionGranted now when granted; else once a grant arrives (asking the user
    // first when askUserTogrant).
    static void controlFilePermission(std::function<void()> onPermissionGranted, bool askUserTogrant = true);

    // ---- whole files
    // Null (and "File not found") for a missing file; else a buffer that holds the file once
    // the permission is granted (at once when it already is), or stays empty when read
    // asynchronously: the bytes then go to onLoaded.
    static ByteArray loadFile(const Path& fileTarget, bool openAsync = false, OnLoaded onLoaded = {});
    // Writes at once (whatever openAsync says) through a temporary file renamed over the old
    // one, so a failed write leaves the old file whole. "" or "Error:<message>". Throws
    // "The required byte to save is empty! check it" for null bytes.
    static platform::String seveFile(const Path& fileTarget, const ByteArray& bytes, bool openAsync = false,
                                     std::function<void()> onSaved = {});
    static platform::String seveFile(const Path& fileTarget, const platform::Bytes& bytes,
                                     bool openAsync = false, std::function<void()> onSaved = {});
    static platform::String saveFile(const Path& fileTarget, const ByteArray& bytes, bool openAsync = false,
                                     std::function<void()> onSaved = {}) {
        return seveFile(fileTarget, bytes, openAsync, std::move(onSaved));
    }
    static bool deleteFile(const Path& file);

    // ---- temporary files, deleted at the first createNewFile of the next run
    // A new empty file, created exclusively under a random name in the folder (the app's
    // private folder when none is given). An empty path when it cannot be created.
    static Path createNewFile(const Path& containerDirectory = {});

    // ---- folder trees
    static void deleteAllFiles(const Path& folder);
    static void copyFolder(const Path& source, const Path& destination, bool letsStartClean = true,
                           std::vector<platform::String> extentionExption = {});
    // Breadth first, in the background. A pattern with "*" or "?" matches whole names ("*.jpg":
    // names ending ".jpg"); other patterns are looked for anywhere in the name. ".git" folders
    // are skipped.
    static void searchFor(const Path& folder, const platform::String& pattern, FilesCallback searchDone,
                          FilesCallback onFoundedItem = {});
    static void cancelSearch();
    // "./c/d.txt" for container /a/b and child /a/b/c/d.txt, by path components.
    static platform::String getRelatedTarget(const Path& container, const Path& child);

    // ---- dialogs (the host installs dialogHandler; without one nothing opens)
    struct DialogFilter {
        platform::String description;
        platform::String extension;  // patterns joined by ";"
    };
    struct DialogRequest {
        enum class Kind { Open, Folder, Save } kind = Kind::Open;
        platform::String title;
        std::vector<DialogFilter> filters;
    };
    using DialogHandler = std::function<void(const DialogRequest&, std::function<void(std::optional<Path>)>)>;
    static inline DialogHandler dialogHandler;

    static void browse(std::function<void(const Path&)> callback,
                       std::vector<platform::String> fileTypes = {},
                       platform::String title = u"Select your file");
    static void browseForDirectory(std::function<void(const Path&)> callback,
                                   platform::String title = u"Select a directory");
    static void browseToSave(std::function<void(const Path&)> callback,
                             platform::String title = u"Where do you whant to save your file?",
                             std::optional<platform::String> extension = std::nullopt);

    // ---- zip
    static bool Zip(const Path& folder, const Path& zipFile);
    // Entries whose names would lead outside the target are not extracted.
    static bool unZip(const Path& zipFile, const Path& targetFolder);

    // ---- class-level state
    static inline std::optional<std::vector<platform::String>> tempFiles;
    static inline platform::String searchPattern;
    static inline FilesCallback callForEachFileFounded;
    static inline FilesCallback onSearchDone;
    static inline std::vector<Path> searchQue;
    static inline std::vector<Path> foundedQue;
    static inline Path lastFileToSearch;

    static constexpr const char16_t* tempFilesKey = u"id_tempFiles_list";

    // Forgets the run's state (tests: as after a restart).
    static void resetForTests();

  private:
    static void openDialog(const DialogRequest& request, std::function<void(std::optional<Path>)> done);
    static void listNext();
};
