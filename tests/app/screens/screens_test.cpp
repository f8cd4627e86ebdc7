// The app's own screens on the headless host: the stopwatch, the no-internet page, the update
// notice and share button against a loopback site, the clipboard bridge, the page list of the
// side menu and the pages of the page table.
#include "app/classFolder/MovieClip4.h"
#include "app/classFolder/NoNet.h"
#include "app/classFolder/Scroller.h"
#include "app/classFolder/ShareClass.h"
#include "app/classFolder/SliderController.h"
#include "app/classFolder/counter.h"
#include "app/classFolder/Downloader.h"
#include "app/scrollSample.h"
#include "app/ScrollDX.h"
#include "app/darkBox/DarkBox.h"
#include "app/footer.h"
#include "app/sliderMenu/SliderManager.h"
#include "platform/artwork/Artwork.h"
#include "platform/codec/Image.h"
#include "app/darkBox/ImageFile.h"
#include "platform/storage/Files.h"
#include "platform/system/ClassRegistry.h"
#include "tests/app/screens/ScreensTestEnv.h"

namespace {

using classFolder::counter;
using platform::String;

// ---------------------------------------------------------------- stopwatch

class Stopwatch : public ScreensTest {
  protected:
    // An ASSERT in a helper only returns from the helper, so a failure here is recorded but the
    // calling test goes on. The page pointer comes from a dynamic cast and is null when another
    // page opened; it holds only as long as that page exists.
    void open() {
        startApp();
        tapLink(u"Shomarande");
        watch = page<counter>();
        ASSERT_TRUE(watch);
    }
    // The casts here and in flag() and alarmFrame() are unchecked, so the stopwatch page must be
    // open with these parts on it.
    String shown() const { return static_cast<platform::TextField*>(part(u"text2"))->text(); }
    String flag() const { return static_cast<platform::TextField*>(part(u"flag"))->text(); }
    // A part that is not on the page counts as not visible, so EXPECT_FALSE on this passes for a
    // missing part as well as a hidden one.
    bool visible(const char16_t* name) const { return part(name) && part(name)->visible(); }
    void tap(const char16_t* name) {
        ASSERT_TRUE(part(name)) << platform::toUtf8(name);
        tapObject(*part(name));
    }
    // Runs until the display reads the text (or the time is up).
    bool runUntilShown(const String& text, double maxSeconds) {
        // The limit is turned into frames at 30 a second, with 5 to spare: 3 s gives 95 frames. It
        // returns as soon as the text matches, so the count is still running when the test goes
        // on.
        return stepUntil([&] { return shown() == text; }, static_cast<int>(maxSeconds * 30) + 5);
    }
    int alarmFrame() const { return static_cast<platform::Clip*>(part(u"alarm"))->currentFrame(); }
    counter* watch = nullptr;
};

// The text is hours, minutes and seconds without leading zeros, so 65 seconds read 0:1:5. The test
// follows one count from the untouched page through start and stop to a second start, and checks
// the buttons, the static state and both text fields along the way.
TEST_F(Stopwatch, FirstLookCountsAndStops) {
    open();
    EXPECT_EQ(shown(), u"0:0:0");
    EXPECT_EQ(flag(), u"0:0:0");
    EXPECT_TRUE(visible(u"timerStart"));
    EXPECT_FALSE(visible(u"stop_mc"));
    EXPECT_TRUE(visible(u"comment"));
    for (auto* name : {u"time5", u"time10", u"time15", u"time20", u"time30", u"min1", u"min2"})
        EXPECT_TRUE(visible(name)) << platform::toUtf8(name);
    EXPECT_FALSE(counter::running());
    EXPECT_EQ(counter::Alarm(), counter::OFF);
    EXPECT_EQ(counter::Alarmmin(), counter::OFF);

    tap(u"timerStart");
    EXPECT_TRUE(counter::running());
    EXPECT_FALSE(visible(u"timerStart"));
    EXPECT_TRUE(visible(u"stop_mc"));
    EXPECT_EQ(shown(), u"0:0:0") << "the text waits for the first tick";
    ASSERT_TRUE(runUntilShown(u"0:1:5", 66));
    tap(u"stop_mc");
    EXPECT_FALSE(counter::running());
    // The flag text still showed 0:0:0 at the start; the stop is what writes the reached time into
    // it.
    EXPECT_EQ(flag(), u"0:1:5");
    seconds(3);
    EXPECT_EQ(shown(), u"0:1:5") << "a stopped count stands still";

    // A new start counts from 0 again.
    tap(u"timerStart");
    ASSERT_TRUE(runUntilShown(u"0:0:2", 3));
    EXPECT_EQ(alarmFrame(), 1) << "no alarm without a preset";
}

// A preset tap both sets the alarm and starts the count, so timerStart is not tapped after one.
// Seconds and minutes are held in two separate values, Alarm() and Alarmmin(), and ringing clears
// the one that rang. The parts of this test build on each other: every new start relies on the
// state the one before it left.
TEST_F(Stopwatch, PresetsFireTheirAlarmOnceAndStop) {
    open();
    // Preset 10 s: rings at 0:0:10 and stops there; a plain start afterwards has no alarm.
    tap(u"time10");
    EXPECT_EQ(counter::Alarm(), 10);
    ASSERT_TRUE(runUntilShown(u"0:0:10", 11));
    // The display can reach the alarm time one frame before the ring is handled, so one more frame
    // is run before the state is checked.
    host->step();
    EXPECT_FALSE(counter::running());
    EXPECT_GT(alarmFrame(), 1) << "the alarm clip plays";
    EXPECT_EQ(flag(), u"0:0:10");
    EXPECT_EQ(counter::Alarm(), counter::OFF);
    seconds(2);
    EXPECT_EQ(shown(), u"0:0:10");
    tap(u"timerStart");
    // 71 seconds pass both 0:0:10 and 0:1:10, so an alarm left over from the 10 s preset would
    // have stopped the count at one of them.
    ASSERT_TRUE(runUntilShown(u"0:1:11", 72)) << "past a full minute and its tenth second without an alarm";
    EXPECT_TRUE(counter::running());

    // Preset 5 s, a stop after 3 s: the alarm stays set and the next start rings at 5 s.
    tap(u"time5");
    ASSERT_TRUE(runUntilShown(u"0:0:3", 4));
    tap(u"stop_mc");
    // Stopping by hand leaves the alarm set; only the ring turns it off. The next start counts
    // from 0, not from 3, so it needs the full 5 seconds to ring.
    EXPECT_EQ(counter::Alarm(), 5);
    tap(u"timerStart");
    ASSERT_TRUE(runUntilShown(u"0:0:5", 6));
    host->step();
    EXPECT_FALSE(counter::running());

    // Preset 5 s, then preset 1 min before it rings: the count restarts and rings at 5 s; the
    // next start rings at 1 min.
    tap(u"time5");
    ASSERT_TRUE(runUntilShown(u"0:0:2", 3));
    tap(u"min1");
    // The second preset does not replace the first: both values are held now. The ring at 0:0:5
    // uses up the seconds value, and the minute value left over is what stops the next plain start
    // at 0:1:0.
    EXPECT_EQ(counter::Alarm(), 5);
    EXPECT_EQ(counter::Alarmmin(), 1);
    ASSERT_TRUE(runUntilShown(u"0:0:5", 6));
    host->step();
    EXPECT_FALSE(counter::running());
    tap(u"timerStart");
    ASSERT_TRUE(runUntilShown(u"0:1:0", 61));
    host->step();
    EXPECT_FALSE(counter::running());
    EXPECT_EQ(flag(), u"0:1:0");
    EXPECT_EQ(counter::Alarmmin(), counter::OFF);
}

TEST_F(Stopwatch, LeavingStopsAndComingBackStartsAfresh) {
    open();
    tap(u"time30");
    tap(u"min2");
    // Both kinds of alarm are set when the page is left at 4 seconds. The 30 s one would be due 26
    // seconds later, so the 40 seconds run after leaving go well past it.
    ASSERT_TRUE(runUntilShown(u"0:0:4", 5));
    go(u"home", 0);
    EXPECT_FALSE(counter::running());
    seconds(40);  // no alarm from a page that is gone
    // tapLink waits until the app is no longer at home, so it only proves anything when called
    // from the home page, which go() has just opened.
    tapLink(u"Shomarande");
    EXPECT_EQ(shown(), u"0:0:0");
    EXPECT_EQ(counter::Alarm(), counter::OFF);
    EXPECT_EQ(counter::Alarmmin(), counter::OFF);
    EXPECT_FALSE(counter::running());
}

// ---------------------------------------------------------------- no internet

TEST_F(ScreensTest, NoInternetCloseLeadsHomeWithOnlyHomeInTheHistory) {
    startApp();
    go(u"Shomarande");
    // Shomarande is opened first so that the history has something to lose: opening NoNet at level
    // 0 must leave NoNet as its single entry, which is why the back key then has no effect.
    go(u"NoNet", 0);
    ASSERT_TRUE(page<classFolder::NoNet>());
    EXPECT_EQ(historyIds(), std::vector<String>{u"NoNet"});
    pressBack();
    settle();
    EXPECT_TRUE(page<classFolder::NoNet>()) << "the back key finds nothing to go back to";

    ASSERT_TRUE(part(u"close_mc"));
    tapObject(*part(u"close_mc"));
    settle();
    EXPECT_TRUE(atHome());
    // Closing replaces the NoNet entry instead of adding home after it; otherwise the back key
    // below would return to the no-internet page.
    EXPECT_EQ(historyIds(), std::vector<String>{u"home"});
    pressBack();
    settle();
    EXPECT_TRUE(atHome());
}

// ---------------------------------------------------------------- update notice and sharing

class UpdateNotice : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        startApp();
        useSite();
    }
    // Replaces the whole reply, status included, and takes effect with the next request. The
    // version goes into the XML attribute unescaped, so it must not contain quotes or markup.
    void versionFile(const std::string& question, int status = 200) {
        site->set(kVersionPath,
                  {status, "text/xml",
                   "<?xml version=\"1.0\"?><root><q question=\"" + question +
                       "\" Android=\"market://details?id=ir.velandra\" IOS=\"https://apps.apple.com/app/id1\"/></root>"});
    }
    template <class T>
    std::shared_ptr<T> make(const char16_t* cls) {
        // The class name must be registered and must yield a T, because the result is used without
        // a check. onConstructed() runs before the clip joins the app, the same order the other
        // fixtures here use for clips made from the registry.
        auto made = std::dynamic_pointer_cast<T>(platform::ClassRegistry::instance().create(cls));
        made->onConstructed();
        app->addChild(made);
        return made;
    }
    // Makes the notice clip and waits for the version file's answer.
    std::shared_ptr<classFolder::MovieClip4> notice() {
        // The log keeps the requests of earlier clips, so the new one is recognised by the count
        // growing. The site logs a request before it replies, so seeing it does not mean the
        // answer has arrived; the next wait covers that. Its result is ignored on purpose, since a
        // file with no newer version gives neither an address nor a pop-up and runs through all 60
        // frames.
        const size_t before = site->seen(kVersionPath).size();
        auto clip = make<classFolder::MovieClip4>(u"classFolder.MovieClip4");
        EXPECT_TRUE(waitFor([&] { return site->seen(kVersionPath).size() > before; }));
        waitFor([&] { return clip->androidAddress().has_value() || popUpText().has_value(); }, 60);
        host->step(3);
        return clip;
    }
    static constexpr const char* kVersionPath = "/vevezevov/app/Controller/newversion.xml";
};

