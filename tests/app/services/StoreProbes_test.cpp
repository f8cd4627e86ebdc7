// Store probes against a real HTTP server on 127.0.0.1 standing in for the four stores (the
// hosts are settings), the links built from what they answered, and the rating request.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServicesTestEnv.h"
#include "platform/core/Trace.h"

using nativeClasses::StoreProbes;
using platform::String;
using namespace std::chrono_literals;

namespace {

// What a handler hands back to the server. A plain `Reply{}` means status 200 with an empty page,
// so handlers spell out failures.
struct Reply {
    int status = 200;
    std::string body;
};

// One server, one path prefix per store: /apple, /cafe, /myket, /play.
class StoreServer {
  public:
    using Handler = std::function<Reply(const std::string& pathAndQuery)>;

    // Registers the four routes before the port is bound, so no request can arrive at a
    // half-prepared server. The lambdas run on the server's own threads while the test thread
    // calls `on`, `seen` and `total`; `mutex_` guards the two maps they share.
    StoreServer() {
        for (const char* store : {"apple", "cafe", "myket", "play"}) {
            std::string prefix = std::string("/") + store;
            server_.Get(prefix + "/.*",
                        [this, store, prefix](const httplib::Request& req, httplib::Response& res) {
                            // Drops the store's prefix, then rebuilds the query from the parsed
                            // parameters: "/apple/lookup" with bundleId=org.sample.app is recorded
                            // as "/lookup?bundleId=org.sample.app". The values are already
                            // URL-decoded and come in key order, not in the order they were sent.
                            std::string target = req.path.substr(prefix.size());
                            if (!req.params.empty()) {
                                target += "?";
                                bool first = true;
                                for (const auto& [k, v] : req.params) {
                                    target += (first ? "" : "&") + k + "=" + v;
                                    first = false;
                                }
                            }
                            Handler h;
                            {
                                // The request is recorded and the handler copied under the lock,
                                // but the handler is called after it is released. A handler may
                                // block for seconds, as the gate test's does, and the test thread
                                // must still be able to read the counts meanwhile. `total()`
                                // therefore counts requests received, not yet answered.
                                std::lock_guard lock(mutex_);
                                seen_[store].push_back(target);
                                h = handlers_[store];
                            }
                            // `handlers_[store]` yields an empty function for a store the test
                            // never set up, and that store answers 404. Tests rely on this for the
                            // stores they don't mention.
                            Reply r = h ? h(target) : Reply{404, "no such page"};
                            res.status = r.status;
                            res.set_content(r.body, "text/html; charset=utf-8");
                        });
        }
        // Bound on the constructing thread so `port_` is known before anyone calls `base()`. The
        // system picks a free port, so test runs side by side do not collide.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Gives the listening thread up to 500 × 2 ms, about one second, to come up.
        for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(2ms);
    }
    // `stop()` makes `listen_after_bind()` return, which lets `join()` finish. The join must come
    // before the members go, since destroying a joinable `std::thread` ends the process and the
    // handlers use the maps and the mutex.
    ~StoreServer() {
        server_.stop();
        thread_.join();
    }

