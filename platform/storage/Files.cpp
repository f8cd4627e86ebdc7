/*
 * Carries out the app's file operations, finds its base folders and turns URLs into paths. The
 * synchronous calls resolve a path with locate or openFolder and then work on the resulting
 * descriptor and name, with stricter rules for links and second hard links when the place is
 * guarded. The asynchronous calls wrap those same functions in jobs for one I/O thread, which runs
 * them in order and posts each answer to the frame loop. The folder settings and the injected
 * faults share one mutex; the job queue and the list of temporary files have their own.
 */
#include "platform/storage/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/storage/DataDir.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/InFlight.h"

namespace platform::files {

namespace {

// Guards the three folder settings and gFaults. It is not recursive, so code that holds it must
// not call dataDirectory(), faults() or the other functions here that lock it.
std::mutex gMutex;
std::optional<Path> gAppDir, gDataDir, gUserDir;
Faults gFaults;

FileError errnoError(const std::string& what, const Path& path, int err) {
    return FileError{what + " " + path.string() + ": " + std::strerror(err),
                     std::error_code(err, std::generic_category())};
}

FileError codeError(const std::string& what, const Path& path, std::error_code ec) {
    return FileError{what + " " + path.string() + ": " + ec.message(), ec};
}

// getpwuid answers from static storage; dataDirectory and userDirectory both hold gMutex while
// they call this. An empty HOME counts as unset.
Path homeFromSystem() {
    if (const char* h = std::getenv("HOME"); h && *h) return Path(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return Path(pw->pw_dir);
    return Path("/tmp");
}

// Milliseconds since the epoch, with the part below a millisecond cut off: 5 s and 1999999 ns give
// 5001.
double msFromStat(const struct stat& st) {
    return double(st.st_mtim.tv_sec) * 1000.0 + double(st.st_mtim.tv_nsec / 1000000);
}

// write may take only part of the buffer, so the loop goes on from where it stopped. On false,
// errno still holds the cause and some bytes may already be in the file.
bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Best effort: a folder that cannot be opened or synced is passed over in silence. An empty path
// is the parent of a bare file name, hence the current folder.
void syncDirectory(const Path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A slash would move the temporary file into another folder, and a NUL would end the template
// before the XXXXXX that mkstemp and mkdtemp need at its end.
std::string sanitisePrefix(std::string_view prefix) {
    std::string p;
    for (char c : prefix)
        if (c != '/' && c != '\0') p.push_back(c);
    return p;
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Percent escapes are bytes of the UTF-8 path.
std::optional<std::string> percentDecode(StringView s) {
    std::string utf8 = toUtf8(s);
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // An escape needs two hex digits after the percent sign: "%41" is 4 * 16 + 1 = 65, the
        // letter A. A malformed or cut-off one, such as "%zz" or a final "%4", is kept as plain
        // text.
        if (utf8[i] == '%' && i + 2 < utf8.size()) {
            int hi = hexValue(char16_t(utf8[i + 1])), lo = hexValue(char16_t(utf8[i + 2]));
            if (hi >= 0 && lo >= 0) {
                char c = char(hi * 16 + lo);
                // A NUL would end the name early in the system calls, so the file opened would
                // differ from the path that was checked.
                if (c == '\0') return std::nullopt;
                out.push_back(c);
                i += 2;
                continue;
            }
        }
        out.push_back(utf8[i]);
    }
    return out;
}

// Joins rel to base and refuses a result that climbs out. The check is on the text alone and does
// not look at links on disk. With the base /d/app, "a/../../x" becomes /d/x, which is "../x" from
// the base, so the answer is nullopt; an empty rel gives the base itself.
std::optional<Path> inside(const Path& base, const std::string& rel) {
    // Leading slashes go first, because joining an absolute path with / would replace the base
    // altogether.
    size_t b = rel.find_first_not_of('/');
    std::string r = b == std::string::npos ? std::string() : rel.substr(b);
    Path root = base.lexically_normal();
    Path full = (root / r).lexically_normal();
    Path within = full.lexically_relative(root);
    if (within.empty()) return std::nullopt;
    if (within != "." && *within.begin() == "..") return std::nullopt;
    return full;
}

// Folds ASCII capitals in s only, so the prefix has to be given in lower case.
bool startsWithNoCase(StringView s, std::u16string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = s[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// ---- the I/O thread

class IoQueue {
  public:
    static IoQueue& instance() {
        static IoQueue q;
        return q;
    }

    IoQueue() {
        // Answers go to the frame loop; make sure it is built first so it is destroyed last.
        FrameLoop::instance();
    }
    ~IoQueue() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // The thread is started by the first job, so a run without asynchronous calls never has one.
    void schedule(std::function<void()> job) {
        std::lock_guard lock(m_);
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
        jobs_.push_back(std::move(job));
        cv_.notify_one();
    }

    // The queue is already empty while the last job runs, hence the check of busy_. Calling this
    // from inside a job would wait forever, as busy_ stays true until that job returns.
    void waitIdle() {
        std::unique_lock lock(m_);
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

    // The id is pending from the moment it is handed out, before its job is queued, so the answer
    // cannot arrive ahead of its entry. Ids start at 1, so 0 is never given out.
    AsyncId nextId() {
        std::lock_guard lock(m_);
        AsyncId id = ++lastId_;
        pending_.insert(id);
        return id;
    }
    void cancel(AsyncId id) {
        std::lock_guard lock(m_);
        pending_.erase(id);
    }
    // Claims the answer: true once for an id, then false, and false as well when cancel came
    // first.
    bool take(AsyncId id) {
        std::lock_guard lock(m_);
        return pending_.erase(id) > 0;
    }

  private:
    void loop() {
        std::unique_lock lock(m_);
        for (;;) {
            // Stopping does not drop work: with stop_ set the loop still takes jobs until the
            // queue is empty, and the destructor's join waits for them.
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping with nothing left
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            // The job runs without the lock, so other threads can go on scheduling and cancelling,
            // and a job may do so itself.
            lock.unlock();
            job();
            lock.lock();
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_, idle_;
    std::deque<std::function<void()>> jobs_;
    std::unordered_set<AsyncId> pending_;
    AsyncId lastId_ = 0;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

// Runs work on the I/O thread and done on the frame loop. Whether the id was cancelled is asked
// only when the answer is delivered, so a cancel counts up to that moment.
template <typename T>
AsyncId runAsync(std::function<Result<T>()> work, std::function<void(Result<T>)> done) {
    IoQueue& q = IoQueue::instance();
    AsyncId id = q.nextId();
    auto hold = std::make_shared<InFlight::Hold>(InFlight::begin("a file job"));
    q.schedule([id, hold, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<Result<T>>(work());
        FrameLoop::instance().post([id, result, done] {
            if (IoQueue::instance().take(id) && done) done(std::move(*result));
        });
        // Released after the answer is posted, so whoever waits for the hold finds the answer
        // already handed to the frame loop.
        hold->release();
    });
    return id;
}

}  // namespace

// ---------------------------------------------------------------- folders

Path applicationDirectory() {
    // A folder set by the program wins, then the source folder fixed at build time, then the
    // current folder.
    std::lock_guard lock(gMutex);
    if (gAppDir) return *gAppDir;
#ifdef VELANDRA_SOURCE_DIR
    return Path(VELANDRA_SOURCE_DIR);
#else
    return std::filesystem::current_path();
#endif
}

// An empty path clears the setting. Any other is made absolute now, so a later change of the
// current folder does not move it. The other two setters work the same way.
void setApplicationDirectory(const Path& dir) {
    std::lock_guard lock(gMutex);
    if (dir.empty())
        gAppDir.reset();
    else
        gAppDir = std::filesystem::absolute(dir);
}

// The environment is read on each call while no folder is set, so the answer can change during a
// run; rootFolder in DataDir.cpp compares paths and reopens when it does.
Path dataDirectory() {
    std::lock_guard lock(gMutex);
    if (gDataDir) return *gDataDir;
    if (const char* d = std::getenv("VELANDRA_DATA_DIR"); d && *d) return Path(d);
    // XDG: a relative XDG_DATA_HOME is invalid and ignored.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return Path(x) / "velandra";
    return homeFromSystem() / ".local" / "share" / "velandra";
}

void setDataDirectory(const Path& dir) {
    std::lock_guard lock(gMutex);
    if (dir.empty())
        gDataDir.reset();
    else
        gDataDir = std::filesystem::absolute(dir);
}

Result<Path> privateDirectory() {
    const Path dir = dataDirectory() / "private";
    // The mode is set on the folder that was opened, so a link swapped in cannot redirect it.
    auto folder = openFolder(dir, true, 0700);
    if (!folder) return std::unexpected(folder.error());
    struct stat st;
    if (::fstat(folder->fd(), &st) != 0) return std::unexpected(errnoError("cannot protect", dir, errno));
    // The mode given to openFolder reaches only a folder made by that call. One that was there
    // before may be open to others and is narrowed here.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(folder->fd(), 0700) != 0)
        return std::unexpected(errnoError("cannot protect", dir, errno));
    return dir;
}

Path userDirectory() {
    std::lock_guard lock(gMutex);
    if (gUserDir) return *gUserDir;
    return homeFromSystem();
}

void setUserDirectory(const Path& dir) {
    std::lock_guard lock(gMutex);
    if (dir.empty())
        gUserDir.reset();
    else
        gUserDir = std::filesystem::absolute(dir);
}

Path tempDirectory() {
    std::error_code ec;
    Path p = std::filesystem::temp_directory_path(ec);
    return ec ? Path("/tmp") : p;
}

// mkstemp both picks the name and creates the file, so nobody else can take the name in between.
// The empty file stays behind, and deleting it is up to the caller.
Result<Path> createTempFile(std::string_view prefix) {
    std::string tmpl = (tempDirectory() / (sanitisePrefix(prefix) + "XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return std::unexpected(errnoError("cannot create a temporary file in", tempDirectory(), errno));
    ::close(fd);
    return Path(tmpl);
}

Result<Path> createTempDirectory(std::string_view prefix) {
    std::string tmpl = (tempDirectory() / (sanitisePrefix(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        return std::unexpected(errnoError("cannot create a temporary folder in", tempDirectory(), errno));
    return Path(tmpl);
}

// ---------------------------------------------------------------- text, paths, URLs

Path toPath(StringView text) {
    return Path(toUtf8(text));
}
String toString(const Path& path) {
    return fromUtf8(path.native());
}

// Escapes the path byte by byte, so a space becomes %20 and a two-byte UTF-8 letter becomes two
// escapes. pathFromUrl turns the result back into a path.
String fileUrl(const Path& path) {
    std::error_code ec;
    Path abs = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    static const char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes must be unsigned: a negative char shifted right would index before the start of
    // digits.
    for (unsigned char c : abs.native()) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            url.push_back(char(c));
        } else {
            url.push_back('%');
            url.push_back(digits[c >> 4]);
            url.push_back(digits[c & 15]);
        }
    }
    return fromUtf8(url);
}

// Accepts a plain absolute path and file:, app:/ and app-storage:/ URLs; whatever else comes in
// gives nullopt. A plain path is taken literally, so a percent sign in it is not an escape.
std::optional<Path> pathFromUrl(StringView url) {
    if (url.empty()) return std::nullopt;
    if (url[0] == u'/') {
        if (url.find(u'\0') != StringView::npos) return std::nullopt;
        return toPath(url);
    }
    if (startsWithNoCase(url, u"file:")) {
        StringView rest = url.substr(5);
        if (rest.substr(0, 2) == u"//") {
            rest = rest.substr(2);
            size_t slash = rest.find(u'/');
            if (slash == StringView::npos) return std::nullopt;
            StringView host = rest.substr(0, slash);
            if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, u"localhost")))
                return std::nullopt;
            rest = rest.substr(slash);
        }
        if (rest.empty() || rest[0] != u'/') return std::nullopt;
        // A query or fragment is not part of the file's name.
        size_t cut = rest.find_first_of(u"?#");
        // Cut first and decoded after, so an escaped "%3F" stays in the name as a question mark
        // and does not start a query.
        auto decoded = percentDecode(rest.substr(0, cut));
        if (!decoded) return std::nullopt;
        return Path(*decoded).lexically_normal();
    }
    if (startsWithNoCase(url, u"app:/")) {
        auto decoded = percentDecode(url.substr(5));
        if (!decoded) return std::nullopt;
        return inside(applicationDirectory(), *decoded);
    }
    if (startsWithNoCase(url, u"app-storage:/")) {
        auto decoded = percentDecode(url.substr(13));
        if (!decoded) return std::nullopt;
        return inside(dataDirectory(), *decoded);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- synchronous

namespace {

// The place's stat: inside the storage folder a link is the link itself, never its target.
int statAt(const Place& place, struct stat& st) {
    const int flags = place.guarded() ? AT_SYMLINK_NOFOLLOW : 0;
    if (::fstatat(place.dir(), place.name().c_str(), &st, flags) != 0) return errno;
    return 0;
}

// The stat for callers that need a real target: a link inside the storage folder is an error here,
// whereas exists and its neighbours merely look at it. Outside, links are followed.
Result<struct stat> statOf(const Path& path) {
    auto place = locate(path);
    if (!place) return std::unexpected(place.error());
    struct stat st;
    if (int e = statAt(*place, st); e != 0) return std::unexpected(errnoError("cannot stat", path, e));
    if (place->guarded() && S_ISLNK(st.st_mode)) return std::unexpected(linkRefused(path));
    return st;
}

// A file opened to be written in place: a regular file, and inside the storage folder never a
// link nor a file with a second name; not blocking on a FIFO.
Result<OpenFile> openForWritingInPlace(const Place& place, int extraFlags, unsigned mode) {
    const Path& path = place.path();
    // O_TRUNC is left out on purpose of the checks below: a file they refuse keeps its content,
    // and callers truncate only once they hold the result. O_NONBLOCK makes a FIFO without a
    // reader fail at once instead of waiting for one.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extraFlags |
                (place.guarded() ? O_NOFOLLOW : 0);
    int fd = ::openat(place.dir(), place.name().c_str(), flags, mode);
    if (fd < 0) {
        if (errno == ELOOP && place.guarded()) return std::unexpected(linkRefused(path));
        return std::unexpected(errnoError("cannot open", path, errno));
    }
    OpenFile file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::unexpected(errnoError("cannot stat", path, errno));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(FileError{"cannot write " + path.string() + ": not a regular file",
                                         std::error_code(EINVAL, std::generic_category())});
    // Writing in place would change the content seen under the other name too.
    if (place.guarded() && st.st_nlink > 1) return std::unexpected(notTheAppsOwn(path));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

void syncFolderOf(const Place& place) {
    if (place.guarded())
        ::fsync(place.dir());
    else
        syncDirectory(place.path().parent_path());
}

// Renames without replacing: 0, EEXIST when the new name is taken, or another errno.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE.
    struct stat st;
    // The name itself is looked at, so a link that leads nowhere also counts as taken.
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

// Removes name in dir and, for a folder, everything in it, without following a link.
uint64_t removeTreeAt(int dir, const std::string& name, int& err) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) err = errno;
        return 0;
    }
    uint64_t n = 0;
    if (S_ISDIR(st.st_mode)) {
        int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            err = errno;
            return 0;
        }
        // On success the stream owns fd and closedir closes it; only a failed fdopendir leaves it
        // to be closed by hand.
        DIR* d = ::fdopendir(fd);
        if (!d) {
            err = errno;
            ::close(fd);
            return 0;
        }
        // The names are collected first, because deleting entries while readdir is still going
        // through them could disturb the listing.
        std::vector<std::string> names;
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        for (const std::string& child : names) n += removeTreeAt(::dirfd(d), child, err);
        ::closedir(d);
        if (err) return n;
        if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) {
            err = errno;
            return n;
        }
        return n + 1;
    }
    if (::unlinkat(dir, name.c_str(), 0) != 0) {
        if (errno != ENOENT) err = errno;
        return n;
    }
    return n + 1;
}

// The stamp is in UTC and has a resolution of one second, so two calls in the same second give the
// same stem; setAside then adds a number.
std::string asideStem(const Path& file, std::string_view why) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    return file.stem().string() + "." + std::string(why) + "-" + stamp;
}

}  // namespace

// False also when the path cannot be reached. Inside the storage folder a link counts as existing
// even if its target is gone; outside, the target is what counts.
bool exists(const Path& path) {
    auto place = locate(path);
    struct stat st;
    return place && statAt(*place, st) == 0;
}

bool isDirectory(const Path& path) {
    auto place = locate(path);
    struct stat st;
    return place && statAt(*place, st) == 0 && S_ISDIR(st.st_mode);
}

// Inside the storage folder a link is neither a file nor a folder, whatever it leads to.
bool isFile(const Path& path) {
    auto place = locate(path);
    struct stat st;
    return place && statAt(*place, st) == 0 && S_ISREG(st.st_mode);
}

Result<uint64_t> fileSize(const Path& path) {
    auto st = statOf(path);
    if (!st) return std::unexpected(st.error());
    return uint64_t(st->st_size);
}

Result<double> modificationTime(const Path& path) {
    auto st = statOf(path);
    if (!st) return std::unexpected(st.error());
    return msFromStat(*st);
}

// The storage folder itself gives false, as locate leaves it unguarded. When locate fails, for
// instance because a folder on the way is missing, the path is judged by its text.
bool inDataDirectory(const Path& path) {
    auto place = locate(path);
    return place ? place->guarded() : inOrIsDataDirectory(path);
}

// Covers both cases: a link among the folders, which makes locate fail with ELOOP, and a link as
// the last name, which locate does not check.
bool reachedThroughLink(const Path& path) {
    auto place = locate(path);
    if (!place) return place.error().code == std::errc::too_many_symbolic_link_levels;
    struct stat st;
    return place->guarded() && statAt(*place, st) == 0 && S_ISLNK(st.st_mode);
}

// The read functions and copyFile all open their source here, so the rules on links and second
// names hold for each of them.
Result<OpenFile> openForReading(const Path& path) {
    auto place = locate(path);
    if (!place) return std::unexpected(place.error());
    auto file = openRegularFileAt(place->dir(), place->name().c_str(), path, place->guarded());
    if (!place->guarded()) return file;
    if (!file) {
        if (file.error().code == std::errc::too_many_symbolic_link_levels)
            return std::unexpected(linkRefused(path));
        return file;
    }
    // A second name elsewhere: reading it would hand the app another's file, and narrowing its
    // mode would change theirs.
    struct stat st;
    if (::fstat(file->fd(), &st) == 0 && st.st_nlink > 1) return std::unexpected(notTheAppsOwn(path));
    return file;
}

Result<Bytes> readFile(const Path& path, uint64_t maxBytes) {
    auto file = openForReading(path);
    if (!file) return std::unexpected(file.error());
    return readAll(*file, path, maxBytes);
}

Result<Bytes> readFile(const Path& path, FileKind kind) {
    auto file = openForReading(path);
    if (!file) return std::unexpected(file.error());
    const FileLimit& limit = fileLimit(kind);
    return readAll(*file, path, limit.maxBytes, limit.what);
}

Result<std::string> readTextFile(const Path& path, uint64_t maxBytes) {
    auto bytes = readFile(path, maxBytes);
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

Result<std::string> readTextFile(const Path& path, FileKind kind) {
    auto bytes = readFile(path, kind);
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

// Rewrites the existing file, which keeps its mode and its other names. A failure part way leaves
// it short; writeFileAtomic is the one that keeps the earlier content.
Result<void> writeFile(const Path& path, std::span<const uint8_t> bytes) {
    if (faults().failWrite) return std::unexpected(errnoError("cannot write", path, EIO));
    auto place = locate(path);
    if (!place) return std::unexpected(place.error());
    auto file = openForWritingInPlace(*place, 0, 0644);
    if (!file) return std::unexpected(file.error());
    if (::ftruncate(file->fd(), 0) != 0 || !writeAll(file->fd(), bytes.data(), bytes.size()))
        return std::unexpected(errnoError("cannot write", path, errno));
    // Closed by hand because a delayed write error may show up only in close. release() gives up
    // the descriptor, so it is not closed a second time.
    if (::close(file->release()) != 0) return std::unexpected(errnoError("cannot write", path, errno));
    return {};
}

// Leaves an empty file. O_EXCL makes it fail with EEXIST when the name is taken.
Result<void> createFile(const Path& path, unsigned mode) {
    auto place = locate(path);
    if (!place) return std::unexpected(place.error());
    auto file = openForWritingInPlace(*place, O_EXCL, mode);
    if (!file) return std::unexpected(file.error());
    return {};
}

namespace {
// Temporary files this process is writing now.
std::mutex gTempMutex;
std::unordered_set<std::string> gTempInFlight;
// Keeps a name listed for the length of a write, on every way out, so that isStaleTempFile does
// not report a file still in use. Names are compared as text.
struct TempInFlight {
    std::string name;
    explicit TempInFlight(const Path& p) : name(p.string()) {
        std::lock_guard lock(gTempMutex);
        gTempInFlight.insert(name);
    }
    ~TempInFlight() {
        std::lock_guard lock(gTempMutex);
        gTempInFlight.erase(name);
    }
};
}  // namespace

// Writes a temporary file beside the target, syncs it, renames it over the target and syncs the
// folder, so readers see either the old content or the whole new one. The target ends up with the
// mode given here, less the umask, and not the mode of the file it replaces.
Result<void> writeFileAtomic(const Path& path, std::span<const uint8_t> bytes, unsigned mode) {
    static std::atomic<uint64_t> counter{0};
    const Faults f = faults();
    // The process id separates running processes and the counter separates threads and calls: the
    // third write of process 41 gets ".tmp-41-3". isStaleTempFile reads the id back, so the two
    // must agree on this form.
    const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    Path tmp = path;
    tmp += suffix;
    // Listed before the file is created, so it can never be seen on disk without its entry.
    TempInFlight inFlight(tmp);
    if (f.failWrite) return std::unexpected(errnoError("cannot write", path, EIO));
    // The temporary file and the rename stay in the folder that was opened; a link in place of
    // the file itself is replaced by the rename, never written through.
    auto place = locate(path);
    if (!place) return std::unexpected(place.error());
    const int dir = place->dir();
    const std::string tmpName = place->sibling(place->path().filename().string() + suffix);
    int fd = ::openat(dir, tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return std::unexpected(errnoError("cannot create", tmp, errno));
    // The data must reach the disk before the rename does; otherwise a crash could leave the final
    // name on an incomplete file.
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
        // Saved first, as close and unlinkat may overwrite errno.
        int e = errno;
        ::close(fd);
        ::unlinkat(dir, tmpName.c_str(), 0);
        return std::unexpected(errnoError("cannot write", tmp, e));
    }
    if (::close(fd) != 0) {
        int e = errno;
        ::unlinkat(dir, tmpName.c_str(), 0);
        return std::unexpected(errnoError("cannot write", tmp, e));
    }
    if (f.failRename) return std::unexpected(errnoError("cannot rename onto", path, EIO));
    if (::renameat(dir, tmpName.c_str(), dir, place->name().c_str()) != 0) {
        int e = errno;
        ::unlinkat(dir, tmpName.c_str(), 0);
        return std::unexpected(errnoError("cannot rename onto", path, e));
    }
    // The rename is a change to the folder, so it takes a sync of the folder to make it last
    // through a crash.
    syncFolderOf(*place);
    return {};
}

Result<void> writeFileAtomic(const Path& path, std::string_view text, unsigned mode) {
    return writeFileAtomic(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), mode);
}

Result<void> writeFileAtomic(const Path& path, std::span<const uint8_t> bytes, FileKind kind, unsigned mode) {
    // What would be refused when read back is not written: the earlier file stays.
    if (bytes.size() > fileLimit(kind).maxBytes) return std::unexpected(tooLargeToWrite(path, kind));
    return writeFileAtomic(path, bytes, mode);
}

Result<void> writeFileAtomic(const Path& path, std::string_view text, FileKind kind, unsigned mode) {
    return writeFileAtomic(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), kind,
        mode);
}

Result<std::vector<DirEntry>> listDirectory(const Path& dir) {
    auto folder = openFolder(dir);
    if (!folder) return std::unexpected(folder.error());
    const bool guarded = inOrIsDataDirectory(dir);
    int fd = ::fcntl(folder->fd(), F_DUPFD_CLOEXEC, 0);
    DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!d) {
        int e = errno;
        if (fd >= 0) ::close(fd);
        return std::unexpected(errnoError("cannot list", dir, e));
    }
    std::vector<DirEntry> out;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared again after each entry because fstatat may have set it.
    errno = 0;
    while (dirent* ent = ::readdir(d)) {
        if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
        DirEntry e;
        e.name = ent->d_name;
        e.path = dir / e.name;
        struct stat st;
        // An entry that cannot be examined, say one deleted a moment ago, is still listed with its
        // name and path.
        if (::fstatat(::dirfd(d), ent->d_name, &st, guarded ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
            e.directory = S_ISDIR(st.st_mode);
            e.size = e.directory ? 0 : uint64_t(st.st_size);
            e.modified = msFromStat(st);
        }
        out.push_back(std::move(e));
        errno = 0;
    }
    const int e = errno;
    ::closedir(d);
    if (e != 0) return std::unexpected(errnoError("cannot list", dir, e));
    // readdir gives no particular order; sorting makes the result the same from one call to the
    // next.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

Result<void> createDirectories(const Path& dir) {
    // Inside the storage folder the walk in openFolder refuses links on the way; outside, they are
    // followed.
    if (inOrIsDataDirectory(dir)) {
        auto folder = openFolder(dir, true);
        if (!folder) return std::unexpected(folder.error());
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A second first run may make a folder of the path between the check and the mkdir.
    if (ec && !isDirectory(dir)) {
        ec.clear();
        std::filesystem::create_directories(dir, ec);
    }
    if (ec && !isDirectory(dir)) return std::unexpected(codeError("cannot create", dir, ec));
    if (!isDirectory(dir)) return std::unexpected(errnoError("cannot create", dir, ENOTDIR));
    return {};
}

// Renames the file within its folder and returns the new path. The names tried are the stem, then
// the stem with -1 up to -999. Only a taken name leads to another try; any other error ends the
// search.
Result<Path> setAside(const Path& file, std::string_view why) {
    auto place = locate(file);
    if (!place) return std::unexpected(place.error());
    const std::string stem = asideStem(file, why);
    for (int n = 0; n < 1000; ++n) {
        const std::string leaf = n == 0 ? stem : stem + "-" + std::to_string(n);
        const std::string to = place->sibling(leaf);
        int e = renameNoReplace(place->dir(), place->name().c_str(), place->dir(), to.c_str());
        if (e == 0) return file.parent_path() / leaf;
        if (e != EEXIST) return std::unexpected(errnoError("cannot set aside", file, e));
    }
    return std::unexpected(errnoError("cannot set aside", file, EEXIST));
}

// Tells whether a leftover of writeFileAtomic may be cleared away. False for names of another form
// and when the age cannot be read.
bool isStaleTempFile(const Path& tmp) {
    const std::string name = tmp.filename().string();
    // The last match counts, as the target's own name may contain ".tmp-" too. Five characters
    // further on the number starts, and strtol stops at the next dash: ".tmp-41-3" gives 41.
    const auto at = name.rfind(".tmp-");
    if (at == std::string::npos) return false;
    long pid = std::strtol(name.c_str() + at + 5, nullptr, 10);
    // Besides marking names without a usable number as stale, this keeps 0 and negative values
    // from kill, where they would stand for process groups.
    if (pid <= 0) return true;
    if (pid == ::getpid()) {
        std::lock_guard lock(gTempMutex);
        return !gTempInFlight.contains(tmp.string());
    }
    // Signal 0 sends nothing and only asks whether the process exists. A failure other than ESRCH,
    // such as EPERM, means that it does.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    auto modified = modificationTime(tmp);
    if (!modified) return false;
    // The number may since have passed to an unrelated process, so a living one protects the file
    // for an hour only, 3600000 ms after its last change.
    return double(std::time(nullptr)) * 1000.0 - *modified > 3600.0 * 1000.0;
}

// True when something was removed, false when nothing was there, which includes a missing folder
// on the way. A folder is removed only if it is empty.
Result<bool> remove(const Path& path) {
    // Removing a link removes the link; only a folder on the way must not be one.
    auto place = locate(path);
    if (!place) {
        if (place.error().notFound()) return false;
        return std::unexpected(place.error());
    }
    const char* name = place->name().c_str();
    if (::unlinkat(place->dir(), name, 0) == 0) return true;
    int e = errno;
    // unlink refuses a folder with EISDIR on Linux and with EPERM under POSIX, so both lead to a
    // second try as a folder.
    if (e == EISDIR || e == EPERM) {
        if (::unlinkat(place->dir(), name, AT_REMOVEDIR) == 0) return true;
        // EPERM for a file that may not be unlinked stays EPERM.
        if (errno != ENOTDIR) e = errno;
    }
    if (e == ENOENT) return false;
    return std::unexpected(errnoError("cannot delete", path, e));
}

Result<uint64_t> removeAll(const Path& path) {
    auto place = locate(path);
    if (!place) {
        if (place.error().notFound()) return uint64_t(0);
        return std::unexpected(place.error());
    }
    // The storage folder itself also comes this way, being unguarded. Once it is gone, rootFolder
    // notices the link count of 0 and opens a new one.
    if (!place->guarded()) {
        std::error_code ec;
        auto n = std::filesystem::remove_all(path, ec);
        if (ec) return std::unexpected(codeError("cannot delete", path, ec));
        return uint64_t(n);
    }
    int err = 0;
    uint64_t n = removeTreeAt(place->dir(), place->name(), err);
    if (err) return std::unexpected(errnoError("cannot delete", path, err));
    return n;
}

Result<void> copyFile(const Path& from, const Path& to, bool overwrite) {
    auto source = openForReading(from);
    if (!source) return std::unexpected(source.error());
    struct stat src;
    if (::fstat(source->fd(), &src) != 0) return std::unexpected(errnoError("cannot stat", from, errno));
    auto place = locate(to);
    if (!place) return std::unexpected(place.error());
    // Only a newly made target takes the source's permission bits; an existing one keeps its own.
    auto target = openForWritingInPlace(*place, overwrite ? 0 : O_EXCL, src.st_mode & 0777);
    if (!target) return std::unexpected(target.error());
    struct stat dst;
    // Both names may lead to one file. This has to be found out before the ftruncate below, which
    // would empty the source.
    if (::fstat(target->fd(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
        return std::unexpected(errnoError("cannot copy to " + to.string() + " from", from, EINVAL));
    if (::ftruncate(target->fd(), 0) != 0)
        return std::unexpected(errnoError("cannot copy to " + to.string() + " from", from, errno));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = ::read(source->fd(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errnoError("cannot read", from, errno));
        if (n == 0) break;
        if (!writeAll(target->fd(), chunk, size_t(n)))
            return std::unexpected(errnoError("cannot write", to, errno));
    }
    if (::close(target->release()) != 0) return std::unexpected(errnoError("cannot write", to, errno));
    return {};
}

// A rename where possible, otherwise a copy followed by a delete. If the delete fails, the error
// is returned and both files remain.
Result<void> moveFile(const Path& from, const Path& to, bool overwrite) {
    // Renaming a link moves the link itself (that is how one is set aside), so only the folders
    // on the way must not be links.
    auto a = locate(from);
    if (!a) return std::unexpected(a.error());
    auto b = locate(to);
    if (!b) return std::unexpected(b.error());
    int e = 0;
    if (overwrite)
        e = ::renameat(a->dir(), a->name().c_str(), b->dir(), b->name().c_str()) == 0 ? 0 : errno;
    else
        e = renameNoReplace(a->dir(), a->name().c_str(), b->dir(), b->name().c_str());
    if (e == 0) return {};
    if (e == EEXIST) return std::unexpected(errnoError("cannot move onto", to, EEXIST));
    // EXDEV alone leads on to the copy; any other failure leaves both names as they were.
    if (e != EXDEV) return std::unexpected(errnoError("cannot move onto " + to.string() + " from", from, e));
    // Another file system: copy, then delete the original (a link is never copied through).
    struct stat st;
    if (statAt(*a, st) == 0 && S_ISLNK(st.st_mode)) return std::unexpected(linkRefused(from));
    if (auto c = copyFile(from, to, overwrite); !c) return c;
    if (auto r = files::remove(from); !r) return std::unexpected(r.error());
    return {};
}

// ---------------------------------------------------------------- asynchronous

AsyncId readFileAsync(const Path& path, std::function<void(Result<Bytes>)> done) {
    return runAsync<Bytes>([path] { return readFile(path); }, std::move(done));
}

AsyncId writeFileAsync(const Path& path, Bytes bytes, std::function<void(Result<void>)> done, bool atomic) {
    // Shared, so that copying the std::function that holds the job does not copy the bytes. They
    // live until the job is destroyed.
    auto data = std::make_shared<Bytes>(std::move(bytes));
    return runAsync<void>(
        [path, data, atomic]() -> Result<void> {
            return atomic ? writeFileAtomic(path, std::span<const uint8_t>(*data)) : writeFile(path, *data);
        },
        std::move(done));
}

AsyncId listDirectoryAsync(const Path& dir, std::function<void(Result<std::vector<DirEntry>>)> done) {
    return runAsync<std::vector<DirEntry>>([dir] { return listDirectory(dir); }, std::move(done));
}

// Drops the answer, not the work: a queued write still takes place, but done is not called. An id
// already answered or never given out is ignored.
void cancelAsync(AsyncId id) {
    IoQueue::instance().cancel(id);
}
// Waits for the jobs, not for their answers, which may still be waiting in the frame loop when
// this returns.
void waitForAsyncIdle() {
    IoQueue::instance().waitIdle();
}

void setFaults(const Faults& f) {
    std::lock_guard lock(gMutex);
    gFaults = f;
}

// Returns a copy, so writeFileAtomic works with one set of faults from start to end even if
// setFaults is called meanwhile.
Faults faults() {
    std::lock_guard lock(gMutex);
    return gFaults;
}

}  // namespace platform::files