// Versions are compared part by part as numbers, with absent parts counting as zero: "1.0" equals
// 1.0.0 and shows nothing, while "1.10" is newer. Text that is not a number counts as newer too,
// and a reply with status 404 shows nothing.
TEST_F(UpdateNotice, ShowsOnlyForANewerVersion) {
    // The app is 1.0.0.
    struct Case {
        std::string file;
        int status;
        bool shows;
    } cases[] = {
        {"1.0.0", 200, false},  {"1.0", 200, false},   {"0.9.9", 200, false},
        {"1.0.1", 200, true},   {"1.10", 200, true},   {"2", 200, true},
        {"بتا", 200, true},     {"1.0.1", 404, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.status));
        // A pop-up left from the case before would be taken for this one's and would end the wait
        // in notice() at once, so it is hidden and given 20 frames to go.
        Hints::hide();
        host->step(20);
        versionFile(c.file, c.status);
        auto clip = notice();
        EXPECT_EQ(popUpText().has_value(), c.shows);
        if (c.shows) {
            EXPECT_EQ(*popUpText(), String(classFolder::MovieClip4::noticeText));
        }
        // The clip keeps the store address only when it shows the notice, so the two must agree in
        // every case.
        EXPECT_EQ(clip->androidAddress().has_value(), c.shows);
    }
    // Not XML, or no q element: nothing.
    for (std::string body : {"not xml <", "<root><p question=\"9\"/></root>"}) {
        Hints::hide();
        host->step(20);
        site->set(kVersionPath, {200, "text/xml", body});
        notice();
        EXPECT_FALSE(popUpText().has_value()) << body;
    }
}

