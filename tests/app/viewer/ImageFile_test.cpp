// The viewer item: its counts and names, and its downloads through the cache against a
// server on 127.0.0.1.
#include "ViewerTestEnv.h"

#include "platform/core/Trace.h"
#include "tests/app/viewer/LocalServer.h"

using darkBox::ImageFile;
using netManager::urlSaver::URLSaverEvent;
using platform::String;

namespace {

// Checks ImageFile items on their own and through real HTTP downloads from a LocalServer. A Heard
// is attached to one item before its download starts and tallies that item's events; attach()
// captures the Heard's own address, so it must stay in place while the item can still send.
// Downloads end later, so the tests pump with waitFor() until a counter moves. They then compare
// the server's hit counts with the item's state to tell a network fetch from one served by the
// cache.
struct Heard {
    int complete = 0, noInternet = 0;
    std::vector<double> progress;
    void attach(ImageFile& item) {
        item.addEventListener(URLSaverEvent::LOAD_COMPLETE, [this](platform::Event& e) {
            ++complete;
            EXPECT_EQ(e.as<URLSaverEvent>()->precent, 1);
            EXPECT_FALSE(e.bubbles());
        });
        item.addEventListener(URLSaverEvent::NO_INTERNET, [this](platform::Event&) { ++noInternet; });
        item.addEventListener(URLSaverEvent::LOADING, [this](platform::Event& e) {
            progress.push_back(e.as<URLSaverEvent>()->precent);
        });
    }
};

}  // namespace

TEST_F(ViewerTest, ItemCountsQualitiesAndNamesItself) {
    struct Case {
        String target;
        // Addresses are joined with "|": two bars make 3 qualities, and a target without a bar
        // counts as 1.
        uint32_t count;
    } counts[] = {{u"http://a/1.mp4|http://a/2.mp4|http://a/3.mp4", 3}, {u"http://a/1.mp4", 1}, {u"", 1}};
    for (const auto& c : counts)
        EXPECT_EQ(ImageFile(c.target).qualityCount(), c.count) << platform::toUtf8(c.target);

    // An item without a title takes the last part of its first address. The flat and video types
    // then get ".jpg" added, so "one.mp4" becomes "one.mp4.jpg", while PDF and binary names stay
    // as they are.
    struct Title {
        String target, title;
        int type;
        String full;
    } titles[] = {{u"http://h/x.png", u"abc", ImageFile::TYPE_FLAT, u"abc.jpg"},
                  {u"http://h/files/doc.pdf", u"", ImageFile::TYPE_PDF, u"doc.pdf"},
                  {u"http://h/x.bin", u"abc", ImageFile::TYPE_BINARY, u"abc"},
                  {u"http://h/v/one.mp4|http://h/v/two.mp4", u"", ImageFile::TYPE_VIDEO, u"one.mp4.jpg"}};
    for (const auto& t : titles) EXPECT_EQ(ImageFile(t.target, t.title, t.type).fullTitle(), t.full);

    // The last argument is false in both items, yet the PDF type turns storing on regardless.
    EXPECT_TRUE(ImageFile(u"http://h/a.pdf", u"", ImageFile::TYPE_PDF, false).storeOffline);
    EXPECT_FALSE(ImageFile(u"http://h/a.png", u"", ImageFile::TYPE_FLAT, false).storeOffline);
    EXPECT_TRUE(ImageFile(u"https://www.YouTube.com/watch?v=1").isYouTube());
    EXPECT_FALSE(ImageFile(u"https://h/v.mp4").isYouTube());
}