    // Takes effect for requests that arrive from now on; one already being handled keeps the
    // handler it copied.
    void on(const std::string& store, Handler h) {
        std::lock_guard lock(mutex_);
        handlers_[store] = std::move(h);
    }
    void reply(const std::string& store, int status, std::string body) {
        on(store, [status, body](const std::string&) { return Reply{status, body}; });
    }
    // Returns a copy made under the lock, so the caller can compare it while more requests come
    // in. An unknown store gives an empty list.
    std::vector<std::string> seen(const std::string& store) {
        std::lock_guard lock(mutex_);
        return seen_[store];
    }
    size_t total() {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (auto& [k, v] : seen_) n += v.size();
        return n;
    }
    // The prefix is part of the host setting, so an expected link is simply `base(store)` plus the
    // store's own path. Plain http passes here because the address is 127.0.0.1.
    String base(const std::string& store) const {
        return platform::fromUtf8("http://127.0.0.1:" + std::to_string(port_) + "/" + store);
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, std::vector<std::string>> seen_;
};

// On the virtual clock each frame waits for the probes in flight.
template <class Pred>
bool stepUntil(Pred done, int maxSteps = 2500) {
    // The condition is tested before each frame, so one that already holds costs no frame, and
    // once more after the last frame, so a result arriving in that frame still counts.
    for (int i = 0; i < maxSteps; ++i) {
        if (done()) return true;
        platform::FrameLoop::instance().step();
    }
    return done();
}

// Until every probe has been answered and the answers told.
void untilAnswered() {
    // A fatal assertion leaves only this helper, not the calling test, which goes on to its own
    // checks. ASSERT macros also need a void return type, which is why this and `runProbes` return
    // nothing.
    ASSERT_TRUE(testrun::stepUntilQuiet());
}

// The condition never holds, so exactly `steps` frames run. Tests use it to give an unwanted
// request or timer the chance to show up before checking that none did.
void stepFor(int steps) {
    stepUntil([] { return false; }, steps);
}

// Reads the stored probe results directly, past the link methods. An entry that was never written
// or was removed reads as nullish, which the tests keep apart from a stored `false`.
platform::Value idCode(const char16_t* key) {
    return platform::PersistentObject::getLocal(u"myIdCode", String(u"/"))->data.get(key);
}

const std::string kLookupOne = R"({"resultCount":1,"results":[{"trackId":987654321,"trackName":"Sample"}]})";

// GoogleTest builds a new fixture for each test, so each gets its own server with empty records.
// The server is a member and is therefore listening before `SetUp` asks it for addresses.
class StoreProbesTest : public ServicesEnvTest {
  protected:
    void SetUp() override {
        // The base `SetUp` comes first because it sets `Contents::config` to null; host settings
        // written earlier would be lost with the old config.
        ServicesEnvTest::SetUp();
        useAppId("org.sample.app");
        pointAtServer();
    }
    // Apple has two settings, one for the lookup and one for the page a link leads to. Both point
    // at the same prefix here, but a test can redirect the lookup alone and still expect links to
    // the page host.
    void pointAtServer() {
        auto& c = settings();
        c.set(u"storeProbes", true);
        c.set(u"storeHostAppleLookup", server.base("apple"));
        c.set(u"storeHostApple", server.base("apple"));
        c.set(u"storeHostCafeBazar", server.base("cafe"));
        c.set(u"storeHostMyket", server.base("myket"));
        c.set(u"storeHostPlay", server.base("play"));
    }
    // Waits until every store has been asked `n` times in all and the answers are in.
    void runProbes(size_t requests = 4) {
        // `requests` is compared with the total since the server started, so a second run must
        // pass the earlier total plus what it adds, such as `before + 4`. Waiting for that count
        // comes first; since a request is counted before its reply is sent, `untilAnswered` then
        // waits for the answers to be handled.
        StoreProbes::createDownloadLink();
        ASSERT_TRUE(stepUntil([&] { return server.total() >= requests; }));
        untilAnswered();
    }

