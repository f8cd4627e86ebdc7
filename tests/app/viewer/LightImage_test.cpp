// The cached image element: boxes, fit, fades, failures and their retries, the stage.
#include "ViewerTestEnv.h"

#include "app/AnimData.h"
#include "app/appManager/displayContentElemets/ImageEvent.h"
#include "platform/core/Trace.h"
#include "platform/net/FakeHttpTransport.h"
#include "tests/app/viewer/LocalServer.h"

using appManager::displayContentElemets::ImageEvent;
using appManager::displayContentElemets::LightImage;
using platform::String;

// Puts LightImage elements on the test stage and checks the bitmap each ends up with: its size,
// pixels, fade and source. element() ties an element's complete and unload events to two counters
// that all elements of a test share, so later expectations count on from earlier ones. After a
// setUp call, shown() pumps until the picture is there, and advance() fires timers such as the
// retry. Pictures come from disk, from memory, from a LocalServer, or from FakeHttpTransport where
// a test needs exact request counts or held replies.
class LightImageTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        startApp();
    }
    // A new element on the stage, counting its notices.
    std::shared_ptr<LightImage> element(const String& name = u"image_mc") {
        auto e = std::make_shared<LightImage>();
        e->setName(name);
        e->addEventListener(platform::Event::COMPLETE, [this](platform::Event&) { ++completes; });
        e->addEventListener(u"unload", [this](platform::Event&) { ++unloads; });
        host->stage().addChild(e);
        return e;
    }
    // Both conditions are needed: isLoading() stays true between a failure and its retry, and an
    // element off the stage has no bitmap. Assert the result before reading getBitmapData(), which
    // is null when the wait runs out.
    bool shown(const LightImage& e) {
        return waitFor([&] { return !e.isLoading() && e.getBitmapData(); });
    }
    // Moves the clock and fires what is due, but steps no frame; work done in frames still needs
    // step(), frames() or shown().
    void advance(double ms) {
        platform::Clock::advance(ms);
        platform::timers::runDue();
    }
    int completes = 0, unloads = 0;
};

TEST_F(LightImageTest, BoxSidesFollowThePictureTheArtworkOrTheCaller) {
    const String pic = path(writePicture("p.png", viewertest::plainPng(100, 50)));
    struct Case {
        // A side of -1 follows the picture's proportions: for 100 x 50, a width of 200 gives 200 *
        // 50 / 100 = 100 high, and a height of 25 gives 50 wide. Two given sides are kept exactly,
        // even when the shape differs.
        double w, h;
        int outW, outH;
    } cases[] = {{-1, -1, 100, 50}, {200, -1, 200, 100}, {-1, 25, 50, 25}, {0, 0, 80, 60}, {30, 30, 30, 30}};
    for (const auto& c : cases) {
        auto e = element();
        // A placeholder drawing of 80 x 60 lends its size to a 0 side.
        e->graphics().beginFill(0xFF0000);
        e->graphics().drawRect(0, 0, 80, 60);
        e->graphics().endFill();
        e->setUp(pic, false, c.w, c.h);
        ASSERT_TRUE(shown(*e)) << c.w << " x " << c.h;
        EXPECT_EQ(e->getBitmapData()->width(), c.outW) << c.w << " x " << c.h;
        EXPECT_EQ(e->getBitmapData()->height(), c.outH) << c.w << " x " << c.h;
        // The picture is resampled to the box and not stretched by the element: bitmap and element
        // agree in size, and the scale stays 1.
        EXPECT_DOUBLE_EQ(e->width(), c.outW);
        EXPECT_DOUBLE_EQ(e->height(), c.outH);
        EXPECT_DOUBLE_EQ(e->scaleX(), 1);
        host->stage().removeChild(e);
    }
}

