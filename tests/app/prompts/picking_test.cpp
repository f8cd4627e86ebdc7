// Image and video picking: EXIF turning and fitting, the desktop's file chooser and named
// files, the phone's camera and gallery through registered doubles, the camera capture
// wrapper, video thumbnails.
#include <fstream>

#include "app/BitmapEffects.h"
#include "app/videoShow/VideoClass.h"
#include "platform/codec/Image.h"
#include "platform/core/Error.h"
#include "tests/app/prompts/PromptsTestEnv.h"

using nativeClasses::cameraUI::CameraUINotice;
using nativeClasses::cameraUI::NexaroCameraUI;
using platform::Bytes;
using platform::NativeExtension;
using platform::NativeExtensions;
using platform::String;
using platform::Value;
using platform::ValueArray;

namespace {

// A file that cannot be opened gives empty bytes here, not an error.
Bytes readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::filesystem::path& p, const Bytes& b) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the caller has the file read. An existing file is overwritten.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The EXIF segment (APP1, right after SOI) of a fixture.
Bytes exifSegmentOf(const std::string& fixtureName) {
    Bytes f = readBytes(std::filesystem::path(VELANDRA_SOURCE_DIR) / "tests/fixtures/prompts" / fixtureName);
    // The first two bytes are the start marker, so the EXIF marker FF E1 must be at 2 and 3. A
    // fixture with another segment in front fails here.
    EXPECT_TRUE(f.size() > 6 && f[2] == 0xFF && f[3] == 0xE1);
    // The length is big-endian and counts its own two bytes but not the marker. A length of 98
    // ends at offset 4 + 98, so the copy from offset 2 holds 100 bytes, marker included.
    const size_t len = size_t(f[4]) << 8 | f[5];
    return Bytes(f.begin() + 2, f.begin() + 4 + long(len));
}

// A w x h JPEG, white with a red block in its stored top-left quarter-by-fifth, carrying the
// EXIF block of a fixture (none for "").
Bytes picture(int w, int h, const std::string& exifFrom = "") {
    auto bmp = platform::BitmapData::create(w, h, false, 0xFFFFFFFF);
    // The divisions are whole-number ones: 4000 x 3000 gives a block of 1000 x 600. As it touches
    // a single corner, the place where it shows up tells how the picture was turned.
    bmp->fillRect({0, 0, double(w / 4), double(h / 5)}, 0xFFFF0000);
    Bytes jpg = *platform::codec::encodeJpeg(*bmp, 90);
    if (!exifFrom.empty()) {
        Bytes seg = exifSegmentOf(exifFrom);
        // The segment goes directly behind the two-byte start marker, where exifSegmentOf also
        // expects it.
        jpg.insert(jpg.begin() + 2, seg.begin(), seg.end());
    }
    return jpg;
}

bool red(const platform::BitmapData& b, int x, int y) {
    // JPEG does not keep colours exactly, so a pixel counts as red when it is near red: over 200
    // in red and under 80 in green and blue.
    uint32_t p = b.getPixel32(x, y);
    return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
}

// Where the red block shows: "tl", "tr", "bl" or "br" (corners tested 3 px in).
std::string redCorner(const platform::BitmapData& b) {
    const int w = b.width(), h = b.height();
    // The names are joined, so a picture that is red in two corners gives a longer string and one
    // without red gives an empty one. Neither equals a single corner's name.
    std::string out;
    if (red(b, 3, 3)) out += "tl";
    if (red(b, w - 4, 3)) out += "tr";
    if (red(b, 3, h - 4)) out += "bl";
    if (red(b, w - 4, h - 4)) out += "br";
    return out;
}

}  // namespace

class PickingTest : public PromptsTest {
  protected:
    // Writes bytes to a file of the test folder and gives its path.
    std::filesystem::path file(const std::string& name, const Bytes& bytes) {
        auto p = root / name;
        writeBytes(p, bytes);
        return p;
    }
    // Runs a request and waits for its file read; true when the callback ran.
    bool request(const std::function<void(DeviceImage::Callback)>& start) {
        // The callback writes to this local counter, so the file read has to be over before the
        // function returns.
        int called = 0;
        start([&] { ++called; });
        settleFiles();
        EXPECT_LE(called, 1);
        // No callback gives false, which is how the tests see a request that failed. More than one
        // is already reported above.
        return called == 1;
    }
};

