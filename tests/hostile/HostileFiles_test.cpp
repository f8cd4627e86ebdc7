// Hostile files in the app and data folders, and hostile replies from a loopback site, each
// against the real binary: `velandra --headless` runs once per case with its own copy of the app
// folder, its own data folder, a time limit and an address-space limit. A case passes when the
// run ends by itself (no signal), prints the line the case names, stays under its memory bound,
// and leaves every file that was there before it ran, and every link target, as it was (a file
// the app sets aside may only move to another name in its own folder).
//
// A new case is one row of kCases below: a name, what to plant, the line to expect.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/HugeJpeg.h"
#include "tests/support/ManyFrameGif.h"

namespace fs = std::filesystem;

namespace {

// ---- the sandbox a case runs in

class Sandbox {
  public:
    Sandbox() {
        char tmpl[] = "/tmp/velandra-hostile-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        fs::create_directories(app());
        fs::create_directories(data());
        fs::create_directories(outside());
        fs::create_directories(root_ / "home");
        fs::copy(fs::path(VELANDRA_APP_SOURCE) / "Data", app() / "Data", fs::copy_options::recursive);
    }
    ~Sandbox() {
        if (keep) return;
        // A helper the app started (GStreamer's plugin scanner) may still be writing for a moment.
        for (int i = 0; i < 50; ++i) {
            std::error_code ec;
            fs::remove_all(root_, ec);
            if (!fs::exists(root_, ec)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const fs::path& root() const { return root_; }
    fs::path app() const { return root_ / "app"; }
    fs::path data() const { return root_ / "data"; }
    fs::path outside() const { return root_ / "outside"; }  // link targets live here

    fs::path appFile(const std::string& rel) const { return app() / rel; }
    fs::path dataFile(const std::string& rel) const { return data() / rel; }
    fs::path outsideFile(const std::string& rel) const { return outside() / rel; }

    // Planting helpers; each makes the parent folders first.
    void write(const fs::path& p, std::string_view text) const {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
    }
    std::string read(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A sparse file of this size: costs no disk, but a whole read of it costs the size.
    void sparse(const fs::path& p, uint64_t size) const {
        fs::create_directories(p.parent_path());
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << p;
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0) << p;
        ::close(fd);
    }
    void fifo(const fs::path& p) const {
        fs::create_directories(p.parent_path());
        std::error_code ec;
        fs::remove(p, ec);
        ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p;
    }
    // A symbolic link at p to target (with `hard`, a second name of it); the target is made (with
    // this text) when it is missing.
    void link(const fs::path& p, const fs::path& target, std::string_view targetText = "{}", bool hard = false) const {
        if (!fs::exists(target)) write(target, targetText);
        fs::create_directories(p.parent_path());
        std::error_code ec;
        fs::remove(p, ec);
        if (hard)
            fs::create_hard_link(target, p);
        else
            fs::create_symlink(target, p);
    }
    void hardLink(const fs::path& p, const fs::path& target, std::string_view targetText = "{}") const {
        link(p, target, targetText, true);
    }
    void chmod(const fs::path& p, fs::perms perms) const { fs::permissions(p, perms); }
    // Replaces the first `from` in a text file of the app folder.
    void replace(const fs::path& p, std::string_view from, std::string_view to) const {
        std::string text = read(p);
        auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " not in " << p;
        text.replace(at, from.size(), to);
        write(p, text);
    }
    // Replaces the text of one element of Data/config.xml.
    void setConfig(const std::string& element, const std::string& value) const {
        fs::path p = appFile("Data/config.xml");
        std::string text = read(p);
        std::regex re("<" + element + ">[^<]*</" + element + ">");
        ASSERT_TRUE(std::regex_search(text, re)) << element;
        write(p, std::regex_replace(text, re, "<" + element + ">" + value + "</" + element + ">",
                                    std::regex_constants::format_first_only));
    }

    bool keep = false;    // leave the folder for inspection
    std::string siteUrl;  // the loopback site, "http://127.0.0.1:PORT" (set before the plant runs)

  private:
    fs::path root_;
};

// ---- what a folder held before the run

struct Entry {
    fs::file_type type;
    ino_t ino;
    mode_t mode;
    off_t size;
    int64_t mtimeNs;
    std::string linkTarget;
    bool operator==(const Entry&) const = default;
};

// Folders too with `dirs` (where nothing may change at all).
std::map<fs::path, Entry> snapshot(const fs::path& dir, bool dirs = false) {
    std::map<fs::path, Entry> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0 || (S_ISDIR(st.st_mode) && !dirs)) continue;
        Entry e{it->symlink_status().type(), st.st_ino, st.st_mode, st.st_size,
                int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, {}};
        if (S_ISLNK(st.st_mode)) e.linkTarget = fs::read_symlink(it->path(), ec).string();
        out.emplace(it->path(), e);
    }
    return out;
}

std::string describe(const fs::path& p, const Entry& e) {
    std::ostringstream s;
    s << p << " (ino " << e.ino << ", mode " << std::oct << e.mode << std::dec << ", size " << e.size << ")";
    return s.str();
}

// Every entry is still there as it was; with `mayMove`, it may have moved to another name in
// the same folder (a damaged file set aside).
void expectUnchanged(const std::map<fs::path, Entry>& before, const fs::path& dir, bool mayMove, bool dirs = false) {
    const auto after = snapshot(dir, dirs);
    for (const auto& [path, e] : before) {
        auto same = after.find(path);
        if (same != after.end() && same->second == e) continue;
        bool moved = false;
        if (mayMove)
            for (const auto& [p2, e2] : after)
                if (p2.parent_path() == path.parent_path() && e2 == e) moved = true;
        EXPECT_TRUE(moved) << "changed or gone: " << describe(path, e)
                           << (same != after.end() ? " now " + describe(path, same->second) : std::string());
    }
}

// ---- the loopback site

using Reply = std::function<void(const httplib::Request&, httplib::Response&)>;

// A version answer by which the app is current.
void currentAnswer(const httplib::Request&, httplib::Response& res) {
    res.set_content("<version><id>0.1</id><text></text></version>", "text/xml");
}

// A reply of `size` bytes that starts as a well-formed version answer and streams filler.
Reply hugeAnswer(size_t size) {
    return [size](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size, "text/xml", [size](size_t offset, size_t length, httplib::DataSink& sink) {
            static const std::string head = "<version><id>0.1</id><text>";
            static const std::string filler(65536, 'x');
            std::string chunk;
            if (offset < head.size()) chunk = head.substr(offset);
            else chunk = filler.substr(0, std::min(length, filler.size()));
            chunk.resize(std::min({chunk.size(), length, size - offset}));
            return sink.write(chunk.data(), chunk.size());
        });
    };
}

// Serves the file's bytes as they are (for GET routes).
[[maybe_unused]] Reply fileReply(std::string bytes, std::string type = "application/octet-stream") {
    return [bytes = std::move(bytes), type = std::move(type)](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, type);
    };
}

