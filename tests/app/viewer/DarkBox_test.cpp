// The media viewer on the shipped artwork: its states and inputs, arrows and swipes, quality
// buttons, the players' paths, stored-offline items, saving the current picture, resizing.
#include "ViewerTestEnv.h"

#include "app/DevicePrefrence.h"
#include "app/darkBox/FlatImage.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Trace.h"
#include "tests/app/viewer/LocalServer.h"

using darkBox::DarkBox;
using darkBox::ImageFile;
using darkBox::ViewerPlayer;
using darkBox::ViewerPlayers;
using netManager::urlSaver::URLSaverEvent;
using platform::String;

namespace {

// What the players' doubles were asked.
struct PlayerLog {
    // Targets as play() received them, unsplit: a list of addresses joined by "|" stays one entry.
    std::vector<String> played;
    std::vector<uint32_t> qualities;
    int stops = 0;
    // One view for each player built, in order, so the size counts players even if they never
    // played. The shared pointers keep a view readable after the viewer has dropped it.
    std::vector<std::shared_ptr<platform::Container>> views;
};

// Stands in for a native or web-view player. The viewer gets it as a unique_ptr from a hook, so
// the tests read its calls from the log and not from the player.
class FakePlayer : public ViewerPlayer {
  public:
    explicit FakePlayer(PlayerLog& log) : log_(log), view_(platform::Container::create()) {
        log_.views.push_back(view_);
    }
    std::shared_ptr<platform::DisplayObject> view() override { return view_; }
    void play(const String& target) override {
        // Checked inside play() because the order matters: the viewer has to add the view to its
        // display list first and start playback second.
        EXPECT_TRUE(view_->stage()) << "a player is on the stage before it plays";
        log_.played.push_back(target);
    }
    void stop() override { ++log_.stops; }
    void loadVideoWithQuality(uint32_t degree) override { log_.qualities.push_back(degree); }

  private:
    PlayerLog& log_;
    std::shared_ptr<platform::Container> view_;
};

}  // namespace

// Starts the app for each test, then drives the viewer through its static calls, its named artwork
// parts and pointer input from the host.
class DarkBoxTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        startApp();
    }
    std::shared_ptr<platform::DisplayObject> part(const char16_t* name) { return Obj::get(name, &viewer()); }
    void click(const std::shared_ptr<platform::DisplayObject>& o) {
        // Dispatched straight to the object, with no hit test, so even a hidden arrow or button
        // receives the click.
        platform::MouseEvent e(platform::MouseEvent::CLICK);
        o->dispatchEvent(e);
    }
    // A fast horizontal drag across the middle of the display area, in one frame.
    void swipe(double dx) {
        // The sign of dx is the direction: swipe(300) presses at x 234 and releases at 534,
        // swipe(-300) runs the other way.
        host->pointerDown(384 - dx / 2, 700);
        host->step();
        host->pointerUp(384 + dx / 2, 700);
        host->step();
    }
    // Both flags count: mouseEnabled covers the viewer itself, mouseChildren the parts inside it.
    bool takesMouse() { return viewer().mouseEnabled && viewer().mouseChildren; }
    // Each title equals its item's index, so titleText() tells which item is on show.
    std::vector<Item> three(int type = ImageFile::TYPE_BINARY) {
        return {item(u"/0", type, false, u"0"), item(u"/1", type, false, u"1"),
                item(u"/2", type, false, u"2")};
    }
};

TEST_F(DarkBoxTest, OpenClosingAndHiddenTakeTheKeysAsTheirStatesSay) {
    int shellSaw = 0;
    // Priority -10 puts this listener behind those with a higher priority, so it counts just the
    // keys that the viewer lets through.
    platform::Application::instance().addEventListener(
        platform::KeyboardEvent::KEY_DOWN, [&](platform::Event&) { ++shellSaw; }, false, -10);
    int closed = 0;
    EXPECT_FALSE(DarkBox::isOpen());
    DarkBox::show({item(u"/a.bin", ImageFile::TYPE_BINARY)}, 0, [&] { ++closed; });
    frames(3);
    ASSERT_TRUE(DarkBox::isOpen());
    EXPECT_TRUE(takesMouse());
    EXPECT_TRUE(viewer().binaryBox()->visible());

    // Open: swallowed, closes. Closing: swallowed, closes again (the callback again too).
    EXPECT_FALSE(
        platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(DarkBox::isOpen()) << "visible while it fades out";
    // The fade is for the eye only: input is off and the box hidden at once, while isOpen() stays
    // true until the fade ends.
    EXPECT_FALSE(takesMouse());
    EXPECT_FALSE(viewer().binaryBox()->visible());
    // Few enough frames to stay inside the fade, so the next key meets the closing state and not
    // the hidden one.
    frames(2);
    EXPECT_FALSE(
        platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::HOME));
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(shellSaw, 0);

    // A show while closing opens it again.
    DarkBox::show({item(u"/b.bin", ImageFile::TYPE_BINARY)});
    // Long enough for a fade to run out. If the earlier close were still in force, the viewer
    // would be hidden by now.
    frames(40);
    EXPECT_TRUE(DarkBox::isOpen());
    EXPECT_TRUE(takesMouse());
    EXPECT_DOUBLE_EQ(viewer().alpha(), 1);

    // Hidden: the key goes on to the others.
    DarkBox::hide();
    // hide() starts a fade too, so the hidden state has to be waited for before the next key is
    // sent.
    ASSERT_TRUE(waitFor([] { return !DarkBox::isOpen(); }));
    EXPECT_EQ(closed, 2) << "the new show had no callback";
    platform::Application::instance().key(platform::KeyboardEvent::KEY_DOWN, platform::Keyboard::BACK);
    EXPECT_EQ(shellSaw, 1);
}