TEST_F(PickingTest, OrientationSixPhotoComesOutUprightAndFittedAsJpeg70) {
    // A 4000 x 3000 camera photo tagged "turn 90 degrees clockwise".
    auto photo = file("photo.jpg", picture(4000, 3000, "orient6.jpg"));
    ASSERT_TRUE(request([&](auto cb) { DeviceImage::loadFile(cb, photo); }));
    ASSERT_TRUE(DeviceImage::imageBitmapData);
    const auto& out = *DeviceImage::imageBitmapData;
    // After turning, the picture is 3000 x 4000. A factor of 0.192 makes that 576 x 768 and keeps
    // its proportions.
    EXPECT_EQ(out.width(), 576);
    EXPECT_EQ(out.height(), 768);
    EXPECT_EQ(redCorner(out), "tr") << "the stored top-left corner shows at the top right";
    ASSERT_TRUE(DeviceImage::imageBytes);
    // Encoding the same bitmap again at 70 must give the same bytes, so this ties the stored bytes
    // to the stored bitmap.
    EXPECT_EQ(*DeviceImage::imageBytes, BitmapEffects::createJPG(out, 70)) << "re-encoded at quality 70";
    auto info = platform::codec::readImageInfo(*DeviceImage::imageBytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, platform::codec::ImageFormat::Jpeg);
    EXPECT_EQ(info->width, 576);
    EXPECT_EQ(info->height, 768);
}

TEST_F(PickingTest, EveryOrientationAgainstImageMagicksReading) {
    struct Case {
        const char* fixture;
        uint32_t orientation;
        int width, height;  // after turning (no fitting: 80 x 60 fits)
        const char* corner;
        bool reencoded;
    };
    // The corners are where `convert -auto-orient` shows the block for the turned ones; the
    // mirrored orientations are left as they came.
    const Case cases[] = {
        {"orient1.jpg", 1, 80, 60, "tl", false},         {"orient2.jpg", 2, 80, 60, "tl", false},
        {"orient3.jpg", 3, 80, 60, "br", true},          {"orient4.jpg", 4, 80, 60, "tl", false},
        {"orient5.jpg", 5, 80, 60, "tl", false},         {"orient6.jpg", 6, 60, 80, "tr", true},
        {"orient6-motorola.jpg", 6, 60, 80, "tr", true}, {"orient7.jpg", 7, 80, 60, "tl", false},
        {"orient8.jpg", 8, 60, 80, "bl", true},          {"exif-no-orientation.jpg", 0, 80, 60, "tl", false},
        {"no-exif.jpg", 9, 80, 60, "tl", false},
    };
    for (const auto& c : cases) {
        // Puts the fixture's name into the message of any failure inside this round.
        SCOPED_TRACE(c.fixture);
        const Bytes bytes = readBytes(fixture(c.fixture));
        // Two results are no orientation at all: 0 for an EXIF block that has no such tag, and 9
        // for a file without an EXIF block.
        EXPECT_EQ(DeviceImage::getOrientation(bytes), c.orientation);
        ASSERT_TRUE(request([&](auto cb) { DeviceImage::loadFile(cb, fixture(c.fixture)); }));
        ASSERT_TRUE(DeviceImage::imageBitmapData);
        EXPECT_EQ(DeviceImage::imageBitmapData->width(), c.width);
        EXPECT_EQ(DeviceImage::imageBitmapData->height(), c.height);
        EXPECT_EQ(redCorner(*DeviceImage::imageBitmapData), c.corner);
        // A picture that needs neither turning nor fitting must keep its bytes exactly as read,
        // since encoding it again would cost quality for nothing. Orientations 3, 6 and 8 are
        // turned and so get new bytes.
        EXPECT_EQ(*DeviceImage::imageBytes == bytes, !c.reencoded);
    }
    EXPECT_EQ(DeviceImage::getOrientation(readBytes(fixture("README.md"))), 9u) << "not even a picture";
    // The marker is there but the file ends in the middle of the two length bytes, so reading on
    // would run past the end.
    EXPECT_EQ(DeviceImage::getOrientation(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0xFF}), 9u) << "a cut segment";
}