    StoreServer server;
};

TEST_F(StoreProbesTest, EveryStoreThatShowsTheAppGivesItsLink) {
    server.reply("apple", 200, kLookupOne);
    server.reply("cafe", 200, "<img src=\"/icons/org.sample.app0.jpg\">");
    server.reply("myket", 200, "<h1>org.sample.app</h1><a href=\"/download/org.sample.app\">");
    server.reply("play", 200, "<html>details</html>");
    runProbes();

    // The lookup asks for the plain application id, while the three Android stores are asked for
    // the id with "air." in front. Comparing whole vectors also proves that each store was asked
    // just once.
    EXPECT_EQ(server.seen("apple"), std::vector<std::string>{"/lookup?bundleId=org.sample.app"});
    EXPECT_EQ(server.seen("cafe"), std::vector<std::string>{"/app/air.org.sample.app"});
    EXPECT_EQ(server.seen("myket"), std::vector<std::string>{"/app/air.org.sample.app"});
    EXPECT_EQ(server.seen("play"), std::vector<std::string>{"/store/apps/details?id=air.org.sample.app"});

    EXPECT_EQ(idCode(u"id").toNumber(), 987654321);
    EXPECT_TRUE(idCode(u"cafeid3").asBool());
    EXPECT_TRUE(idCode(u"myketid3").asBool());
    // `false` here is a stored answer: the page of the uncorrected id loaded. The link exists for
    // either value, and `true` makes it use the corrected id instead.
    EXPECT_FALSE(idCode(u"playStoreid").asBool());
    EXPECT_EQ(StoreProbes::downloadLink_iOS(), server.base("apple") + u"/app/id987654321");
    EXPECT_EQ(StoreProbes::downloadLink_cafeBazar(), server.base("cafe") + u"/app/air.org.sample.app");
    EXPECT_EQ(StoreProbes::downloadLink_myketStore(), server.base("myket") + u"/app/air.org.sample.app");
    EXPECT_EQ(StoreProbes::downloadLink_playStore(),
              server.base("play") + u"/store/apps/details?id=air.org.sample.app");
    EXPECT_EQ(StoreProbes::downloadLink_Android(), u"market://details?id=air.org.sample.app");

    // The next run has the links before any probe answers.
    platform::PersistentObject::flushAll();
    // Flushing puts the entries on disk, and `restart` then closes the stored objects and resets
    // the probes. The links below must therefore come from the file. The host settings are not
    // touched by `restart`, so the addresses stay comparable.
    restart();
    EXPECT_EQ(StoreProbes::downloadLink_iOS(), server.base("apple") + u"/app/id987654321");
    EXPECT_FALSE(StoreProbes::downloadLink_myketStore().empty());
    EXPECT_FALSE(StoreProbes::downloadLink_playStore().empty());
}

TEST_F(StoreProbesTest, NothingKnownGivesEmptyLinksButTheMarketLink) {
    EXPECT_EQ(StoreProbes::downloadLink_iOS(), u"");
    EXPECT_EQ(StoreProbes::downloadLink_cafeBazar(), u"");
    EXPECT_EQ(StoreProbes::downloadLink_myketStore(), u"");
    EXPECT_EQ(StoreProbes::downloadLink_playStore(), u"");
    // The market link is built from the application id alone, so it is there without any probe
    // result.
    EXPECT_EQ(StoreProbes::downloadLink_Android(), u"market://details?id=air.org.sample.app");
}

TEST_F(StoreProbesTest, AndroidStorePagesAreJudgedByTheirText) {
    useAppId("org.sample.my-app");  // corrected: org.sample.my_app
    server.reply("apple", 200, kLookupOne);
    // Google Play must answer 200 here: this id has a corrected form, and a 404 would cause a
    // second load and upset the count of four requests per round.
    server.reply("play", 200, "ok");
    struct Case {
        const char* what;
        std::string cafePage, myketPage;
        bool cafe, myket;
    } cases[] = {
        {"corrected id before 0.jpg counts on Cafe Bazaar", "<img src='org.sample.my_app0.jpg'>",
         "org.sample.my-app org.sample.my-app", true, true},
        {"plain id before 0.jpg counts too", "<img src='org.sample.my-app0.jpg'>", "org.sample.my-app", true,
         false},
        {"a page with neither removes the entries", "<p>not found</p>",
         "<p>org.sample.my_app twice org.sample.my_app</p>", false, false},
    };
    // Cafe Bazaar counts when either form of the id stands directly before "0.jpg". Myket counts
    // on the plain id appearing twice: once is not enough in the second case, and the corrected id
    // twice is not enough in the third.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Entries of an earlier probe are replaced by what this page shows.
        auto stored = platform::PersistentObject::getLocal(u"myIdCode", String(u"/"));
        // Both entries start as true, so a case expecting `false` shows that the probe removed
        // them rather than that they were never there.
        stored->data[u"cafeid3"] = true;
        stored->data[u"myketid3"] = true;
        server.reply("cafe", 200, c.cafePage);
        server.reply("myket", 200, c.myketPage);
        size_t before = server.total();
        runProbes(before + 4);
        EXPECT_EQ(idCode(u"cafeid3").isNullish(), !c.cafe);
        EXPECT_EQ(idCode(u"myketid3").isNullish(), !c.myket);
        EXPECT_EQ(StoreProbes::downloadLink_cafeBazar().empty(), !c.cafe);
        EXPECT_EQ(StoreProbes::downloadLink_myketStore().empty(), !c.myket);
    }
}

TEST_F(StoreProbesTest, AFailedAndroidProbeKeepsItsEntry) {
    platform::PersistentObject::getLocal(u"myIdCode", String(u"/"))->data[u"cafeid3"] = true;
    server.reply("apple", 200, kLookupOne);
    // An error status says nothing about whether the app is listed, so the existing Cafe Bazaar
    // entry must survive and no Myket entry may appear.
    server.reply("cafe", 503, "busy");
    server.reply("myket", 500, "down");
    runProbes();
    EXPECT_TRUE(idCode(u"cafeid3").asBool());
    EXPECT_TRUE(idCode(u"myketid3").isNullish());
}

TEST_F(StoreProbesTest, GooglePlayTriesTheCorrectedIdOnce) {
    useAppId("org.2sample.app");  // corrected: org.A2sample.app
    server.reply("apple", 200, kLookupOne);
    server.on("play", [](const std::string& target) {
        return target.find("air.org.A2sample.app") != std::string::npos ? Reply{200, "ok"}
                                                                        : Reply{404, "none"};
    });
    // Five requests: one each for Apple, Cafe Bazaar and Myket, and two for Google Play, where the
    // plain id gets 404 and the corrected one 200.
    runProbes(5);
    EXPECT_EQ(server.seen("play"), (std::vector<std::string>{"/store/apps/details?id=air.org.2sample.app",
                                                             "/store/apps/details?id=air.org.A2sample.app"}));
    EXPECT_TRUE(idCode(u"playStoreid").asBool());
    EXPECT_EQ(StoreProbes::downloadLink_playStore(),
              server.base("play") + u"/store/apps/details?id=air.org.A2sample.app");

    // A later probe whose plain-id page loads sets it back.
    server.reply("play", 200, "ok");
    // The total goes from 5 to 9, as the plain page now loads at once and no second load follows.
    // The next round ends at 14, because both Google Play pages are tried again and fail.
    runProbes(9);
    EXPECT_FALSE(idCode(u"playStoreid").asBool());
    EXPECT_EQ(StoreProbes::downloadLink_playStore(),
              server.base("play") + u"/store/apps/details?id=air.org.2sample.app");

    // Both pages failing leave the entry as it was.
    server.reply("play", 404, "none");
    runProbes(14);
    EXPECT_FALSE(idCode(u"playStoreid").asBool());
}

TEST_F(StoreProbesTest, APlainIdMakesNoSecondGooglePlayLoad) {
    server.reply("apple", 200, kLookupOne);
    server.reply("play", 404, "none");
    runProbes();
    // The extra frames give a second load time to reach the server. There is none because this id
    // needs no correction, so trying again would ask for the same page.
    stepFor(100);
    EXPECT_EQ(server.seen("play").size(), 1u);
    EXPECT_TRUE(idCode(u"playStoreid").isNullish());
    EXPECT_FALSE(StoreProbes::secondCheck_play());
}

TEST_F(StoreProbesTest, LookupRepliesThatStoreNothing) {
    struct Case {
        const char* what;
        std::string body;
        const char* logged;
    } cases[] = {
        {"no result", R"({"resultCount":0,"results":[]})", "no app with the bundle id org.sample.app"},
        {"not JSON", "<html>maintenance</html>", "the reply is no JSON"},
        {"an id that is no number", R"({"resultCount":1,"results":[{"trackId":"12;javascript"}]})",
         "no numeric trackId"},
        {"a fractional id", R"({"resultCount":1,"results":[{"trackId":12.5}]})", "no numeric trackId"},
    };
    // All four replies have status 200, so the lookup itself worked and only its content is
    // unusable. That is the difference from a 503, which starts the retries.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.reply("apple", 200, c.body);
        platform::TraceCapture log;
        size_t before = server.total();
        runProbes(before + 4);
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(idCode(u"id").isNullish());
        EXPECT_EQ(StoreProbes::downloadLink_iOS(), u"");
        // None of them is retried.
        platform::Clock::advance(StoreProbes::relodDelay + 1);
        stepFor(50);
        EXPECT_EQ(server.total(), before + 4);
    }
}