TEST_F(DarkBoxTest, OnlyAQuickTapOnTheBackgroundCloses) {
    struct Case {
        // Milliseconds between press and release. The limit is exclusive: 99 still closes, 100 no
        // longer does.
        double held;
        bool closes;
    } cases[] = {{80, true}, {99, true}, {100, false}, {150, false}};
    auto back = part(u"back_mc");
    for (const auto& c : cases) {
        int closed = 0;
        DarkBox::show({item(u"/a.bin", ImageFile::TYPE_BINARY)}, 0, [&] { ++closed; });
        frames(2);
        back->dispatchEvent(platform::MouseEvent(platform::MouseEvent::MOUSE_DOWN));
        // The clock is moved by hand, which makes the hold exact enough to tell 99 from 100
        // without real waiting.
        platform::Clock::advance(c.held);
        back->dispatchEvent(platform::MouseEvent(platform::MouseEvent::MOUSE_UP));
        EXPECT_EQ(closed, c.closes ? 1 : 0) << "held " << c.held << " ms";
        // The longer holds leave the viewer open, so it is closed here, after the count has been
        // read. The frames let the fade finish before the next case.
        DarkBox::hide();
        frames(25);
    }
    // The close button closes too.
    int closed = 0;
    DarkBox::show({item(u"/a.bin", ImageFile::TYPE_BINARY)}, 0, [&] { ++closed; });
    click(part(u"close_mc"));
    EXPECT_EQ(closed, 1);
}

TEST_F(DarkBoxTest, ArrowsAndSwipesFollowTheReadingDirection) {
    auto next = part(u"next_mc"), prev = part(u"prev_mc");
    // Right to left: next_mc moves forward, a rightward swipe moves forward.
    DarkBox::show(three(), 1);
    frames(25);
    swipe(300);
    EXPECT_EQ(DarkBox::getCurrentImageIndex(), 2u);
    EXPECT_EQ(viewer().titleText(), u"2");
    EXPECT_FALSE(next->visible());
    EXPECT_TRUE(prev->visible());
    swipe(300);
    EXPECT_EQ(DarkBox::getCurrentImageIndex(), 2u) << "no forward arrow, no forward swipe";
    swipe(-300);
    swipe(-300);
    // Two backward swipes, 2 to 1 to 0, which also shows that the refused swipe before them left
    // nothing behind.
    EXPECT_EQ(DarkBox::getCurrentImageIndex(), 0u);
    EXPECT_FALSE(prev->visible());
    click(next);
    EXPECT_EQ(DarkBox::getCurrentImageIndex(), 1u);

    // One item: no arrows, swipes do nothing; a start past the end shows the last item.
    DarkBox::show({item(u"/only", ImageFile::TYPE_BINARY)});
    EXPECT_FALSE(next->visible());
    EXPECT_FALSE(prev->visible());
    swipe(300);
    EXPECT_EQ(DarkBox::getCurrentImageIndex(), 0u);
    // Index 7 of three items is clamped to 2, the last one.
    DarkBox::show(three(), 7);
    EXPECT_EQ(viewer().titleText(), u"2");

    // Panoramas and spheres keep their horizontal drags; their arrows still move.
    for (int type : {ImageFile::TYPE_PANORAMA, ImageFile::TYPE_SPHERE}) {
        // The same swipe that moved a binary item from 1 to 2 must leave these at 1, since the
        // drag belongs to the picture.
        DarkBox::show(three(type), 1);
        swipe(300);
        EXPECT_EQ(DarkBox::getCurrentImageIndex(), 1u) << type;
        click(next);
        EXPECT_EQ(DarkBox::getCurrentImageIndex(), 2u) << type;
    }

    // Left to right: prev_mc moves forward, a leftward swipe moves forward.
    DarkBox::setUp(stageManager::StageManager::stageVisibleArea(), u"No Internet Connection Available", u"",
                   nullptr, false, false);
    DarkBox::show(three(), 1);
    EXPECT_EQ(viewer().forwardArrow(), prev);
    swipe(-300);
    EXPECT_EQ(DarkBox::getCurrentImageIndex(), 2u);
    // Already at the last item, so this forward click has nowhere to go: the index neither wraps
    // to 0 nor runs past the end.
    click(prev);
    EXPECT_EQ(DarkBox::getCurrentImageIndex(), 2u);
    click(next);
    EXPECT_EQ(DarkBox::getCurrentImageIndex(), 1u);

    // An empty list: the no-item text and no arrows.
    DarkBox::setUp(stageManager::StageManager::stageVisibleArea(), u"x", u"هیچ موردی نیست");
    DarkBox::show({});
    EXPECT_EQ(viewer().titleText(), u"هیچ موردی نیست");
    EXPECT_FALSE(next->visible());
    EXPECT_FALSE(prev->visible());
    // With no items there is no current medium, so callers must be ready for an empty result.
    EXPECT_FALSE(DarkBox::currentMedia());
}