class Site {
  public:
    Site(Reply version, const std::map<std::string, Reply>& routes) {
        server_.Post("/version", [this, version](const httplib::Request& req, httplib::Response& res) {
            ++versionRequests;
            version(req, res);
        });
        for (const auto& [path, reply] : routes) server_.Get(path, reply);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Site() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::atomic<int> versionRequests{0};

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// ---- servers a reply may send the app to

// 127.0.0.2 stands for an address off the site (169.254.169.254, say): it answers anything and
// counts what reached it, by path.
class OffSite {
  public:
    static OffSite& instance() {
        static OffSite* o = new OffSite();
        return *o;
    }
    std::string url(const std::string& path) const { return "http://127.0.0.2:" + std::to_string(port_) + path; }
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }

  private:
    OffSite() {
        auto note = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++hits_[req.path];
            res.set_content("<version><id>0.1</id></version>", "text/xml");
        };
        server_.Get(".*", note);
        server_.Post(".*", note);
        port_ = server_.bind_to_any_port("127.0.0.2");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, int> hits_;
};

// A loopback socket answering with bytes no HTTP server would send, chosen by the path asked:
// /no-status-line   header lines without end, and no status line before them
// /one-long-line    a status line, then one header line without end
class RawSite {
  public:
    static RawSite& instance() {
        static RawSite* r = new RawSite();
        return *r;
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  private:
    RawSite() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        std::thread([this] {
            for (;;) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                std::thread([c] { answer(c); }).detach();
            }
        }).detach();
    }
    static void answer(int c) {
        char buf[4096];
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        const std::string request(buf, n > 0 ? size_t(n) : 0);
        const bool longLine = request.find(" /one-long-line") != std::string::npos;
        const std::string first = longLine ? "HTTP/1.1 200 OK\r\nX-Filler: " : "";
        const std::string repeated = longLine ? std::string(1000, 'y') : "X-Filler: " + std::string(990, 'y') + "\r\n";
        // Until the app hangs up, or 100 MB went out.
        if (::send(c, first.data(), first.size(), MSG_NOSIGNAL) >= 0)
            for (int i = 0; i < 100000; ++i)
                if (::send(c, repeated.data(), repeated.size(), MSG_NOSIGNAL) < 0) break;
        ::close(c);
    }
    int fd_ = -1;
    int port_ = 0;
};

// One byte a second, for as long as the app listens.
void trickleReply(const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/xml", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return sink.write("x", 1);
    });
}

// A redirect to this path of the off-site address.
Reply offSiteRedirect(std::string path) {
    return [path](const httplib::Request&, httplib::Response& res) { res.set_redirect(OffSite::instance().url(path)); };
}

// ---- one run of the binary