TEST_F(PickingTest, FittingTestsTheSizeBeforeTurning) {
    // 800 x 600, orientation 1: neither turned nor fitted.
    const Bytes plain = picture(800, 600, "orient1.jpg");
    ASSERT_TRUE(request([&](auto cb) { DeviceImage::loadFile(cb, file("plain.jpg", plain)); }));
    // Equal bytes show that the file was not encoded again, although the bitmap was decoded.
    EXPECT_EQ(*DeviceImage::imageBytes, plain);
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 800);
    EXPECT_EQ(DeviceImage::imageBitmapData->height(), 600);

    // 900 x 700, orientation 6: turned to 700 x 900 and re-encoded, not fitted.
    const Bytes tall = picture(900, 700, "orient6.jpg");
    ASSERT_TRUE(request([&](auto cb) { DeviceImage::loadFile(cb, file("tall.jpg", tall)); }));
    // Turned, the picture is 900 high, yet it keeps its full size because 900 x 700, the size
    // before turning, is what gets tested.
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 700);
    EXPECT_EQ(DeviceImage::imageBitmapData->height(), 900);
    EXPECT_NE(*DeviceImage::imageBytes, tall);

    // The caller's frame.
    ASSERT_TRUE(request([&](auto cb) { DeviceImage::loadFile(cb, file("plain.jpg", plain), 400, 400); }));
    // A frame of 400 x 400 halves the 800 x 600 picture to 400 x 300. It is the larger side that
    // reaches the frame.
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 400);
    EXPECT_EQ(DeviceImage::imageBitmapData->height(), 300);

    // Without automatic resizing and without a width: the bytes as read, nothing decoded.
    DeviceImage::autoResize = false;
    ASSERT_TRUE(request([&](auto cb) { DeviceImage::loadFile(cb, file("tall.jpg", tall)); }));
    // The request before this one left a bitmap behind, so its absence shows that a new request
    // clears the old result.
    EXPECT_FALSE(DeviceImage::imageBitmapData);
    EXPECT_EQ(*DeviceImage::imageBytes, tall);
}

TEST_F(PickingTest, BadInputEndsTheRequestWithALogLine) {
    platform::TraceCapture log;
    // Nothing to decode yet: logged, and the callback still runs.
    int called = 0;
    // This is called directly with nothing loaded, so no file read has to be waited for.
    DeviceImage::resizeLoadedImage([&] { ++called; });
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(log.contains("No image loaded yet"));

    // A file that is no picture, a missing file, a bomb of a header: no callback.
    Bytes fake = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    // The three inputs fail in different ways: two letters that are no picture format, a path with
    // no file, and a GIF header that claims 65535 x 65535 pixels, over four billion, with nothing
    // behind it.
    EXPECT_FALSE(request([&](auto cb) { DeviceImage::loadFile(cb, file("fake.jpg", Bytes{'h', 'i'})); }));
    EXPECT_FALSE(request([&](auto cb) { DeviceImage::loadFile(cb, root / "missing.jpg"); }));
    EXPECT_FALSE(request([&](auto cb) { DeviceImage::loadFile(cb, file("huge.gif", fake)); }));
    EXPECT_TRUE(log.contains("File cannot load"));
    // None of the failed requests may leave a bitmap that a caller could take for its own picture.
    EXPECT_FALSE(DeviceImage::imageBitmapData);
}

TEST_F(PickingTest, IsImageLooksAtTheExtension) {
    // Upper and lower case count the same, the four-letter jpeg is not accepted, and a dot in a
    // folder name does not make an extension.
    for (auto [name, image] : std::vector<std::pair<const char*, bool>>{{"a.JPG", true},
                                                                        {"b.png", true},
                                                                        {"c.gif", true},
                                                                        {"d.jpeg", false},
                                                                        {"e", false},
                                                                        {"f.mp4", false},
                                                                        {"dir.png/file", false}})
        EXPECT_EQ(DeviceImage::isImage(name), image) << name;
}