TEST_F(StoreProbesTest, AFailingLookupRepeatsAllFourProbesEveryTenSeconds) {
    using platform::Clock;
    using platform::timers::nextDue;
    using platform::timers::pendingCount;
    server.reply("apple", 503, "unavailable");
    StoreProbes::createDownloadLink();
    for (size_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // The timer appears as soon as the lookup fails, when the other three probes may still be
        // on their way. The total is therefore awaited separately below: 4, 8 and 12 requests for
        // the three rounds.
        ASSERT_TRUE(stepUntil([] { return pendingCount() == 1; }));
        EXPECT_NEAR(nextDue() - Clock::now(), StoreProbes::relodDelay, 1e-6) << "due 10 s after the failure";
        ASSERT_TRUE(stepUntil([&] { return server.total() >= round * 4; }));
        untilAnswered();
        EXPECT_EQ(server.seen("apple").size(), round);
        EXPECT_EQ(server.seen("myket").size(), round);
        EXPECT_EQ(pendingCount(), 1u) << "one retry timer at a time";
        // Nothing before the 10 s are up; all four again when they are.
        Clock::advance(nextDue() - Clock::now() - 1);
        platform::timers::runDue();
        EXPECT_EQ(pendingCount(), 1u) << "not before 10 s";
        Clock::advance(nextDue() - Clock::now());
        platform::timers::runDue();
        EXPECT_EQ(pendingCount(), 0u);
    }

    // A call in between replaces the waiting retry instead of adding one.
    ASSERT_TRUE(stepUntil([] { return pendingCount() == 1; }));
    // The count drops to 0 inside the call itself, so the waiting retry is cancelled at once. The
    // new lookup fails as well and sets one timer; the 20 frames afterwards would reveal a second.
    StoreProbes::createDownloadLink();
    EXPECT_EQ(pendingCount(), 0u);
    ASSERT_TRUE(stepUntil([] { return pendingCount() == 1; }));
    stepFor(20);
    EXPECT_EQ(pendingCount(), 1u);

    server.reply("apple", 200, kLookupOne);
    Clock::advance(nextDue() - Clock::now());
    platform::timers::runDue();
    ASSERT_TRUE(stepUntil([&] { return !idCode(u"id").isNullish(); }));
    stepFor(20);
    EXPECT_EQ(pendingCount(), 0u) << "the retries stop with the first answer";
    size_t total = server.total();
    // Three full delays pass without a request, which shows that no retry is left waiting after a
    // successful lookup.
    Clock::advance(3 * StoreProbes::relodDelay);
    stepFor(20);
    EXPECT_EQ(server.total(), total);
}

