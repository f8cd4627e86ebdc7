// The gallery video picker over a stand-in for the other vendor's extension.
#include "ViewerTestEnv.h"

#include "app/VideoManaerAsist.h"
#include "platform/system/NativeExtensions.h"

using platform::Value;

class VideoPickerTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        VideoManaerAsist::resetForTests();
    }
    void TearDown() override {
        VideoManaerAsist::resetForTests();
        ViewerTest::TearDown();
    }
    // The extension's two classes; each pick answers the next of `picks`.
    void installExtension() {
        auto eventClass = std::make_shared<platform::NativeExtension>();
        // This value must match the event name that pick() sends, or the picker would listen for
        // something else.
        eventClass->defineValue(u"VIDEO_SELECTED", Value(u"videoSelected"));
        platform::NativeExtensions::add(VideoManaerAsist::eventClassName, eventClass);
        platform::NativeExtensions::add(
            VideoManaerAsist::managerClassName, std::make_shared<platform::NativeExtension>(), [this] {
                ++managersMade;
                manager = std::make_shared<platform::NativeExtension>();
                manager->define(u"browseForVideo", [this](const platform::ValueArray&) {
                    ++browses;
                    return Value();
                });
                // at() throws when more picks are asked for than the test scripted, so an extra
                // call does not pass unnoticed.
                manager->define(u"selectedVideo",
                                [this](const platform::ValueArray&) { return picks.at(picked++); });
                return manager;
            });
    }
    static Value video(double id, const char16_t* path, const char16_t* title) {
        Value v = Value::object();
        v[u"id"] = Value(id);
        v[u"url"] = Value(platform::String(u"content://media/") + path);
        v[u"rawPath"] = Value(path);
        v[u"resultCode"] = Value(-1);
        v[u"title"] = Value(title);
        return v;
    }
    void pick() { manager->dispatchEvent(platform::Event(u"videoSelected")); }

    std::shared_ptr<platform::NativeExtension> manager;
    std::vector<Value> picks;
    int managersMade = 0, picked = 0, browses = 0;
};

TEST_F(VideoPickerTest, OnlyAndroidWithTheExtensionPicks) {
    // With the extension in place, only the platform can be the reason for the refusals in the
    // loop.
    installExtension();
    for (auto kind : {platform::PlatformKind::Desktop, platform::PlatformKind::IOS}) {
        platform::PlatformInfo::setKind(kind);
        // Reset after each setKind(), so the device facts are worked out for the new platform.
        DevicePrefrence::resetForTests();
        EXPECT_FALSE(VideoManaerAsist::isSupports());
        int done = 0;
        VideoManaerAsist::loadVideoFromGallery([&] { ++done; });
        EXPECT_EQ(done, 0);
    }
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    DevicePrefrence::resetForTests();
    EXPECT_TRUE(VideoManaerAsist::isSupports());
    // Without the extension, nothing on Android either.
    VideoManaerAsist::resetForTests();
    platform::NativeExtensions::clear();
    EXPECT_FALSE(VideoManaerAsist::isSupports());
}

TEST_F(VideoPickerTest, ALaterRequestReusesTheManagerAndOnlyItsCallbackHears) {
    installExtension();
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    DevicePrefrence::resetForTests();
    picks = {video(7, u"/dcim/a.mp4", u"a"), video(8, u"/dcim/b.mp4", u"b")};
    int first = 0, second = 0;
    VideoManaerAsist::loadVideoFromGallery([&] { ++first; });
    // Asked again before any pick, so this callback replaces the first one; the single event then
    // raises `second` only.
    VideoManaerAsist::loadVideoFromGallery([&] { ++second; });
    EXPECT_EQ(managersMade, 1);
    pick();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(VideoManaerAsist::id, 7);
    EXPECT_EQ(VideoManaerAsist::rawPath, u"/dcim/a.mp4");
    EXPECT_EQ(VideoManaerAsist::url, u"content://media//dcim/a.mp4");
    EXPECT_EQ(VideoManaerAsist::resultCode, -1);
    EXPECT_EQ(VideoManaerAsist::title, u"a");
    // A browse that ends without a pick leaves the facts as they were.
    VideoManaerAsist::loadVideoFromGallery([&] { ++first; });
    // The new request has only opened the browser, and the old facts stay until the next selection
    // event.
    EXPECT_EQ(VideoManaerAsist::rawPath, u"/dcim/a.mp4");
    pick();
    EXPECT_EQ(VideoManaerAsist::rawPath, u"/dcim/b.mp4");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(managersMade, 1);
    // Three requests opened the browser three times, all through the one manager.
    EXPECT_EQ(browses, 3);
}