TEST_F(PickingTest, DesktopGalleryIsTheFileChooserAndTheCameraIsAbsent) {
    // The two files differ in width, 80 against 40, so the width of the result tells which one was
    // read.
    const auto named = file("named.jpg", picture(80, 60));
    const auto chosen = file("chosen.jpg", picture(40, 30));

    // No chooser installed (headless): the gallery reads the named file.
    EXPECT_FALSE(DeviceImage::isSupported());
    ASSERT_TRUE(request([&](auto cb) {
        DeviceImage::loadImageFromGallery(cb, std::nullopt, DeviceImage::NaN, DeviceImage::NaN, named);
    }));
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 80);

    // The camera is absent: the named file as well.
    ASSERT_TRUE(request(
        [&](auto cb) { DeviceImage::getCameraImage(cb, DeviceImage::NaN, DeviceImage::NaN, named); }));
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 80);

    auto chooser = std::make_shared<platform::ScriptedFileChooser>();
    platform::FileChooser::setInstance(chooser);
    // The answer is set before the request is made, as nobody is there to operate a dialog.
    chooser->script(chosen);
    ASSERT_TRUE(request([&](auto cb) {
        DeviceImage::loadImageFromGallery(cb, std::nullopt, DeviceImage::NaN, DeviceImage::NaN, named);
    }));
    // Both a chooser and a named file are there now. The chooser wins, and the named file serves
    // just when no chooser is installed.
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 40) << "the chosen file, not the named one";
    ASSERT_EQ(chooser->requests().size(), 1u);
    EXPECT_EQ(chooser->requests()[0].kind, platform::FileChooser::Request::Kind::Open);
    ASSERT_FALSE(chooser->requests()[0].filters.empty());

    // Cancelling the chooser calls back with every result cleared.
    DeviceImage::videoBytes = std::make_shared<Bytes>(Bytes{1});
    // An empty answer stands for a cancelled dialog. The video bytes were filled just before so
    // that their clearing can be seen.
    chooser->script(std::nullopt);
    ASSERT_TRUE(request([&](auto cb) { DeviceImage::loadImageFromGallery(cb); }));
    EXPECT_FALSE(DeviceImage::imageBytes);
    EXPECT_FALSE(DeviceImage::imageBitmapData);
    EXPECT_FALSE(DeviceImage::videoBytes);

    // Video from the camera with no camera at all: called back at once, nothing captured.
    DeviceImage::videoBytes = std::make_shared<Bytes>(Bytes{7});
    int called = 0;
    DeviceImage::getVideoCamera([&] { ++called; });
    // There is no wait for files in between, so the callback has to run within the call itself.
    EXPECT_EQ(called, 1);
    // The old bytes stay, unlike after a cancelled image pick, which clears them.
    EXPECT_EQ(*DeviceImage::videoBytes, Bytes{7});

    // Gallery videos on the desktop: the named file, else the chooser.
    const auto clip = file("clip.mp4", Bytes{1, 2, 3});
    ASSERT_TRUE(request([&](auto cb) { DeviceImage::loadVideoFromGallery(cb, clip); }));
    EXPECT_EQ(*DeviceImage::videoBytes, (Bytes{1, 2, 3}));
    chooser->script(clip);
    // Emptied so that the next check cannot pass on the bytes of the request before it, as both
    // read the same file.
    DeviceImage::videoBytes.reset();
    ASSERT_TRUE(request([&](auto cb) { DeviceImage::loadVideoFromGallery(cb); }));
    EXPECT_EQ(*DeviceImage::videoBytes, (Bytes{1, 2, 3}));
    chooser->script(std::nullopt);
    EXPECT_FALSE(request([&](auto cb) { DeviceImage::loadVideoFromGallery(cb); }))
        << "a cancelled pick calls nothing";

    // Saving to the gallery: the desktop's gallery cannot take pictures.
    platform::TraceCapture log;
    called = 0;
    DeviceImage::saveImageToGallery(picture(20, 20), [&] { ++called; });
    // The callback runs even though nothing was saved, so a caller that waits for it is not left
    // hanging.
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(log.contains("save not supports"));
}

namespace {

// The runtime's camera UI or camera roll with its permission classes, as a phone has them.
struct PhonePicker {
    // This is the class side, with the support flags and the permission status. The object that
    // does the work is made anew by the factory below and kept in instance.
    std::shared_ptr<NativeExtension> cls = std::make_shared<NativeExtension>();
    std::shared_ptr<NativeExtension> instance;
    String status = u"denied";
    bool busy = false;