TEST_F(DarkBoxTest, QualityButtonsFollowTheAddressesAndReachTheNativePlayer) {
    // The platform is set before the first show because it decides the player: on the desktop a
    // video goes to the web-view page even when the native player is supported.
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    DevicePrefrence::resetForTests();
    PlayerLog log;
    ViewerPlayers::nativeSupported = [] { return true; };
    // Each call builds a new player, and they all write to the same log.
    ViewerPlayers::nativePlayer = [&](double, double) { return std::make_unique<FakePlayer>(log); };
    struct Case {
        String target;
        std::vector<String> shown;
    } cases[] = {
        {u"http://h/1.mp4", {}},
        {u"http://h/1.mp4|http://h/2.mp4", {u"AutoQ_mc", u"HQ_mc", u"MQ_mc"}},
        {u"http://h/1.mp4|http://h/2.mp4|http://h/3.mp4|http://h/4.mp4",
         {u"AutoQ_mc", u"HQ_mc", u"MQ_mc", u"LQ_mc"}},
    };
    // One address leaves nothing to choose, so no buttons. Two give HQ and MQ plus the automatic
    // choice, and four bring in LQ as well.
    for (const auto& c : cases) {
        DarkBox::show({item(c.target, ImageFile::TYPE_VIDEO)});
        for (const char16_t* q : {u"AutoQ_mc", u"HQ_mc", u"MQ_mc", u"LQ_mc"})
            EXPECT_EQ(part(q)->visible(), std::find(c.shown.begin(), c.shown.end(), q) != c.shown.end())
                << platform::toUtf8(q) << " for " << platform::toUtf8(c.target);
        EXPECT_FALSE(part(u"download_mc")->visible());
        ASSERT_FALSE(log.played.empty());
        EXPECT_EQ(log.played.back(), c.target) << "the native player gets every address";
    }
    // Runs on the four-address video left open by the loop above, where all four buttons are
    // visible. The degree is 0 for automatic and rises from 1 as the quality falls.
    for (auto [name, degree] : {std::pair{u"HQ_mc", 1u}, {u"MQ_mc", 2u}, {u"LQ_mc", 3u}, {u"AutoQ_mc", 0u}}) {
        click(part(name));
        EXPECT_EQ(log.qualities.back(), degree);
        EXPECT_EQ(viewer().quality(), degree);
        // Frame 2 is the look of the chosen button, frame 1 that of the others.
        EXPECT_EQ(std::dynamic_pointer_cast<platform::Clip>(part(name))->currentFrame(), 2);
    }
    // Leaves a choice other than the automatic one, so that the next show can be seen to reset it.
    click(part(u"LQ_mc"));
    DarkBox::hide();
    frames(25);
    DarkBox::show({item(cases[2].target, ImageFile::TYPE_VIDEO)});
    EXPECT_EQ(std::dynamic_pointer_cast<platform::Clip>(part(u"AutoQ_mc"))->currentFrame(), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<platform::Clip>(part(u"LQ_mc"))->currentFrame(), 1);
    // Closed and invisible, it stays a child until the next native video replaces it.
    const int stops = log.stops;
    DarkBox::hide();
    EXPECT_EQ(log.stops, stops + 1);
    EXPECT_FALSE(log.views.back()->visible());
    EXPECT_TRUE(viewer().contains(log.views.back().get()));
}

