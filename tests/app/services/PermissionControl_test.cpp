// Descriptor checks: the shipped descriptor passes every one without a caution; a descriptor
// missing entries gets the cautions that name them.
#include <fstream>
#include <sstream>

#include "ServicesTestEnv.h"
#include "app/nativeClasses/Sharing.h"
#include "app/permissionControlManifestDiscriptor/PermissionControl.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

using permissionControlManifestDiscriptor::PermissionControl;
using platform::String;

namespace {

// The frame line Caution logs. The helper below and the Caution test compare whole lines with it,
// so the count of 59 has to match what is logged.
const std::string kStars(59, '*');

// The texts of the cautions in the log, in order.
std::vector<std::string> cautions(const platform::TraceCapture& log) {
    std::vector<std::string> out;
    auto lines = log.lines();
    // Caution logs nine debug lines: three plain frames, a fourth frame ending in two newlines,
    // the text, and four closing frames. From that fourth frame at i, the text is i + 1 and the
    // last closing frame i + 5, so a cut-off note is not counted. Writing i + 5 < size() also
    // avoids the unsigned wrap that size() - 5 would give on a short log.
    for (size_t i = 0; i + 5 < lines.size(); ++i) {
        if (lines[i] != kStars + "\n\n") continue;
        std::string text = lines[i + 1];
        // Caution adds two newlines to its argument, and taking them off gives the argument back:
        // "Add it\n\n" has 8 characters, of which 6 are kept. The check is an EXPECT because
        // gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(text.size() >= 2 && text.ends_with("\n\n"));
        out.push_back(text.substr(0, text.size() - 2));
    }
    return out;
}

std::string readFile(const std::filesystem::path& p) {
    // Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an
    // empty string here, not an error.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PermissionControlTest : public ServicesEnvTest {
  protected:
    // A failed ASSERT leaves this helper but not the test that called it, so the checks after it
    // still run.
    static void useDescriptorText(const std::string& xml) {
        auto d = platform::ApplicationDescriptor::parse(xml);
        ASSERT_TRUE(d.has_value()) << platform::toUtf8(d.error());
        platform::ApplicationDescriptor::setCurrent(*d);
        // Comes after setCurrent so that nothing DevicePrefrence holds from an earlier descriptor
        // is used; one test below changes descriptors halfway.
        DevicePrefrence::resetForTests();
    }
    static void useDescriptorFile(const std::filesystem::path& p) { useDescriptorText(readFile(p)); }
    static std::filesystem::path source(const char* rel) {
        return std::filesystem::path(VELANDRA_SOURCE_DIR) / rel;
    }
};

TEST_F(PermissionControlTest, ShippedDescriptorPassesEveryCheck) {
    useDescriptorFile(source("Data/velandra-app.xml"));
    // Starts after the descriptor is loaded, so the empty log at the end speaks for the checks
    // alone.
    platform::TraceCapture log;
    PermissionControl::controlVideoProblem();
    PermissionControl::controlDescriptorForMasks();
    // The scheme the application class would pass: the id's last part, lower-cased.
    PermissionControl::controlURLShemePermission(u"velandra");
    EXPECT_NO_THROW(PermissionControl::VideoTagForStageWebView());
    // The streamed front() is evaluated only when the expectation fails, which means the list has
    // a first line.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(PermissionControlTest, MissingEntriesGiveTheirCautions) {
    useDescriptorFile(source("tests/fixtures/services/descriptor-missing.xml"));
    platform::TraceCapture log;
    PermissionControl::controlVideoProblem();
    PermissionControl::controlDescriptorForMasks();
    auto found = cautions(log);
    ASSERT_EQ(found.size(), 2u);
    // The four newlines at the end belong to the caution itself; the two that the frame adds are
    // already gone.
    EXPECT_EQ(
        found[0],
        "You have to set <containsVideo>true</containsVideo> to true inside the <android></android> tag to "
        "prevent black screen bug\n\n\n\n");
    EXPECT_NE(found[1].find("<depthAndStencil>true</depthAndStencil>"), std::string::npos);
    EXPECT_TRUE(found[1].ends_with("\n\n\n\n"));

    // cautions() reads the whole log, so the two notes above have to go before the next one is
    // counted.
    log.clear();
    PermissionControl::controlURLShemePermission(u"sample");
    found = cautions(log);
    ASSERT_EQ(found.size(), 1u);
    // The Android list: the always-listed lines around the one missing data line.
    const std::string android =
        "You have to add below permissions to the prject manifest on "
        "<android><manifestAdditions><![CDATA[... "
        "<:\n\n\n"
        "<activity>\n\t<intent-filter>\n\t</intent-filter>\n\t<intent-filter>\n"
        "\t\t<data android:scheme=\"sample\" />\n\t</intent-filter>\n</activity>\n";
    // The iOS list: every line, as none of the URL types is there.
    const std::string ios =
        "You have to add below permissions to the prject manifest <iPhone><InfoAdditions><![CDATA[... :\n\n\n"
        "<key>CFBundleURLTypes</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>CFBundleURLName</key>\n"
        "\t\t\t<string>org.sample.app</string>\n\t\t\t<key>CFBundleURLSchemes</key>\n\t\t\t<array>\n"
        "\t\t\t\t<string>sample</string>\n\t\t\t</array>\n\t\t</dict>\n\t</array>\n";
    // Both platforms share one caution, joined by a blank line. The next test relies on that joint
    // staying when the Android part is empty.
    EXPECT_EQ(found[0], android + "\n\n" + ios);
    EXPECT_TRUE(log.contains("I couldnt find : \t\t<data android:scheme=\"sample\" />"));
    // The bullet stays in this log line but is missing from the iOS list expected above, so the
    // mark is removed only for the caution.
    EXPECT_TRUE(log.contains("I couldnt find : \u2022<key>CFBundleURLTypes</key>"))
        << "marked lines keep their mark";
    EXPECT_FALSE(log.contains("I couldnt find : \t\t<action")) << "present lines are not reported";

    // An empty answer means the extension is listed; otherwise the answer is the element to add,
    // as the next check shows.
    EXPECT_EQ(PermissionControl::checkTheNativeLibrary(u"com.nexaro.ane.core"), u"")
        << "listed with blanks around it";
    EXPECT_EQ(PermissionControl::checkTheNativeLibrary(nativeClasses::Sharing::shareExtensionID),
              u"<extensionID>com.nexaro.ane.share</extensionID>");

    // This proves that the call throws. The try block repeats it to read the text, and would pass
    // silently if nothing were thrown.
    EXPECT_THROW(PermissionControl::VideoTagForStageWebView(), platform::TextError);
    try {
        PermissionControl::VideoTagForStageWebView();
    } catch (const platform::TextError& e) {
        EXPECT_NE(
            e.text().find(u"<application android:enabled=\"true\" android:hardwareAccelerated=\"true\"/>"),
            String::npos);
        EXPECT_NE(
            e.text().find(u"<application android:enabled=\"true\" android:hardwareAccelerated=\"true\">"),
            String::npos);
    }
    // Only the developer's desktop throws.
    platform::PlatformInfo::setKind(platform::PlatformKind::Android);
    // Follows the change of platform, so that no fact kept from the desktop decides the next call.
    DevicePrefrence::resetForTests();
    EXPECT_NO_THROW(PermissionControl::VideoTagForStageWebView());
}

TEST_F(PermissionControlTest, OnlyTheIOSPartWhenAndroidHasItAll) {
    std::string xml = readFile(source("Data/velandra-app.xml"));
    size_t from = xml.find("<key>CFBundleURLTypes</key>"), to = xml.find("]]></InfoAdditions>");
    ASSERT_NE(from, std::string::npos);
    // The cut ends just before the closing marker, so the CDATA section and its element stay well
    // formed and only the URL types are lost.
    xml.erase(from, to - from);
    useDescriptorText(xml);
    platform::TraceCapture log;
    PermissionControl::controlURLShemePermission(u"velandra");
    auto found = cautions(log);
    ASSERT_EQ(found.size(), 1u);
    // With nothing missing for Android, the text begins with the two newlines that otherwise
    // separate the two lists.
    EXPECT_TRUE(
        found[0].starts_with("\n\nYou have to add below permissions to the prject manifest "
                             "<iPhone><InfoAdditions><![CDATA[... :\n\n\n"
                             "<key>CFBundleURLTypes</key>\n"));
    EXPECT_TRUE(found[0].ends_with("\t\t</dict>\n\t</array>\n"));
}

TEST_F(PermissionControlTest, ValuesWithBlanksAroundThemStillCount) {
    useDescriptorText(
        "<application><id>org.sample.app</id><android><containsVideo>\n   true \n</containsVideo></android>"
        "<initialWindow><depthAndStencil> true</depthAndStencil></initialWindow></application>");
    platform::TraceCapture log;
    PermissionControl::controlVideoProblem();
    PermissionControl::controlDescriptorForMasks();
    EXPECT_TRUE(cautions(log).empty());

    // No Android section at all: nothing for the web view to need.
    useDescriptorText("<application><id>org.sample.app</id></application>");
    EXPECT_NO_THROW(PermissionControl::VideoTagForStageWebView());
}

TEST(Caution, FramesTheTextWithAsterisks) {
    platform::TraceCapture log;
    PermissionControl::Caution(u"Add it");
    std::vector<std::string> expected(3, kStars);
    expected.push_back(kStars + "\n\n");
    expected.push_back("Add it\n\n");
    for (int i = 0; i < 4; ++i) expected.push_back(kStars);
    EXPECT_EQ(log.lines(platform::TraceLevel::debug), expected);
    // The same call also logs one short warning with the text inside. It equals no frame line, so
    // cautions() does not take it for the start of a note.
    EXPECT_EQ(log.lines(platform::TraceLevel::warning),
              std::vector<std::string>{
                  "application descriptor: Add it (the app runs on without it; --verbose shows the whole note)"});
}

}  // namespace