    explicit PhonePicker(const String& className) {
        cls->defineValue(u"isSupported", Value(true));
        cls->defineValue(u"supportsBrowseForImage", Value(true));
        cls->defineValue(u"supportsAddBitmapData", Value(true));
        // The status is looked up at each call, so a test can change it between two requests. The
        // functions here hold a pointer to this double, which must therefore stay alive and in
        // place while it is registered.
        cls->define(u"permissionStatus", [this](const ValueArray&) { return Value(status); });
        NativeExtensions::add(className, cls, [this] {
            // Each creation replaces the last instance. calls() therefore shows the log of the
            // newest one alone, and a test can expect a single entry after several requests.
            instance = std::make_shared<NativeExtension>();
            for (const char16_t* call : {u"launch", u"browseForImage", u"addBitmapData"})
                instance->defineValue(call, Value());
            // The return value does not carry the user's answer. That comes later as an event from
            // answerPermission, as on a phone, where the dialog stays open for a while.
            instance->define(u"requestPermission", [this](const ValueArray&) -> Value {
                if (busy) throw platform::TextError(u"another request is in progress");
                return Value();
            });
            return instance;
        });
        auto statusClass = std::make_shared<NativeExtension>();
        // The code under test reads these words from the classes, so they must match the ones the
        // tests use for status and in answerPermission.
        statusClass->defineValue(u"GRANTED", Value(u"granted"));
        auto eventClass = std::make_shared<NativeExtension>();
        eventClass->defineValue(u"PERMISSION_STATUS", Value(u"permissionStatus"));
        NativeExtensions::add(DeviceImage::permissionStatusClass, statusClass);
        NativeExtensions::add(DeviceImage::permissionEventClass, eventClass);
    }
    std::vector<String> calls() const {
        std::vector<String> out;
        // Before the first request there is no instance, and the list is empty.
        if (instance)
            for (auto& [name, args] : instance->callLog()) out.push_back(name);
        return out;
    }
    void answerPermission(const char16_t* answer) {
        DevicePermissionNotice n(u"permissionStatus", answer);
        // Needs an instance, so a request has to come before it. The same goes for deliver.
        instance->dispatchEvent(n);
    }
    void deliver(const char16_t* type, std::shared_ptr<Bytes> data) {
        DeviceMediaNotice n(type);
        n.data = std::move(data);
        instance->dispatchEvent(n);
    }
};

}  // namespace

TEST_F(PickingTest, PhoneCameraAsksForThePermissionFirst) {
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    PhonePicker camera(DeviceImage::cameraUIClass);
    ASSERT_TRUE(DeviceImage::isSupported());

    int called = 0;
    DeviceImage::getCameraImage([&] { ++called; }, 40, 40);
    // Nothing but the permission request has happened so far. The camera must not open before the
    // answer is in.
    EXPECT_EQ(camera.calls(), (std::vector<String>{u"requestPermission"}));
    camera.answerPermission(u"granted");
    EXPECT_EQ(camera.calls(), (std::vector<String>{u"requestPermission", u"launch"}));
    EXPECT_EQ(camera.instance->callLog().back().second.at(0).toString(), u"image");
    camera.deliver(u"complete", std::make_shared<Bytes>(picture(80, 60, "orient6.jpg")));
    EXPECT_EQ(called, 1);
    // The 80 x 60 picture turns to 60 x 80 and is then halved to 30 x 40 to fit the frame.
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 30) << "turned, then fitted into 40 x 40";
    EXPECT_EQ(DeviceImage::imageBitmapData->height(), 40);

    // Refused: logged, no callback.
    platform::TraceCapture log;
    DeviceImage::getCameraImage([&] { ++called; });
    // The double's status is still denied, as the granted answer above was just an event, so this
    // second request asks again.
    camera.answerPermission(u"denied");
    EXPECT_TRUE(log.contains("Use had no permission to open camera"));
    EXPECT_EQ(called, 1);

    // Another request in progress: logged, no callback.
    camera.busy = true;
    DeviceImage::getCameraImage([&] { ++called; });
    // The double throws while it is busy. The picker catches this and logs its text, so the error
    // does not reach the caller.
    EXPECT_TRUE(log.contains("another request is in progress"));
    EXPECT_EQ(called, 1);

    // Granted before: the camera opens at once; a cancel clears the results and calls back.
    camera.busy = false;
    camera.status = u"granted";
    DeviceImage::getCameraImage([&] { ++called; });
    // The list has no permission request, because a status of granted leads straight to the launch
    // on a new instance.
    EXPECT_EQ(camera.calls(), (std::vector<String>{u"launch"}));
    camera.deliver(u"cancel", nullptr);
    EXPECT_EQ(called, 2);
    EXPECT_FALSE(DeviceImage::imageBytes);
    EXPECT_FALSE(DeviceImage::imageBitmapData);
}