TEST_F(UpdateNotice, EveryRequestAsksAFreshAddress) {
    notice();
    // The site still serves its default version, 1.0.0, so no pop-up comes in between. The two
    // requests are more than a second of frames apart and must carry different queries.
    seconds(1);
    notice();
    auto asked = site->seen(kVersionPath);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0], asked[1]);
    // The first question mark must stand right behind the path, so the part that changes is in the
    // query and the site still finds the reply by path.
    EXPECT_EQ(asked[0].find('?'), std::string(kVersionPath).size()) << asked[0];
}

TEST_F(UpdateNotice, OnlyTheButtonOpensTheStoreOfThePlatform) {
    versionFile("1.2.0");
    for (auto kind : {platform::PlatformKind::Android, platform::PlatformKind::IOS, platform::PlatformKind::Desktop}) {
        SCOPED_TRACE(platform::toUtf8(platform::PlatformInfo::kindName(kind)));
        platform::PlatformInfo::setKind(kind);
        // Openings are recorded across the loop, so the list is emptied for each platform;
        // otherwise the comparison with the expected list would include those of the platform
        // before.
        platform::UrlOpener::clearRecorded();
        // Left to close by its time: nothing opens.
        notice();
        ASSERT_TRUE(popUpText().has_value());
        // 7.5 seconds are 225 frames, enough for the pop-up to close by itself.
        seconds(7.5);
        EXPECT_FALSE(popUpText().has_value());
        EXPECT_TRUE(platform::UrlOpener::recorded().empty());
        // Answered by its button: the store page of the platform, none on the desktop.
        notice();
        ASSERT_TRUE(popUpText().has_value());
        tapPopUpButton();
        std::vector<String> expected;
        if (kind == platform::PlatformKind::Android) expected = {u"market://details?id=ir.velandra"};
        if (kind == platform::PlatformKind::IOS) expected = {u"https://apps.apple.com/app/id1"};
        // Comparing the whole list also shows that one tap opens one address. On the desktop the
        // expected list stays empty although the notice is shown and its button is tapped.
        EXPECT_EQ(platform::UrlOpener::recorded(), expected);
        host->step(20);
    }
}

TEST_F(UpdateNotice, StoreAddressesThatAreNotHttpsOrAStoreLinkStayClosed) {
    site->set(kVersionPath, {200, "text/xml",
                             "<root><q question=\"3\" Android=\"javascript:alert(1)\" IOS=\"http://x.example/\"/></root>"});
    for (auto kind : {platform::PlatformKind::Android, platform::PlatformKind::IOS}) {
        platform::PlatformInfo::setKind(kind);
        notice();
        // Version 3 is newer, so the notice appears as usual whatever the addresses look like; the
        // refusal shows only when the button is tapped and nothing is recorded as opened.
        ASSERT_TRUE(popUpText().has_value());
        tapPopUpButton();
        host->step(20);
    }
    EXPECT_TRUE(platform::UrlOpener::recorded().empty());
}