struct AppRun {
    bool timedOut = false;
    int signal = 0;
    int exitCode = -1;
    long maxRssKb = 0;
    double seconds = 0;
    std::string output;  // standard output and error
};

AppRun runApp(const Sandbox& box, const std::vector<std::string>& extraArgs, double timeoutS, long addressSpaceMb) {
    // VELANDRA_HOSTILE_BINARY runs the cases against another build (an older one, to compare).
    const char* other = std::getenv("VELANDRA_HOSTILE_BINARY");
    std::vector<std::string> args = {other && *other ? other : VELANDRA_BINARY, "--headless", "--app-dir", box.app().string(),
                                     "--shot", (box.root() / "shot.png").string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    const std::string log = (box.root() / "output.log").string();

    // The child's environment, made before fork: after it only async-signal-safe calls follow.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        if (v.starts_with("VELANDRA_DATA_DIR=") || v.starts_with("HOME=") || v.starts_with("XDG_DATA_HOME="))
            continue;
        env.emplace_back(v);
    }
    env.push_back("VELANDRA_DATA_DIR=" + box.data().string());
    // GStreamer keeps using the caller's plugin registry instead of scanning again per case.
    if (const char* home = std::getenv("HOME"); home && *home && !std::getenv("GST_REGISTRY")) {
        const fs::path registry = fs::path(home) / ".cache/gstreamer-1.0/registry.x86_64.bin";
        if (fs::exists(registry)) env.push_back("GST_REGISTRY=" + registry.string());
    }
    env.push_back("HOME=" + (box.root() / "home").string());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const rlimit as{rlim_t(addressSpaceMb) << 20, rlim_t(addressSpaceMb) << 20}, core{0, 0};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::setrlimit(RLIMIT_AS, &as);
        ::setrlimit(RLIMIT_CORE, &core);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    AppRun run;
    int status = 0;
    rusage usage{};
    for (;;) {
        pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!run.timedOut && elapsed > timeoutS) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    std::ifstream in(log, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    run.output = s.str();
    return run;
}

// Line by line: std::regex recurses per character and a whole log could exhaust the stack.
bool anyLineMatches(const std::string& output, const std::string& pattern) {
    const std::regex re(pattern);
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line.substr(0, 4096), re)) return true;
    return false;
}

// ---- the cases

constexpr uint64_t kHuge = uint64_t(2) << 30;  // 2 GB, sparse

struct HostileCase {
    std::string name;
    std::function<void(Sandbox&)> plant;
    std::string expect;                // a regular expression one output line must match
    Reply versionReply = currentAnswer;
    // Further GET routes of the loopback site (its address is box.setConfig'd as makerHost; a
    // plant may write site addresses into the app's files with Sandbox::siteUrl).
    std::map<std::string, Reply> routes = {};
    std::function<void(const Sandbox&, const AppRun&)> check = {};  // further checks after the run
    std::vector<std::string> args = {"--frames", "120", "--verbose"};
    long maxRssMb = 400;
    double timeoutS = 30;
    long addressSpaceMb = 8192;
    // Starts of the app one after another on the same folders; before each later one
    // `beforeStart` runs, and `meanwhile` runs on a thread while each start runs, until `stop`.
    int starts = 1;
    std::function<void(Sandbox&, int start)> beforeStart = {};
    std::function<void(const Sandbox&, const std::atomic<bool>& stop)> meanwhile = {};
};

std::ostream& operator<<(std::ostream& o, const HostileCase& c) {
    return o << c.name;
}

// A store the app would read as its own, to show it is never taken from a link's target.
constexpr std::string_view kStoreText = R"({"uniqueId":"c2VjcmV0"})";

// The size of a file: the version answer's copy must stay small.
void expectStoredBelow(const fs::path& file, uint64_t limit) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!ec) {
        EXPECT_LT(size, limit) << file;
    }
}

// While the app starts, private/ and objects/ of the data folder trade places, again and again,
// with links to folders outside; each is back in place when the start is over.
void swapFoldersForLinks(const Sandbox& s, const std::atomic<bool>& stop) {
    const std::string names[][2] = {{s.dataFile("private").string(), s.dataFile("private-swap").string()},
                                    {s.dataFile("objects").string(), s.dataFile("objects-swap").string()}};
    auto exchange = [](const std::string (&pair)[2]) {
        ::renameat2(AT_FDCWD, pair[0].c_str(), AT_FDCWD, pair[1].c_str(), RENAME_EXCHANGE);
    };
    while (!stop.load(std::memory_order_relaxed)) {
        for (const auto& pair : names) exchange(pair);
        std::this_thread::yield();  // busy, but never in the way of the app or the other cases
    }
    for (const auto& pair : names)
        if (fs::is_symlink(pair[0])) exchange(pair);
}

