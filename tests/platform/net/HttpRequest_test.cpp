// HttpRequest over libcurl against a real server on 127.0.0.1, and the scripted double.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/core/Trace.h"
#include "platform/net/FakeHttpTransport.h"
#include "platform/net/HttpRequest.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/InFlight.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Steps the frame loop (on the virtual clock: each step waits for the transfers in flight)
// until the condition holds.
template <class Pred>
bool stepUntil(Pred done, int maxSteps = 3000) {
    // The default of 3000 steps is 100 s of virtual time at 30 frames a second, a bound against
    // hanging and not a delay that is expected.
    for (int i = 0; i < maxSteps; ++i) {
        if (done()) return true;
        FrameLoop::instance().step();
    }
    // Asked once more because the last step may be the one that made the condition true.
    return done();
}

void stepFor(int steps) {
    for (int i = 0; i < steps; ++i) FrameLoop::instance().step();
}

// For what the server sees, which no frame tells: waits in real time.
template <class Pred>
bool serverSees(Pred done, std::chrono::milliseconds limit = 5000ms) {
    // Uses the real clock on purpose: the tests run on a virtual one, which does not move while
    // nobody steps frames.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    return done();
}

// Everything a request told its listeners, and on which thread.
struct Recorder {
    std::vector<std::string> events;
    std::vector<std::pair<double, double>> progress;
    // -1 means that no such event came. It has to differ from 0, which is the error number of a
    // failure without an HTTP status.
    int status = -1;
    int errorID = -1;
    std::string errorText;
    bool offThread = false;
    // The thread that builds the recorder is the test's own, which is also the one that steps the
    // frame loop. Events must arrive on it and not on a transfer thread.
    std::thread::id loopThread = std::this_thread::get_id();

    void attach(HttpRequest& r) {
        // Makes one listener per event name. The listeners keep a pointer to this recorder and to
        // the name, so the names must be literals and the recorder must not be moved or destroyed
        // while the request can still send events.
        auto note = [this](const char* name) {
            return [this, name](Event& e) {
                if (std::this_thread::get_id() != loopThread) offThread = true;
                events.push_back(name);
                // as<>() gives null for an event of another type, so a single listener body serves
                // the five events and picks up just the details that are there.
                if (auto* p = e.as<ProgressEvent>()) progress.emplace_back(p->bytesLoaded, p->bytesTotal);
                if (auto* s = e.as<HttpStatusEvent>()) status = s->status;
                if (auto* x = e.as<ErrorEvent>()) {
                    errorID = x->errorID;
                    errorText = toUtf8(x->text);
                }
            };
        };
        r.addEventListener(HttpRequest::OPEN, note("open"));
        r.addEventListener(HttpRequest::PROGRESS, note("progress"));
        r.addEventListener(HttpRequest::HTTP_STATUS, note("httpStatus"));
        r.addEventListener(HttpRequest::COMPLETE, note("complete"));
        r.addEventListener(HttpRequest::IO_ERROR, note("ioError"));
    }
    // Looks at the last event only. Anything sent after the completion or error makes this false
    // again, so such a stray event is noticed if it arrives before the check.
    bool finished() const {
        return !events.empty() && (events.back() == "complete" || events.back() == "ioError");
    }
    int count(const std::string& name) const { return int(std::count(events.begin(), events.end(), name)); }
};

constexpr size_t kBigSize = 2 * 1024 * 1024;