TEST_F(UpdateNotice, ShareWaitsForTheFileAndSharesOnPhonesOnly) {
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    auto share = make<classFolder::ShareClass>(u"classFolder.ShareClass");
    share->share();  // before the file arrived
    EXPECT_FALSE(popUpText().has_value());
    // The site serves 1.0.0, the app's own version, and the address still arrives: unlike the
    // notice clip, this one keeps the store address without needing a newer version.
    ASSERT_TRUE(waitFor([&] { return share->androidAddress().has_value(); }));
    share->share();
    ASSERT_TRUE(popUpText().has_value());
    EXPECT_EQ(*popUpText(), String(classFolder::ShareClass::waitText));
    EXPECT_TRUE(PopMenu1::ME()->body()->buttons().empty()) << "no back button";
    seconds(2.7);
    EXPECT_FALSE(popUpText().has_value());

    platform::PlatformInfo::setKind(platform::PlatformKind::Desktop);
    // The address is loaded by now, so the missing message here comes from the platform alone and
    // not from a file still on its way.
    share->share();
    EXPECT_FALSE(popUpText().has_value());
}

}  // namespace

// ---------------------------------------------------------------- clipboard bridge

namespace clip {

using classnew::ClipboardDetector;

class Bridge : public ScreensTest {
  protected:
    // The user directory is moved under the test's root before the app starts, so downloads land
    // there and not in the real home folder. The memory clipboard is put in after the start, and
    // the test keeps its own pointer to it in order to play the part of other programs that copy
    // text.
    void SetUp() override {
        ScreensTest::SetUp();
        platform::files::setUserDirectory(root / "home");
        startApp();
        board = std::make_shared<platform::MemoryClipboard>();
        platform::Clipboard::setInstance(board);
    }
    void TearDown() override {
        // The test's own reference to the clip is dropped before the base class takes the app
        // down.
        detector.reset();
        platform::files::setUserDirectory({});
        ScreensTest::TearDown();
    }
    // Kept out of SetUp so that a test can put text on the clipboard before the clip exists. The
    // two frames at the end give the clip time for its first read.
    void place() {
        detector = std::dynamic_pointer_cast<ClipboardDetector>(
            platform::ClassRegistry::instance().create(u"classnew.ClipboardDetector"));
        ASSERT_TRUE(detector);
        detector->onConstructed();
        app->addChild(detector);
        host->step(2);
    }
    void copy(const String& text) {
        board->setFromOutside(text);
        host->step(2);
    }
    // The marker keeps an empty clipboard apart from a blanked one, which holds a single space.
    String contents() const { return board->contents().value_or(u"<none>"); }