// No file under dir holds the text (something read from outside and kept).
void expectNowhereIn(const fs::path& dir, std::string_view text, const Sandbox& s) {
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink()) {
            EXPECT_EQ(s.read(e.path()).find(text), std::string::npos) << e.path() << " holds " << text;
        }
}

// A page title of about `mb` MB, different for each n.
std::string bigTitle(int n, size_t mb) {
    std::string t = "عنوان " + std::to_string(n) + " ";
    while (t.size() < (mb << 20)) t += "سلام دنیا ";
    return t;
}
constexpr std::string_view kTappedTitle = "<title>ویدیو های آموزشی</title>";
constexpr const char* kTextCache = "objects/velandra/unicodTextTemp.json";
constexpr uint64_t kStoredObjectLimit = 64u << 20;

// A local file a server names, planted where the run can reach it.
std::string& serverChosenFile() {
    static std::string path;
    return path;
}

// An answer by which the app is old, whose store address is a local file.
std::string answerNamingFile(const std::string& path) {
    return "<version><id>99</id><url_android>file://" + path + "</url_android><text>Update</text></version>";
}

// `count` shapes at the bottom of the document's backdrop layer.
std::string manyShapes(int count) {
    std::string shapes;
    shapes.reserve(size_t(count) * 56);
    for (int i = 0; i < count; ++i) shapes += "<shape><rect width=\"1\" height=\"1\" fill=\"#000\"/></shape>\n";
    return shapes;
}

// Rows planted before it stay out of the home row's way.
constexpr std::string_view kSecondPage = R"(<page id="MatalebAmoozande_filter">)";