TEST_F(ViewerTest, ItemDownloadsOnceAndIsServedAtOnceAfterwards) {
    viewertest::LocalServer server;
    const platform::Bytes body = viewertest::plainPng(64, 32);
    server.put("/one.png", body);
    server.put("/two.png", body);
    auto item = std::make_shared<ImageFile>(server.url("/one.png") + u"|" + server.url("/two.png"), u"",
                                            ImageFile::TYPE_VIDEO);
    Heard heard;
    heard.attach(*item);
    item->download();
    ASSERT_TRUE(waitFor([&] { return heard.complete == 1; }));
    EXPECT_FALSE(heard.progress.empty());
    EXPECT_EQ(server.hits("/one.png"), 1);
    EXPECT_EQ(server.hits("/two.png"), 0) << "only the first quality address is downloaded";
    // On completion the item's target changes from the address list to its local copy, so the two
    // qualities shrink to one.
    EXPECT_FALSE(platform::startsWith(item->target, u"http"));
    EXPECT_EQ(item->qualityCount(), 1u);
    ASSERT_TRUE(item->targetBytes);
    EXPECT_EQ(*item->targetBytes, body);

    // A second download completes inside the call, without the network.
    const auto bytes = item->targetBytes;
    item->download();
    EXPECT_EQ(heard.complete, 2);
    EXPECT_EQ(item->targetBytes, bytes);
    EXPECT_EQ(server.hits("/one.png"), 1);

    // A PDF item's copy takes the extension.
    server.put("/doc", std::string("%PDF-1.4 tiny"));
    // The address "/doc" has no extension, so the ".pdf" checked below cannot have come from it.
    auto pdf = std::make_shared<ImageFile>(server.url("/doc"), u"", ImageFile::TYPE_PDF, false);
    Heard pdfHeard;
    pdfHeard.attach(*pdf);
    pdf->download();
    ASSERT_TRUE(waitFor([&] { return pdfHeard.complete == 1; }));
    EXPECT_TRUE(platform::endsWith(pdf->target, u".pdf")) << platform::toUtf8(pdf->target);
}

TEST_F(ViewerTest, ItemDelayedStartsReplaceEachOtherAndCanBeCancelled) {
    viewertest::LocalServer server;
    server.put("/p.png", viewertest::plainPng(8, 8));
    auto item = std::make_shared<ImageFile>(server.url("/p.png"));
    Heard heard;
    heard.attach(*item);
    // Due at 500 ms. The second call at 200 ms replaces it with a start at 200 + 500 = 700 ms; the
    // clock then stops at 699 for the check and reaches 700 with the last step.
    item->download(500);
    platform::Clock::advance(200);
    platform::timers::runDue();
    item->download(500);
    platform::Clock::advance(499);
    platform::timers::runDue();
    EXPECT_EQ(server.hits("/p.png"), 0) << "nothing starts before 700 ms";
    platform::Clock::advance(1);
    platform::timers::runDue();
    ASSERT_TRUE(waitFor([&] { return heard.complete == 1; }));
    // A single hit also shows that the replaced start did not run besides the new one.
    EXPECT_EQ(server.hits("/p.png"), 1);

    // Cancelled before its start: nothing is fetched or sent.
    auto other = std::make_shared<ImageFile>(server.url("/p.png") + u"?2");
    Heard otherHeard;
    otherHeard.attach(*other);
    other->download(100);
    other->cansel();
    // At about 33 ms a frame, ten frames pass the 100 ms start, so a timer that was still alive
    // would have fired.
    frames(10);
    EXPECT_EQ(otherHeard.complete + otherHeard.noInternet, 0);

    // An empty address only logs.
    platform::TraceCapture log;
    ImageFile empty;
    empty.download();
    EXPECT_TRUE(log.contains("NO File selected"));
}

TEST_F(ViewerTest, ItemRelaysNoInternetAndForgetsItsCopyOnDelete) {
    viewertest::LocalServer server;
    // Nothing was put at this path, so the server answers 404; the item reports that as no
    // internet and not as complete.
    auto item = std::make_shared<ImageFile>(server.url("/missing.png"));
    Heard heard;
    heard.attach(*item);
    item->download();
    ASSERT_TRUE(waitFor([&] { return heard.noInternet >= 1; }));
    EXPECT_EQ(heard.complete, 0);
    item->cansel();

    server.put("/here.png", viewertest::plainPng(4, 4));
    auto here = std::make_shared<ImageFile>(server.url("/here.png"));
    Heard hereHeard;
    hereHeard.attach(*here);
    here->download();
    ASSERT_TRUE(waitFor([&] { return hereHeard.complete == 1; }));
    // The path is taken before deleteFile(), so the last check does not depend on what happens to
    // the item's target.
    const auto copy = platform::files::pathFromUrl(here->target);
    ASSERT_TRUE(copy && std::filesystem::exists(*copy));
    here->deleteFile();
    EXPECT_FALSE(std::filesystem::exists(*copy));
}
