/*
 * Splits a path into a folder that is already open and a last name, ready for the *at() calls.
 * relativeToData first decides by text alone whether the path lies in the storage folder. If it
 * does, rootFolder gives the shared descriptor of that folder and stepInto walks down from it,
 * opening one folder per name. locate stops before the last name and leaves its checks to the
 * caller, while openFolder opens the last name too. Paths outside skip the walk and are used
 * whole.
 */
#include "platform/storage/DataDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/storage/Files.h"

namespace platform::files {

namespace {

FileError errnoError(const std::string& what, const Path& path, int err) {
    return FileError{what + " " + path.string() + ": " + std::strerror(err),
                     std::error_code(err, std::generic_category())};
}

// Works on the text and resolves no link. A trailing slash leaves an empty filename and is
// dropped, since "/d/s/" and "/d/s" must compare equal in relativeToData and rootFolder; "/" stays
// as it is.
Path normal(const Path& p) {
    std::error_code ec;
    Path n = std::filesystem::absolute(p, ec).lexically_normal();
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
    return n;
}

// The path relative to the storage folder: empty when it lies outside, "." for the folder itself.
Path relativeToData(const Path& path, Path& root) {
    root = normal(dataDirectory());
    const Path rel = normal(path).lexically_relative(root);
    // With the root /d/s, the path /d/s/a/b gives "a/b", while /d/x gives "../x" and counts as
    // outside.
    if (rel.empty() || *rel.begin() == "..") return {};
    return rel;
}

// The storage folder's descriptor: opened once, and again only when the folder setting changes
// or the folder was removed. The path up to it is the user's, so it may hold links.
std::mutex gRootMutex;
Path gRootPath;
std::shared_ptr<const OpenFile> gRoot;

std::shared_ptr<const OpenFile> rootFolder(const Path& root, bool make, int& err) {
    std::lock_guard lock(gRootMutex);
    if (gRoot && gRootPath == root) {
        struct stat st;
        // A removed folder still answers fstat through its open descriptor, but with a link count
        // of 0. Places made earlier keep the old descriptor alive through their shared_ptr when
        // gRoot is replaced.
        if (::fstat(gRoot->fd(), &st) == 0 && st.st_nlink > 0) return gRoot;
    }
    if (make) {
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
    }
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    gRootPath = root;
    gRoot = std::make_shared<const OpenFile>(fd);
    return gRoot;
}

// The folder `name` in `dir`, never through a link; made first when missing and asked to.
// Errors name `shown`, the path the caller asked for.
Result<OpenFile> stepInto(int dir, const std::string& name, const Path& shown, bool make, unsigned mode) {
    for (int attempt = 0;; ++attempt) {
        int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return OpenFile(fd);
        const int e = errno;
        // The folder is made on the first pass only. The second pass opens it with the same flags,
        // so whatever stands at the name by then is checked like any other.
        if (e == ENOENT && make && attempt == 0) {
            // Another run may make it at the same moment.
            if (::mkdirat(dir, name.c_str(), mode) == 0 || errno == EEXIST) continue;
            return std::unexpected(errnoError("cannot create", shown, errno));
        }
        FileError error = errnoError(make ? "cannot create" : "cannot open", shown, e);
        // ENOTDIR may mean a link or a plain file, so the name itself is looked at before a link
        // is blamed.
        if (e == ELOOP || e == ENOTDIR) {
            struct stat st;
            if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                error = linkRefused(shown);
        }
        error.onTheWay = e != ENOENT;
        return std::unexpected(error);
    }
}

}  // namespace

FileError linkRefused(const Path& path) {
    return FileError{path.string() + " is reached through a symbolic link; not followed",
                     std::error_code(ELOOP, std::generic_category())};
}

FileError notTheAppsOwn(const Path& path) {
    return FileError{path.string() + " has more than one link; not the app's own",
                     std::error_code(EMLINK, std::generic_category())};
}

std::string Place::sibling(const std::string& leaf) const {
    return guarded_ ? leaf : (path_.parent_path() / leaf).string();
}

bool inOrIsDataDirectory(const Path& path) {
    Path root;
    return !relativeToData(path, root).empty();
}

Result<Place> locate(const Path& path, bool makeFolders) {
    Place place;
    place.path_ = path;
    Path root;
    const Path rel = relativeToData(path, root);
    // "." is the storage folder itself. It is treated like an outside path: unguarded, with the
    // whole path as its name.
    if (rel.empty() || rel == ".") {
        place.name_ = path.string();
        return place;
    }
    int err = 0;
    place.root_ = rootFolder(root, makeFolders, err);
    if (!place.root_)
        return std::unexpected(errnoError(makeFolders ? "cannot create" : "cannot open", path, err));
    place.guarded_ = true;
    auto last = std::prev(rel.end());
    for (auto it = rel.begin(); it != last; ++it) {
        // For a/b/c, a is opened in the root and b in a, while c is left as the name.
        auto next = stepInto(place.dir(), it->string(), path, makeFolders, 0755);
        if (!next) return std::unexpected(next.error());
        place.dir_ = std::move(*next);
    }
    place.name_ = last->string();
    return place;
}

Result<OpenFile> openFolder(const Path& dir, bool make, unsigned mode) {
    Path root;
    const Path rel = relativeToData(dir, root);
    if (rel.empty()) {
        if (make) {
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
        }
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return std::unexpected(errnoError(make ? "cannot create" : "cannot open", dir, errno));
        return OpenFile(fd);
    }
    int err = 0;
    auto top = rootFolder(root, make, err);
    if (!top) return std::unexpected(errnoError(make ? "cannot create" : "cannot open", dir, err));
    if (rel == ".") {
        int fd = ::fcntl(top->fd(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return std::unexpected(errnoError("cannot open", dir, errno));
        return OpenFile(fd);
    }
    OpenFile cur;
    for (const Path& part : rel) {
        auto next = stepInto(cur.fd() >= 0 ? cur.fd() : top->fd(), part.string(), dir, make, mode);
        if (!next) return std::unexpected(next.error());
        cur = std::move(*next);
    }
    return cur;
}

}  // namespace platform::files