TEST_F(LightImageTest, TheSameAddressTwiceLoadsOnceAndFullNamesFit) {
    const String pic = path(writePicture("p.png", viewertest::plainPng(100, 50, 0xFF102030)));
    auto e = element();
    e->setUp(pic, false, 60, 60);
    e->setUp(pic, false, 60, 60);  // still loading
    ASSERT_TRUE(shown(*e));
    frames(5);
    // The picture is already shown by now. The same address is ignored even with another flag and
    // size, so the count stays at 1 and the bitmap stays 60 wide.
    e->setUp(pic, true, 10, 10);
    frames(5);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(e->getBitmapData()->width(), 60);
    // Covering: no margin is left; an element named "..._full" fits the whole picture.
    EXPECT_EQ(e->getBitmapData()->getPixel32(30, 2) >> 24, 0xFFu);
    auto full = element(u"banner_full");
    // Fitting 100 x 50 whole into 60 x 60 scales it by 0.6 to 60 x 30, which leaves 30 rows
    // transparent. Covering the box, as above, scales by 1.2 to 120 x 60 and loses part of the
    // width.
    full->setUp(pic, false, 60, 60);
    ASSERT_TRUE(shown(*full));
    // The shift leaves only the alpha byte: 0 in the margin at row 2, while row 30 lies on the
    // picture.
    EXPECT_EQ(full->getBitmapData()->getPixel32(30, 2) >> 24, 0u) << "a transparent margin above";
    EXPECT_EQ(full->getBitmapData()->getPixel32(30, 30), 0xFF102030u);

    // A tap names the picture.
    String tapped;
    // The listener sits on the stage, so this also checks that the event gets there from a click
    // on the element. Its url is the address as it was given to setUp().
    host->stage().addEventListener(ImageEvent::IMAGE_SELECTED,
                                   [&](platform::Event& ev) { tapped = ev.as<ImageEvent>()->url; });
    full->dispatchEvent(platform::MouseEvent(platform::MouseEvent::CLICK));
    EXPECT_EQ(tapped, pic);
}

TEST_F(LightImageTest, FadesFollowTheSwitchesAndWhereThePictureCameFrom) {
    viewertest::LocalServer server;
    server.put("/fresh.png", viewertest::plainPng(40, 40));
    // A second address is needed because loading "/fresh.png" again would come from the cache, and
    // the later check wants a fresh download.
    server.put("/plain.png", viewertest::plainPng(40, 40));
    const String cached = path(writePicture("c.png", viewertest::plainPng(40, 40)));
    // The switch is static and shared by all elements, so it is set before a group of elements
    // loads and not on one of them.
    LightImage::acitvateAnimation = false;
    auto fromDisk = element();
    fromDisk->setUp(cached, false, 40, 40);
    ASSERT_TRUE(shown(*fromDisk));
    // A file read straight from disk counts as cached too, which is why it appears without a fade.
    EXPECT_TRUE(fromDisk->fromCache());
    EXPECT_DOUBLE_EQ(fromDisk->alpha(), 1);
    auto fresh = element();
    fresh->setUp(server.url("/fresh.png"), false, 40, 40);
    ASSERT_TRUE(shown(*fresh));
    EXPECT_FALSE(fresh->fromCache());
    // shown() returns as soon as the bitmap is there, so the fade is still under way and alpha has
    // not reached 1.
    EXPECT_LT(fresh->alpha(), 1);
    EXPECT_TRUE(AnimData::isFading(fresh.get()));
    // Without animatedIfLoaded a fresh download shows at once too.
    auto plain = std::make_shared<LightImage>();
    plain->animatedIfLoaded = false;
    host->stage().addChild(plain);
    plain->setUp(server.url("/plain.png"), false, 40, 40);
    ASSERT_TRUE(shown(*plain));
    EXPECT_FALSE(plain->fromCache());
    EXPECT_DOUBLE_EQ(plain->alpha(), 1);
    EXPECT_FALSE(AnimData::isFading(plain.get()));
    // The app-wide switch on: every element fades in.
    LightImage::acitvateAnimation = true;
    auto again = element();
    // The same file appeared at once above; here only the switch differs, so it alone causes the
    // fade.
    again->setUp(cached, false, 40, 40);
    ASSERT_TRUE(shown(*again));
    EXPECT_LT(again->alpha(), 1);
}