TEST_F(DarkBoxTest, VideosTakeTheirPathAndMovingOnLeavesNothingPlaying) {
    PlayerLog page;
    ViewerPlayers::webVideoPage = [&](double, double) { return std::make_unique<FakePlayer>(page); };
    // The desktop: the web-view page, also when a native player would be there.
    ViewerPlayers::nativeSupported = [] { return true; };
    // A video followed by a binary item gives the forward arrow somewhere to go that needs no
    // player.
    DarkBox::show(
        {item(u"http://h/a.mp4|http://h/b.mp4", ImageFile::TYPE_VIDEO), item(u"/x", ImageFile::TYPE_BINARY)});
    ASSERT_EQ(page.played.size(), 1u);
    EXPECT_EQ(page.played[0], u"http://h/a.mp4|http://h/b.mp4");
    // Held on its own because views.back() will name a different page once the video is shown
    // again.
    auto shownPage = page.views.back();
    EXPECT_DOUBLE_EQ(shownPage->y(), viewer().displayArea().y);
    EXPECT_TRUE(shownPage->visible());
    // Moving on unloads and hides the page, so nothing plays on or covers the next box.
    click(viewer().forwardArrow());
    EXPECT_EQ(page.stops, 1);
    EXPECT_FALSE(shownPage->visible());
    EXPECT_TRUE(viewer().binaryBox()->visible());
    // A new web-view video replaces the earlier page.
    click(viewer().backwardArrow());
    // Going back builds a second player and does not revive the stopped one.
    EXPECT_EQ(page.views.size(), 2u);
    EXPECT_FALSE(viewer().contains(shownPage.get()));

    // ".flv" on the desktop goes to the in-app video box of the artwork.
    DarkBox::show({item(u"/nowhere/a.FLV", ImageFile::TYPE_VIDEO)});
    // The capital letters in "a.FLV" show that the extension is matched without regard to case.
    // The page's count stays at 2 below, so it was not asked.
    ASSERT_TRUE(viewer().videoBox());
    EXPECT_TRUE(viewer().videoBox()->visible());
    EXPECT_EQ(page.played.size(), 2u);
    DarkBox::hide();
    EXPECT_FALSE(viewer().videoBox()->visible());
    // iOS without the native player: every video goes to the page.
    platform::PlatformInfo::setKind(platform::PlatformKind::IOS);
    DevicePrefrence::resetForTests();
    ViewerPlayers::nativeSupported = [] { return false; };
    DarkBox::show({item(u"http://h/a.flv", ImageFile::TYPE_VIDEO)});
    // The count goes from 2 to 3: the same kind of file that used the in-app box on the desktop
    // goes to the page here.
    EXPECT_EQ(page.played.size(), 3u);

    // Without the page's hook nothing breaks: the missing player is logged.
    ViewerPlayers::webVideoPage = nullptr;
    platform::TraceCapture log;
    // Type 9 matches no known kind. The viewer logs that when it gets there, but still shows the
    // item's title.
    DarkBox::show({item(u"http://h/a.mp4", ImageFile::TYPE_VIDEO), item(u"/u", 9, false, u"نامعلوم")});
    EXPECT_TRUE(log.contains("no web-view video page"));
    click(viewer().forwardArrow());
    EXPECT_TRUE(log.contains("This image is unknown"));
    EXPECT_EQ(viewer().titleText(), u"نامعلوم");
}