    std::shared_ptr<platform::MemoryClipboard> board;
    std::shared_ptr<ClipboardDetector> detector;
};

// Works on the text alone, without a clip. The scheme must be http or https with a host behind it,
// and the ending picks the command regardless of case. Addresses may be joined by "|", but every
// piece must qualify, so a trailing "|" spoils the whole text. Spaces and line breaks are refused
// even at the end. The long case has 18 + 2100 + 4 = 2122 characters and a valid ending, so only
// its length can refuse it.
TEST_F(Bridge, CommandsAndRefusedTexts) {
    using C = ClipboardDetector::Command;
    const String longPath(2100, u'a');
    struct Case {
        String text;
        C command;
    } cases[] = {
        {u"https://h.example/v/a.mp4", C::Video},
        {u"https://h.example/v/A.MP4", C::Video},
        {u"https://h.example/v/aMp4", C::Video},  // no dot needed
        {u"http://h.example/a.mp4|http://h.example/b.mp4", C::Video},
        {u"https://h.example/song.mp3", C::Music},
        {u"https://h.example/page.Html", C::Web},
        {u"https://h.example/book.pdf", C::Pdf},
        {u"https://h.example/a.mp4\n", C::None},
        {u"https://h.example/a.mp4\nhttps://h.example/b.mp4", C::None},
        {u"https://h.example/a.mp4 ", C::None},
        {u"https://h.example/a b.mp4", C::None},
        {u"javascript:alert(1)//.html", C::None},
        {u"file:///etc/passwd.pdf", C::None},
        {u"ftp://h.example/a.mp3", C::None},
        {u"https:///a.mp4", C::None},
        {u"a.mp4", C::None},
        {u"https://h.example/" + longPath + u".mp4", C::None},
        {u"https://h.example/a.mp4|", C::None},
        {u"https://h.example/a.mp4|rm -rf.mp4", C::None},
        {u"https://h.example/video", C::None},
        {u"", C::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipboardDetector::commandOf(c.text), c.command) << platform::toUtf8(c.text.substr(0, 80));
}

TEST_F(Bridge, ActsOnNewTextsAndBlanksTheClipboard) {
    // A text copied before the clip started counts at once.
    board->setFromOutside(u"https://h.example/v/A.MP4");
    place();
    ASSERT_TRUE(darkBox::DarkBox::isOpen());
    auto item = darkBox::DarkBox::currentMedia();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->target, u"https://h.example/v/A.MP4");
    EXPECT_EQ(item->type, darkBox::ImageFile::TYPE_VIDEO);
    EXPECT_FALSE(item->storeOffline);
    EXPECT_EQ(item->title, u"");
    // The address is also kept in a static, which is where the save button looks for the last
    // video.
    EXPECT_EQ(ClipboardDetector::saveVideoURL, String(u"https://h.example/v/A.MP4"));
    EXPECT_EQ(contents(), u" ");
    // Closed by hand, with time to fade, so that the later checks of isOpen() speak about their
    // own text.
    darkBox::DarkBox::hide();
    host->step(20);

    copy(u"https://h.example/page.html");
    EXPECT_EQ(platform::UrlOpener::recorded(), std::vector<String>{u"https://h.example/page.html"});
    EXPECT_EQ(contents(), u" ");

    copy(u"https://h.example/a.html|https://h.example/b.html");
    // Several joined addresses form one command, and for web pages only the first is opened.
    EXPECT_EQ(platform::UrlOpener::recorded().back(), u"https://h.example/a.html") << "the first of several";

    copy(u"https://h.example/book.PDF");
    ASSERT_TRUE(darkBox::DarkBox::isOpen());
    EXPECT_EQ(darkBox::DarkBox::currentMedia()->type, darkBox::ImageFile::TYPE_PDF);
    EXPECT_EQ(contents(), u" ");
    darkBox::DarkBox::hide();
    host->step(20);

    // Anything else stays on the clipboard, untouched.
    const size_t opened = platform::UrlOpener::recorded().size();
    for (String text : {String(u"سلام"), String(u"https://h.example/a.mp4\n"), String(u"javascript:x.html")}) {
        copy(text);
        EXPECT_EQ(contents(), text);
        EXPECT_FALSE(darkBox::DarkBox::isOpen());
    }
    EXPECT_EQ(platform::UrlOpener::recorded().size(), opened);
}

TEST_F(Bridge, MusicIsDownloadedIntoTheUsersFolderEachTimeItIsCopied) {
    useSite();
    site->set("/music/song.mp3", {200, "audio/mpeg", std::string(3000, 'x')});
    const String address = platform::fromUtf8(site->host() + "/music/song.mp3");
    place();
    copy(address);
    EXPECT_EQ(contents(), u" ") << "blanked at once, before the download";
    ASSERT_TRUE(popUpText());
    EXPECT_EQ(*popUpText(), u"در حال دانلود ...");
    // An optional without a value never equals a string, so frames without a pop-up simply keep
    // the wait going.
    ASSERT_TRUE(waitFor([&] { return popUpText() == String(u"موسیقی در پوشه Zerimo ذخیره شد"); }));
    const auto folder = root / "home" / "Zerimo" / "Music";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    int files = 0;
    for (auto& f : std::filesystem::directory_iterator(folder)) {
        ++files;
        // 3000 bytes is the length of the served body, so a file cut short would be noticed.
        EXPECT_EQ(std::filesystem::file_size(f.path()), 3000u);
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(site->seen("/music/song.mp3").size(), 1u);

    // Copied again after the app blanked it: a second request, answered from the cache.
    Hints::hide();
    // The success text of the first download has to be gone, or the wait below could be satisfied
    // by it without a second download.
    host->step(20);
    copy(address);
    ASSERT_TRUE(waitFor([&] { return popUpText() == String(u"موسیقی در پوشه Zerimo ذخیره شد"); }));
}

TEST_F(Bridge, ReadsOnlyWhileActiveAndBlanksOnlyAnUnhandledCommandOnLeaving) {
    place();
    host->deactivate();
    host->step();
    copy(u"https://h.example/page.html");
    host->step(5);
    EXPECT_TRUE(platform::UrlOpener::recorded().empty()) << "not read while the app is in the background";
    host->activate();
    host->step(3);
    // The text was left on the clipboard during the pause, so it is read once the app is active
    // again and opens exactly one page.
    EXPECT_EQ(platform::UrlOpener::recorded().size(), 1u);

    // Something the user copied stays when the clip goes.
    copy(u"متن کاربر");
    // The fixture's shared pointer keeps the clip alive after its removal, which lets the same
    // object be added again below.
    app->removeChild(detector.get());
    host->step(2);
    EXPECT_EQ(contents(), u"متن کاربر");

    // A command that arrived while the clip was away is blanked when it leaves again; it was
    // handled at once on its return, since the first read after a start always counts.
    board->setFromOutside(u"https://h.example/other.html");
    app->addChild(detector);
    host->step(2);
    EXPECT_EQ(platform::UrlOpener::recorded().size(), 2u);
    board->setFromOutside(u"https://h.example/third.html");
    // No frame runs between the copy and the removal, so the clip has no chance to read the text.
    // On leaving it blanks the command without carrying it out, and the number of opened pages
    // stays at 2.
    app->removeChild(detector.get());
    host->step(2);
    EXPECT_EQ(contents(), u" ");
    EXPECT_EQ(platform::UrlOpener::recorded().size(), 2u);
}

TEST_F(Bridge, TheSaveButtonKeepsTheLastVideoInTheMoviesFolder) {
    useSite();
    site->set("/v/clip.mp4", {200, "video/mp4", std::string(4096, 'v')});
    // Taken from the artwork rather than from the class registry, because the clip needs the
    // button that is drawn inside it.
    auto saver = std::dynamic_pointer_cast<classFolder::Downloader>(
        platform::Artwork::current()->createByClass(u"classFolder.Downloader"));
    ASSERT_TRUE(saver);
    app->addChild(saver);
    host->step();
    auto* button = Obj::get(u"Video_downlode_mc", saver.get()).get();
    ASSERT_TRUE(button);

    // Before any video came through the clipboard: nothing happens.
    tapObject(*button);
    EXPECT_FALSE(popUpText());

    // Set directly instead of copying an address, so this test needs neither the detector nor the
    // media view.
    classnew::ClipboardDetector::saveVideoURL = platform::fromUtf8(site->host() + "/v/clip.mp4");
    tapObject(*button);
    ASSERT_TRUE(popUpText());
    EXPECT_EQ(*popUpText(), u"در حال دانلود ...");
    ASSERT_TRUE(waitFor([&] { return popUpText() == String(u"ویدیو در پوشه Zerimo ذخیره شد"); }));
    const auto folder = root / "home" / "Zerimo" / "Movies";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // Counting uses up a directory iterator, so the size check makes a new one. It reads the first
    // entry unconditionally and relies on this assertion having found one.
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::directory_iterator(folder)->path()), 4096u);
}

}  // namespace clip

