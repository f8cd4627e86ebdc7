// The native PDF view wrapper: the descriptor cautions, the support test, the device rectangle
// cut to the screen, covering and reopening, against the scripted PDF view.
#include "tests/app/players/PlayersTestEnv.h"

using nativeClasses::pdfReader::NexaroPDFReader;
using platform::Rect;
using platform::ScriptedPdfViewer;
using platform::String;

namespace {

// Every Android line of the PDF extension but the INTERNET permission, and all three
// extensions.
std::string androidWithoutInternet() {
    // The manifest sits in a CDATA section, so to an XML reader of the descriptor it is plain
    // text, not elements. Tests append the iOS and extension parts to this string.
    return "<android><manifestAdditions><![CDATA[\n"
           "<manifest android:installLocation=\"auto\">\n"
           "  <application android:enabled=\"true\">\n"
           "    <activity android:name=\"com.nexaro.pdfreader.PDFViewActivity\" "
           "android:theme=\"@android:style/Theme.Translucent.NoTitleBar\"/>\n"
           "    <provider android:name=\"android.support.v4.content.FileProvider\" "
           "android:authorities=\"air.com.example.app.nexaro.pdfreader.provider\" "
           "android:grantUriPermissions=\"true\" android:exported=\"false\">\n"
           "      <meta-data android:name=\"android.support.FILE_PROVIDER_PATHS\" "
           "android:resource=\"@xml/nexaro_pdfreader_paths\"/>\n"
           "    </provider>\n"
           "  </application>\n"
           "</manifest>\n"
           "]]></manifestAdditions></android>";
}

// These two keys are enough for the iOS group to count as complete, so tests that include them
// expect no iPhone caution.
std::string iosComplete() {
    return "<iPhone><InfoAdditions><![CDATA[\n"
           "<key>UIDeviceFamily</key><array><string>1</string><string>2</string></array>\n"
           "<key>NSAppTransportSecurity</key><dict><key>NSAllowsArbitraryLoads</key><true/></dict>\n"
           "]]></InfoAdditions></iPhone>";
}

// With all three ids present the note about extensions must stay away, even when a permission
// group is incomplete.
std::string allExtensions() {
    return "<extensions><extensionID>com.nexaro.pdfreader</extensionID><extensionID>com.nexaro.core</"
           "extensionID>"
           "<extensionID>com.nexaro.androidsupport</extensionID></extensions>";
}

// Joins the lines with a newline, so a text of several lines is found whether it was logged in one
// piece or line by line.
std::string allLogged(const platform::TraceCapture& log) {
    std::string all;
    for (auto& l : log.lines()) all += l + "\n";
    return all;
}

}  // namespace

// No extension is registered here, which shows that the cautions depend on the descriptor alone.
// satUp becomes true even though isSupport stays false.
TEST_F(PlayersTest, PdfCautionListsTheMissingLineAmongItsContext) {
    descriptor(false, androidWithoutInternet() + iosComplete() + allExtensions());
    platform::TraceCapture log;
    NexaroPDFReader::setUp();
    const std::string all = allLogged(log);
    // Searched for as one exact text, tabs and empty lines included. The provider and application
    // are present in the descriptor and appear only to show where the permission belongs.
    const std::string expected =
        "You have to add below permissions to the prject manifest on "
        "<android><manifestAdditions><![CDATA[... "
        "<:\n\n\n"
        "<manifest android:installLocation=\"auto\">\n"
        "\t<uses-permission android:name=\"android.permission.INTERNET\"/>\n"
        "\t<application>\n"
        "\t\t<provider android:name=\"android.support.v4.content.FileProvider\" "
        "android:authorities=\"air.com.example.app.nexaro.pdfreader.provider\" "
        "android:grantUriPermissions=\"true\" "
        "android:exported=\"false\">\n"
        "\t\t</provider>\n"
        "\t</application>\n"
        "</manifest>\n";
    EXPECT_NE(all.find(expected), std::string::npos) << all;
    EXPECT_NE(all.find("I couldnt find : \t<uses-permission"), std::string::npos);
    // Checks for absent text pass on any other wording, so this string has to be kept in step with
    // the caution that the reader writes.
    EXPECT_EQ(all.find("prject manifest <iPhone>"), std::string::npos) << "the iOS group is complete";
    EXPECT_EQ(all.find("You should add below extentions"), std::string::npos);
    EXPECT_TRUE(NexaroPDFReader::satUp);
    EXPECT_FALSE(NexaroPDFReader::isSupport);

    log.clear();
    NexaroPDFReader::setUp();
    EXPECT_TRUE(log.lines().empty()) << "a second set-up does nothing";
}

