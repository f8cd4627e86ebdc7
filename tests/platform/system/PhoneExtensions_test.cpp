// The phone-only views are found by class name only when the registered object is of their
// kind, and the gallery manager answers its named calls as well as its typed ones.
#include <gtest/gtest.h>

#include "platform/system/GalleryVideoExtension.h"
#include "platform/system/MediaPlayerExtension.h"
#include "platform/system/PdfAppExtension.h"
#include "platform/system/PdfViewExtension.h"

using namespace platform;

// The extension registry is shared by the whole process, so it is emptied on both sides of a test;
// otherwise a class name added by one test would still be found by the next.
class PhoneExtensionsTest : public ::testing::Test {
  protected:
    void SetUp() override { NativeExtensions::clear(); }
    void TearDown() override { NativeExtensions::clear(); }
};

TEST_F(PhoneExtensionsTest, TypedLookUpsNeedTheirKind) {
    EXPECT_EQ(MediaPlayerExtension::find(u"a.Player"), nullptr) << "nothing registered on the desktop";
    // These are plain objects under the right names, so the null answers below come from the kind
    // of the object and not from a missing entry.
    NativeExtensions::add(u"a.Player", std::make_shared<NativeExtension>());
    NativeExtensions::add(u"a.Pdf", std::make_shared<NativeExtension>());
    // The factory matters here: create gives null for an entry without one, so only with a factory
    // does the null below show that the kind was checked.
    NativeExtensions::add(u"a.App", std::make_shared<NativeExtension>(),
                          [] { return std::make_shared<NativeExtension>(); });
    EXPECT_EQ(MediaPlayerExtension::find(u"a.Player"), nullptr);
    EXPECT_EQ(PdfViewExtension::find(u"a.Pdf"), nullptr);
    EXPECT_EQ(PdfAppExtension::create(u"a.App"), nullptr);

    auto player = ScriptedMediaPlayer::install(u"a.Player", {u"a.PlayerOptions"});
    // Registered with a dot and looked up with "::", which name the same class; the scripted
    // player has also replaced the plain object of that name.
    EXPECT_EQ(MediaPlayerExtension::find(u"a::Player"), player);
    EXPECT_TRUE(NativeExtensions::has(u"a.PlayerOptions"));
    auto pdf = ScriptedPdfViewer::install(u"a.Pdf", u"a.PdfBuilder");
    EXPECT_EQ(PdfViewExtension::find(u"a.Pdf"), pdf);
    auto app = ScriptedPdfApp::install(u"a.App");
    auto opener = PdfAppExtension::create(u"a.App");
    ASSERT_NE(opener, nullptr);
    // Set after create, yet it decides the opener's answer. The path is noted even when no reader
    // takes it.
    app->hasReader = false;
    EXPECT_FALSE(opener->openWithInstalledApp(u"/x.pdf"));
    EXPECT_EQ(app->opened, std::vector<String>{u"/x.pdf"});
    EXPECT_EQ(app->instances, 1);
}

TEST_F(PhoneExtensionsTest, ScriptedViewsRecordAndFail) {
    auto player = ScriptedMediaPlayer::install(u"a.Player");
    auto view = player->createView({{1, 2, 3, 4}});
    // A non-owning pointer to the scripted side of the view just created; a flag set through it
    // changes what calls on view do.
    auto* scripted = player->lastView().get();
    view->resize({0, 0, 0, 0});
    view->seek(12);
    EXPECT_EQ(view->position(), 12);
    scripted->failing = true;
    EXPECT_ANY_THROW(view->pause());
    // The resize to zeros went to its own list, so the options still hold the viewport given at
    // creation.
    EXPECT_EQ(scripted->options.viewport, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(scripted->resizes.size(), 1u);
    int ready = 0;
    view->addEventListener(MediaPlayerView::READY, [&](Event&) { ++ready; });
    scripted->sendReady();
    EXPECT_EQ(ready, 1);
}

TEST_F(PhoneExtensionsTest, GalleryManagerAnswersNamedCalls) {
    auto installed = ScriptedGalleryVideo::install(u"g.Manager", u"g.Event");
    // The event's type text is asked from the event class by a named call, so the listener does
    // not depend on its spelling.
    const String type = NativeExtensions::find(u"g.Event")->call(u"VIDEO_SELECTED").toString();
    auto manager = NativeExtensions::create(u"g.Manager");
    ASSERT_NE(manager, nullptr);
    String path;
    manager->addEventListener(type, [&](Event& e) {
        // The path is read back from inside the listener, so the manager must store the picked
        // video before it sends the event.
        path = manager->call(u"selectedVideo").get(u"rawPath").toString();
        ASSERT_NE(e.as<GalleryVideoEvent>(), nullptr);
    });
    manager->call(u"browseForVideo");
    EXPECT_EQ(installed.last()->browses, 1);
    installed.last()->pick({7, u"content://7", u"/v.mp4", -1, u"t"});
    EXPECT_EQ(path, u"/v.mp4");
    EXPECT_EQ(GalleryVideoExtension::create(u"g.Manager")->selectedVideo().rawPath, u"") << "a new manager";
}
