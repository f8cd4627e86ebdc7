#include "platform/storage/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/system/FrameLoop.h"
#include "platform/system/InFlight.h"

namespace platform::files {

namespace {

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

FileError linkRefused(const Path& path) {
    return FileError{path.string() + " is reached through a symbolic link; not followed",
                     std::error_code(ELOOP, std::generic_category())};
}

// A symbolic link at a folder between the storage folder and the path (and at the path itself
// when `last`).
bool linkOnTheWay(const Path& path, bool last) {
    std::error_code ec;
    const Path root = std::filesystem::absolute(dataDirectory(), ec).lexically_normal();
    const Path full = std::filesystem::absolute(path, ec).lexically_normal();
    const Path rel = full.lexically_relative(root);
    if (rel.empty() || *rel.begin() == ".." || rel == ".") return false;
    Path cur = root;
    size_t count = size_t(std::distance(rel.begin(), rel.end())), i = 0;
    for (const Path& part : rel) {
        ++i;
        if (i == count && !last) break;
        cur /= part;
        struct stat st;
        if (::lstat(cur.c_str(), &st) != 0) return false;  // missing from here on
        if (S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

Path homeFromSystem() {
    if (const char* h = std::getenv("HOME"); h && *h) return Path(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return Path(pw->pw_dir);
    return Path("/tmp");
}

double msFromStat(const struct stat& st) {
    return double(st.st_mtim.tv_sec) * 1000.0 + double(st.st_mtim.tv_nsec / 1000000);
}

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

void syncDirectory(const Path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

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
        if (utf8[i] == '%' && i + 2 < utf8.size()) {
            int hi = hexValue(char16_t(utf8[i + 1])), lo = hexValue(char16_t(utf8[i + 2]));
            if (hi >= 0 && lo >= 0) {
                char c = char(hi * 16 + lo);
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

std::optional<Path> inside(const Path& base, const std::string& rel) {
    size_t b = rel.find_first_not_of('/');
    std::string r = b == std::string::npos ? std::string() : rel.substr(b);
    Path root = base.lexically_normal();
    Path full = (root / r).lexically_normal();
    Path within = full.lexically_relative(root);
    if (within.empty()) return std::nullopt;
    if (within != "." && *within.begin() == "..") return std::nullopt;
    return full;
}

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

    void schedule(std::function<void()> job) {
        std::lock_guard lock(m_);
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
        jobs_.push_back(std::move(job));
        cv_.notify_one();
    }

    void waitIdle() {
        std::unique_lock lock(m_);
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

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
    bool take(AsyncId id) {
        std::lock_guard lock(m_);
        return pending_.erase(id) > 0;
    }

  private:
    void loop() {
        std::unique_lock lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping with nothing left
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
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
        hold->release();
    });
    return id;
}

}  // namespace

// ---------------------------------------------------------------- folders

Path applicationDirectory() {
    std::lock_guard lock(gMutex);
    if (gAppDir) return *gAppDir;
#ifdef VELANDRA_SOURCE_DIR
    return Path(VELANDRA_SOURCE_DIR);
#else
    return std::filesystem::current_path();
#endif
}

void setApplicationDirectory(const Path& dir) {
    std::lock_guard lock(gMutex);
    if (dir.empty())
        gAppDir.reset();
    else
        gAppDir = std::filesystem::absolute(dir);
}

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
    Path dir = dataDirectory() / "private";
    if (linkOnTheWay(dir, true)) return std::unexpected(linkRefused(dir));
    if (auto made = createDirectories(dir); !made) return std::unexpected(made.error());
    // The mode is set on the folder that was opened, so a link swapped in cannot redirect it.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) return std::unexpected(linkRefused(dir));
        return std::unexpected(errnoError("cannot protect", dir, errno));
    }
    if (::fchmod(fd, 0700) != 0) {
        int e = errno;
        ::close(fd);
        return std::unexpected(errnoError("cannot protect", dir, e));
    }
    ::close(fd);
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

String fileUrl(const Path& path) {
    std::error_code ec;
    Path abs = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    static const char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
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

bool exists(const Path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const Path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<uint64_t> fileSize(const Path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(errnoError("cannot stat", path, errno));
    return uint64_t(st.st_size);
}

Result<double> modificationTime(const Path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(errnoError("cannot stat", path, errno));
    return msFromStat(st);
}

bool inDataDirectory(const Path& path) {
    std::error_code ec;
    const Path root = std::filesystem::absolute(dataDirectory(), ec).lexically_normal();
    const Path rel = std::filesystem::absolute(path, ec).lexically_normal().lexically_relative(root);
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

bool reachedThroughLink(const Path& path) {
    return linkOnTheWay(path, true);
}

Result<OpenFile> openForReading(const Path& path) {
    const bool guarded = inDataDirectory(path);
    if (guarded && linkOnTheWay(path, false)) return std::unexpected(linkRefused(path));
    auto file = openRegularFile(path, guarded);
    if (!file && guarded && file.error().code == std::errc::too_many_symbolic_link_levels)
        return std::unexpected(linkRefused(path));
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

Result<void> writeFile(const Path& path, std::span<const uint8_t> bytes) {
    if (faults().failWrite) return std::unexpected(errnoError("cannot write", path, EIO));
    const bool guarded = inDataDirectory(path);
    if (guarded && linkOnTheWay(path, false)) return std::unexpected(linkRefused(path));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (guarded ? O_NOFOLLOW : 0), 0644);
    if (fd < 0) {
        if (errno == ELOOP && guarded) return std::unexpected(linkRefused(path));
        return std::unexpected(errnoError("cannot open", path, errno));
    }
    if (!writeAll(fd, bytes.data(), bytes.size())) {
        int e = errno;
        ::close(fd);
        return std::unexpected(errnoError("cannot write", path, e));
    }
    if (::close(fd) != 0) return std::unexpected(errnoError("cannot write", path, errno));
    return {};
}

namespace {
// Temporary files this process is writing now.
std::mutex gTempMutex;
std::unordered_set<std::string> gTempInFlight;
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

Result<void> writeFileAtomic(const Path& path, std::span<const uint8_t> bytes, unsigned mode) {
    static std::atomic<uint64_t> counter{0};
    const Faults f = faults();
    Path tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    TempInFlight inFlight(tmp);
    if (f.failWrite) return std::unexpected(errnoError("cannot write", path, EIO));
    // A link in place of the file itself is replaced by the rename, never written through.
    if (linkOnTheWay(path, false)) return std::unexpected(linkRefused(path));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errnoError("cannot create", tmp, errno));
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return std::unexpected(errnoError("cannot write", tmp, e));
    }
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(errnoError("cannot write", tmp, e));
    }
    if (f.failRename) return std::unexpected(errnoError("cannot rename onto", path, EIO));
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(errnoError("cannot rename onto", path, e));
    }
    syncDirectory(path.parent_path());
    return {};
}

Result<void> writeFileAtomic(const Path& path, std::string_view text, unsigned mode) {
    return writeFileAtomic(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), mode);
}

Result<std::vector<DirEntry>> listDirectory(const Path& dir) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    if (ec) return std::unexpected(codeError("cannot list", dir, ec));
    std::vector<DirEntry> out;
    for (; it != end; it.increment(ec)) {
        if (ec) return std::unexpected(codeError("cannot list", dir, ec));
        DirEntry e;
        e.path = it->path();
        e.name = e.path.filename().string();
        struct stat st;
        if (::stat(e.path.c_str(), &st) == 0) {
            e.directory = S_ISDIR(st.st_mode);
            e.size = e.directory ? 0 : uint64_t(st.st_size);
            e.modified = msFromStat(st);
        }
        out.push_back(std::move(e));
    }
    if (ec) return std::unexpected(codeError("cannot list", dir, ec));
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

Result<void> createDirectories(const Path& dir) {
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

Path asideName(const Path& file, std::string_view why) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    Path base = file.parent_path() / (file.stem().string() + "." + std::string(why) + "-" + stamp);
    Path p = base;
    struct stat st;
    for (int n = 1; ::lstat(p.c_str(), &st) == 0; ++n) p = base.string() + "-" + std::to_string(n);
    return p;
}

bool isStaleTempFile(const Path& tmp) {
    const std::string name = tmp.filename().string();
    const auto at = name.rfind(".tmp-");
    if (at == std::string::npos) return false;
    long pid = std::strtol(name.c_str() + at + 5, nullptr, 10);
    if (pid <= 0) return true;
    if (pid == ::getpid()) {
        std::lock_guard lock(gTempMutex);
        return !gTempInFlight.contains(tmp.string());
    }
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    struct stat st;
    if (::stat(tmp.c_str(), &st) != 0) return false;
    return std::time(nullptr) - st.st_mtime > 3600;
}

Result<bool> remove(const Path& path) {
    // Removing a link removes the link; only a folder on the way must not be one.
    if (linkOnTheWay(path, false)) return std::unexpected(linkRefused(path));
    std::error_code ec;
    bool removed = std::filesystem::remove(path, ec);
    if (ec) return std::unexpected(codeError("cannot delete", path, ec));
    return removed;
}

Result<uint64_t> removeAll(const Path& path) {
    if (linkOnTheWay(path, false)) return std::unexpected(linkRefused(path));
    std::error_code ec;
    auto n = std::filesystem::remove_all(path, ec);
    if (ec) return std::unexpected(codeError("cannot delete", path, ec));
    return uint64_t(n);
}

Result<void> copyFile(const Path& from, const Path& to, bool overwrite) {
    if (linkOnTheWay(from, true)) return std::unexpected(linkRefused(from));
    if (linkOnTheWay(to, true)) return std::unexpected(linkRefused(to));
    std::error_code ec;
    auto opts =
        overwrite ? std::filesystem::copy_options::overwrite_existing : std::filesystem::copy_options::none;
    std::filesystem::copy_file(from, to, opts, ec);
    if (ec) return std::unexpected(codeError("cannot copy to " + to.string() + " from", from, ec));
    return {};
}

Result<void> moveFile(const Path& from, const Path& to, bool overwrite) {
    // Renaming a link moves the link itself (that is how one is set aside), so only the folders
    // on the way are checked.
    if (linkOnTheWay(from, false)) return std::unexpected(linkRefused(from));
    if (linkOnTheWay(to, false)) return std::unexpected(linkRefused(to));
    struct stat st;
    if (!overwrite && ::lstat(to.c_str(), &st) == 0)
        return std::unexpected(errnoError("cannot move onto", to, EEXIST));
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    if (errno != EXDEV)
        return std::unexpected(errnoError("cannot move onto " + to.string() + " from", from, errno));
    // Another file system: copy, then delete the original (a link is never copied through).
    if (::lstat(from.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return std::unexpected(linkRefused(from));
    if (auto c = copyFile(from, to, overwrite); !c) return c;
    if (auto r = files::remove(from); !r) return std::unexpected(r.error());
    return {};
}

// ---------------------------------------------------------------- asynchronous

AsyncId readFileAsync(const Path& path, std::function<void(Result<Bytes>)> done) {
    return runAsync<Bytes>([path] { return readFile(path); }, std::move(done));
}

AsyncId writeFileAsync(const Path& path, Bytes bytes, std::function<void(Result<void>)> done, bool atomic) {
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

void cancelAsync(AsyncId id) {
    IoQueue::instance().cancel(id);
}
void waitForAsyncIdle() {
    IoQueue::instance().waitIdle();
}

void setFaults(const Faults& f) {
    std::lock_guard lock(gMutex);
    gFaults = f;
}

Faults faults() {
    std::lock_guard lock(gMutex);
    return gFaults;
}

}  // namespace platform::files