TEST_F(StoreProbesTest, OfflineStoresRetryAndKeepTheLinksOfEarlierRuns) {
    auto stored = platform::PersistentObject::getLocal(u"myIdCode", String(u"/"));
    stored->data[u"id"] = 42;
    stored->data[u"myketid3"] = true;
    // Nothing listens on port 9 of this machine: every request fails without a reply.
    for (const char16_t* key :
         {u"storeHostAppleLookup", u"storeHostCafeBazar", u"storeHostMyket", u"storeHostPlay"})
        settings().set(key, u"http://127.0.0.1:9");
    StoreProbes::createDownloadLink();
    ASSERT_TRUE(stepUntil([] { return platform::timers::pendingCount() == 1; }));
    // `storeHostApple` was left alone, so the iOS link keeps the server's address, while the Myket
    // link already shows the changed host. Links are put together from the stored entries and the
    // current settings when they are read.
    EXPECT_EQ(StoreProbes::downloadLink_iOS(), server.base("apple") + u"/app/id42");
    EXPECT_EQ(StoreProbes::downloadLink_myketStore(), u"http://127.0.0.1:9/app/air.org.sample.app");

    pointAtServer();
    server.reply("apple", 200, kLookupOne);
    // Settings are restored before the retry falls due, so the retry reaches the server. Nothing
    // arrived there while offline, so the total starts from 0, and the looked-up id then replaces
    // the stored 42.
    platform::Clock::advance(StoreProbes::relodDelay);
    ASSERT_TRUE(stepUntil([&] { return server.total() >= 4; }));
    untilAnswered();
    EXPECT_EQ(idCode(u"id").toNumber(), 987654321);
}