TEST_F(DarkBoxTest, AStoredItemShowsItsDownloadThenThePicture) {
    viewertest::LocalServer server;
    server.put("/pic.png", viewertest::plainPng(300, 200));
    // The server stops partway until release(), so the waiting state can be checked without racing
    // the download.
    server.holdHalfway("/pic.png");
    auto stored = item(server.url("/pic.png"), ImageFile::TYPE_FLAT, true, u"عکس");
    DarkBox::show({stored});
    EXPECT_TRUE(viewer().waitIndicator()->visible());
    EXPECT_TRUE(viewer().progressBar()->visible());
    EXPECT_DOUBLE_EQ(viewer().progressBar()->width(), 0);
    ASSERT_TRUE(waitFor([&] { return viewer().progressBar()->width() > 0; }));
    // Sent by hand because the real progress is not a known fraction: 0.5 must give exactly half
    // the width of back_mc.
    stored->dispatchEvent(URLSaverEvent(URLSaverEvent::LOADING, 0.5));
    EXPECT_DOUBLE_EQ(viewer().progressBar()->width(), part(u"back_mc")->width() / 2);
    server.release();
    ASSERT_TRUE(waitFor([&] { return !viewer().waitIndicator()->visible(); }));
    EXPECT_FALSE(viewer().progressBar()->visible());
    // A second wait is needed, since the box loads the stored file only after the download has
    // ended and the indicator has gone.
    ASSERT_TRUE(waitFor([&] { return viewer().flatBox()->pictureContainer()->numChildren() == 1; }));
    // The item's own target now names the local copy, which is why showing the same item again
    // needs no request.
    EXPECT_FALSE(platform::startsWith(stored->target, u"http"));

    // Shown again: the copy is there, the item shows at once.
    DarkBox::show({stored});
    EXPECT_FALSE(viewer().waitIndicator()->visible());
    EXPECT_EQ(server.hits("/pic.png"), 1);

    // No internet: the title says so and the viewer keeps waiting.
    DarkBox::setUp(stageManager::StageManager::stageVisibleArea(), u"اینترنت در دسترس نیست");
    // The server was never given this path, so the request fails and the text from setUp takes the
    // place of the item's title.
    DarkBox::show({item(server.url("/gone.png"), ImageFile::TYPE_FLAT, true, u"عکس")});
    ASSERT_TRUE(waitFor([&] { return viewer().titleText() == u"اینترنت در دسترس نیست"; }));
    EXPECT_TRUE(viewer().waitIndicator()->visible());
    DarkBox::hide();
}

TEST_F(DarkBoxTest, SavingThePictureNeverReplacesAnEarlierSave) {
    // The names mislead on purpose: "photo" holds JPEG bytes without an extension, and
    // "drawing.jpg" holds PNG bytes.
    const auto jpg =
        writePicture("photo", viewertest::jpeg(*platform::BitmapData::create(8, 8, false, 0xFF336699)));
    const auto png = writePicture("drawing.jpg", viewertest::plainPng(8, 8));
    DarkBox::show({item(path(jpg), ImageFile::TYPE_FLAT), item(path(png), ImageFile::TYPE_FLAT)});
    DarkBox::saveCurrentImageToGallery();
    const auto first = DarkBox::lastSavedFile();
    // Saves the same item again. The first save took the plain name, so this one has to find
    // another and leave both files on disk.
    DarkBox::saveCurrentImageToGallery();
    const auto second = DarkBox::lastSavedFile();
    EXPECT_EQ(first.filename().string(),
              "SavedFileFrom" + platform::toUtf8(DevicePrefrence::appName()) + ".jpg");
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
    // The extension says what the bytes are, whatever the name said.
    click(viewer().forwardArrow());
    DarkBox::saveCurrentImageToGallery();
    EXPECT_EQ(DarkBox::lastSavedFile().extension(), ".png");
    // Nothing to read: logged, nothing written.
    DarkBox::show({item(u"/no/such/file.jpg", ImageFile::TYPE_FLAT)});
    platform::TraceCapture log;
    // Still the PNG saved above. A failed save must not change what lastSavedFile() reports.
    const auto before = DarkBox::lastSavedFile();
    DarkBox::saveCurrentImageToGallery();
    EXPECT_EQ(DarkBox::lastSavedFile(), before);
    EXPECT_TRUE(log.contains("nothing is saved"));
}

TEST_F(DarkBoxTest, AResizeLaysTheViewerOutAgain) {
    DarkBox::show({item(u"/a.bin", ImageFile::TYPE_BINARY)});
    frames(2);
    // Resized while the viewer is open, so the new layout has to come from the resize and not from
    // a later show.
    host->setSurfaceSize(1366, 768);
    frames(3);
    const platform::Rect r = stageManager::StageManager::stageRect();
    // Guards the checks below: at the design width of 768 they could pass without any new layout.
    ASSERT_GT(r.width, 768);
    EXPECT_DOUBLE_EQ(part(u"back_mc")->width(), r.width);
    EXPECT_DOUBLE_EQ(part(u"banner_mc")->width(), r.width);
    // The close button keeps to the right edge: its x plus its width equals the stage width.
    EXPECT_DOUBLE_EQ(part(u"close_mc")->x(), r.width - part(u"close_mc")->width());
    EXPECT_DOUBLE_EQ(viewer().displayArea().width, r.width);
    // Only the binary box is on show, yet the hidden ones must take the new area too, so that
    // moving to another kind of item finds them ready.
    for (auto* box :
         {&viewer().flatBox(), &viewer().panoramaBox(), &viewer().sphereBox(), &viewer().binaryBox()})
        EXPECT_DOUBLE_EQ((*box)->rect.width, r.width);
}
