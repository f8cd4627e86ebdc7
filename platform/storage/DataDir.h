#pragma once
// The storage folder, reached from one open descriptor. Whatever the app reads, writes, renames,
// removes or protects inside it is found from that descriptor one name at a time, each folder
// opened with O_NOFOLLOW, so a symbolic link swapped in for a folder after any check is never
// followed: the operation goes on in the folder that was opened, or fails. Outside the storage
// folder a place is the path itself, links and all (those are the user's).
//
// Files.h builds every operation on these; other code uses Files.h.
#include <fcntl.h>

#include <memory>
#include <string>

#include "platform/core/FileRead.h"

namespace platform::files {

// A file's name in an open folder.
class Place {
  public:
    // The folder for the *at() calls: AT_FDCWD outside the storage folder.
    int dir() const { return dir_.fd() >= 0 ? dir_.fd() : root_ ? root_->fd() : AT_FDCWD; }
    // The name in that folder (outside the storage folder: the whole path).
    const std::string& name() const { return name_; }
    // Another name in the same folder, for a temporary file or a file set aside.
    std::string sibling(const std::string& leaf) const;
    const Path& path() const { return path_; }
    // Inside the storage folder: a link is refused, and a file with a second hard link is not
    // the app's own.
    bool guarded() const { return guarded_; }

  private:
    friend Result<Place> locate(const Path& path, bool makeFolders);
    std::shared_ptr<const OpenFile> root_;  // the storage folder, when the file lies in it
    OpenFile dir_;                          // the folder on the way, when it is not the root
    std::string name_;
    Path path_;
    bool guarded_ = false;
};

// Where the path lies; with makeFolders the folders on the way are made (0755) when missing.
Result<Place> locate(const Path& path, bool makeFolders = false);
// The folder itself, opened; with make it and the folders on the way are made when missing, new
// ones inside the storage folder with `mode`.
Result<OpenFile> openFolder(const Path& dir, bool make = false, unsigned mode = 0755);
// The path is the storage folder or lies in it.
bool inOrIsDataDirectory(const Path& path);

FileError linkRefused(const Path& path);
FileError notTheAppsOwn(const Path& path);  // a second hard link

}  // namespace platform::files