TEST_F(LightImageTest, NoInternetSendsUnloadAndTriesAgainTenSecondsLater) {
    // The scripted network, for exact counts: an address without a reply has no connection.
    auto net = platform::FakeHttpTransport::install();
    auto asked = [&](const String& url) {
        return std::count_if(net->requests.begin(), net->requests.end(),
                             [&](auto& r) { return r.url == url; });
    };
    const String later = u"http://velandra.test/later.png", never = u"http://velandra.test/never.png";
    auto e = element();
    e->setUp(later, false, 20, 20);
    ASSERT_TRUE(waitFor([&] { return unloads == 1; }));
    // A failed load is not over: the element keeps counting as loading while it waits for its
    // retry, and a nonzero restartTimer() marks that wait.
    EXPECT_TRUE(e->isLoading());
    ASSERT_NE(e->restartTimer(), 0u);
    EXPECT_EQ(asked(later), 1);
    // (Frames move the clock too: the first step is counted in.)
    advance(9999 - 1000 / 30.0);
    // The step adds its own 33.3 ms to the 9965.7 just advanced, which makes 9999 ms. The 2 ms
    // further down bring it to 10001 and fire the retry.
    host->step();
    EXPECT_EQ(asked(later), 1) << "nothing before 10 s";
    platform::FakeHttpReply picture;
    picture.body = viewertest::plainPng(20, 20);
    // The reply has to be scripted before advance(2), because that call starts the second request.
    net->respond(later, picture);
    advance(2);
    ASSERT_TRUE(shown(*e));
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(asked(later), 2);

    // Leaving the stage cancels a pending retry.
    auto gone = element();
    gone->setUp(never, false, 20, 20);
    // The shared counter still holds 1 from the first element, so this element's failure makes it
    // 2.
    ASSERT_TRUE(waitFor([&] { return unloads == 2; }));
    host->stage().removeChild(gone);
    // 0 means that no retry is pending. The 20 seconds that follow are twice the waiting time, so
    // a surviving timer would show up as a second request.
    EXPECT_EQ(gone->restartTimer(), 0u);
    advance(20000);
    frames(5);
    EXPECT_EQ(asked(never), 1);
}

TEST_F(LightImageTest, ABadCachedCopyIsDroppedAndTheRetryDownloadsAnew) {
    viewertest::LocalServer server;
    // The download itself succeeds here; it is the decoding that fails, after the bytes have
    // arrived. That too sends "unload" and starts the ten-second wait.
    server.put("/broken.png", std::string("this is not a picture"));
    auto e = element();
    e->setUp(server.url("/broken.png"), false, 20, 20);
    ASSERT_TRUE(waitFor([&] { return unloads == 1; }));
    EXPECT_EQ(server.hits("/broken.png"), 1);
    // The body is swapped before the retry is due, so the second download gets a real picture.
    server.put("/broken.png", viewertest::plainPng(20, 20));
    advance(10000);
    ASSERT_TRUE(shown(*e));
    EXPECT_EQ(server.hits("/broken.png"), 2) << "the copy that would not decode was not served again";
}

TEST_F(LightImageTest, LeavingTheStageReleasesAndComingBackLoadsFromTheCache) {
    viewertest::LocalServer server;
    server.put("/p.png", viewertest::plainPng(30, 30));
    auto e = element();
    e->setUp(server.url("/p.png"), false, 30, 30);
    ASSERT_TRUE(shown(*e));
    // Holding the bitmap here keeps the object alive after the element lets go of it, so its width
    // of 0 can still be read.
    auto pixels = e->getBitmapData();
    host->stage().removeChild(e);
    EXPECT_FALSE(e->getBitmapData());
    EXPECT_EQ(pixels->width(), 0) << "the pixels are released";
    host->stage().addChild(e);
    ASSERT_TRUE(shown(*e));
    // Each finished load sends its own complete event, including the one that came from the cache.
    EXPECT_EQ(completes, 2);
    EXPECT_EQ(server.hits("/p.png"), 1);
    EXPECT_TRUE(e->fromCache());

    // Set up off the stage: it loads when added.
    auto later = std::make_shared<LightImage>();
    // Built directly because element() would add it to the stage at once.
    later->setUp(server.url("/p.png"), false, 30, 30);
    frames(5);
    EXPECT_FALSE(later->getBitmapData());
    host->stage().addChild(later);
    ASSERT_TRUE(shown(*later));
}