// ---------------------------------------------------------------- footer banner

namespace banner {

class Banner : public ScreensTest {
  protected:
    // The site must exist before a footer is made, since every creation asks for the banner. The
    // picture is a 60 by 10 bitmap encoded as PNG and copied into a string, the form a reply body
    // takes.
    void SetUp() override {
        ScreensTest::SetUp();
        startApp();
        useSite();
        auto bitmap = platform::BitmapData::create(60, 10, false, 0xFF4A9D9C);
        auto png = platform::codec::encodePng(*bitmap);
        ASSERT_TRUE(png);
        picture.assign(png->begin(), png->end());
    }
    std::shared_ptr<footer> make() {
        auto strip = std::dynamic_pointer_cast<footer>(platform::Artwork::current()->createByClass(u"footer"));
        EXPECT_TRUE(strip);
        if (strip) app->addChild(strip);
        return strip;
    }
    static constexpr const char* kPath = "/vevezevov/app/Controller/banner.gif";
    std::string picture;
};

TEST_F(Banner, EachCreationFetchesAFreshAddressAndShowsThePicture) {
    site->set(kPath, {200, "image/png", picture});
    auto first = make();
    seconds(0.5);
    auto second = make();
    ASSERT_TRUE(waitFor([&] { return first->scrollMC()->loaded() && second->scrollMC()->loaded(); }));
    auto asked = site->seen(kPath);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0], asked[1]);
    // On top of the strip, in the box the artwork gives.
    EXPECT_EQ(first->getChildAt(first->numChildren() - 1).get(), first->scrollMC().get());
    EXPECT_EQ(first->scrollMC()->boxWidth(), 440);  // clear of the tab and the web pages' strip buttons
    EXPECT_EQ(first->scrollMC()->boxHeight(), 52);
}

// The main artwork's strip is built before the app reads its settings: it still asks the
// configured host, not the built-in one.
TEST_F(Banner, AStripBuiltBeforeTheSettingsAsksTheConfiguredHost) {
    site->set(kPath, {200, "image/png", picture});
    auto settings = contents::Contents::config;
    contents::Contents::config = nullptr;
    auto strip = make();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->scrollMC()->source().empty()) << "nothing asked before the host is known";
    contents::Contents::config = settings;
    ASSERT_TRUE(waitFor([&] { return strip->scrollMC()->loaded(); }));
    EXPECT_EQ(site->seen(kPath).size(), 1u);
    EXPECT_TRUE(platform::startsWith(strip->scrollMC()->source(), platform::fromUtf8(site->host())));
}

TEST_F(Banner, WhatIsNotAPictureShowsNothing) {
    for (auto reply : {screenstest::MakerSite::Reply{200, "text/html", "<script>alert(1)</script>"},
                       screenstest::MakerSite::Reply{200, "image/gif", "GIF89a broken"},
                       screenstest::MakerSite::Reply{404, "text/html", "gone"}}) {
        site->set(kPath, reply);
        const size_t before = site->seen(kPath).size();
        auto strip = make();
        ASSERT_TRUE(waitFor([&] { return site->seen(kPath).size() > before; }));
        // The condition is never met on purpose: this only spends 30 frames with 2 ms of real time
        // in each, so that the reply can arrive and be rejected before the checks. Checking right
        // after the request was logged would pass even for a picture that loads later.
        waitFor([] { return false; }, 30);
        EXPECT_FALSE(strip->scrollMC()->loaded()) << reply.body;
        EXPECT_FALSE(strip->scrollMC()->picture());
    }
}

// A plain http host elsewhere gives an empty address, while the other banner tests load over http
// from 127.0.0.1. The trailing slash of the https host must not be doubled in front of the path.
// Only the address is computed, nothing is requested.
TEST_F(Banner, OnlyHttpsOrThisMachineIsAsked) {
    contents::Contents::config->makerHost = u"http://velandra.example";
    EXPECT_EQ(footer::bannerAddress(), u"");
    contents::Contents::config->makerHost = u"https://velandra.example/";
    EXPECT_TRUE(platform::startsWith(footer::bannerAddress(), u"https://velandra.example/vevezevov/app/Controller/banner.gif?"));
}

}  // namespace banner

// ---------------------------------------------------------------- side-menu page list