// Counterpart to the test above: there the Android group was incomplete but all ids were present,
// so no note came. Here the ids are missing as well, and both conditions together bring it out.
TEST_F(PlayersTest, PdfExtensionNoteGoesOnlyWithAnIncompleteGroup) {
    descriptor(false, iosComplete());
    platform::TraceCapture log;
    NexaroPDFReader::setUp();
    const std::string all = allLogged(log);
    const std::string note = "******* You should add below extentions to your project for PDF to work";
    ASSERT_NE(all.find(note), std::string::npos);
    EXPECT_NE(all.find("<extensionID>com.nexaro.core</extensionID>\n"), std::string::npos);
    // The Android group is incomplete: its caution carries the note; the iOS one has none.
    const size_t caution = all.find("prject manifest on <android>");
    ASSERT_NE(caution, std::string::npos);
    // The search begins at the Android caution, so only a note that comes after it counts. The
    // ASSERT before it makes sure that this start position exists.
    EXPECT_NE(all.find(note, caution), std::string::npos);
    EXPECT_EQ(all.find("prject manifest <iPhone>"), std::string::npos);
}

TEST_F(PlayersTest, PdfSupportNeedsBothClassesAndTheDevicesYes) {
    struct Case {
        bool builder, supported, throws, expected;
    } cases[] = {
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
        {true, true, false, true},
    };
    NexaroPDFReader::setUp();
    EXPECT_FALSE(NexaroPDFReader::isSupport) << "nothing registered on the desktop";
    for (const auto& c : cases) {
        // setUp does its work only once, and it has already run above. Without this reset every
        // row would see the answer of that first call.
        NexaroPDFReader::resetForTests();
        platform::NativeExtensions::clear();
        auto s = ScriptedPdfViewer::install(NexaroPDFReader::serviceClass, NexaroPDFReader::builderClass);
        // install registers both classes, so the row without a builder takes it away again. This
        // and the two answers below must be settled before setUp, which asks for them.
        if (!c.builder) platform::NativeExtensions::remove(NexaroPDFReader::builderClass);
        s->supported = c.supported;
        s->failSupportQuery = c.throws;
        NexaroPDFReader::setUp();
        EXPECT_EQ(NexaroPDFReader::isSupport, c.expected) << c.builder << c.supported << c.throws;
    }
}

// Fixture for tests that need a working reader. If support is not found, the ASSERT in SetUp fails
// and the test body is not run.
class PdfReaderTest : public PlayersTest {
  protected:
    void SetUp() override {
        PlayersTest::SetUp();
        service = ScriptedPdfViewer::install(NexaroPDFReader::serviceClass, NexaroPDFReader::builderClass);
        NexaroPDFReader::setUp();
        ASSERT_TRUE(NexaroPDFReader::isSupport);
    }
    std::shared_ptr<ScriptedPdfViewer> service;
};

