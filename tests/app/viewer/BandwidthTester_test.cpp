// The bandwidth tester: its samples on a transport driven by hand, and its answers against a
// server on 127.0.0.1.
#include "ViewerTestEnv.h"

#include "app/nativeClasses/player/BandwidthTester.h"
#include "tests/app/viewer/LocalServer.h"

using nativeClasses::player::BandwidthTester;

namespace {

// A network whose one transfer the test drives: opened, bytes so far, finished or failed.
class HandTransport : public platform::HttpTransport {
  public:
    // Keeps the reply sink without owning it and sends nothing. A second start replaces the first
    // sink, so one transfer can be driven at a time.
    TransferId start(const platform::HttpRequestData&, platform::HttpReplySink* s) override {
        sink = s;
        return ++id;
    }
    // The sink is cleared whatever id is passed, so the helpers below must not be called again
    // until another start.
    void cancel(TransferId) override {
        sink = nullptr;
        ++cancelled;
    }
    void open() { sink->httpOpened(); }
    // The argument is the total received so far, not the amount since the last call.
    void received(double bytes) { sink->httpProgress(bytes, 0); }
    void finish(size_t bytes) { sink->httpFinished(200, {}, u"", platform::Bytes(bytes, 'x')); }
    void fail(int status) { sink->httpFailed(status, {}, u"failed"); }
    platform::HttpReplySink* sink = nullptr;
    TransferId id = 0;
    int cancelled = 0;
};

}  // namespace

// Lets a test run the tester without network or waiting: the hand transport supplies byte counts,
// second() moves the clock, and two counters record the events that come back. A test starts the
// tester, opens the transfer, then alternates bytes and seconds, because sampling begins with the
// opening.
class BandwidthTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        net = std::make_shared<HandTransport>();
        platform::HttpRequest::setTransport(net);
    }
    // The listeners are attached before start() so that no event is missed. The counters are not
    // reset here; a test that makes several testers clears them itself.
    std::shared_ptr<BandwidthTester> tester(double latency = 0) {
        auto t = std::make_shared<BandwidthTester>(latency, u"http://velandra.test/probe.mp4");
        t->addEventListener(BandwidthTester::BAND_TESTED, [this](platform::Event&) { ++tested; });
        t->addEventListener(BandwidthTester::TEST, [this](platform::Event&) { ++samples; });
        t->start();
        return t;
    }
    void second() {
        platform::Clock::advance(1000);
        platform::timers::runDue();
    }
    std::shared_ptr<HandTransport> net;
    int tested = 0, samples = 0;
};

TEST_F(BandwidthTest, ThreeSamplesGiveThePeakAndTheRoundedMean) {
    // 300, 520 and 410 kbit in the three seconds.
    auto t = tester();
    second();
    EXPECT_EQ(samples, 0) << "nothing is measured before the download opens";
    net->open();
    double bytes = 0;
    for (double kbit : {300.0, 520.0, 410.0}) {
        // One kbit is 125 bytes and the count is cumulative, so the totals are 37500, 102500 and
        // 153750 bytes. The tester has to take differences to get back 300, 520 and 410, whose
        // mean is 1230 / 3 = 410.
        net->received(bytes += kbit * 125);
        second();
    }
    EXPECT_EQ(samples, 3);
    ASSERT_EQ(tested, 1);
    EXPECT_EQ(t->getPeak(), 520);
    EXPECT_EQ(t->getBandwidth(), 410);
    EXPECT_EQ(t->last_speed(), 410);
    EXPECT_EQ(net->cancelled, 1) << "the rest of the file is not fetched";
    second();
    EXPECT_EQ(tested, 1);

    // Halves round up; nothing received gives 0 and 0; latency scales each sample.
    struct Case {
        std::vector<double> kbit;
        // latency is the share taken off each sample: 100 kbit at 0.2 counts as 80. The means 5/3
        // and 4/3 round to 2 and 1.
        double latency, bandwidth, peak;
    } cases[] = {
        {{1, 2, 2}, 0, 2, 2}, {{1, 1, 2}, 0, 1, 2}, {{0, 0, 0}, 0, 0, 0}, {{100, 100, 100}, 0.2, 80, 80}};
    for (const auto& c : cases) {
        tested = 0;
        auto u = tester(c.latency);
        net->open();
        double sum = 0;
        for (double k : c.kbit) {
            net->received(sum += k * 125);
            second();
        }
        ASSERT_EQ(tested, 1);
        EXPECT_EQ(u->getBandwidth(), c.bandwidth) << c.kbit[0] << "," << c.kbit[1] << "," << c.kbit[2];
        EXPECT_EQ(u->getPeak(), c.peak);
    }
}