namespace side {

class PageList : public ScreensTest {
  protected:
    // Null while no page list is on the stage, or when the object of that name has another class.
    classFolder::SliderController* list() const {
        return dynamic_cast<classFolder::SliderController*>(host->find(u"pageList_mc"));
    }
    void openMenu() {
        sliderMenu::SliderManager::openMenu();
        // The list and its scroller may come later than the open state, and the tests use both
        // without checking, so all three are awaited. The 10 extra frames let the menu come to
        // rest before anything in it is tapped.
        ASSERT_TRUE(stepUntil([&] { return sliderMenu::SliderManager::isOpen() && list() && list()->scrollAll; }, 60));
        host->step(10);
    }
    // Drags upwards only: with toY at or below fromY on the screen the loop sends no moves. From
    // 900 to 400 it sends 17 moves, at 900, 870 and so on to 420, and releases at 400. The 60
    // frames afterwards let the list come to rest.
    void drag(double fromY, double toY, double x = 600) {
        host->pointerDown(x, fromY);
        host->step();
        for (double y = fromY; y > toY; y -= 30) {
            host->pointerMove(x, y);
            host->step();
        }
        host->pointerUp(x, toY);
        host->step(60);
    }
};

// The table pairs the tapped button with the page it ends on, since two of the buttons lead on to
// GoWeb. Home is tapped last, after the others have filled the history, because it must cut the
// history down to a single entry.
TEST_F(PageList, TheSixLinksOpenTheirPagesAndHomeResetsTheHistory) {
    startApp();
    struct Case {
        const char16_t* id;
        const char16_t* endsOn;
    } cases[] = {
        {u"MatalebAmoozande_filter", u"MatalebAmoozande_filter"}, {u"Video_Angizeshi_filter", u"Video_Angizeshi_filter"},
        {u"moarefi", u"moarefi"}, {u"TamasBama", u"GoWeb"}, {u"SafheMan", u"GoWeb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.id));
        openMenu();
        tapObject(*Obj::get(c.id, list()));
        ASSERT_TRUE(stepUntil([&] { return appManager::mains::History::isCurrentPageNamed(c.endsOn) && pageOpen(); }, 200));
        settle();
        EXPECT_FALSE(sliderMenu::SliderManager::isOpen());
    }
    EXPECT_GE(historyIds().size(), 2u);
    openMenu();
    tapObject(*Obj::get(u"home", list()));
    ASSERT_TRUE(stepUntil([&] { return atHome(); }, 200));
    EXPECT_EQ(historyIds(), std::vector<String>{u"home"});
}

TEST_F(PageList, OnlyAListTallerThanTheScreenScrollsUpToItsLastButton) {
    startApp();
    openMenu();
    auto* l = list();
    const double top = l->y();
    EXPECT_FALSE(l->scrollAll->canMoveX());
    EXPECT_DOUBLE_EQ(l->scrollAll->maskRect().y, top);
    // The visible window starts at the list's own top and reaches to the bottom of the stage.
    EXPECT_DOUBLE_EQ(l->scrollAll->maskRect().height, stageManager::StageManager::stageRect().height - top);
    drag(900, 400);
    EXPECT_DOUBLE_EQ(l->y(), top) << "six buttons fit: no scrolling";

    // A list of twenty-six buttons.
    sliderMenu::SliderManager::hide(true);
    host->step(5);
    auto tall = std::dynamic_pointer_cast<classFolder::SliderController>(
        platform::ClassRegistry::instance().create(u"classFolder.SliderController"));
    ASSERT_TRUE(tall);
    tall->onConstructed();
    // At 110 apart the last button starts at 25 * 110 = 2750, far below the window, so this list
    // has to scroll where the six-button one did not.
    for (int i = 0; i < 26; ++i) {
        auto button = platform::Artwork::current()->instantiate(u"Side_moarefi");
        button->setName(u"extra");
        button->setX(24);
        button->setY(i * 110);
        tall->addChild(button);
    }
    app->addChild(tall);
    tall->setX(0);
    tall->setY(175);
    host->step(3);
    ASSERT_TRUE(tall->scrollAll);
    EXPECT_TRUE(tall->scrollAll->canMoveY());
    const double start = tall->y();
    drag(1200, 300, 200);
    // The finger travels 900 up; more than 500 of it must show as movement, which leaves room for
    // the distance before a drag is recognised.
    EXPECT_LT(tall->y(), start - 500) << "a drag up scrolls the long list";
    for (int i = 0; i < 5; ++i) drag(1200, 300, 200);
    // Six long drags have been made by now, so the list should rest at its end, and one more may
    // not move it by more than a unit.
    const double end = tall->y();
    drag(1200, 300, 200);
    EXPECT_NEAR(tall->y(), end, 1) << "the list stops at its end";
    auto last = tall->getChildAt(tall->numChildren() - 1);
    const auto shown = last->getBounds(&host->stage());
    EXPECT_GE(shown.y, 0);
    EXPECT_LE(shown.y + shown.height, host->stage().designHeight() + 1) << "its last button is on the screen";
}

TEST_F(PageList, TheSampleScrollsItsChildFromItsPlaceDownToTheBottom) {
    startApp();
    auto sample = std::make_shared<scrollSample>();
    auto content = platform::Shape::create();
    // The child is found by this name. It is named, placed and added before onConstructed(), and
    // the window checked below takes its left, top and width from it: 40, 200 and 600. Its height
    // of 3000 is what makes vertical scrolling possible.
    content->setName(u"scroll_mc");
    content->graphics().beginFill(0x4A9D9C);
    content->graphics().drawRect(0, 0, 600, 3000);
    content->setX(40);
    content->setY(200);
    sample->addChild(content);
    sample->onConstructed();
    app->addChild(sample);
    host->step(2);
    ASSERT_TRUE(sample->scrollAll);
    EXPECT_EQ(sample->scrollAll->maskRect(),
              (platform::Rect{40, 200, 600, stageManager::StageManager::stageRect().height - 175}));
    EXPECT_TRUE(sample->scrollAll->canMoveY());
    EXPECT_FALSE(sample->scrollAll->canMoveX());
}

}  // namespace side

namespace {

// A screen where nothing moves must not change what the stage shows, or every frame is drawn.
TEST_F(ScreensTest, StillScreensChangeNothingOnTheStage) {
    startApp();
    for (const char16_t* id : {u"home", u"Shomarande", u"ScrollerArzyabi", u"moarefi", u"NoNet"}) {
        SCOPED_TRACE(platform::toUtf8(id));
        // The app starts at home, so that page needs no request. NoNet is opened at level 0, as in
        // its own test, and comes last because it drops the history.
        if (String(id) != u"home") go(id, String(id) == u"NoNet" ? 0 : 1);
        host->step(90);  // fades and slides end
        // The version is taken only after 90 frames of rest, so the end of an opening animation is
        // not counted. Over the next 60 frames even one change to a displayed object would raise
        // it.
        const uint64_t before = platform::displayVersion();
        host->step(60);
        EXPECT_EQ(platform::displayVersion(), before);
    }
}

// Drawn frame by frame as a window draws them, a swap to a page and the one back home end on
// a frame drawn at rest that shows the fresh frame: within a level in a channel, as kept
// drawings blit, and with nothing of a layer painted half a pixel off its place left over.
TEST_F(ScreensTest, SwapsEndOnAFrameAtRestThatShowsTheFreshFrame) {
    startApp(true, 1080, 1920);
    host->setRenderEachFrame(true);
    auto worstDiff = [](const platform::BitmapData& a, const platform::BitmapData& b) {
        int worst = 0;
        for (int i = 0; i < a.width() * a.height(); ++i)
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(
                    worst, std::abs(int((a.data()[i] >> shift) & 0xFF) - int((b.data()[i] >> shift) & 0xFF)));
        return worst;
    };
    for (const char16_t* id : {u"ScrollerArzyabi", u"Shomarande", u"moarefi"}) {
        for (const char16_t* to : {id, u"home"}) {
            SCOPED_TRACE(platform::toUtf8(to));
            app->dispatchEvent(*requestFor(to, String(to) == u"home" ? 0 : 1));
            settle();
            // The frame after the last one that moved is drawn at rest.
            host->step();
            ASSERT_TRUE(host->renderer().isCurrent(host->stage()));
            platform::Renderer fresh;
            fresh.setPixelCache(false);
            fresh.setLayerCache(false);
            EXPECT_LE(worstDiff(host->renderer().image(), fresh.render(host->stage())), 1);
        }
    }
}

}  // namespace

namespace {

// A pop-up over a page dims the window from edge to edge at every shape, the widest included.
TEST_F(ScreensTest, APopUpDimsTheWholeWindowAtEveryShape) {
    struct Shape {
        int w, h;
    } shapes[] = {{320, 480}, {1200, 500}, {1920, 1080}, {3400, 200}, {200, 3400}};
    auto brightness = [](uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF); };
    for (const auto& s : shapes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        resetRun();
        resetScreens();
        startApp(true, s.w, s.h);
        go(u"moarefi");
        host->step(60);
        const int mid = s.h / 2;
        const std::pair<int, int> spots[] = {{1, mid}, {s.w - 2, mid}, {s.w / 2, 1}, {s.w / 2, s.h - 2}};
        std::vector<uint32_t> before;
        for (auto [x, y] : spots) before.push_back(host->render().getPixel(x, y));
        Hints::show(u"\u067E\u06CC\u0627\u0645", false, 0);
        ASSERT_TRUE(stepUntil([] { return bool(PopMenu1::isOpen); }, 30));
        host->step(30);  // the opening fades in
        const auto& shot = host->render();
        for (size_t i = 0; i < std::size(spots); ++i)
            EXPECT_LT(brightness(shot.getPixel(spots[i].first, spots[i].second)), brightness(before[i]) - 60)
                << "no dimming at " << spots[i].first << "," << spots[i].second;
        Hints::hide();
        app.reset();
        host.reset();
    }
}

}  // namespace

namespace {

// Between home and a page the main animation never draws the home buttons on the page card.
TEST_F(ScreensTest, TheHomeScreenNeverStandsOnThePageCard) {
    startApp();
    auto* anim = app->mainAnim.get();
    ASSERT_TRUE(anim);
    auto child = [&](const char16_t* name) -> const platform::DisplayObject* {
        for (const auto& c : anim->children())
            if (c->name() == name) return c.get();
        return nullptr;
    };
    bool cardSeen = false, homeSeen = false;
    for (int frame = 1; frame <= anim->totalFrames(); ++frame) {
        anim->gotoAndStop(frame);
        const auto *home = child(u"home_mc"), *card = child(u"backanim_css");
        const bool homeDrawn = home && home->visible() && home->alpha() > 0.01;
        cardSeen = cardSeen || card;
        homeSeen = homeSeen || homeDrawn;
        EXPECT_FALSE(homeDrawn && card) << "frame " << frame;
    }
    EXPECT_TRUE(cardSeen && homeSeen);
}

}  // namespace
