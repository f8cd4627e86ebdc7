// The download-and-cache service against a real HTTP server on 127.0.0.1, and against the
// scripted network for the paths that need exact control.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>

#include "CacheTestEnv.h"
#include "platform/core/Trace.h"
#include "platform/net/FakeHttpTransport.h"

using namespace cachetest;
using netManager::urlSaver::URLSaver;
using netManager::urlSaver::URLSaverEvent;
using platform::String;

namespace {

// A file server on 127.0.0.1 that can be stopped and started again on the same port.
class LocalServer {
  public:
    // A joinable std::thread that is destroyed ends the process, so the server is stopped and its
    // thread joined even when a test returns early. After an explicit stop() this second call
    // finds no server_ and returns.
    ~LocalServer() { stop(); }

    // May be called while the server runs: the lock keeps the map whole against serve(), which
    // reads it on the server's threads. Putting the same path again replaces its body.
    void put(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(body);
    }
    // Stopping first makes a second start() a restart, since assigning over a joinable thread_
    // would end the process. Files and hit counts are members of this class, not of the httplib
    // server, so they survive it.
    void start() {
        stop();
        server_ = std::make_unique<httplib::Server>();
        server_->set_keep_alive_max_count(1);  // stop() need not wait for idle connections
        server_->Get(R"(/(.*))",
                     [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
        // The first start picks a free port; later ones take the same port again.
        if (port_ == 0)
            port_ = server_->bind_to_any_port("127.0.0.1");
        else
            ASSERT_TRUE(server_->bind_to_port("127.0.0.1", port_));
        // The port is bound before the thread starts, so url() gives the right address as soon as
        // start() returns. A failed ASSERT only leaves start(), not the test that called it.
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // Waits at most 1000 times 2 ms, about two seconds, for the accept loop, so that a request
        // or a stop() straight after start() meets a running server.
        for (int i = 0; i < 1000 && !server_->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The order matters: the thread runs inside *server_, so it has to be told to end and be
    // joined before the object is released.
    void stop() {
        if (!server_) return;
        server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    // Valid only after the first start(), since port_ is 0 until then. Because later starts reuse
    // the port, an address made once still names the same file, and the same record, after a
    // restart.
    String url(const std::string& path) const {
        return platform::fromUtf8("http://127.0.0.1:" + std::to_string(port_) + path);
    }
    // Counts requests, including those answered with 404. A path nobody asked for reads as 0,
    // because the map's operator[] adds a zero entry.
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }
    // "/broken" announces its whole length and closes the connection half way.
    std::atomic<bool> breakBodies{true};

  private:
    void serve(const httplib::Request& req, httplib::Response& res) {
        std::string body;
        {
            // The lock covers only the count and the copying of the body. Sending happens outside
            // it, so a slow reply does not block put(), hits() or another request.
            std::lock_guard lock(mutex_);
            ++hits_[req.path];
            auto it = files_.find(req.path);
            if (it == files_.end()) {
                // The 404 carries a page with text in it, so a client that looked only for a
                // non-empty body would take it for the file.
                res.status = 404;
                res.set_content("<html>not here</html>", "text/html");
                return;
            }
            body = it->second;
        }
        // Decided once per request: changing breakBodies later affects new requests, not one
        // already being sent.
        const bool breakIt = req.path == "/broken" && breakBodies;
        // The provider is called after serve() has returned, so the lambda shares ownership of the
        // body instead of pointing at a local.
        auto shared = std::make_shared<std::string>(std::move(body));
        // In pieces further apart than a frame, as over a slow line, so the client sees its
        // progress grow frame by frame.
        res.set_content_provider(shared->size(), "application/octet-stream",
                                 [shared, breakIt](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // For the 120 KiB body the limit is 40 KiB. The first piece,
                                     // at offset 0, sends 100 KiB; the next call comes at 100 KiB,
                                     // past the limit, and returns false, so 20 KiB of the
                                     // announced length stay unsent.
                                     if (breakIt && offset >= shared->size() / 3) return false;
                                     // A 300 KiB body goes out as three pieces of 100 KiB, with a
                                     // 50 ms pause before the second and the third; a short text
                                     // goes out at once.
                                     size_t n = std::min<size_t>(length, 100 * 1024);
                                     if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                     return sink.write(shared->data() + offset, n);
                                 });
    }

    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    // Guards files_ and hits_, which the test's thread and the server's threads both use.
    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> hits_;
};

// What one request told its listeners.
struct Heard {
    std::vector<double> progress;
    double total = 0;
    // Counters rather than flags, so that an event announced twice is noticed.
    int complete = 0, noInternet = 0;
    // Stays null when the saver hands over only the location of the copy, as one constructed with
    // true does.
    std::shared_ptr<platform::Bytes> bytes;
    String target;
    bool wasLoadedBefor = false;

    // Call this before load(), because a copy already on the disk can be announced before load()
    // returns. The listeners keep a pointer to this object, so it must not move or go away while
    // events can still arrive.
    void attach(URLSaver& s) {
        s.addEventListener(URLSaverEvent::LOADING, [this](platform::Event& e) {
            auto* u = e.as<URLSaverEvent>();
            progress.push_back(u->precent);
            total = u->totalBytes;
        });
        s.addEventListener(URLSaverEvent::NO_INTERNET, [this](platform::Event&) { ++noInternet; });
        s.addEventListener(URLSaverEvent::LOAD_COMPLETE, [this](platform::Event& e) {
            auto* u = e.as<URLSaverEvent>();
            ++complete;
            bytes = u->loadedBytes;
            target = u->offlineTarget;
            wasLoadedBefor = u->wasLoadedBefor;
            // Checked on every completion, downloaded or served from the disk: the progress it
            // reports is exactly 1 and the event does not bubble.
            EXPECT_EQ(u->precent, 1);
            EXPECT_FALSE(e.bubbles());
        });
    }
    // An empty text stands for no bytes as well as for zero bytes, so path-only requests are
    // checked through file() instead.
    std::string body() const { return bytes ? std::string(bytes->begin(), bytes->end()) : std::string(); }
    fs::path file() const {
        auto p = platform::files::pathFromUrl(target);
        return p ? *p : fs::path();
    }
};

// Bytes that depend on their position: each step adds 7 modulo 23, and every 251 bytes the
// sequence shifts by one. It repeats after 23 * 251 = 5773 bytes, which does not divide the
// server's 100 KiB piece, so lost or swapped pieces change the result.
std::string pattern(size_t n, char seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = char(seed + (i * 7 + i / 251) % 23);
    return s;
}

// Reads the saver's own store, under the same name and "/" path, with the address as given for the
// key. An address without a record gives undefined.
platform::Value record(const String& url) {
    return platform::PersistentObject::getLocal(URLSaver::recordsName, String(u"/"))->data.get(url);
}
platform::Value dateRecord(const String& url) {
    return platform::PersistentObject::getLocal(URLSaver::datesName, String(u"/"))->data.get(url);
}

// Counts regular files in subfolders too. The error_code overloads make a folder that does not
// exist yet count as 0 instead of throwing.
size_t filesIn(const fs::path& dir) {
    std::error_code ec;
    size_t n = 0;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) ++n;
    return n;
}

class URLSaverServer : public CacheEnvTest {
  protected:
    void SetUp() override {
        CacheEnvTest::SetUp();
        server.put("/files/doc.bin", pattern(300 * 1024, 'a'));
        server.put("/files/small.txt", "small file");
        server.put("/broken", pattern(120 * 1024, 'k'));
        // This path and the next differ only by a slash, which storageName drops, so the two
        // addresses ask for the same file name.
        server.put("/a/b.jpg", "first picture");
        server.put("/ab.jpg", "second picture");
        server.start();
    }
    void TearDown() override {
        // The server's threads are joined before the base class takes the environment down.
        server.stop();
        CacheEnvTest::TearDown();
    }
    LocalServer server;
};

}  // namespace

TEST_F(URLSaverServer, DownloadsWithProgressAndRecordsTheCopy) {
    const String url = server.url("/files/doc.bin");
    const std::string body = pattern(300 * 1024, 'a');
    URLSaver saver;
    Heard heard;
    heard.attach(saver);
    // False means that no kept copy was found and a download has begun; the result comes in later
    // frames.
    EXPECT_FALSE(saver.load(url));
    ASSERT_TRUE(stepUntil([&] { return heard.complete > 0; }));
    // A few more frames after completion would bring out a second LOAD_COMPLETE or a late failure.
    stepFrames(5);

    EXPECT_EQ(heard.complete, 1);
    EXPECT_EQ(heard.noInternet, 0);
    // The body arrives in three pieces 50 ms apart, so at least two progress events are due even
    // if two pieces fall into one frame.
    ASSERT_GE(heard.progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(heard.progress.begin(), heard.progress.end()));
    EXPECT_LE(heard.progress.back(), 1.0);
    EXPECT_EQ(heard.total, double(body.size()));
    EXPECT_FALSE(heard.wasLoadedBefor);
    EXPECT_EQ(heard.body(), body);
    EXPECT_EQ(heard.file().parent_path(), storageCache());
    EXPECT_EQ(readAll(heard.file()), body);
    EXPECT_EQ(filesIn(storageCache()), 1u);  // no temporary left beside it

    // The record holds the same file URL that the event handed over, so a later run can serve the
    // copy from it.
    EXPECT_EQ(record(url).toString(), heard.target);
    ASSERT_TRUE(dateRecord(url).isNumber());
    EXPECT_NEAR(dateRecord(url).asNumber(), platform::Clock::epochMs(), 60'000);
}

TEST_F(URLSaverServer, TheCopyIsServedWhenTheServerIsDown) {
    const String url = server.url("/files/small.txt");
    {
        // Constructed with true, the saver reports where the copy lies without loading its bytes.
        // The block ends its life before restart() replaces the environment's state.
        URLSaver first(true);
        Heard heard;
        heard.attach(first);
        first.load(url);
        ASSERT_TRUE(stepUntil([&] { return heard.complete > 0; }));
    }
    server.stop();
    restart();  // the records come back from the disk

    URLSaver pathOnly(true);
    Heard a;
    a.attach(pathOnly);
    EXPECT_TRUE(pathOnly.load(url));
    EXPECT_EQ(a.complete, 1);  // announced before load returned
    EXPECT_TRUE(a.wasLoadedBefor);
    EXPECT_EQ(a.bytes, nullptr);
    EXPECT_EQ(readAll(a.file()), "small file");

    URLSaver full;
    Heard b;
    b.attach(full);
    // True again, as a copy exists, but this saver also delivers the bytes, so completion is
    // waited for over frames rather than expected at once.
    EXPECT_TRUE(full.load(url));
    ASSERT_TRUE(stepUntil([&] { return b.complete > 0; }));
    EXPECT_TRUE(b.wasLoadedBefor);
    EXPECT_EQ(b.body(), "small file");
    // Only the very first download reached the server; neither later request tried it.
    EXPECT_EQ(server.hits("/files/small.txt"), 1);
}

TEST_F(URLSaverServer, NotFoundIsAFailureAndCachesNothing) {
    const String url = server.url("/missing.pdf");
    URLSaver saver(true);
    Heard heard;
    heard.attach(saver);
    EXPECT_FALSE(saver.load(url));
    ASSERT_TRUE(stepUntil([&] { return heard.noInternet > 0; }));
    EXPECT_EQ(heard.complete, 0);
    EXPECT_TRUE(record(url).isUndefined());
    EXPECT_EQ(filesIn(storageCache()), 0u);

    // Tried again every 10 s, each failure announced; cansel ends it.
    platform::Clock::advance(10'000);
    ASSERT_TRUE(stepUntil([&] { return heard.noInternet > 1; }));
    EXPECT_EQ(server.hits("/missing.pdf"), 2);
    // Without this the saver would go on retrying. The 20 s that follow would hold two more
    // attempts, so unchanged counts show that the timer is gone.
    saver.cansel();
    platform::Clock::advance(20'000);
    stepFrames(30);
    EXPECT_EQ(heard.noInternet, 2);
    EXPECT_EQ(server.hits("/missing.pdf"), 2);
    EXPECT_EQ(filesIn(storageCache()), 0u);
}

TEST_F(URLSaverServer, AServerKilledMidBodyLeavesNothingToServe) {
    const String url = server.url("/broken");
    {
        URLSaver saver(true);
        Heard heard;
        heard.attach(saver);
        saver.load(url);
        ASSERT_TRUE(stepUntil([&] { return heard.noInternet > 0; }));
        EXPECT_EQ(heard.complete, 0);
        // The first 100 KiB piece was delivered before the connection closed, so the cleanup is
        // checked on a download that had really begun.
        EXPECT_FALSE(heard.progress.empty());  // part of the body did arrive
        EXPECT_TRUE(record(url).isUndefined());
        EXPECT_EQ(filesIn(storageCache()), 0u);
    }
    // Asked again, it is downloaded, not served from a partial file.
    server.breakBodies = false;
    // A new saver for the same address. The first went out of scope above and took its pending
    // retry with it, so the two do not compete.
    URLSaver again;
    Heard heard;
    heard.attach(again);
    EXPECT_FALSE(again.load(url));
    ASSERT_TRUE(stepUntil([&] { return heard.complete > 0; }));
    EXPECT_FALSE(heard.wasLoadedBefor);
    EXPECT_EQ(heard.body(), pattern(120 * 1024, 'k'));
    EXPECT_EQ(readAll(heard.file()), pattern(120 * 1024, 'k'));
}

TEST_F(URLSaverServer, TriedAgainTenSecondsLaterOnceTheServerIsBack) {
    const String url = server.url("/files/small.txt");
    // Stopped only after the address was made; the port is kept, so the restarted server answers
    // at that same address.
    server.stop();
    URLSaver saver(true);
    Heard heard;
    heard.attach(saver);
    EXPECT_FALSE(saver.load(url));
    ASSERT_TRUE(stepUntil([&] { return heard.noInternet > 0; }));
    // The wait is measured on the virtual clock. The loop below stops 100 ms short of the ten
    // seconds, so that its last frame does not run into the retry.
    const double failedAt = platform::Clock::now();

    // Back up right after the failure, so zero hits during the wait mean that the saver did not
    // ask, not that the server was away.
    server.start();
    // Nothing happens before the 10 s are up, however many frames pass.
    while (platform::Clock::now() < failedAt + 9'900) stepFrames(1);
    EXPECT_EQ(heard.complete, 0);
    EXPECT_EQ(server.hits("/files/small.txt"), 0);

    ASSERT_TRUE(stepUntil([&] { return heard.complete > 0; }));
    EXPECT_GE(platform::Clock::now(), failedAt + 10'000);
    EXPECT_EQ(heard.noInternet, 1);
    EXPECT_EQ(server.hits("/files/small.txt"), 1);
    EXPECT_EQ(readAll(heard.file()), "small file");
}

TEST_F(URLSaverServer, AddressesWhoseNamesCollideGetTwoFiles) {
    const String first = server.url("/a/b.jpg"), second = server.url("/ab.jpg");
    // Makes sure the addresses really collide; if the naming changed, the rest would pass without
    // testing anything.
    ASSERT_EQ(URLSaver::storageName(first), URLSaver::storageName(second));
    URLSaver a(true), b(true);
    Heard ha, hb;
    ha.attach(a);
    hb.attach(b);
    a.load(first);
    // Neither has a file or a record when the second starts, so the names have to be kept apart
    // while both downloads are under way.
    b.load(second);  // both in flight at once
    ASSERT_TRUE(stepUntil([&] { return ha.complete && hb.complete; }));
    EXPECT_NE(ha.target, hb.target);
    EXPECT_EQ(readAll(ha.file()), "first picture");
    EXPECT_EQ(readAll(hb.file()), "second picture");

    // Each address keeps its own copy afterwards.
    server.stop();
    for (auto [url, body] : {std::pair{first, "first picture"}, std::pair{second, "second picture"}}) {
        URLSaver s(true);
        Heard h;
        h.attach(s);
        // With the server stopped, true can only come from a kept copy, and the body shows that it
        // is the one belonging to this address.
        EXPECT_TRUE(s.load(url));
        EXPECT_EQ(readAll(h.file()), body);
    }
}

TEST_F(URLSaverServer, NamesNeverLeaveTheCacheFolder) {
    struct Case {
        const char16_t* url;
        std::optional<String> fileName, extention;
    };
    const Case cases[] = {
        {u"http:/..", {}, {}},          {u"http:/.", {}, {}},
        {u"http:\\..", {}, {}},         {u"http://h/x", u"../../evil", {}},
        {u"http://h/x", u"..", {}},     {u"http://h/x", {}, u"/../../y"},
        {u"http://h/a\u0000b", {}, {}},
    };
    for (const Case& c : cases) {
        // storageName takes the file name before the extension, whereas load() takes the date, the
        // extension, the file name and then the folder.
        String name = URLSaver::storageName(c.url, c.fileName, c.extention);
        SCOPED_TRACE(platform::toUtf8(name));
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name, u".");
        EXPECT_NE(name, u"..");
        // The length 3 is given because the set ends with a NUL, which a plain literal would lose.
        EXPECT_EQ(name.find_first_of(String(u"/\\\0", 3)), String::npos);
    }

    // Through a real download with a hostile file name.
    URLSaver saver(true);
    Heard heard;
    heard.attach(saver);
    saver.load(server.url("/files/small.txt"), std::nullopt, std::nullopt, String(u"../../outside.txt"));
    ASSERT_TRUE(stepUntil([&] { return heard.complete > 0; }));
    EXPECT_EQ(heard.file().parent_path(), storageCache());
    // The cache lies two folders below root, so following the name as written would reach this
    // path, and climbing only one level would reach the next.
    EXPECT_FALSE(fs::exists(root / "outside.txt"));
    EXPECT_FALSE(fs::exists(root / "data" / "outside.txt"));

    // A relative address that climbs out of the application folder is not looked up there.
    writeAll(root / "secret.txt", "secret");
    URLSaver local(true);
    Heard hl;
    hl.attach(local);
    // "Data/.." cancels out and the second ".." climbs one folder above the application's. The
    // address is then handled as a download, which fails and leads to NO_INTERNET.
    EXPECT_FALSE(local.load(u"Data/../../secret.txt"));
    ASSERT_TRUE(stepUntil([&] { return hl.noInternet > 0; }));
    EXPECT_EQ(hl.complete, 0);
    local.cansel();
}

TEST(URLSaverNames, MadeFromTheAddress) {
    // The scheme and the slashes go, "?" becomes "Q" and "=" is dropped. Text without a slash
    // stays as it is.
    EXPECT_EQ(URLSaver::storageName(u"https://h/d/p.jpg?v=2"), u"hdp.jpgQv2");
    EXPECT_EQ(URLSaver::storageName(u"noslash"), u"noslash");

    String longUrl = u"https://example.com/" + String(150, u'a') + u"/tail.pdf";
    String cut = URLSaver::storageName(longUrl);
    // Without scheme and slashes the name has 11 + 150 + 8 = 169 characters. It is cut to 100 from
    // the front, so the end with its extension survives.
    EXPECT_EQ(cut.size(), 100u);
    EXPECT_TRUE(platform::endsWith(cut, u"tail.pdf"));
    EXPECT_EQ(URLSaver::storageName(longUrl, std::nullopt, String(u".PDF")), cut + u".PDF");  // after the cut

    // An extension counts as present only with its dot: "docPDF" still gets ".pdf", while
    // "doc.pdf" is not given a second one. A missing dot is supplied, and a given file name
    // replaces the one from the address.
    EXPECT_EQ(URLSaver::storageName(u"http://h/docPDF", std::nullopt, String(u".pdf")), u"hdocPDF.pdf");
    EXPECT_EQ(URLSaver::storageName(u"http://h/doc.pdf", std::nullopt, String(u"pdf")), u"hdoc.pdf");
    EXPECT_EQ(URLSaver::storageName(u"http://h/doc", std::nullopt, String(u"pdf")), u"hdoc.pdf");
    EXPECT_EQ(URLSaver::storageName(u"http://h/doc", String(u"mine"), String(u"mp3")), u"mine.mp3");

    // Long non-Latin names are cut to what the file system takes, keeping their end.
    String persian = URLSaver::storageName(u"http://h/" + String(100, u'\u0645'));
    // "h" and a hundred letters of two bytes each make 201 bytes in UTF-8, one more than allowed,
    // so a limit counted in characters alone is not enough.
    EXPECT_LE(platform::toUtf8(persian).size(), 200u);

    // The space and the non-Latin letter are escaped as UTF-8 bytes. "%41" is a valid escape and
    // stays, "%zz" is not, so its percent sign becomes "%25"; reserved signs such as "?", "&" and
    // "#" are kept.
    EXPECT_EQ(URLSaver::encodeURI(u"http://h/a b/%41%zz/\u0645?q=1&r=(x)#f"),
              "http://h/a%20b/%41%25zz/%D9%85?q=1&r=(x)#f");
}

// ---------------------------------------------------------------- scripted network

namespace {

class URLSaverFake : public CacheEnvTest {
  protected:
    void SetUp() override {
        CacheEnvTest::SetUp();
        net = platform::FakeHttpTransport::install();
    }
    // A copy on the disk with its records, as an earlier run leaves it.
    fs::path recordCopy(const String& url, const std::string& body, std::optional<double> date) {
        // The file gets the name the saver would choose itself and lies directly in the cache, so
        // the record passes the check on folders.
        fs::path file = storageCache() / platform::files::toPath(URLSaver::storageName(url));
        writeAll(file, body);
        platform::PersistentObject::getLocal(URLSaver::recordsName, String(u"/"))->data[url] =
            platform::Value(platform::files::fileUrl(file));
        // Without a date only the copy's record is written; a date already stored for the address
        // stays.
        if (date)
            platform::PersistentObject::getLocal(URLSaver::datesName, String(u"/"))->data[url] =
                platform::Value(*date);
        return file;
    }
    std::shared_ptr<platform::FakeHttpTransport> net;
};

}  // namespace

TEST_F(URLSaverFake, EmptyAddressDoesNothing) {
    platform::TraceCapture log;
    URLSaver saver;
    Heard heard;
    heard.attach(saver);
    EXPECT_FALSE(saver.load(u""));
    stepFrames(3);
    EXPECT_TRUE(log.contains("Requested Url is ''. are you serius??"));
    EXPECT_EQ(heard.complete + heard.noInternet, 0);
    EXPECT_TRUE(net->requests.empty());
}

TEST_F(URLSaverFake, ShippedFilesAreCopiedOnceAndNeverRecorded) {
    writeAll(appDir / "Data" / "pics" / "p.png", "png bytes");
    URLSaver saver(true);
    Heard heard;
    heard.attach(saver);
    EXPECT_TRUE(saver.load(u"Data/pics/p.png"));
    // Served inside load(), with no frame stepped: copying a shipped file needs no network.
    EXPECT_EQ(heard.complete, 1);
    EXPECT_TRUE(heard.wasLoadedBefor);
    // The relative folders are kept below the cache, unlike a web address, whose slashes are
    // dropped to make one flat name.
    EXPECT_EQ(heard.file(), storageCache() / "Data" / "pics" / "p.png");
    EXPECT_EQ(readAll(heard.file()), "png bytes");
    EXPECT_TRUE(record(u"Data/pics/p.png").isUndefined());

    // An absolute path is served as it lies.
    URLSaver abs;
    Heard ha;
    ha.attach(abs);
    EXPECT_TRUE(abs.load(platform::files::toString(appDir / "Data" / "pics" / "p.png")));
    ASSERT_TRUE(stepUntil([&] { return ha.complete > 0; }));
    EXPECT_EQ(ha.body(), "png bytes");
    // The target is the given file itself, so no copy was made in the cache.
    EXPECT_EQ(ha.file(), appDir / "Data" / "pics" / "p.png");
    EXPECT_TRUE(net->requests.empty());
}

TEST_F(URLSaverFake, AnUndatedCopyIsServedWhileARefreshIsStopped) {
    const String url = u"https://cdn.example/pic.jpg";
    recordCopy(url, "old picture", std::nullopt);
    net->respond(url, [] {
        auto r = platform::FakeHttpReply::text(u"new picture");
        // Holding the reply keeps the refresh open until release(), which makes it visible whether
        // the saver cancelled it.
        r.hold = true;
        return r;
    }());
    URLSaver saver(true);
    Heard heard;
    heard.attach(saver);
    EXPECT_TRUE(saver.load(url));
    EXPECT_EQ(heard.complete, 1);
    // An undated copy is handed over but not reported as loaded before, because its age is unknown
    // and a refresh was started for it.
    EXPECT_FALSE(heard.wasLoadedBefor);
    ASSERT_EQ(net->requests.size(), 1u);
    EXPECT_EQ(net->cancelled, 1);  // the refresh ended with the hand-over
    // An answer arriving after the cancel must neither replace the copy nor announce a second
    // completion.
    net->release(url, platform::FakeHttpReply::text(u"new picture"));
    stepFrames(5);
    EXPECT_EQ(readAll(heard.file()), "old picture");
    EXPECT_EQ(heard.complete, 1);

    // A dated copy with the default acceptable date: no download at all.
    recordCopy(url, "old picture", 1000.0);
    URLSaver dated(true);
    Heard hd;
    hd.attach(dated);
    EXPECT_TRUE(dated.load(url));
    EXPECT_TRUE(hd.wasLoadedBefor);
    EXPECT_EQ(net->requests.size(), 1u);
    // ... unless the caller's date is later than the copy's.
    URLSaver stale(true);
    // The copy is dated 1000 and the caller accepts nothing older than 2000, so a request goes out
    // and the count rises from 1 to 2.
    stale.load(url, 2000.0);
    EXPECT_EQ(net->requests.size(), 2u);
}

TEST_F(URLSaverFake, ACopyGoneFromTheDiskIsDownloadedAgain) {
    const String url = u"https://cdn.example/gone.jpg";
    fs::path file = recordCopy(url, "was here", 1000.0);
    // Only the file goes; its record and date stay, so the saver has to look at the disk before
    // trusting them.
    fs::remove(file);
    net->respond(url, platform::FakeHttpReply::text(u"fresh"));
    platform::TraceCapture log;
    URLSaver saver(true);
    Heard heard;
    heard.attach(saver);
    saver.load(url);
    ASSERT_TRUE(stepUntil([&] { return heard.complete > 0; }));
    EXPECT_TRUE(log.contains("Offline url is not exists : "));
    EXPECT_TRUE(log.contains("So I have to download it again from https://cdn.example/gone.jpg"));
    EXPECT_FALSE(heard.wasLoadedBefor);
    EXPECT_EQ(readAll(heard.file()), "fresh");
}

TEST_F(URLSaverFake, ACopyReplacedByALinkIsDownloadedAgainAndTheTargetKept) {
    const String url = u"https://cdn.example/linked.jpg";
    fs::path file = recordCopy(url, "was here", 1000.0);
    // Three parents up from the copy is the folder above the data folder, well outside the cache.
    const fs::path target = file.parent_path().parent_path().parent_path() / "elsewhere.txt";
    { std::ofstream(target) << "not the app's"; }
    // A link cannot be created where a file exists, so the copy makes room first. The record still
    // names this path.
    fs::remove(file);
    fs::create_symlink(target, file);
    net->respond(url, platform::FakeHttpReply::text(u"fresh"));
    URLSaver saver(true);
    Heard heard;
    heard.attach(saver);
    saver.load(url);
    ASSERT_TRUE(stepUntil([&] { return heard.complete > 0; }));
    EXPECT_FALSE(heard.wasLoadedBefor);
    EXPECT_FALSE(fs::is_symlink(heard.file()));
    EXPECT_EQ(readAll(heard.file()), "fresh");
    // Writing through the link would have put "fresh" in here; the download has to replace the
    // link itself.
    EXPECT_EQ(readAll(target), "not the app's");
}

TEST_F(URLSaverFake, DeletingForgetsTheCopy) {
    const String url = u"https://cdn.example/d.jpg";
    fs::path file = recordCopy(url, "copy", 5.0);
    // Removes the file and both records. The second call below returns false because no record is
    // left to lead to a file.
    EXPECT_TRUE(URLSaver::deletFileIfExists(url));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(record(url).isUndefined());
    EXPECT_TRUE(dateRecord(url).isUndefined());
    platform::TraceCapture log;
    EXPECT_FALSE(URLSaver::deletFileIfExists(url));
    EXPECT_TRUE(log.contains("i can not find your image"));

    net->respond(url, platform::FakeHttpReply::text(u"again"));
    URLSaver saver(true);
    EXPECT_FALSE(saver.load(url));
    EXPECT_EQ(net->requests.size(), 1u);

    // Older than a date: only those go.
    fs::path oldFile = recordCopy(u"https://cdn.example/old", "o", 100.0);
    fs::path newFile = recordCopy(u"https://cdn.example/new", "n", 900.0);
    // The dates are 100 and 900, so a limit of 500 takes the first copy and leaves the second.
    URLSaver::deleteDatasOlderThan(500);
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_TRUE(fs::exists(newFile));
}

TEST_F(URLSaverFake, FolderForTheCopy) {
    const String url = u"https://cdn.example/book.pdf";
    net->respond(url, platform::FakeHttpReply::text(u"%PDF"));
    struct Case {
        const char* name;
        platform::PermissionStatus permission;
        platform::PlatformKind kind;
        std::optional<String> extention;
        bool special;
        fs::path expected;
    };
    // The home folder is used only for a pdf, with permission, off iOS, and the extension counts
    // with or without its dot. A folder given by the caller wins over that choice.
    const fs::path home = root / "home" / "offlines", storage = storageCache(),
                   music = root / "home" / "Zerimo" / "Music";
    const Case cases[] = {
        {"pdf, permission granted", platform::PermissionStatus::Granted, platform::PlatformKind::Desktop,
         u"pdf", false, home},
        {"pdf, no permission", platform::PermissionStatus::Denied, platform::PlatformKind::Desktop, u".pdf",
         false, storage},
        {"pdf on iOS", platform::PermissionStatus::Granted, platform::PlatformKind::IOS, u"pdf", false,
         storage},
        {"not a pdf",
         platform::PermissionStatus::Granted,
         platform::PlatformKind::Desktop,
         {},
         false,
         storage},
        {"folder given", platform::PermissionStatus::Granted, platform::PlatformKind::Desktop, u"pdf", true,
         music},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row uses the same address, so the copy left by the row before has to go; otherwise
        // it could be served and no folder would be chosen.
        URLSaver::deletFileIfExists(url);
        DevicePrefrence::resetForTests();
        platform::PlatformInfo::setKind(c.kind);
        platform::StoragePermission::setCurrent(
            std::make_shared<platform::TestStoragePermission>(c.permission));
        URLSaver saver(true);
        Heard heard;
        heard.attach(saver);
        saver.load(url, std::nullopt, c.extention, std::nullopt,
                   c.special ? std::optional(music) : std::nullopt);
        ASSERT_TRUE(stepUntil([&] { return heard.complete > 0; }));
        EXPECT_EQ(heard.file().parent_path(), c.expected);
    }
}

TEST_F(URLSaverFake, ACopyThatCannotBeWrittenIsRetriedALimitedTime) {
    const String url = u"https://cdn.example/big.bin";
    net->respond(url, platform::FakeHttpReply::text(u"content"));
    // The download itself succeeds and only writing the file fails, which takes a different path
    // from a network failure.
    platform::files::setFaults({.failRename = false, .failWrite = true});
    URLSaver saver(true);
    Heard heard;
    heard.attach(saver);
    saver.load(url);
    ASSERT_TRUE(stepUntil([&] { return heard.noInternet > 0; }));
    stepFrames(10);
    platform::files::setFaults({});
    // One first request and maxRestarts repeats. The failure is announced once, after the last of
    // them, not for each attempt.
    EXPECT_EQ(net->requests.size(), size_t(URLSaver::maxRestarts + 1));
    EXPECT_EQ(heard.noInternet, 1);
    EXPECT_EQ(heard.complete, 0);
    EXPECT_TRUE(record(url).isUndefined());
}

TEST_F(URLSaverFake, AnEmptyReplyIsAFailureAndADroppedRequestStops) {
    const String url = u"https://cdn.example/empty";
    net->respond(url, platform::FakeHttpReply::text(u""));
    {
        URLSaver saver(true);
        Heard heard;
        heard.attach(saver);
        saver.load(url);
        ASSERT_TRUE(stepUntil([&] { return heard.noInternet > 0; }));
        EXPECT_EQ(heard.complete, 0);
    }  // destroyed: its retry goes with it
    // Thirty seconds would hold three retries of a living saver; the request count staying at 1
    // shows that the destructor removed the timer.
    platform::Clock::advance(30'000);
    stepFrames(10);
    EXPECT_EQ(net->requests.size(), 1u);

    auto held = platform::FakeHttpReply::text(u"x");
    held.hold = true;
    net->respond(u"https://cdn.example/held", held);
    {
        URLSaver saver;
        // The reply is held, so the saver is destroyed with its request still open, and that has
        // to cancel it.
        saver.load(u"https://cdn.example/held");
    }
    EXPECT_EQ(net->cancelled, 1);
}

// Records lie in the data folder, where anything may have been written: a record counts only
// when its file lies in a folder copies are written to, and deleting never reaches further.
TEST_F(URLSaverFake, ARecordCountsOnlyInAFolderOfCopies) {
    const fs::path outside = root / "outside" / "id_rsa", music = root / "home" / "Zerimo" / "Music",
                   climb = storageCache() / ".." / ".." / "outside" / "id_rsa";
    struct Case {
        const char* name;
        fs::path file;
        bool special;          // the request is given the Music folder
        bool served;           // the recorded file is handed over, with no download
        bool deleted;          // class-level deleting takes the file away
        // Lets a row store text that differs from the plain file URL, such as one with ".." in it,
        // while file still names the real file to check.
        String recorded = {};  // the record's text, when not the file's URL
    };
    const Case cases[] = {
        {"a file outside", outside, false, false, false},
        {"climbing out with ..", outside, false, false, false, platform::files::fileUrl(climb)},
        {"a plain path climbing out", outside, false, false, false, platform::files::toString(climb)},
        {"a folder beside the cache", root / "data" / "offlines2" / "a.jpg", false, false, false},
        {"another request's folder", music / "b.mp3", false, false, false},
        {"in the cache", storageCache() / "c.jpg", false, true, true},
        {"in the home cache", root / "home" / "offlines" / "d.pdf", false, true, true},
        {"in the folder given", music / "e.mp3", true, true, false},
    };
    auto recorded = [](const Case& c) {
        return platform::Value(c.recorded.empty() ? platform::files::fileUrl(c.file) : c.recorded);
    };
    auto records = platform::PersistentObject::getLocal(URLSaver::recordsName, String(u"/"));
    auto dates = platform::PersistentObject::getLocal(URLSaver::datesName, String(u"/"));
    auto urlOf = [&](const Case& c) {
        // The row's number comes from its address within cases, so c must refer to an element of
        // that array; a copy would give a meaningless number. The separate addresses keep the
        // rows' records apart.
        return u"https://cdn.example/row" + platform::fromUtf8(std::to_string(&c - cases)) + u".bin";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const String url = urlOf(c);
        writeAll(c.file, "planted");
        records->data[url] = recorded(c);
        // With a date, and no later one asked for, an accepted copy needs no refresh, so any
        // request counted below means that the record was refused.
        dates->data[url] = platform::Value(1000.0);
        net->respond(url, platform::FakeHttpReply::text(u"fresh"));
        // Requests add up over all rows, so each row compares with the count it started from.
        const size_t asked = net->requests.size();
        platform::TraceCapture log;
        URLSaver saver;
        Heard heard;
        heard.attach(saver);
        // The Music folder counts only for a request that names it: "b.mp3" is refused and "e.mp3"
        // served, although both lie in the same place.
        saver.load(url, std::nullopt, std::nullopt, std::nullopt,
                   c.special ? std::optional(music) : std::nullopt);
        ASSERT_TRUE(stepUntil([&] { return heard.complete > 0; }));
        EXPECT_EQ(heard.body(), c.served ? "planted" : "fresh");
        EXPECT_EQ(heard.wasLoadedBefor, c.served);
        EXPECT_EQ(net->requests.size(), asked + (c.served ? 0 : 1));
        EXPECT_EQ(log.contains(platform::toUtf8(u"The copy recorded for " + url)), !c.served);
        if (!c.served) {
            // A refused record sends the new download to the default cache, not to the recorded
            // place, and the planted file keeps its content.
            EXPECT_EQ(heard.file().parent_path(), storageCache());
            EXPECT_EQ(readAll(c.file), "planted");
        }
    }

    // Every record planted again and old: each is forgotten, its file deleted only in a cache.
    for (const Case& c : cases) {
        // The first pass replaced the refused records with those of the new downloads, so the
        // files, records and dates are all written again.
        writeAll(c.file, "planted");
        records->data[urlOf(c)] = recorded(c);
        dates->data[urlOf(c)] = platform::Value(100.0);
    }
    URLSaver::deleteDatasOlderThan(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Class-level deleting knows only the two caches, not a folder some request was given, so
        // even the copy that was served from Music stays on the disk.
        EXPECT_EQ(fs::exists(c.file), !c.deleted);
        EXPECT_TRUE(record(urlOf(c)).isUndefined());
    }
}
