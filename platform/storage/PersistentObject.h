#pragma once
// Named local objects that keep a Value map across runs. One JSON file each, under the
// storage folder: objects/<path>/<name>.json, where the default path (none given) is the
// app's main file, "velandra". Writing goes through a temporary file and a rename, so a
// failed or interrupted flush leaves the previous file whole. Every 16-bit unit of keys and
// texts survives, lone surrogates included.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace platform {

class PersistentObject {
  public:
    // The same name and path give the same object for the run. The object is read from its
    // file on first use; a missing file gives an empty object, a corrupt one is logged, kept
    // aside as <name>.corrupt-<time> and the object starts empty. Null for an empty name.
    static std::shared_ptr<PersistentObject> getLocal(const String& name,
                                                      const std::optional<String>& localPath = std::nullopt);

    // The stored values; keep it an object.
    Value data = Value::object();

    const String& name() const { return name_; }
    const std::optional<String>& localPath() const { return localPath_; }
    const std::filesystem::path& file() const { return file_; }

    // Writes now. False on failure (logged); the values stay in memory for the run.
    bool flush();
    // The size of the file as last read or written.
    uint64_t storedBytes();
    // Empties the object and deletes its file.
    void clear();

    // Writes every open object whose values changed since it was read or last written. Runs
    // on the application's "exiting" notice; a host that ends otherwise calls it itself.
    // False when any write failed.
    static bool flushAll();
    // Forgets every open object without writing (tests: the next getLocal reads the disk
    // again, as after a restart).
    static void closeAll();
    // Where an object of this name and path lives (names and paths are encoded so they can
    // never leave the objects folder).
    static std::filesystem::path fileFor(const String& name,
                                         const std::optional<String>& localPath = std::nullopt);

    PersistentObject(String name, std::optional<String> localPath, std::filesystem::path file);

  private:
    void load();
    bool write(bool onlyIfChanged);

    String name_;
    std::optional<String> localPath_;
    std::filesystem::path file_;
    std::string written_;   // the text last read or written, to skip unchanged objects
    bool blocked_ = false;  // the file could not be read nor kept aside: never overwrite it
    std::mutex mutex_;
};

}  // namespace platform