// A listening socket on 127.0.0.1 (of this type and flags) and its port.
int listenOnLoopback(int type, int& port) {
    // The type may carry flags such as SOCK_NONBLOCK, which Linux accepts in the same argument.
    // The caller owns the descriptor returned and has to close it.
    int fd = socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the kernel picks a free one. getsockname below reads
    // back which one it was.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 4);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Runs two HTTP servers and one bare listening socket for the whole suite, each on a port the
// system picks. The handlers run on server threads and reach the shared state through static
// members, which is why the flags and the counter they change or poll are atomic.
class LocalServer : public ::testing::Test {
  protected:
    // Routes are registered before the server starts to listen. Some of them use offsitePort_ and
    // ftpPort_, which are set further down; that works because a handler reads them when a request
    // comes and not when it is registered.
    static void SetUpTestSuite() {
        server_ = new httplib::Server();
        auto& s = *server_;
        // The text goes beyond ASCII so that the decoding from UTF-8 is tested along with the
        // transfer.
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello, \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "text/plain; charset=utf-8");
        });
        // Sends back type, probe header and body with bars between them. A header that did not
        // arrive leaves nothing between its bars, as in "type||x".
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(
                req.get_header_value("Content-Type") + "|" + req.get_header_value("X-Probe") + "|" + req.body,
                "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        // A large body sent in pieces further apart than a frame, so several frames see it grow.
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kBigSize, "application/octet-stream",
                                     [](size_t offset, size_t length, httplib::DataSink& sink) {
                                         // `length` is what remains of the body, so the last piece
                                         // cannot overrun it. 2 MiB in pieces of 256 KiB makes 8
                                         // pieces: the first goes out at once and seven follow 40
                                         // ms apart, about 280 ms in all. Offset 0 gives the
                                         // letter 'a', which the test looks for in the first byte.
                                         std::string chunk(std::min<size_t>(length, 256 * 1024),
                                                           char('a' + offset % 26));
                                         if (offset > 0) std::this_thread::sleep_for(40ms);
                                         return sink.write(chunk.data(), chunk.size());
                                     });
        });
        // Answers after a while, as a loaded machine might.
        s.Get("/late-hello", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(150ms);
            res.set_content("hello", "text/plain");
        });
        // Answers nothing for a long while.
        s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Waits up to 300 x 10 ms = 3 s, in short naps so that the teardown can end it early
            // through the flag.
            for (int i = 0; i < 300 && !stopping_; ++i) std::this_thread::sleep_for(10ms);
            res.set_content("late", "text/plain");
        });
        // Keeps sending a byte now and then, for a long while.
        s.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                // At one byte every 20 ms this ends after 201 bytes, roughly 4 s, which is far
                // beyond the 300 ms total limit it is tested with.
                if (stopping_ || offset > 200) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(20ms);
                return sink.write("x", 1);
            });
        });
        // Streams until the client goes away; notes when it does.
        s.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 // The limit of 200 MiB is a backstop. At 16 KiB
                                                 // every 2 ms it takes more than 25 s to reach, so a
                                                 // test that sees the stream end early knows that the
                                                 // client hung up.
                                                 if (stopping_ || offset > 200u * 1024 * 1024) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::string chunk(16 * 1024, 'z');
                                                 std::this_thread::sleep_for(2ms);
                                                 // A failed write is how the server learns that the
                                                 // connection is gone. Returning false ends the
                                                 // reply.
                                                 if (!sink.write(chunk.data(), chunk.size())) {
                                                     streamAborted_ = true;
                                                     return false;
                                                 }
                                                 return true;
                                             });
        });
        s.Get("/to-hello",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        s.Get("/to-nowhere", [](const httplib::Request&, httplib::Response& res) {
            // The address has an opening bracket without its closing one, so it cannot be parsed
            // as a host.
            res.status = 302;
            res.set_header("Location", "http://[::1");
        });
        // Off the site: 127.0.0.2 stands for another host.
        s.Get("/to-offsite", [](const httplib::Request&, httplib::Response& res) {
            // The redirect carries a body of its own so that a test can tell if this text is ever
            // handed over as the answer.
            res.set_content("a redirect's own body", "text/plain");
            res.set_redirect("http://127.0.0.2:" + std::to_string(offsitePort_) + "/latest/meta-data");
        });
        // The digits in the path become the status of the redirect, so "/post-307" answers 307
        // with /method as the next hop.
        s.Post(R"(/post-(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect("/method", std::stoi(req.matches[1]));
        });
        // Answers with the method and body that arrived, which shows what a POST turned into on
        // its way through a redirect.
        auto method = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + "|" + req.body, "text/plain");
        };
        s.Get("/method", method);
        s.Post("/method", method);
        // A byte every 100 ms, for 10 s.
        s.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (stopping_ || offset >= 100) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(100ms);
                return sink.write("x", 1);
            });
        });
        offsite_ = new httplib::Server();
        // Accepts any path and counts the visit, so a test can prove that a refused redirect never
        // reached this server.
        offsite_->Get(".*", [](const httplib::Request&, httplib::Response& res) {
            ++offsiteHits_;
            res.set_content("metadata", "text/plain");
        });
        offsitePort_ = offsite_->bind_to_any_port("127.0.0.2");
        offsiteThread_ = new std::thread([] { offsite_->listen_after_bind(); });
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        // Points at a socket of ours that only notes whether anyone connected.
        s.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("ftp://127.0.0.1:" + std::to_string(ftpPort_) + "/secret");
        });
        // Non-blocking, because a test later calls accept() on it to show that nobody connected. A
        // blocking socket would wait there for ever.
        ftpFd_ = listenOnLoopback(SOCK_STREAM | SOCK_NONBLOCK, ftpPort_);
        port_ = s.bind_to_any_port("127.0.0.1");
        thread_ = new std::thread([] { server_->listen_after_bind(); });
        // Gives both servers up to a second (500 x 2 ms) to start, since each is started on a
        // thread of its own.
        for (int i = 0; i < 500 && !(server_->is_running() && offsite_->is_running()); ++i)
            std::this_thread::sleep_for(2ms);
    }

    static void TearDownTestSuite() {
        // Raised first so that handlers in their waiting loops finish soon. The threads are joined
        // before the servers are deleted because they are still running inside them until then.
        stopping_ = true;
        server_->stop();
        thread_->join();
        delete thread_;
        delete server_;
        offsite_->stop();
        offsiteThread_->join();
        delete offsiteThread_;
        delete offsite_;
        close(ftpFd_);
    }

    void SetUp() override {
        // On the virtual clock a frame waits for the transfers in flight and not for time to pass,
        // so the number of steps does not depend on the machine's speed.
        Clock::useVirtual(true);
        Clock::reset();
        FrameLoop::instance().reset();
        HttpRequest::resetTransport();
        // The flag is static and would otherwise still hold what the test before left in it.
        streamAborted_ = false;
    }
    void TearDown() override {
        HttpRequest::resetTransport();
        // The clock setting is global, so it is put back for tests that rely on real time.
        Clock::useVirtual(false);
    }

    static String url(const std::string& path) {
        return fromUtf8("http://127.0.0.1:" + std::to_string(port_) + path);
    }

    static inline httplib::Server* server_ = nullptr;
    static inline std::thread* thread_ = nullptr;
    static inline int port_ = 0;
    static inline int ftpFd_ = -1;
    static inline int ftpPort_ = 0;
    static inline httplib::Server* offsite_ = nullptr;
    static inline std::thread* offsiteThread_ = nullptr;
    static inline int offsitePort_ = 0;
    // Grows over the whole suite and is not reset between tests, so compare differences and not
    // the value itself.
    static inline std::atomic<int> offsiteHits_{0};
    static inline std::atomic<bool> stopping_{false};
    static inline std::atomic<bool> streamAborted_{false};
};

TEST_F(LocalServer, GetDeliversTextOnTheLoopThreadInOrder) {
    auto req = HttpRequest::create();
    Recorder rec;
    rec.attach(*req);
    req->load(HttpRequestData::get(url("/hello")));
    // A caller may attach its listeners after load() has been called, since the first event waits
    // for a frame.
    EXPECT_TRUE(rec.events.empty()) << "nothing is told inside load()";
    ASSERT_TRUE(stepUntil([&] { return rec.finished(); }));

    EXPECT_EQ(rec.events.front(), "open");
    EXPECT_EQ(rec.events.back(), "complete");
    EXPECT_EQ(rec.count("httpStatus"), 1);
    EXPECT_EQ(rec.status, 200);
    EXPECT_FALSE(rec.offThread);
    EXPECT_EQ(req->text(), u"hello, سلام");
    EXPECT_EQ(req->status(), 200);
    // The server sends the name as "Content-Type", so finding it in lower case shows that the case
    // of header names does not matter.
    EXPECT_NE(req->responseHeader(u"content-type").find(u"text/plain"), String::npos);
    EXPECT_FALSE(req->isLoading());
}

// The virtual clock waits for the transfer: a reply the server takes its time over still
// lands on the frame after the request, and a frame with nothing in flight waits for nothing.
TEST_F(LocalServer, ASlowReplyLandsOnTheNextFrame) {
    auto req = HttpRequest::create();
    Recorder rec;
    rec.attach(*req);
    req->load(HttpRequestData::get(url("/late-hello")));
    // Exactly one step, although the server takes 150 ms to answer: the frame itself has to wait
    // for the reply.
    FrameLoop::instance().step();
    ASSERT_TRUE(rec.finished());
    EXPECT_EQ(rec.events.back(), "complete");
    EXPECT_EQ(req->text(), u"hello");
    // A transfer still counted here would make the later frames wait for something that has
    // already ended.
    EXPECT_EQ(InFlight::count(), 0u);
    const auto started = std::chrono::steady_clock::now();
    // If these frames followed the real clock they would take a full second, twice the limit
    // checked below.
    stepFor(30);  // a second of virtual time
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms) << "idle frames follow no real clock";
}

TEST_F(LocalServer, PostSendsBodyTypeAndHeaders) {
    auto req = HttpRequest::create();
    Recorder rec;
    rec.attach(*req);
    auto data = HttpRequestData::post(url("/echo"), u"{\"AppId\":\"com.example.app\"}", u"application/json");
    data.headers.emplace_back(u"X-Probe", u"42");
    req->load(data);
    ASSERT_TRUE(stepUntil([&] { return rec.finished(); }));
    EXPECT_EQ(rec.events.back(), "complete");
    EXPECT_EQ(req->text(), u"application/json|42|{\"AppId\":\"com.example.app\"}");
}

TEST_F(LocalServer, HeaderWithLineBreakIsNotSent) {
    // Created before the request is loaded so that the refusal is caught whenever it is logged.
    TraceCapture log;
    auto req = HttpRequest::create();
    Recorder rec;
    rec.attach(*req);
    auto data = HttpRequestData::post(url("/echo"), u"x");
    // Written out as it stands, this value would end its own line and start a second header. The
    // header must be dropped whole while the request still goes out, which is why the answer below
    // has nothing between its bars.
    data.headers.emplace_back(u"X-Probe", u"1\r\nX-Evil: 1");
    req->load(data);
    ASSERT_TRUE(stepUntil([&] { return rec.finished(); }));
    // The type in front is the default for a post that names none.
    EXPECT_EQ(req->text(), u"application/x-www-form-urlencoded||x");
    EXPECT_TRUE(log.contains("HTTP header refused"));
}

TEST_F(LocalServer, LargeBodyReportsGrowingProgressWithTotal) {
    auto req = HttpRequest::create();
    Recorder rec;
    rec.attach(*req);
    auto data = HttpRequestData::get(url("/big"));
    data.dataFormat = HttpDataFormat::Binary;
    req->load(data);
    ASSERT_TRUE(stepUntil([&] { return rec.finished(); }));
    ASSERT_EQ(rec.events.back(), "complete");
    // With a single report the loop below would compare nothing and pass without having proved any
    // growth.
    ASSERT_GE(rec.progress.size(), 2u);
    for (size_t i = 1; i < rec.progress.size(); ++i)
        EXPECT_GT(rec.progress[i].first, rec.progress[i - 1].first);
    // The last report has to show the full size, so a progress bar reaches its end before the
    // completion is told.
    EXPECT_EQ(rec.progress.back().first, double(kBigSize));
    EXPECT_EQ(rec.progress.back().second, double(kBigSize));
    EXPECT_EQ(req->bytes().size(), kBigSize);
    EXPECT_EQ(req->bytes()[0], 'a');
}

TEST_F(LocalServer, FailuresAreIoErrors) {
    // A port nobody listens on: bound once for its number, then released.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int closedPort = ntohs(addr.sin_port);
    // Once closed, the number belongs to a port without a listener, and a connection to it is
    // refused.
    close(fd);

    struct Case {
        const char* name;
        String address;
        int status;
    };
    // The status is also the error number expected: 404 for a reply that came with that status,
    // and 0 where the failure is not an HTTP status, such as a refused connection, a refused
    // redirect or an unsupported address.
    const Case cases[] = {
        {"404", url("/missing"), 404},
        {"closed port", fromUtf8("http://127.0.0.1:" + std::to_string(closedPort) + "/x"), 0},
        {"redirect to file", url("/to-file"), 0},
        {"redirect to ftp", url("/to-ftp"), 0},
        {"not a web address", u"file:///etc/passwd", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto req = HttpRequest::create();
        Recorder rec;
        rec.attach(*req);
        req->load(HttpRequestData::get(c.address));
        // Even an address that can be refused on sight is reported on a later frame, so callers
        // see failures in one way.
        EXPECT_TRUE(rec.events.empty());
        ASSERT_TRUE(stepUntil([&] { return rec.finished(); }));
        EXPECT_EQ(rec.events.back(), "ioError");
        EXPECT_EQ(rec.count("complete"), 0);
        EXPECT_EQ(rec.errorID, c.status);
        // Checked just for the 404. In the other cases the failure does not stand for a final HTTP
        // status, so nothing is asked of the one recorded.
        if (c.status) {
            EXPECT_EQ(rec.status, c.status);
        }
        EXPECT_TRUE(req->bytes().empty()) << "no error page is handed over as a body";
    }
    // The socket is listening and non-blocking: had the client connected, the connection would be
    // waiting here and accept() would return a descriptor.
    EXPECT_LT(accept(ftpFd_, nullptr, nullptr), 0) << "the ftp redirect was not even tried";
}

TEST_F(LocalServer, RedirectWithinHttpIsFollowed) {
    auto req = HttpRequest::create();
    Recorder rec;
    rec.attach(*req);
    req->load(HttpRequestData::get(url("/to-hello")));
    ASSERT_TRUE(stepUntil([&] { return rec.finished(); }));
    EXPECT_EQ(rec.events.back(), "complete");
    // The status is that of the last hop, not the 302 that led there.
    EXPECT_EQ(rec.status, 200);
    EXPECT_TRUE(endsWith(req->responseURL(), u"/hello"));
}

TEST_F(LocalServer, TimeoutsEndSlowReplies) {
    struct Case {
        const char* name;
        std::string path;
        double idleMs, totalMs, lowSpeedWindowMs;
        const char* why;
    };
    // Each server is slow in a way that one limit catches and the others do not. /slow sends
    // nothing, so the idle limit of 150 ms ends it. /trickle sends a byte every 20 ms, which keeps
    // the 5000 ms idle limit from running out, so the total of 300 ms ends it. /drip brings 10
    // bytes a second, below the 100 demanded over a window of 1 s.
    const Case cases[] = {
        {"silent server, idle limit", "/slow", 150, 0, 0, "The request timed out"},
        {"trickling server, total limit", "/trickle", 5000, 300, 0, "The request took longer than 300 ms"},
        {"dripping server, low-speed limit", "/drip", 5000, 0, 1000,
         "The reply came too slowly (less than 100 bytes a second for 1 s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto req = HttpRequest::create();
        Recorder rec;
        rec.attach(*req);
        auto data = HttpRequestData::get(url(c.path));
        data.idleTimeoutMs = c.idleMs;
        data.totalTimeoutMs = c.totalMs;
        // A 0 in the table leaves the request's own default window in place, unlike the two limits
        // above, which are set even when 0.
        if (c.lowSpeedWindowMs) data.lowSpeedWindowMs = c.lowSpeedWindowMs;
        req->load(data);
        ASSERT_TRUE(stepUntil([&] { return rec.finished(); }, 3000));
        EXPECT_EQ(rec.events.back(), "ioError");
        EXPECT_EQ(rec.errorText, c.why);
    }
}

// Each hop of a redirect is checked against the request's rule before it is asked; the body of
// a redirect is never the answer.
TEST_F(LocalServer, RedirectsKeepToTheRequestsRuleAtEveryHop) {
    struct Case {
        const char* path;
        RedirectRule rule;
        const char* last;  // the last event, and the error's text
        int offsiteHits;
    };
    // /to-offsite appears under both rules: Web follows it and the other server counts one visit,
    // Https refuses it and the count stays. /to-hello shows that plain http within this machine
    // passes the Https rule. /loop leads to itself and ends on the limit of 10 redirects.
    const Case cases[] = {
        {"/to-offsite", RedirectRule::Web, "complete", 1},
        {"/to-offsite", RedirectRule::Https, "Redirect to an address that is not https refused (plain http only within this machine)", 0},
        {"/to-hello", RedirectRule::Https, "complete", 0},
        {"/loop", RedirectRule::Web, "More than 10 redirects", 0},
        {"/to-nowhere", RedirectRule::Web, "Redirect to an address that is not http or https refused", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.rule == RedirectRule::Https ? " https" : " web"));
        // The counter runs on from case to case, so the visits of this one are the difference from
        // here.
        const int hitsBefore = offsiteHits_;
        auto req = HttpRequest::create();
        Recorder rec;
        rec.attach(*req);
        auto data = HttpRequestData::get(url(c.path));
        data.redirectRule = c.rule;
        req->load(data);
        ASSERT_TRUE(stepUntil([&] { return rec.finished(); }));
        // Success is compared by event name and failure by its message, so one table column covers
        // both.
        EXPECT_EQ(rec.events.back() == "complete" ? "complete" : rec.errorText, c.last);
        EXPECT_EQ(offsiteHits_ - hitsBefore, c.offsiteHits);
        if (rec.events.back() == "complete") {
            // The statuses of the hops in between are not reported: a listener hears of the final
            // 200 and nothing of the 302 before it.
            EXPECT_EQ(rec.count("httpStatus"), 1);
            EXPECT_EQ(rec.status, 200);
            EXPECT_EQ(req->text().find(u"own body"), String::npos);
        } else {
            EXPECT_TRUE(req->bytes().empty());
            // A refused redirect is not an HTTP error status, so its number is 0 and the reason is
            // in the text.
            EXPECT_EQ(rec.errorID, 0);
        }
    }
    // What a POST becomes on the next hop: a GET without its body, except after 307 and 308.
    for (const auto& [code, answer] : {std::pair{"302", u"GET|"}, {"303", u"GET|"}, {"307", u"POST|x=1"}}) {
        SCOPED_TRACE(code);
        auto req = HttpRequest::create();
        Recorder rec;
        rec.attach(*req);
        // For "307" the path is /post-307, which redirects to /method with that status. The answer
        // "POST|x=1" then shows that both method and body were kept, where 302 gives "GET|" with
        // nothing behind the bar.
        req->load(HttpRequestData::post(url(std::string("/post-") + code), u"x=1"));
        ASSERT_TRUE(stepUntil([&] { return rec.finished(); }));
        EXPECT_EQ(req->text(), answer);
    }
}

// A loopback socket that answers every connection with bytes of its own making, for replies no
// HTTP server would send.
class RawServer {
  public:
    // The socket is already listening when the constructor returns, so url() can be used at once.
    // A client that is quicker than the thread simply waits in the queue.
    explicit RawServer(std::function<void(int fd)> answer) : answer_(std::move(answer)) {
        fd_ = listenOnLoopback(SOCK_STREAM, port_);
        thread_ = std::thread([this] {
            for (;;) {
                // Blocks until a client comes. An error means that the destructor has shut the
                // socket down, and it ends the thread.
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                // One read takes in the start of the request, and its content is ignored because
                // the answer does not depend on it.
                char buf[4096];
                (void)!recv(c, buf, sizeof buf, 0);
                answer_(c);
                close(c);
            }
        });
    }
    // Shutting the socket down wakes a thread blocked in accept(), which closing alone does not do
    // on Linux. The join also waits for an answer still being sent, so the function given has to
    // come to an end by itself.
    ~RawServer() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    String url() const { return fromUtf8("http://127.0.0.1:" + std::to_string(port_) + "/"); }

  private:
    std::function<void(int)> answer_;
    int fd_ = -1, port_ = 0;
    std::thread thread_;
};

// Sends until the client hangs up (or 50 MB went out).
void sendEndlessly(int fd, const std::string& first, const std::string& repeated) {
    // MSG_NOSIGNAL turns a hang-up into an error return. Without it the write would raise SIGPIPE
    // and end the whole test program. An empty `first` sends nothing, returns 0 and goes on to the
    // repeated part.
    if (send(fd, first.data(), first.size(), MSG_NOSIGNAL) < 0) return;
    for (int i = 0; i < 50000; ++i)
        if (send(fd, repeated.data(), repeated.size(), MSG_NOSIGNAL) < 0) return;
}

TEST_F(LocalServer, EndlessHeadersAreNamedForWhatTheyAre) {
    struct Case {
        const char* name;
        std::string first, repeated;
        const char* why;
    };
    // The line is 10 + 990 + 2 = 1002 bytes long, so 50000 of them make the 50 MB after which
    // sending gives up.
    const std::string line = "X-Filler: " + std::string(990, 'y') + "\r\n";
    // The headers grow without end in two ways, by many lines and by one line that never closes.
    // The third case lacks the status line, so libcurl takes it for HTTP/0.9 and refuses it before
    // size matters.
    const Case cases[] = {
        {"header lines without end", "HTTP/1.1 200 OK\r\n", line, "The reply's headers are too large"},
        {"one header line without end", "HTTP/1.1 200 OK\r\nX-Filler: ", std::string(1000, 'y'),
         "The reply's headers are too large"},
        {"header lines without a status line", "", line, "The reply is not HTTP (Received HTTP/0.9 when not allowed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the request so that it is destroyed after it. Its destructor can then
        // join, because the client has hung up and the sending has stopped.
        RawServer server([&](int fd) { sendEndlessly(fd, c.first, c.repeated); });
        auto req = HttpRequest::create();
        Recorder rec;
        rec.attach(*req);
        req->load(HttpRequestData::get(server.url()));
        ASSERT_TRUE(stepUntil([&] { return rec.finished(); }));
        EXPECT_EQ(rec.events.back(), "ioError");
        EXPECT_EQ(rec.errorText, c.why);
    }
}

TEST(HttpAddresses, HttpsOrThisMachineAndWhereRedirectsMayLead) {
    // The scheme and the host are compared without regard to case, and a port may follow the host.
    for (StringView url : {u"https://example.com/a", u"HTTPS://Example.com", u"http://127.0.0.1:8080/x",
                           u"http://localhost/", u"http://LOCALHOST:1/", u"http://[::1]:80/"})
        EXPECT_TRUE(HttpRequest::isHttpsOrLoopback(url)) << toUtf8(url);
    for (StringView url : {u"http://example.com/", u"http://127.0.0.2/", u"http://127.0.0.1:80@evil.example/",
                           u"http://localhost.evil.example/", u"file:///etc/passwd", u"ftp://127.0.0.1/", u"",
                           u"https//example.com"})
        EXPECT_FALSE(HttpRequest::isHttpsOrLoopback(url)) << toUtf8(url);

    struct Hop {
        RedirectRule rule;
        StringView from, to;
        bool allowed;
    };
    const Hop hops[] = {
        {RedirectRule::Web, u"https://a.example/", u"http://169.254.169.254/latest/", true},
        {RedirectRule::Https, u"https://a.example/", u"http://169.254.169.254/latest/", false},
        {RedirectRule::Https, u"http://127.0.0.1:1/", u"http://169.254.169.254/latest/", false},
        {RedirectRule::Https, u"https://a.example/", u"http://127.0.0.1/", false},
        {RedirectRule::Https, u"http://127.0.0.1:1/", u"http://localhost:2/", true},
        {RedirectRule::Https, u"http://a.example/", u"https://b.example/", true},
        {RedirectRule::Web, u"http://a.example/", u"file:///etc/passwd", false},
        {RedirectRule::Web, u"http://a.example/", u"gopher://a.example/", false},
    };
    for (const auto& h : hops)
        EXPECT_EQ(HttpRequest::redirectAllowed(h.rule, h.from, h.to), h.allowed) << toUtf8(h.from) << " > " << toUtf8(h.to);
}

TEST_F(LocalServer, ReplyOverTheCapFails) {
    auto req = HttpRequest::create();
    Recorder rec;
    rec.attach(*req);
    auto data = HttpRequestData::get(url("/big"));
    // Smaller than the first piece of 256 KiB, so the limit is passed early in the transfer and
    // not at its end.
    data.maxReplyBytes = 100000;
    req->load(data);
    ASSERT_TRUE(stepUntil([&] { return rec.finished(); }));
    EXPECT_EQ(rec.events.back(), "ioError");
    // What was received before the failure may be kept, but no more than the cap.
    EXPECT_LE(req->bytes().size(), 100000u);
}

TEST_F(LocalServer, CloseMidDownloadStopsTransferAndEvents) {
    auto req = HttpRequest::create();
    Recorder rec;
    rec.attach(*req);
    // Closing from inside a listener is the hard case.
    req->addEventListener(HttpRequest::PROGRESS, [&](Event&) { req->close(); });
    req->load(HttpRequestData::get(url("/stream")));
    ASSERT_TRUE(stepUntil([&] { return rec.count("progress") > 0; }));
    // Counted after the listener has closed the request, so any event from the frames below would
    // change the size.
    size_t seen = rec.events.size();
    EXPECT_FALSE(req->isLoading());
    // Silence on this side does not prove that the transfer stopped. The server's write has to
    // fail too, and that happens in real time on its own thread.
    EXPECT_TRUE(serverSees([&] { return streamAborted_.load(); })) << "the server still sends";
    stepFor(20);
    EXPECT_EQ(rec.events.size(), seen);
    // More data may have been waiting when the first report closed the request, and it must not
    // lead to a second one.
    EXPECT_EQ(rec.count("progress"), 1);
}

TEST_F(LocalServer, RequestDroppedInItsOwnListenerAndReloaded) {
    // A request may be reused from its completion listener, and one may be destroyed there.
    auto req = HttpRequest::create();
    int completes = 0;
    req->addEventListener(HttpRequest::COMPLETE, [&](Event&) {
        // The reload happens while the completion event is still being sent. Only the first
        // completion starts it, so the count ends at 2 and does not go on for ever.
        if (++completes == 1) req->load(HttpRequestData::get(url("/hello")));
    });
    req->load(HttpRequestData::get(url("/hello")));
    ASSERT_TRUE(stepUntil([&] { return completes == 2; }));

    auto other = HttpRequest::create();
    bool heard = false;
    other->addEventListener(HttpRequest::COMPLETE, [&](Event&) {
        // Noted before the reset, because dropping the request may destroy this listener together
        // with what it captured.
        heard = true;
        other.reset();
    });
    other->load(HttpRequestData::get(url("/hello")));
    ASSERT_TRUE(stepUntil([&] { return heard; }));
    // A few more frames, so that work left over for the destroyed request would show up inside
    // this test.
    stepFor(3);
}

// ---- the double ----

class FakeTransport : public ::testing::Test {
  protected:
    void SetUp() override {
        FrameLoop::instance().reset();
        // Installed before a request is made so that nothing here touches the network. TearDown
        // puts the normal transport back, since it is shared by the whole program.
        fake = FakeHttpTransport::install();
    }
    void TearDown() override { HttpRequest::resetTransport(); }
    std::shared_ptr<FakeHttpTransport> fake;
};

TEST_F(FakeTransport, ScriptedRepliesRecordedRequestsAndOffline) {
    // Addresses are scripted by their full text. The third address below is left without a script,
    // and it fails as if the machine were offline, with error number 0.
    fake->respond(u"https://example.test/a", FakeHttpReply::text(u"A"));
    fake->respond(u"https://example.test/gone", FakeHttpReply::text(u"no", 410));
    struct Case {
        String address;
        std::string last;
        int status;
    };
    const Case cases[] = {{u"https://example.test/a", "complete", 200},
                          {u"https://example.test/gone", "ioError", 410},
                          {u"https://example.test/unknown", "ioError", 0}};
    for (const auto& c : cases) {
        auto req = HttpRequest::create();
        Recorder rec;
        rec.attach(*req);
        req->load(HttpRequestData::get(c.address));
        EXPECT_TRUE(rec.events.empty());
        // Scripted replies need no transfer, so five frames are plenty and a reply that never
        // comes is noticed quickly.
        ASSERT_TRUE(stepUntil([&] { return rec.finished(); }, 5));
        EXPECT_EQ(rec.events.back(), c.last);
        // An error number still at -1 means that no error came, which is counted as 200 so that
        // one column can describe success and failure.
        EXPECT_EQ(rec.errorID == -1 ? 200 : rec.errorID, c.status);
    }
    // Requests are recorded in the order they were made, including the one that had no reply
    // scripted.
    ASSERT_EQ(fake->requests.size(), 3u);
    EXPECT_EQ(fake->requests[1].url, u"https://example.test/gone");
}

TEST_F(FakeTransport, HeldRequestClosedBeforeReleaseHearsNothing) {
    FakeHttpReply held = FakeHttpReply::text(u"late");
    // A held reply keeps its requests pending until release() is called, which leaves the test
    // time to close one of them in between.
    held.hold = true;
    fake->respond(u"https://example.test/held", held);
    auto a = HttpRequest::create(), b = HttpRequest::create();
    Recorder ra, rb;
    ra.attach(*a);
    rb.attach(*b);
    a->load(HttpRequestData::get(u"https://example.test/held"));
    b->load(HttpRequestData::get(u"https://example.test/held"));
    stepFor(3);
    // After three frames both are still waiting, so a hold does not run out by itself.
    EXPECT_EQ(fake->pendingCount(), 2u);
    a->close();
    // Returns how many requests were answered. Two were waiting and `a` has been closed, so it is
    // 1. The text given here is what `b` receives, in place of the "late" scripted at first.
    EXPECT_EQ(fake->release(u"https://example.test/held", FakeHttpReply::text(u"now")), 1);
    ASSERT_TRUE(stepUntil([&] { return rb.finished(); }, 5));
    EXPECT_EQ(b->text(), u"now");
    // Not even "open" was told, neither while the request was held nor after it was closed.
    EXPECT_TRUE(ra.events.empty());
    EXPECT_EQ(fake->cancelled, 1);
}

}  // namespace