TEST_F(PickingTest, PhoneGalleryKeepsItsBrowseOriginAndSavesPictures) {
    platform::PlatformInfo::setKind(platform::PlatformKind::IOS);
    PhonePicker roll(DeviceImage::cameraRollClass);
    roll.status = u"granted";
    int called = 0;
    DeviceImage::loadImageFromGallery([&] { ++called; }, platform::Rect{10, 20, 30, 40});
    ASSERT_EQ(roll.calls(), (std::vector<String>{u"browseForImage"}));
    Value options = roll.instance->callLog()[0].second.at(0);
    // The rectangle is passed on as an origin with its coordinates, so the caller's y of 20 must
    // arrive there.
    EXPECT_EQ(options.get(u"origin").get(u"y").toNumber(), 20);
    roll.deliver(u"select", std::make_shared<Bytes>(picture(80, 60)));
    EXPECT_EQ(called, 1);
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 80);

    DeviceImage::loadImageFromGallery([&] { ++called; });  // no rectangle this time
    // Index 0 is right again, since this request made an instance with an empty log.
    Value again = roll.instance->callLog()[0].second.at(0);
    EXPECT_EQ(again.get(u"origin").get(u"x").toNumber(), 10) << "the first origin stays";

    DeviceImage::saveImageToGallery(picture(20, 20), [&] { ++called; });
    EXPECT_EQ(called, 2);
    ASSERT_EQ(roll.calls(), (std::vector<String>{u"addBitmapData"}));
    // The picture was given as JPEG bytes and is handed over as a PNG in a data address.
    EXPECT_TRUE(roll.instance->callLog()[0].second.at(0).toString().starts_with(u"data:image/png;base64,"));

    // Bytes that are no picture are never handed to the gallery.
    DeviceImage::saveImageToGallery(Bytes{'<', 's', 'v', 'g', '>'}, [&] { ++called; });
    // The callback does not run either, so the count stays where the successful save left it.
    EXPECT_EQ(called, 2);
}

namespace {

// The Nexaro camera-UI extension's classes.
struct NexaroDouble {
    // A single object plays the whole extension: it takes the calls and also sends the events. Its
    // log therefore keeps growing through the test, unlike the phone picker's.
    std::shared_ptr<NativeExtension> service = std::make_shared<NativeExtension>();
    bool authorised = true;
    String status = u"not_determined";

    NexaroDouble() {
        service->defineValue(u"isSupported", Value(true));
        // Both answers are read from the fields at each call, so a test can change them halfway.
        // The functions point to this double, so it must not move or go away while it is
        // registered.
        service->define(u"hasAuthorisation", [this](const ValueArray&) { return Value(authorised); });
        service->define(u"authorisationStatus", [this](const ValueArray&) { return Value(status); });
        service->defineValue(u"requestAuthorisation", Value());
        service->defineValue(u"captureVideo", Value());
        NativeExtensions::add(NexaroCameraUI::serviceClass, service);
        NativeExtensions::add(NexaroCameraUI::optionsClass, std::make_shared<NativeExtension>());
        // Registers a class that holds nothing but named constants. The wrapper has to take its
        // event types and statuses from there, so the values chosen below are also the ones the
        // test dispatches.
        auto constants = [](const String& name,
                            std::initializer_list<std::pair<const char16_t*, const char16_t*>> l) {
            auto c = std::make_shared<NativeExtension>();
            for (auto [k, v] : l) c->defineValue(k, Value(v));
            NativeExtensions::add(name, c);
        };
        constants(NexaroCameraUI::mediaTypeClass, {{u"VIDEO", u"video"}});
        constants(NexaroCameraUI::qualityTypeClass, {{u"QUALITY_LOW", u"low"}});
        constants(NexaroCameraUI::statusClass, {{u"AUTHORISED", u"authorised"},
                                                {u"SHOULD_EXPLAIN", u"should_explain"},
                                                {u"NOT_DETERMINED", u"not_determined"},
                                                {u"DENIED", u"denied"},
                                                {u"RESTRICTED", u"restricted"},
                                                {u"UNKNOWN", u"unknown"}});
        constants(NexaroCameraUI::authEventClass, {{u"CHANGED", u"authChanged"}});
        constants(NexaroCameraUI::cameraEventClass, {{u"COMPLETE", u"captured"}, {u"CANCEL", u"cancelled"}});
    }
    std::vector<String> calls() const {
        std::vector<String> out;
        // Leaves out the three questions about support and permission, so the list shows just the
        // actions the wrapper set off.
        for (auto& [name, args] : service->callLog())
            if (name != u"isSupported" && name != u"hasAuthorisation" && name != u"authorisationStatus")
                out.push_back(name);
        return out;
    }
};

}  // namespace