TEST_F(PdfReaderTest, OpensWithItsSettingsAndFollowsItsPlace) {
    stageOf(400, 600, 540, 960);
    auto reader = place(std::make_shared<NexaroPDFReader>(400, 225), 0, 50);
    reader->openPDF(u"/files/book.pdf");
    auto view = service->lastView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->options.path, u"/files/book.pdf");
    EXPECT_FALSE(view->options.showDoneButton);
    EXPECT_FALSE(view->options.showTitle);
    EXPECT_EQ(view->options.fitMode, 1);
    EXPECT_EQ(view->options.scrollDirection, 1);
    EXPECT_TRUE(view->options.showSearch && view->options.showExport);
    // The rectangle is set by openPDF itself, before a frame has passed. The scale is 540/400 =
    // 1.35 and 75 spare pixels lie above the stage, so y is 75 + 67.5 = 142.5, rounded to 143.
    EXPECT_EQ(view->viewports, std::vector<Rect>{(Rect{0, 143, 540, 304})});
    EXPECT_TRUE(view->shown);
    frames(3);
    EXPECT_EQ(view->viewports.size(), 1u) << "nothing moved, nothing set";

    auto popup = cover();
    frames();
    // A covered PDF view is hidden through its shown state and keeps its viewport, unlike the
    // media player, which sends an empty rectangle. That is why the viewport count is still one
    // afterwards.
    EXPECT_FALSE(view->shown);
    host->stage().removeChild(popup);
    frames();
    EXPECT_TRUE(view->shown);
    EXPECT_EQ(view->viewports.size(), 1u) << "shown again without a new viewport";

    // A larger screen (a resized window) places the view again.
    host->stage().fullScreenWidth = 1080;
    host->stage().fullScreenHeight = 1920;
    frames();
    // At a scale of 2.7 the stage is 1620 high, which leaves 150 above: 150 + 135 = 285.
    EXPECT_EQ(view->viewports.back(), (Rect{0, 285, 1080, 608}));
}

TEST_F(PdfReaderTest, PlaceIsCutToTheScreen) {
    // Stage and screen have the same size, so the scale is 1 and the numbers below are plain stage
    // coordinates.
    stageOf(400, 600, 400, 600);
    auto reader = place(std::make_shared<NexaroPDFReader>(300, 200), -30, -20);
    reader->openPDF(u"/b.pdf");
    auto view = service->lastView();
    // The reader spans -30 to 270 across and -20 to 180 down. Cutting at zero reduces the size as
    // well as moving the corner, so 300 x 200 becomes 270 x 180.
    EXPECT_EQ(view->viewports.back(), (Rect{0, 0, 270, 180}));
    EXPECT_TRUE(view->shown);

    // The reader now spans -250 to -50. An empty area is never sent as a viewport, so hiding the
    // view is what takes it off the screen.
    reader->setY(-250);  // wholly above the screen
    frames();
    EXPECT_EQ(view->viewports.size(), 1u) << "no area, no new viewport";
    EXPECT_FALSE(view->shown) << "and not left showing where it was";
    reader->setY(10);
    reader->setX(0);
    frames();
    EXPECT_EQ(view->viewports.back(), (Rect{0, 10, 300, 200}));
    EXPECT_TRUE(view->shown);
}

TEST_F(PdfReaderTest, ReopeningDisposesTheFirstView) {
    stageOf(400, 600, 400, 600);
    auto reader = place(std::make_shared<NexaroPDFReader>(300, 200), 0, 0);
    reader->openPDF(u"/a.pdf");
    auto first = service->lastView();
    // The failure of the old view must be logged and must not stop the second document from
    // opening.
    first->failDispose = true;
    platform::TraceCapture log;
    reader->openPDF(u"https://example.org/b.pdf");
    EXPECT_TRUE(first->disposed);
    EXPECT_TRUE(log.contains("could not be disposed of"));
    ASSERT_EQ(service->views.size(), 2u);
    EXPECT_EQ(service->lastView()->options.path, u"https://example.org/b.pdf");
    EXPECT_TRUE(reader->visible());

    reader->dispose();
    EXPECT_FALSE(reader->visible());
    EXPECT_FALSE(reader->isShowing);
    // The reader lets go of its view, while the service still holds it, so its state can be
    // checked after the dispose.
    EXPECT_EQ(reader->view(), nullptr);
    EXPECT_TRUE(service->lastView()->disposed);
    // The reader is still on the stage during these frames. The count of one comes from the
    // opening, so a frame after dispose must not show the view again.
    frames(2);
    EXPECT_EQ(service->lastView()->shows, 1) << "no update after dispose";
}