TEST_F(StoreProbesTest, OnlyTheAnswersOfTheLatestCallAreRecorded) {
    // The first lookup is held by the server until the second call has been answered. What the
    // server's thread waits on is shared with it: the test may end before that thread wakes.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        // Atomic because the server's threads raise it while the test thread polls it outside the
        // gate's mutex.
        std::atomic<int> lookups{0};
    };
    auto gate = std::make_shared<Gate>();
    server.on("apple", [gate](const std::string&) {
        if (++gate->lookups == 1) {
            std::unique_lock lock(gate->m);
            // The time limit keeps a test that failed early from holding up the server's shutdown,
            // which waits for this handler.
            gate->cv.wait_for(lock, 5s, [&] { return gate->open; });
            return Reply{200, R"({"resultCount":1,"results":[{"trackId":111}]})"};
        }
        return Reply{200, R"({"resultCount":1,"results":[{"trackId":222}]})"};
    });
    StoreProbes::createDownloadLink();
    // The second call must wait until the first lookup has reached the server. Otherwise the later
    // lookup could arrive first and be the one held back with id 111.
    ASSERT_TRUE(stepUntil([&] { return gate->lookups == 1; }));
    StoreProbes::createDownloadLink();
    ASSERT_TRUE(stepUntil([&] { return !idCode(u"id").isNullish(); }));
    {
        // `open` is set under the mutex the handler waits with, so the change cannot fall between
        // its check of the condition and its going to sleep.
        std::lock_guard lock(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    untilAnswered();
    // The older answer, 111, arrives last and must be dropped; recording whatever comes in last
    // would leave 111 here.
    EXPECT_EQ(idCode(u"id").toNumber(), 222);
}

TEST_F(StoreProbesTest, ProbesAreOffUnlessSwitchedOnAndNeverLeaveHttps) {
    // Replaces the config that `SetUp` filled, so the switch is missing altogether and not merely
    // false. A missing key has to count as off.
    contents::Contents::config = std::make_shared<contents::Config>();  // no storeProbes key
    platform::TraceCapture log;
    StoreProbes::createDownloadLink();
    stepFor(50);
    EXPECT_TRUE(log.contains("Store probes are switched off"));
    EXPECT_EQ(server.total(), 0u);

    // A host that is not this machine is only ever asked over https.
    settings().set(u"storeProbes", true);
    settings().set(u"storeHostAppleLookup", u"http://itunes.apple.com");
    settings().set(u"storeHostCafeBazar", u"ftp://cafebazaar.ir");
    // Begins with the text of the loopback address but names another host, so a check of the
    // prefix alone would let it through. Only the Google Play probe has a usable host, hence the
    // single request at the end.
    settings().set(u"storeHostMyket", u"http://127.0.0.1.example.net");
    settings().set(u"storeHostPlay", server.base("play"));
    server.reply("play", 200, "ok");
    log.clear();
    StoreProbes::createDownloadLink();
    ASSERT_TRUE(stepUntil([&] { return server.total() >= 1; }));
    untilAnswered();
    EXPECT_TRUE(log.contains("App Store lookup: the store's host is no https address"));
    EXPECT_TRUE(log.contains("Cafe Bazaar probe: the store's host is no https address"));
    EXPECT_TRUE(log.contains("Myket probe: the store's host is no https address"));
    EXPECT_EQ(server.total(), 1u);
}

TEST(StoreAddress, HostsBecomeHttpsAddresses) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"apps.apple.com", u"https://apps.apple.com"},
        {u" cafebazaar.ir/ ", u"https://cafebazaar.ir"},
        {u"myket.ir:8443", u"https://myket.ir:8443"},
        {u"https://play.google.com", u"https://play.google.com"},
        {u"HTTPS://play.google.com/", u"HTTPS://play.google.com"},
        {u"http://127.0.0.1:8080/cafe", u"http://127.0.0.1:8080/cafe"},
        {u"http://localhost:1234", u"http://localhost:1234"},
        {u"http://play.google.com", u""},
        {u"http://127.0.0.1.example.net", u""},
        {u"http://localhostile.net", u""},
        {u"javascript://alert(1)", u""},
        {u"evil.com/x?y", u""},
        {u"user@evil.com", u""},
        {u"https://", u""},
        {u"", u""},
    };
    for (const auto& [host, address] : cases) {
        SCOPED_TRACE(platform::toUtf8(host));
        EXPECT_EQ(StoreProbes::storeAddress(host), address);
    }
}