TEST_F(PickingTest, CameraCaptureWrapperRecordsThroughTheExtension) {
    EXPECT_FALSE(NexaroCameraUI::isSupport()) << "absent on the desktop";
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    NexaroDouble nexaro;
    // The first look found nothing, and that answer must not be remembered, or an extension
    // registered later would never be used.
    ASSERT_TRUE(NexaroCameraUI::isSupport()) << "looked up again once present";

    // Authorised: the camera opens at once with the recording options.
    const auto movie = file("movie.mp4", Bytes{9, 8, 7});
    int called = 0;
    NexaroCameraUI::captureVideo([&] { ++called; });
    ASSERT_EQ(nexaro.calls(), (std::vector<String>{u"captureVideo"}));
    // The log ends with the capture, and its first argument holds the options. Media type and
    // quality must be the values of the constants registered above.
    Value options = nexaro.service->callLog().back().second.at(0);
    EXPECT_EQ(options.get(u"mediaType").toString(), u"video");
    EXPECT_EQ(options.get(u"videoQuality").toString(), u"low");
    EXPECT_EQ(options.get(u"videoMaximumDuration").toNumber(), 60);
    EXPECT_EQ(options.get(u"saveToGalleryQuality").toNumber(), 0) << "0 on Android";
    CameraUINotice done(u"captured", movie);
    nexaro.service->dispatchEvent(done);
    // The recorded file is read before the dispatch returns, so no wait is needed before the bytes
    // are checked.
    EXPECT_EQ(called, 1);
    ASSERT_TRUE(NexaroCameraUI::fileByte);
    EXPECT_EQ(*NexaroCameraUI::fileByte, (Bytes{9, 8, 7}));
    // The same event once more would run the callback a second time if the listeners were still
    // attached.
    nexaro.service->dispatchEvent(done);
    EXPECT_EQ(called, 1) << "the recording's listeners are gone";

    // First use: the permission dialog, whose answer opens the camera.
    nexaro.authorised = false;
    NexaroCameraUI::captureVideo([&] { ++called; });
    // The last call is checked and not the whole list, because the first recording's call is still
    // in this log.
    EXPECT_EQ(nexaro.calls().back(), u"requestAuthorisation");
    platform::Event changed(u"authChanged");
    nexaro.service->dispatchEvent(changed);
    EXPECT_EQ(nexaro.calls().back(), u"captureVideo");

    // The user cancels: no callback; the last recording stays.
    platform::TraceCapture log;
    platform::Event cancel(u"cancelled");
    nexaro.service->dispatchEvent(cancel);
    EXPECT_TRUE(log.contains("user cancel"));
    EXPECT_EQ(called, 1);
    EXPECT_EQ(*NexaroCameraUI::fileByte, (Bytes{9, 8, 7}));

    // Denied: noted, no recording.
    nexaro.status = u"denied";
    // The log keeps its older entries, so an unchanged length is the proof that neither a dialog
    // nor a recording was started.
    const size_t before = nexaro.calls().size();
    NexaroCameraUI::captureVideo([&] { ++called; });
    EXPECT_EQ(nexaro.calls().size(), before);

    // A recorded file that is gone: null bytes, and the callback still runs. The picker's
    // camera video goes through the wrapper.
    nexaro.authorised = true;
    DeviceImage::videoBytes = std::make_shared<Bytes>(Bytes{1});
    // The bytes set just before must be gone afterwards. This shows that the picker takes over the
    // wrapper's result even when it is null.
    DeviceImage::getVideoCamera([&] { ++called; });
    CameraUINotice gone(u"captured", root / "gone.mp4");
    nexaro.service->dispatchEvent(gone);
    EXPECT_EQ(called, 2);
    EXPECT_FALSE(NexaroCameraUI::fileByte);
    EXPECT_FALSE(DeviceImage::videoBytes);
}