TEST_F(LightImageTest, LeavingTheStageMidDownloadLetsItFinish) {
    auto net = platform::FakeHttpTransport::install();
    const String slow = u"http://velandra.test/slow.png", late = u"http://velandra.test/late.png";
    platform::FakeHttpReply held;
    // A held reply stays pending until release() hands over the real one, which lets the test take
    // the element away in the middle of a download.
    held.hold = true;
    net->respond(slow, held);
    net->respond(late, held);
    platform::FakeHttpReply picture;
    picture.body = viewertest::plainPng(20, 20);

    // Back on the stage while the download runs: it is heard again, not fetched again.
    auto e = element();
    e->setUp(slow, false, 20, 20);
    frames(2);
    ASSERT_EQ(net->pendingCount(), 1u);
    host->stage().removeChild(e);
    frames(2);
    EXPECT_EQ(net->cancelled, 0) << "not cancelled";
    EXPECT_EQ(net->pendingCount(), 1u);
    host->stage().addChild(e);
    frames(2);
    EXPECT_EQ(net->requests.size(), 1u) << "no second download";
    net->release(slow, picture);
    ASSERT_TRUE(shown(*e));
    // The element left and came back, but its bytes still came from the running request, so the
    // picture does not count as cached.
    EXPECT_FALSE(e->fromCache());

    // It ends while the element is away: coming back shows what it fetched (from the cache
    // once the copy is written, else from the download still writing it), never fetched anew.
    auto away = element();
    away->setUp(late, false, 20, 20);
    frames(2);
    host->stage().removeChild(away);
    net->release(late, picture);
    frames(5);
    EXPECT_FALSE(away->getBitmapData()) << "nobody heard it";
    host->stage().addChild(away);
    ASSERT_TRUE(shown(*away));
    // One request for each of the two addresses; neither return to the stage added another.
    EXPECT_EQ(net->requests.size(), 2u);
    EXPECT_EQ(net->cancelled, 0);
}

TEST_F(LightImageTest, HandedOverPicturesAndTheWatermark) {
    auto e = element();
    // Handed-over bytes count as cached. The free height follows from the width: 50 * 50 / 100 =
    // 25.
    e->setUpBytes(viewertest::plainPng(100, 50, 0xFF0000FF), false, 50, -1);
    ASSERT_TRUE(shown(*e));
    EXPECT_TRUE(e->fromCache());
    EXPECT_EQ(e->getBitmapData()->height(), 25);
    EXPECT_EQ(e->getBitmapData()->getPixel32(10, 10), 0xFF0000FFu) << "no watermark while none is loaded";

    // A bitmap: resized on the main thread, the free side stored.
    auto bitmap = platform::BitmapData::create(40, 20, false, 0xFF00FF00);
    auto b = element();
    // The free height is 20 * 80 / 40 = 40, and the element itself reports it as well.
    b->setUpBitmapData(bitmap, false, 80, -1);
    ASSERT_TRUE(shown(*b));
    EXPECT_EQ(b->getBitmapData()->width(), 80);
    EXPECT_EQ(b->getBitmapData()->height(), 40);
    EXPECT_DOUBLE_EQ(b->height(), 40);

    // With a watermark loaded it is drawn over the picture, unless switched off.
    LightImage::waterMarkBitmap() = platform::BitmapData::create(10, 10, false, 0xFFFFFFFF);
    auto marked = element();
    marked->setUpBytes(viewertest::plainPng(20, 20, 0xFF0000FF), false, 20, 20);
    ASSERT_TRUE(shown(*marked));
    // The white 10 x 10 mark covers this pixel; without it the blue of the picture would be read,
    // as in the next element.
    EXPECT_EQ(marked->getBitmapData()->getPixel32(10, 10), 0xFFFFFFFFu);
    auto plain = element();
    // The loaded watermark is shared by all elements, so one that must stay unmarked has to opt
    // out itself, before its picture is set up.
    plain->watermark(false);
    plain->setUpBytes(viewertest::plainPng(20, 20, 0xFF0000FF), false, 20, 20);
    ASSERT_TRUE(shown(*plain));
    EXPECT_EQ(plain->getBitmapData()->getPixel32(10, 10), 0xFF0000FFu);
    // And grey when asked.
    auto grey = element();
    grey->grayScaledImage = true;
    grey->setUpBytes(viewertest::plainPng(4, 4, 0xFFFF0000), false, 4, 4);
    ASSERT_TRUE(shown(*grey));
    const uint32_t px = grey->getBitmapData()->getPixel(1, 1);
    EXPECT_EQ(px >> 16, px & 0xFF);
}