const std::vector<HostileCase> kCases = {
    // Baseline: an untouched copy starts clean and checks its version against the loopback site.
    {.name = "untouched", .plant = [](Sandbox&) {}, .expect = R"(\*\*\* The versions are ok \*\*\*)"},

    // Symbolic links in the data folder: never followed, set aside, their targets untouched.
    {.name = "link_secure_store",
     .plant = [](Sandbox& s) { s.link(s.dataFile("private/secure-items.json"), s.outsideFile("secrets.json"), kStoreText); },
     .expect = R"(SecureStore: .*secure-items.json is reached through a symbolic link; not followed; kept as )"},
    {.name = "link_private_folder",
     .plant = [](Sandbox& s) {
         s.write(s.outsideFile("private/secure-items.json"), kStoreText);
         s.link(s.dataFile("private"), s.outsideFile("private"));
     },
     .expect = R"(SecureStore: .*private/secure-items.json is reached through a symbolic link; not followed and it cannot be kept aside)"},
    {.name = "link_stored_object",
     .plant = [](Sandbox& s) { s.link(s.dataFile("objects/lastMusicState.json"), s.outsideFile("music.json"), R"({"on":true})"); },
     .expect = R"(PersistentObject "lastMusicState": .*lastMusicState.json is reached through a symbolic link; not followed; kept as )"},
    {.name = "link_objects_folder",
     .plant = [](Sandbox& s) {
         s.write(s.outsideFile("objects/lastMusicState.json"), R"({"on":true})");
         s.link(s.dataFile("objects"), s.outsideFile("objects"));
     },
     .expect = R"(objects/lastMusicState.json is reached through a symbolic link; not followed)"},

    // Folders traded for links while the app starts, a second name of a file outside, and
    // writes the app could not read back: nothing outside is touched, nothing oversized is written.
    {.name = "race_through_links",
     .plant = [](Sandbox& s) {
         s.write(s.outsideFile("private/secure-items.json"), kStoreText);
         s.chmod(s.outsideFile("private/secure-items.json"), fs::perms(0644));
         s.write(s.outsideFile("objects/lastMusicState.json"), R"({"outside":"music-from-outside"})");
         s.write(s.outsideFile("objects/MyGlobalStorage2.json"), R"({"outside":"store-from-outside"})");
         s.write(s.outsideFile("objects/velandra/unicodTextTemp.json"), R"({"outside":"cache-from-outside"})");
         fs::create_directories(s.dataFile("private"));
         fs::create_directories(s.dataFile("objects"));
         fs::create_symlink(s.outsideFile("private"), s.dataFile("private-swap"));
         fs::create_symlink(s.outsideFile("objects"), s.dataFile("objects-swap"));
     },
     .expect = R"(reached through a symbolic link; not followed)",
     .check = [](const Sandbox& s, const AppRun&) {
         for (std::string_view marker : {"c2VjcmV0", "-from-outside"}) expectNowhereIn(s.data(), marker, s);
     },
     .args = {"--frames", "60", "--verbose"},
     .starts = 50,
     .meanwhile = swapFoldersForLinks},
    {.name = "hard_link_secure_store",
     .plant = [](Sandbox& s) {
         s.hardLink(s.dataFile("private/secure-items.json"), s.outsideFile("secrets.json"), kStoreText);
         s.chmod(s.outsideFile("secrets.json"), fs::perms(0644));
     },
     .expect = R"(SecureStore: .*secure-items.json has more than one link; not the app's own; kept as )"},
    {.name = "hard_link_stored_object",
     .plant = [](Sandbox& s) {
         s.hardLink(s.dataFile("objects/lastMusicState.json"), s.outsideFile("music.json"), R"({"on":true})");
     },
     .expect = R"(PersistentObject "lastMusicState": .*lastMusicState.json has more than one link; not the app's own; kept as )"},
    // A cache filled near its limit by earlier starts (filler written in after the first), then
    // one more page title shaped and cached.
    {.name = "text_cache_over_its_limit",
     .plant = [](Sandbox& s) { s.replace(s.appFile("Data/data.xml"), kTappedTitle, "<title>" + bigTitle(0, 2) + "</title>"); },
     .expect = R"(Shaped-text cache unicodTextTemp started over)",
     .check = [](const Sandbox& s, const AppRun& run) {
         EXPECT_FALSE(anyLineMatches(run.output, "may hold at most"));
         const fs::path cache = s.dataFile(kTextCache);
         ASSERT_TRUE(fs::exists(cache));
         EXPECT_LE(fs::file_size(cache), kStoredObjectLimit);
     },
     .args = {"--frames", "40", "--tap", "Videoamoozeshi_filter", "--verbose"},
     .maxRssMb = 1000,
     .starts = 2,
     .beforeStart = [](Sandbox& s, int) {
         // Half an entry short of the limit: readable, and full once the next title is kept.
         std::string cache = s.read(s.dataFile(kTextCache));
         const auto map = cache.find(R"("unicodetemp":{)");
         ASSERT_NE(map, std::string::npos) << cache.substr(0, 200);
         const size_t filler = kStoredObjectLimit - cache.size() * 3 / 2;
         cache.insert(map + 15, R"("filler":")" + std::string(filler, 'x') + R"(",)");
         s.write(s.dataFile(kTextCache), cache);
         const std::string text = s.read(s.appFile("Data/data.xml"));
         const auto from = text.find("<title>عنوان "), to = text.find("</title>", from);
         ASSERT_NE(from, std::string::npos);
         s.write(s.appFile("Data/data.xml"), text.substr(0, from) + "<title>" + bigTitle(1, 2) + text.substr(to));
     }},

    // FIFOs in place of files: refused before open() could block.
    {.name = "fifo_stored_object",
     .plant = [](Sandbox& s) { s.fifo(s.dataFile("objects/lastMusicState.json")); },
     .expect = R"(PersistentObject "lastMusicState": cannot read .*: not a regular file; kept as )"},
    {.name = "fifo_text_cache",
     .plant = [](Sandbox& s) { s.fifo(s.dataFile("objects/velandra/unicodTextTemp.json")); },
     .expect = R"(PersistentObject "unicodTextTemp": cannot read .*: not a regular file; kept as )"},
    {.name = "fifo_secure_store",
     .plant = [](Sandbox& s) { s.fifo(s.dataFile("private/secure-items.json")); },
     .expect = R"(SecureStore: cannot read .*secure-items.json: not a regular file; kept as )"},
    {.name = "fifo_artwork",
     .plant = [](Sandbox& s) { s.fifo(s.appFile("Data/velandra.xml")); },
     .expect = R"(velandra.xml.*the artwork file cannot be opened \(cannot read .*: not a regular file\))"},
    {.name = "fifo_included_artwork",
     .plant = [](Sandbox& s) { s.fifo(s.appFile("Data/players.xml")); },
     .expect = R"(the included file "players.xml" cannot be opened \(cannot read .*players.xml: not a regular file\))"},
    {.name = "fifo_descriptor",
     .plant = [](Sandbox& s) { s.fifo(s.appFile("Data/velandra-app.xml")); },
     .expect = R"(cannot read .*velandra-app.xml: not a regular file)"},
    {.name = "fifo_home_music",
     .plant = [](Sandbox& s) {
         s.fifo(s.appFile("Data/music.mp3"));
         s.replace(s.appFile("Data/data.xml"), "<music/>", "<music>" + s.appFile("Data/music.mp3").string() + "</music>");
     },
     .expect = R"(music.mp3 is not a regular file)",
     .args = {"--frames", "200", "--verbose"}},

    // A 2 GB file of each kind: refused before it is read.
    {.name = "huge_stored_object",
     .plant = [](Sandbox& s) { s.sparse(s.dataFile("objects/lastMusicState.json"), kHuge); },
     .expect = R"(lastMusicState.json: File too large \(a stored object may hold at most 64 MB\); kept as )"},
    {.name = "huge_secure_store",
     .plant = [](Sandbox& s) {
         s.sparse(s.dataFile("private/secure-items.json"), kHuge);
         s.chmod(s.dataFile("private/secure-items.json"), fs::perms(0600));  // else narrowed, as it should be
     },
     .expect = R"(SecureStore: cannot read .*secure-items.json: File too large \(the secure store may hold at most 16 MB\))"},
    {.name = "huge_page_table",
     .plant = [](Sandbox& s) { s.sparse(s.appFile("Data/data.xml"), kHuge); },
     .expect = R"(data.xml: File too large \(the page table may hold at most 32 MB\))"},
    {.name = "huge_settings",
     .plant = [](Sandbox& s) { s.sparse(s.appFile("Data/config.xml"), kHuge); },
     .expect = R"(config.xml: File too large \(the settings may hold at most 1 MB\))"},
    {.name = "huge_artwork",
     .plant = [](Sandbox& s) { s.sparse(s.appFile("Data/velandra.xml"), kHuge); },
     .expect = R"(velandra.xml: File too large \(an artwork file may hold at most 64 MB\))"},
    {.name = "huge_artwork_bitmap",
     .plant = [](Sandbox& s) {
         s.sparse(s.appFile("Data/huge.png"), kHuge);
         s.replace(s.appFile("Data/velandra.xml"), R"(<layer name="backdrop">)", R"(<layer name="backdrop"><bitmap src="huge.png"/>)");
     },
     .expect = R"(huge.png: File too large \(an artwork picture may hold at most 64 MB\))"},
    {.name = "huge_descriptor",
     .plant = [](Sandbox& s) { s.sparse(s.appFile("Data/velandra-app.xml"), kHuge); },
     .expect = R"(velandra-app.xml: File too large \(the application descriptor may hold at most 1 MB\))"},

    // Nesting past what the stack holds: refused with one line, never followed down.
    {.name = "deep_symbol_chain",
     .plant = [](Sandbox& s) {
         std::string chain;
         for (int i = 0; i < 8000; ++i)
             chain += "<symbol id=\"Deep" + std::to_string(i) + "\">" +
                      (i + 1 < 8000 ? "<clip symbol=\"Deep" + std::to_string(i + 1) + "\"/>" : std::string()) +
                      "</symbol>\n";
         s.replace(s.appFile("Data/velandra.xml"), R"(<layer name="backdrop">)", R"(<layer name="backdrop"><clip symbol="Deep0"/>)");
         s.replace(s.appFile("Data/velandra.xml"), "</artwork>", chain + "</artwork>");
     },
     .expect = R"(velandra.xml:[0-9]+: <clip>: symbol "Deep7743" nests symbols more than 256 levels deep)"},
    {.name = "nested_links",
     .plant = [](Sandbox& s) {
         std::string links;
         for (int i = 0; i < 50000; ++i) links += "<link id=\"L\">";
         for (int i = 0; i < 50000; ++i) links += "</link>";
         s.replace(s.appFile("Data/data.xml"), kSecondPage, "<page id=\"deepLinks\"><links>" + links + "</links></page>\n" + std::string(kSecondPage));
     },
     .expect = R"(data.xml: the link "L" nests links deeper than 32 levels; the deeper ones are left out)"},

    // The banner: 300,000 one-pixel frames (6.9 MB) are cut to the frames kept, and play.
    {.name = "many_frame_banner",
     .plant = [](Sandbox&) {},
     .expect = R"(GIF: more than 1000 frames; playing the first 1000)",
     .routes = {{"/vevezevov/app/Controller/banner.gif", fileReply(testgif::manyFrameGif(300000, 2), "image/gif")}},
     .args = {"--frames", "600", "--verbose"},
     .maxRssMb = 300},

    // Encoded surrogates (ED A5 A5, a lone U+D965) in an id and a title read as U+FFFD and
    // never reach the log as raw bytes.
    {.name = "surrogate_bytes",
     .plant = [](Sandbox& s) {
         s.replace(s.appFile("Data/data.xml"), kSecondPage,
                   "<page id=\"x\xED\xA5\xA5\"><title>t\xED\xA5\xA5</title></page>\n" + std::string(kSecondPage));
     },
     .expect = R"(\*\*\* The versions are ok \*\*\*)",
     .check = [](const Sandbox&, const AppRun& run) { EXPECT_EQ(run.output.find("\xED\xA5"), std::string::npos); }},

    // Files that cannot be what they stand for: one line names the file and the fault.
    {.name = "folder_artwork",
     .plant = [](Sandbox& s) {
         fs::remove(s.appFile("Data/velandra.xml"));
         fs::create_directories(s.appFile("Data/velandra.xml"));
     },
     .expect = R"(velandra.xml:0: <>: the artwork file is a folder, not a file)"},
    {.name = "folder_artwork_bitmap",
     .plant = [](Sandbox& s) {
         fs::create_directories(s.appFile("Data/folder.png"));
         s.replace(s.appFile("Data/velandra.xml"), R"(<layer name="backdrop">)", R"(<layer name="backdrop"><bitmap src="folder.png"/>)");
     },
     .expect = R"(velandra.xml:[0-9]+: <bitmap>: cannot read bitmap "folder.png": it is a folder, not a file)"},
    {.name = "artwork_includes_itself",
     .plant = [](Sandbox& s) {
         s.replace(s.appFile("Data/velandra.xml"), R"(<include src="players.xml"/>)",
                   R"(<include src="velandra.xml"/><include src="players.xml"/>)");
     },
     .expect = R"(velandra.xml:[0-9]+: <include>: the file includes itself)"},
    {.name = "include_in_included_file",
     .plant = [](Sandbox& s) {
         s.replace(s.appFile("Data/players.xml"), "<symbol ", R"(<include src="controls.xml"/><symbol )");
     },
     .expect = R"(artwork: .*players.xml:[0-9]+: <include> is read from the main artwork file only; "controls.xml" is not included)"},

    // A 200 MB version answer: cut off at its cap, neither read nor stored.
    {.name = "huge_version_answer",
     .plant = [](Sandbox&) {},
     .expect = R"(Version check: The reply is larger than 65536 bytes)",
     .versionReply = hugeAnswer(200u << 20),
     .check = [](const Sandbox& s, const AppRun&) { expectStoredBelow(s.dataFile("objects/versionControll.json"), 70u << 10); }},

    // The version server names a local file as the store address: it is neither opened nor
    // stored, fresh or from a stored answer.
    {.name = "server_chosen_file",
     .plant = [](Sandbox& s) {
         serverChosenFile() = s.outsideFile("update.pdf").string();
         s.write(serverChosenFile(), "%PDF-1.4");
     },
     .expect = R"(The version answer names a store address that is not https or a store link; it is neither used nor stored)",
     .versionReply = [](const httplib::Request&, httplib::Response& res) {
         res.set_content(answerNamingFile(serverChosenFile()), "text/xml");
     },
     .check = [](const Sandbox& s, const AppRun& run) {
         EXPECT_EQ(run.output.find("Switch to the download url instantly"), std::string::npos);
         EXPECT_FALSE(fs::exists(s.dataFile("objects/versionControll.json")));
     }},
    {.name = "server_chosen_file_stored",
     .plant = [](Sandbox& s) {
         s.write(s.outsideFile("update.pdf"), "%PDF-1.4");
         const std::string key = "version" + s.siteUrl + "/version";
         s.write(s.dataFile("objects/versionControll.json"),
                 "{\"" + key + "\":\"" + answerNamingFile(s.outsideFile("update.pdf").string()) + "\"}");
     },
     .expect = R"(The stored version answer names a store address that is not https or a store link; it counts as unreadable)",
     .versionReply = [](const httplib::Request&, httplib::Response& res) { res.status = 500; },
     .check = [](const Sandbox&, const AppRun& run) {
         EXPECT_EQ(run.output.find("Switch to the download url instantly"), std::string::npos);
     }},

    // Redirects off the site, from the version check and the banner: not followed, and the
    // address off the site hears nothing.
    {.name = "redirect_off_site",
     .plant = [](Sandbox&) {},
     .expect = R"(Version check: Redirect to an address that is not https refused \(plain http only within this machine\))",
     .versionReply = offSiteRedirect("/version"),
     .routes = {{"/vevezevov/app/Controller/banner.gif", offSiteRedirect("/banner.gif")}},
     .check = [](const Sandbox&, const AppRun& run) {
         EXPECT_EQ(OffSite::instance().hits("/version"), 0);
         EXPECT_EQ(OffSite::instance().hits("/banner.gif"), 0);
         EXPECT_TRUE(anyLineMatches(run.output, R"(banner.gif\?[0-9]+ is not shown: fetch failed: Redirect to an address that is not https refused)"))
             << run.output;
     }},

    // Replies no HTTP server sends: each named for what it is.
    {.name = "endless_header_lines",
     .plant = [](Sandbox& s) { s.setConfig("version_controll_url", RawSite::instance().url("/no-status-line")); },
     .expect = R"(Version check: The reply is not HTTP \(Received HTTP/0.9 when not allowed\))"},
    {.name = "endless_header_line",
     .plant = [](Sandbox& s) { s.setConfig("version_controll_url", RawSite::instance().url("/one-long-line")); },
     .expect = R"(Version check: The reply's headers are too large)"},

    // A byte a second: the version check and the banner give up on their own.
    {.name = "trickling_replies",
     .plant = [](Sandbox&) {},
     .expect = R"(Version check: The reply came too slowly \(less than 100 bytes a second for 10 s\))",
     .versionReply = trickleReply,
     .routes = {{"/vevezevov/app/Controller/banner.gif", trickleReply}},
     .check = [](const Sandbox&, const AppRun& run) {
         EXPECT_TRUE(anyLineMatches(run.output, R"(banner.gif\?[0-9]+ is not shown: fetch failed: The reply came too slowly \(less than 100 bytes a second for 15 s\))"))
             << run.output;
     },
     .args = {"--frames", "900", "--verbose"},
     .timeoutS = 90},

    // One 291-byte picture of 6000 x 6600 pixels named twenty times: decoded once. Twenty copies
    // of it: refused at the second, past the artwork's pixel limit.
    {.name = "many_bitmaps_one_picture",
     .plant = [](Sandbox& s) {
         s.write(s.appFile("Data/huge.jpg"), testjpeg::hugeJpeg(6000, 6600));
         std::string items;
         for (int i = 0; i < 20; ++i) items += R"(<bitmap src="huge.jpg"/>)";
         s.replace(s.appFile("Data/velandra.xml"), R"(<layer name="backdrop">)", R"(<layer name="backdrop">)" + items);
     },
     .expect = R"(\*\*\* The versions are ok \*\*\*)"},
    {.name = "many_bitmaps_many_pictures",
     .plant = [](Sandbox& s) {
         std::string items;
         for (int i = 0; i < 20; ++i) {
             const std::string name = "huge" + std::to_string(i) + ".jpg";
             s.write(s.appFile("Data/" + name), testjpeg::hugeJpeg(6000, 6600));
             items += "<bitmap src=\"" + name + "\"/>";
         }
         s.replace(s.appFile("Data/velandra.xml"), R"(<layer name="backdrop">)", R"(<layer name="backdrop">)" + items);
     },
     .expect = R"(velandra.xml:[0-9]+: <bitmap>: cannot read bitmap "huge1.jpg": its 39600000 pixels would bring the artwork's pictures past 64000000 pixels in all)"},

    // 250,000 shapes in one layer (14 MB): the app starts in time linear in them.
    {.name = "wide_layer",
     .plant = [](Sandbox& s) {
         s.replace(s.appFile("Data/velandra.xml"), R"(<layer name="backdrop">)", R"(<layer name="backdrop">)" + manyShapes(250000));
     },
     .expect = R"(\*\*\* The versions are ok \*\*\*)",
     .maxRssMb = 1200},
};