TEST_F(PickingTest, VideoThumbnailIsTakenFromTheMiddleAfterASecond) {
    int called = 0;
    // The four bytes are no playable video. The scripted stream takes the place of decoding, and
    // the test hands it the picture and the length itself.
    DeviceImage::captureVideoDemo([&] { ++called; }, std::make_shared<Bytes>(Bytes{0, 0, 0, 0x18}));
    auto stream = platform::ScriptedVideoStream::last();
    ASSERT_TRUE(stream);
    ASSERT_FALSE(stream->calls.empty());
    // The bytes were in memory, but the stream is given a file address, so they are put into a
    // file before playing.
    ASSERT_TRUE(stream->calls[0].starts_with("play file://")) << stream->calls[0];
    // One green picture, "decoded".
    stream->deliverFrame(platform::BitmapData::create(64, 48, false, 0xFF00C000));
    stream->deliverMetaData(10.0, 64, 48);
    // The length of 10 seconds arrives with the metadata, and half of it gives the place to seek
    // to.
    EXPECT_NE(std::find(stream->calls.begin(), stream->calls.end(), "seek 5"), stream->calls.end());
    tick(9);
    // Nine ticks are not enough and the tenth takes the picture, so the video has time to show the
    // new place before it is copied.
    EXPECT_EQ(called, 0);
    tick(1);
    ASSERT_EQ(called, 1);
    ASSERT_TRUE(DeviceImage::imageBitmapData);
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 320) << "a video object of the runtime's size";
    // The frame is 64 x 48 but the result is 320 wide. The green pixel shows that the frame itself
    // was drawn into it and not an empty area.
    EXPECT_EQ(DeviceImage::imageBitmapData->getPixel32(10, 10), 0xFF00C000u);
    auto info = platform::codec::readImageInfo(*DeviceImage::imageBytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 320);

    // On iOS a dark grey square instead.
    platform::PlatformInfo::setKind(platform::PlatformKind::IOS);
    DeviceImage::captureVideoDemo([&] { ++called; });
    // No stream and no ticks are involved here: the grey square is made and the callback run
    // within the call, and no video bytes are needed.
    EXPECT_EQ(called, 2);
    EXPECT_EQ(DeviceImage::imageBitmapData->width(), 200);
    EXPECT_EQ(DeviceImage::imageBitmapData->getPixel32(5, 5), 0xFF222222u);
}

TEST_F(PickingTest, GalleryVideoOnAndroidComesThroughTheVideoPicker) {
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    const auto clip = file("picked.mp4", Bytes{4, 5, 6});
    auto eventClass = std::make_shared<NativeExtension>();
    // The picker takes the name of the selection event from this class, so the event dispatched
    // below must use the same word.
    eventClass->defineValue(u"VIDEO_SELECTED", Value(u"picked"));
    std::shared_ptr<NativeExtension> manager;
    NativeExtensions::add(VideoManaerAsist::eventClassName, eventClass);
    NativeExtensions::add(VideoManaerAsist::managerClassName, std::make_shared<NativeExtension>(), [&] {
        // The manager is made when the picker asks for it, so the variable stays null until
        // loadVideoFromGallery has run. The test asserts that before it dispatches anything.
        manager = std::make_shared<NativeExtension>();
        manager->defineValue(u"browseForVideo", Value());
        // The event itself carries no path. The picker reads it from this value of the manager
        // once the event has come.
        manager->defineValue(
            u"selectedVideo",
            Value(platform::ValueObject{{u"rawPath", Value(platform::files::toString(clip))}}));
        return manager;
    });
    ASSERT_TRUE(DeviceImage::isVideoFromGallerySupports());
    int called = 0;
    DeviceImage::loadVideoFromGallery([&] { ++called; });
    ASSERT_TRUE(manager);
    platform::Event picked(u"picked");
    manager->dispatchEvent(picked);
    EXPECT_EQ(called, 1);
    // The bytes come from the file behind the path and are there as soon as the event has been
    // handled.
    EXPECT_EQ(*DeviceImage::videoBytes, (Bytes{4, 5, 6}));
    EXPECT_FALSE(DeviceImage::imageBytes);
}