TEST_F(StoreProbesTest, CorrectedIdIsAValidPackageName) {
    const std::pair<const char*, const char16_t*> cases[] = {
        {"org.sample.my-app", u"org.sample.my_app"},
        {"org.2sample.app", u"org.A2sample.app"},
        {"org.2sample.my-app.3d", u"org.A2sample.my_app.A3d"},
        {"org.sample.app", u""},
    };
    // Two corrections apply: a hyphen becomes an underscore, and a part starting with a digit gets
    // an "A" in front, so "org.2sample.my-app.3d" gives "org.A2sample.my_app.A3d". An id that
    // needs neither gives an empty string, not the id itself.
    for (const auto& [id, corrected] : cases) {
        SCOPED_TRACE(id);
        StoreProbes::resetForTests();
        useAppId(id);
        // The capture starts after the id is set, so only the two reads below can add to its
        // lines.
        platform::TraceCapture log;
        EXPECT_EQ(StoreProbes::appCorrectedID(), corrected);
        EXPECT_EQ(StoreProbes::appCorrectedID(), corrected);
        EXPECT_EQ(log.lines().size(), 2u) << "every read is logged";
    }
}

TEST_F(StoreProbesTest, RankingOnAndroidOpensTheMarketLink) {
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    EXPECT_FALSE(StoreProbes::isRankedBefor());
    // Starts as true so that the `false` expected below can only come from the callback. It shows
    // that `redirected` is called before the address is opened.
    bool openedBeforeRedirect = true;
    int redirected = 0, canceled = 0;
    StoreProbes::rankThisApp([&] { ++canceled; },
                             [&] {
                                 ++redirected;
                                 openedBeforeRedirect = !platform::UrlOpener::recorded().empty();
                             });
    // No frame has run since the call, so on Android the whole request finishes inside
    // `rankThisApp`, without a lookup.
    EXPECT_EQ(redirected, 1);
    EXPECT_EQ(canceled, 0);
    EXPECT_FALSE(openedBeforeRedirect);
    EXPECT_EQ(platform::UrlOpener::recorded(),
              std::vector<String>{u"market://details?id=air.org.sample.app"});
    EXPECT_TRUE(StoreProbes::isRankedBefor());
}