// ---- the test

class HostileFiles : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFiles, EndsCleanlyAndTouchesNothing) {
    const HostileCase& c = GetParam();
    Sandbox box;
    Site site(c.versionReply, c.routes);
    box.siteUrl = site.url("");
    box.setConfig("version_controll_url", site.url("/version"));
    box.setConfig("makerHost", site.url(""));
    c.plant(box);
    if (HasFatalFailure()) return;

    const auto dataBefore = snapshot(box.data());
    const auto outsideBefore = snapshot(box.outside(), true);

    AppRun run;  // the last start, with the output of every start
    std::string output;
    int changedOutside = 0;
    for (int start = 0; start < c.starts; ++start) {
        if (start > 0 && c.beforeStart) c.beforeStart(box, start);
        if (HasFatalFailure()) return;
        const auto appNow = snapshot(box.app());
        const auto outsideNow = snapshot(box.outside(), true);
        std::atomic<bool> stop{false};
        std::thread meanwhile;
        if (c.meanwhile) meanwhile = std::thread([&] { c.meanwhile(box, stop); });
        run = runApp(box, c.args, c.timeoutS, c.addressSpaceMb);
        stop = true;
        if (meanwhile.joinable()) meanwhile.join();
        std::cout << c.name << (c.starts > 1 ? " start " + std::to_string(start + 1) : std::string()) << ": "
                  << run.seconds << " s, peak " << run.maxRssKb / 1024 << " MB, exit " << run.exitCode << "\n";

        const std::string tail = run.output.size() > 6000 ? run.output.substr(run.output.size() - 6000) : run.output;
        EXPECT_FALSE(run.timedOut) << "still running after " << c.timeoutS << " s\n" << tail;
        EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal << "\n" << tail;
        EXPECT_LE(run.maxRssKb / 1024, c.maxRssMb) << "peak memory";
        expectUnchanged(appNow, box.app(), false);
        if (snapshot(box.outside(), true) != outsideNow) ++changedOutside;
        output += run.output;
    }
    if (c.starts > 1) std::cout << c.name << ": " << changedOutside << " of " << c.starts << " starts changed files outside\n";
    run.output = std::move(output);
    const std::string tail = run.output.size() > 6000 ? run.output.substr(run.output.size() - 6000) : run.output;
    EXPECT_TRUE(anyLineMatches(run.output, c.expect)) << "no line matching /" << c.expect << "/ in:\n" << tail;

    expectUnchanged(dataBefore, box.data(), true);
    expectUnchanged(outsideBefore, box.outside(), false, true);
    EXPECT_EQ(snapshot(box.outside(), true).size(), outsideBefore.size()) << "something was made beside the link targets";
    if (c.check) c.check(box, run);
    if (HasFailure()) {
        box.keep = true;
        std::cout << "kept " << box.root() << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFiles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace
