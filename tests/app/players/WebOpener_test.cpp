// The PDF and web box: where each document goes (the native PDF view, an installed PDF app,
// the system, the web view), covering, and the fresh web view after a hide.
#include "tests/app/players/PlayersTestEnv.h"

#include <fstream>

#include "app/darkBox/NativePDF.h"
#include "app/darkBox/WebOpener.h"
#include "platform/core/Error.h"
#include "platform/media/WebView.h"
#include "platform/system/PdfAppExtension.h"
#include "platform/system/UrlOpener.h"

using darkBox::NativePDF;
using darkBox::WebOpener;
using nativeClasses::pdfReader::NexaroPDFReader;
using platform::Rect;
using platform::ScriptedWebView;
using platform::String;

class WebOpenerTest : public PlayersTest {
  protected:
    void SetUp() override {
        PlayersTest::SetUp();
        NativePDF::resetForTests();
        ScriptedWebView::forgetMade();
        platform::UrlOpener::setRecording(true);
        platform::UrlOpener::clearRecorded();
        pdf = root / "book.pdf";
        std::ofstream(pdf) << "%PDF-1.4";
        stageOf(768, 1366, 384, 683);  // half-size surface: viewports are in its pixels
    }
    void TearDown() override {
        NativePDF::resetForTests();
        platform::UrlOpener::reset();
        PlayersTest::TearDown();
    }
    // A box laid out over (0, 96) 768 x 1270 on the stage, hidden once as the viewer does.
    std::shared_ptr<WebOpener> box() {
        auto b = std::make_shared<WebOpener>();
        host->stage().addChild(b);
        b->setUp({0, 96, 768, 1270});
        b->hide();
        frames();
        return b;
    }
    String pdfPath() const { return platform::files::toString(pdf); }
    std::filesystem::path pdf;
};

TEST_F(WebOpenerTest, DesktopShowsDocumentsInTheWebView) {
    auto b = box();
    auto web = b->myStageWeb();
    ASSERT_TRUE(web);
    EXPECT_EQ(web->viewport(), (Rect{0, 48, 384, 635}));
    EXPECT_FALSE(b->reader) << "no native PDF view on the desktop";

    b->show(pdfPath());
    EXPECT_TRUE(b->stageVewIsOpened);
    EXPECT_TRUE(web->attached());
    ASSERT_TRUE(ScriptedWebView::last()->pendingLoad());
    EXPECT_EQ(*ScriptedWebView::last()->pendingLoad(), platform::files::fileUrl(pdf));
    EXPECT_TRUE(b->mouseEnabled) << "a local file takes presses";

    auto popup = cover();
    frames();
    EXPECT_FALSE(web->attached());
    host->stage().removeChild(popup);
    frames();
    EXPECT_TRUE(web->attached());

    // Closing: the used view is disposed of and a fresh one waits at the box's place.
    b->hide();
    EXPECT_TRUE(web->disposed());
    ASSERT_TRUE(b->myStageWeb());
    EXPECT_NE(b->myStageWeb(), web);
    EXPECT_FALSE(b->myStageWeb()->attached());
    EXPECT_EQ(b->myStageWeb()->viewport(), (Rect{0, 48, 384, 635}));
    EXPECT_FALSE(b->visible());

    // A web address: the view loads it, and presses on the box do nothing.
    b->show(u"https://example.org/page.html");
    EXPECT_EQ(*ScriptedWebView::last()->pendingLoad(), u"https://example.org/page.html");
    EXPECT_FALSE(b->mouseEnabled);
    EXPECT_TRUE(platform::UrlOpener::recorded().empty());
}

TEST_F(WebOpenerTest, TheNativePdfViewTakesEveryDocument) {
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    auto viewer =
        platform::ScriptedPdfViewer::install(NexaroPDFReader::serviceClass, NexaroPDFReader::builderClass);
    NexaroPDFReader::setUp();
    auto b = box();
    ASSERT_TRUE(b->reader) << "made once the box lay on the stage";
    EXPECT_DOUBLE_EQ(b->reader->width(), 768);

    b->show(platform::files::fileUrl(pdf));
    ASSERT_TRUE(viewer->lastView());
    EXPECT_EQ(viewer->lastView()->options.path, pdfPath()) << "by its native path";
    EXPECT_FALSE(b->stageVewIsOpened);
    b->show(u"https://example.org/b.pdf");
    EXPECT_EQ(viewer->lastView()->options.path, u"https://example.org/b.pdf");
    b->hide();
    EXPECT_TRUE(viewer->lastView()->disposed);
}

TEST_F(WebOpenerTest, AndroidHandsLocalFilesOverToAppsOrTheSystem) {
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    // Neither extension: the system opens the file.
    auto b = box();
    b->show(pdfPath());
    EXPECT_EQ(platform::UrlOpener::recorded(), std::vector<String>{platform::files::fileUrl(pdf)});
    EXPECT_FALSE(b->stageVewIsOpened);

    // With the open-PDF extension and a reader app.
    NativePDF::resetForTests();
    platform::UrlOpener::clearRecorded();
    auto app = platform::ScriptedPdfApp::install(NativePDF::extensionClass);
    b->show(pdfPath());
    EXPECT_EQ(app->opened, std::vector<String>{pdfPath()});
    EXPECT_TRUE(platform::UrlOpener::recorded().empty());

    // Without a reader app: the store app's page, then the store's web page.
    app->hasReader = false;
    b->show(pdfPath());
    EXPECT_EQ(platform::UrlOpener::recorded(),
              (std::vector<String>{u"market://details?id=com.adobe.reader",
                                   u"https://play.google.com/store/apps/details?id=com.adobe.reader"}));
    EXPECT_EQ(app->instances, 1) << "looked up once";
}

TEST_F(WebOpenerTest, NativePdfWithoutItsExtensionThrows) {
    EXPECT_FALSE(NativePDF::isSupports());
    EXPECT_EQ(NativePDF::PDFReaderSupports, 0);
    try {
        NativePDF::openPDFReader(pdf);
        FAIL();
    } catch (const platform::TextError& e) {
        EXPECT_EQ(e.text(), u"PDF reader is not supporting");
    }
}

TEST_F(WebOpenerTest, APressOnALocalDocumentOpensItInTheSystem) {
    auto b = box();
    b->show(pdfPath());
    // Surface pixels: the box lies over (0, 48) 384 x 635.
    host->pointerDown(192, 300);
    frames();
    EXPECT_EQ(platform::UrlOpener::recorded(), std::vector<String>{platform::files::fileUrl(pdf)})
        << "the press opens it, before any release";
    // The finger slides off and lifts elsewhere: nothing more opens.
    host->pointerMove(192, 20);
    host->pointerUp(192, 20);
    frames();
    EXPECT_EQ(platform::UrlOpener::recorded().size(), 1u);

    // A web address: presses on the box do nothing.
    platform::UrlOpener::clearRecorded();
    b->show(u"https://example.org/page.html");
    host->pointerDown(192, 300);
    host->pointerUp(192, 300);
    frames();
    EXPECT_TRUE(platform::UrlOpener::recorded().empty());
}