TEST_F(StoreProbesTest, RankingOnIOSFindsTheAppFirst) {
    platform::PlatformInfo::setKind(platform::PlatformKind::IOS);
    struct Case {
        const char* what;
        int status;
        std::string body;
        int redirected, canceled;
        bool ranked;
    } cases[] = {
        {"found", 200, R"({"resultCount":1,"results":[{"trackId":555}]})", 1, 0, true},
        {"not in the store", 200, R"({"resultCount":0,"results":[]})", 0, 1, false},
        {"lookup failed", 500, "error", 0, 1, false},
        {"not JSON", 200, "<html/>", 0, 0, false},
    };
    // A missing app and a failed lookup both call `canceled`, but a reply that is no JSON calls
    // neither callback. Only the found app opens a page and is marked as ranked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left behind: `restart` drops the held state, then the
        // stored ranking mark and the id are deleted. With the id still there no lookup would be
        // made, and the wait for a new Apple request would fail.
        restart();
        dataManager::GlobalStorage::Delete(u"ranked_id_2");
        platform::PersistentObject::getLocal(u"myIdCode", String(u"/"))->data.remove(u"id");
        platform::UrlOpener::clearRecorded();
        server.reply("apple", c.status, c.body);
        int redirected = 0, canceled = 0;
        size_t before = server.seen("apple").size();
        StoreProbes::rankThisApp([&] { ++canceled; }, [&] { ++redirected; });
        ASSERT_TRUE(stepUntil([&] { return server.seen("apple").size() > before; }));
        untilAnswered();
        EXPECT_EQ(redirected, c.redirected);
        EXPECT_EQ(canceled, c.canceled);
        EXPECT_EQ(StoreProbes::isRankedBefor(), c.ranked);
        if (c.ranked) {
            EXPECT_EQ(platform::UrlOpener::recorded(),
                      std::vector<String>{server.base("apple") + u"/app/id555"});
        } else {
            EXPECT_TRUE(platform::UrlOpener::recorded().empty());
        }
    }

    // With the id known the page opens at once, without a lookup.
    platform::PersistentObject::getLocal(u"myIdCode", String(u"/"))->data[u"id"] = 555;
    size_t before = server.seen("apple").size();
    platform::UrlOpener::clearRecorded();
    int redirected = 0;
    // With the id stored, the callback and the opened page are both there before any frame runs.
    // The 20 frames afterwards only prove that no lookup follows.
    StoreProbes::rankThisApp({}, [&] { ++redirected; });
    EXPECT_EQ(redirected, 1);
    EXPECT_EQ(platform::UrlOpener::recorded(), std::vector<String>{server.base("apple") + u"/app/id555"});
    stepFor(20);
    EXPECT_EQ(server.seen("apple").size(), before);
}

TEST_F(StoreProbesTest, DeveloperPageOpensOnlyOnIOS) {
    settings().set(u"storeDeveloperPageApple", u"https://apps.apple.com/developer/id1");
    // The setting is filled, so the empty record comes from the platform alone; after the switch
    // to iOS the same call opens the configured address.
    StoreProbes::openDeveloperPageForIOS();
    EXPECT_TRUE(platform::UrlOpener::recorded().empty());
    platform::PlatformInfo::setKind(platform::PlatformKind::IOS);
    StoreProbes::openDeveloperPageForIOS();
    EXPECT_EQ(platform::UrlOpener::recorded(), std::vector<String>{u"https://apps.apple.com/developer/id1"});
}

}  // namespace