TEST_F(BandwidthTest, AFileThatFinishesFirstCountsAsAFastLink) {
    struct Case {
        std::vector<double> kbitBefore;
        // The bandwidth is set to 10000 whenever the file completes early, but the peak keeps a
        // real sample if there was one above zero, here 50.
        double peak;
    } cases[] = {{{}, 10000}, {{0}, 10000}, {{50}, 50}};
    for (const auto& c : cases) {
        tested = 0;
        auto t = tester();
        net->open();
        double sum = 0;
        for (double k : c.kbitBefore) {
            net->received(sum += k * 125);
            second();
        }
        net->finish(size_t(sum) + 10);
        ASSERT_EQ(tested, 1);
        EXPECT_EQ(t->getBandwidth(), 10000);
        EXPECT_EQ(t->getPeak(), c.peak);
        // Three more seconds would be enough for a full set of samples, and thus a second answer,
        // if the timer still ran.
        second();
        second();
        second();
        EXPECT_EQ(tested, 1) << "the sampling stopped";
    }
}

TEST_F(BandwidthTest, ATestFileThatCannotBeHadStillAnswers) {
    // An HTTP error.
    auto t = tester();
    net->open();
    net->fail(404);
    ASSERT_EQ(tested, 1);
    EXPECT_EQ(t->getBandwidth(), 0);
    EXPECT_EQ(t->getPeak(), 0);
    // Nothing opened within 5 s.
    tested = 0;
    auto silent = tester();
    platform::Clock::advance(4999);
    platform::timers::runDue();
    EXPECT_EQ(tested, 0);
    // The limit is reached at exactly 5000 ms.
    platform::Clock::advance(1);
    platform::timers::runDue();
    ASSERT_EQ(tested, 1);
    EXPECT_EQ(silent->getBandwidth(), 0);
    // A download that breaks off after some bytes is still sampled three times.
    tested = 0;
    samples = 0;
    auto broken = tester();
    net->open();
    net->received(125 * 40);
    net->fail(0);
    for (int i = 0; i < 3; ++i) second();
    ASSERT_EQ(tested, 1);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(broken->getPeak(), 40);
    // The samples are 40, 0 and 0, so the mean 13.33 rounds to 13.
    EXPECT_EQ(broken->getBandwidth(), 13);
    // One that breaks off before its first byte is sampled all the same.
    tested = 0;
    samples = 0;
    auto empty = tester();
    net->open();
    // Status 0 after the opening does not end the test, unlike the 404 above, which answers at
    // once.
    net->fail(0);
    EXPECT_EQ(tested, 0) << "the test goes on";
    for (int i = 0; i < 3; ++i) second();
    ASSERT_EQ(tested, 1);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(empty->getPeak(), 0);
    EXPECT_EQ(empty->getBandwidth(), 0);
}

TEST_F(BandwidthTest, AgainstALoopbackServer) {
    // SetUp installed the hand transport; it must be taken out before a tester starts, or no
    // request would reach the server.
    platform::HttpRequest::resetTransport();
    viewertest::LocalServer server;
    server.put("/small.bin", std::string(2000, 'v'));
    auto fast = std::make_shared<BandwidthTester>(0, server.url("/small.bin"));
    int heard = 0;
    fast->addEventListener(BandwidthTester::BAND_TESTED, [&](platform::Event&) { ++heard; });
    fast->start();
    ASSERT_TRUE(waitFor([&] { return heard == 1; }));
    EXPECT_EQ(fast->getBandwidth(), 10000);
    EXPECT_EQ(fast->getPeak(), 10000);

    auto missing = std::make_shared<BandwidthTester>(0, server.url("/none.bin"));
    missing->addEventListener(BandwidthTester::BAND_TESTED, [&](platform::Event&) { ++heard; });
    missing->start();
    // heard counts for both testers, so the second answer makes it 2.
    ASSERT_TRUE(waitFor([&] { return heard == 2; }));
    EXPECT_EQ(missing->getBandwidth(), 0);
    EXPECT_EQ(missing->getPeak(), 0);
}
