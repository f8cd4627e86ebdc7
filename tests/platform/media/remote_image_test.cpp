/*
 * Feeds canned HTTP replies to a RemoteImageView on a headless stage and checks what it shows,
 * which events it sends and what it asks of the network. A reply is registered on the fake
 * transport before the source is set, because the request is made inside setSource(), while the
 * reply takes effect only once host.step() runs the loop. Time comes from the platform Clock, and
 * the animation tests move it on by stepping the host.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/RemoteImageView.h"
#include "platform/net/FakeHttpTransport.h"
#include "platform/system/Clock.h"
#include "platform/system/Timer.h"
#include "tests/support/ManyFrameGif.h"

using namespace platform;

namespace {

// A fixture that cannot be opened gives empty Bytes, so a wrong path shows up later as a picture
// that does not load.
Bytes fixture(const char* name) {
    std::ifstream f(std::string(VELANDRA_SOURCE_DIR) + "/tests/fixtures/codec/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

FakeHttpReply bytesReply(Bytes body) {
    FakeHttpReply r;
    r.body = std::move(body);
    return r;
}

// Members are built in the order they are declared, so the fake transport is installed before the
// host and the view exist. SetUp and TearDown both clear the timers, which keeps a running
// animation from reaching into the next test.
struct RemotePicture : ::testing::Test {
    std::shared_ptr<FakeHttpTransport> net = FakeHttpTransport::install();
    HeadlessHost host{400, 100};
    std::shared_ptr<RemoteImageView> view = RemoteImageView::create(40, 20);
    int completes = 0, errors = 0;
    void SetUp() override {
        timers::clearAll();
        host.stage().addChild(view);
        view->addEventListener(Event::COMPLETE, [this](Event&) { ++completes; });
        view->addEventListener(ErrorEvent::IO_ERROR, [this](Event&) { ++errors; });
    }
    void TearDown() override {
        timers::clearAll();
        HttpRequest::resetTransport();
    }
};

}  // namespace

TEST_F(RemotePicture, AnimatedGifPlaysItsFramesWithTheirDelays) {
    net->respond(u"http://banner.test/b.gif?1", bytesReply(fixture("anim.gif")));  // 4 x 4, 100/200/50 ms
    view->setSource(u"http://banner.test/b.gif?1");
    host.step();
    ASSERT_TRUE(view->loaded());
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(view->frameCount(), 3);
    EXPECT_EQ(view->delays(), (std::vector<int>{100, 200, 50}));
    // Fitted into 40 x 20 keeping its proportions, centred.
    auto pic = view->picture();
    // The tighter side decides the scale: min(40 / 4, 20 / 4) = 5. The picture is then 20 x 20,
    // which leaves (40 - 20) / 2 = 10 on the left and 0 on top.
    EXPECT_EQ(pic->scaleX(), 5);
    EXPECT_EQ(pic->scaleY(), 5);
    EXPECT_EQ(pic->x(), 10);
    EXPECT_EQ(pic->y(), 0);

    // The frames follow the clock: 0 until 100 ms, 1 until 300 ms, 2 until 350 ms, then again.
    std::vector<int> seen;
    double t0 = Clock::now();
    // One round takes 100 + 200 + 50 = 350 ms, so 700 ms covers two.
    while (Clock::now() - t0 < 700) {
        host.step();
        double t = Clock::now() - t0;
        int want = t < 100 ? 0 : t < 300 ? 1 : t < 350 ? 2 : t < 450 ? 0 : t < 650 ? 1 : 2;
        // A frame interval of slack either side of each change.
        bool nearChange = false;
        // Frame 2 lasts only from 300 to 350 ms, and the windows 260-340 and 310-390 hide all of
        // its first showing from the check below. Only the list of seen frames proves that it
        // appeared.
        for (double at : {100, 300, 350, 450, 650}) nearChange = nearChange || std::abs(t - at) <= 40;
        if (!nearChange) {
            EXPECT_EQ(view->currentFrame(), want) << "at " << t << " ms";
        }
        if (seen.empty() || seen.back() != view->currentFrame()) seen.push_back(view->currentFrame());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST_F(RemotePicture, RepliesThatAreNotPicturesShowNothing) {
    Bytes gif = fixture("anim.gif");
    // The size is stored low byte first: 0x40, 0x1F reads as 0x1F40 = 8000. No image data follows,
    // so the header alone must lead to the refusal.
    Bytes huge = {'G', 'I', 'F', '8', '9', 'a', 0x40, 0x1F, 0x40, 0x1F, 0, 0, 0};  // 8000 x 8000
    struct Case {
        const char* name;
        FakeHttpReply reply;
    } cases[] = {
        {"page", FakeHttpReply::text(u"<html><script>alert(1)</script></html>")},
        {"script", FakeHttpReply::text(u"function f(){}")},
        {"truncated", bytesReply(Bytes(gif.begin(), gif.begin() + 20))},
        {"too many pixels", bytesReply(huge)},
        {"not found", FakeHttpReply::text(u"", 404)},
        {"offline", FakeHttpReply::offline()},
    };
    for (auto& c : cases) {
        // A picture first, so a failure is seen to clear it.
        net->respond(u"http://banner.test/ok", bytesReply(fixture("anim.gif")));
        view->setSource(u"http://banner.test/ok");
        host.step();
        ASSERT_TRUE(view->loaded());
        // Counts from here, so that exactly one error belongs to the case itself.
        errors = 0;
        net->respond(u"http://banner.test/x", c.reply);
        TraceCapture cap;
        view->setSource(u"http://banner.test/x");
        host.step();
        EXPECT_FALSE(view->loaded()) << c.name;
        EXPECT_EQ(view->picture(), nullptr) << c.name;
        EXPECT_EQ(view->numChildren(), 0) << c.name;
        EXPECT_EQ(errors, 1) << c.name;
        EXPECT_TRUE(cap.contains("remote picture: http://banner.test/x is not shown")) << c.name;
    }
}

TEST_F(RemotePicture, SizeCapAndOtherSchemes) {
    view->maxBytes = 50;
    net->respond(u"http://banner.test/b.gif", bytesReply(fixture("anim.gif")));  // 100 bytes
    view->setSource(u"http://banner.test/b.gif");
    EXPECT_EQ(net->requests.back().maxReplyBytes, 50u) << "the cap goes to the transfer";
    host.step();
    EXPECT_FALSE(view->loaded());

    TraceCapture cap;
    // The refusal happens inside setSource(): no request is added, and the error is counted
    // without a step. It is the second one, after the reply over the cap.
    size_t before = net->requests.size();
    view->setSource(u"file:///etc/passwd");
    EXPECT_EQ(net->requests.size(), before) << "only web addresses are fetched";
    EXPECT_EQ(errors, 2);
    view->setSource(u"");
    EXPECT_EQ(errors, 2) << "an empty address just clears";
}

TEST_F(RemotePicture, ANewSourceDropsTheFetchStillRunning) {
    FakeHttpReply held = bytesReply(fixture("anim.gif"));
    // A held reply keeps the first fetch open, so there is something to cancel when the second
    // source is set.
    held.hold = true;
    net->respond(u"http://banner.test/1", held);
    net->respond(u"http://banner.test/2", bytesReply(fixture("anim.gif")));
    view->setSource(u"http://banner.test/1");
    view->setSource(u"http://banner.test/2");
    host.step();
    EXPECT_EQ(net->cancelled, 1);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(view->source(), u"http://banner.test/2");
}

// A banner of 300,000 one-pixel frames (6.9 MB): the first frames up to the cap are kept and
// played, one line says the rest is left out, and each frame change costs one delay's lookup.
TEST_F(RemotePicture, CountlessTinyFramesAreCutToTheCapAndPlay) {
    std::string gif = testgif::manyFrameGif(300000, 2);
    EXPECT_GT(gif.size(), 6'000'000u);
    net->respond(u"http://banner.test/many.gif", bytesReply(Bytes(gif.begin(), gif.end())));
    TraceCapture log;
    view->setSource(u"http://banner.test/many.gif");
    host.step();
    ASSERT_TRUE(view->loaded());
    EXPECT_EQ(size_t(view->frameCount()), codec::kDefaultMaxFrames);
    auto warnings = log.lines(TraceLevel::warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "GIF: more than 1000 frames; playing the first 1000");
    EXPECT_EQ(view->delayOf(0), 20);
    // 20 ms a frame at 30 frames a second: the playhead moves on and wraps round the kept frames.
    std::set<int> seen;
    // 1200 steps are 40 s, two rounds of 1000 x 20 ms. A step of about 33 ms passes more than one
    // frame, so some are skipped and the test asks for over 500 different ones, not for all.
    for (int i = 0; i < 1200; ++i) {
        host.step();
        seen.insert(view->currentFrame());
    }
    EXPECT_GT(seen.size(), 500u);
    EXPECT_LT(*seen.rbegin(), view->frameCount());
}
