// Clipboard double, platform facts, native extension registry, application descriptor.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/system/Application.h"
#include "platform/system/ApplicationDescriptor.h"
#include "platform/system/Clipboard.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/NativeExtensions.h"
#include "platform/system/PlatformInfo.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// ---- clipboard ----

TEST(ClipboardTest, ReadsAnswerLaterWithTheTextOfTheirTime) {
    // Clipboard answers come through the frame loop, so both are reset to keep work left by an
    // earlier test out of this one.
    FrameLoop::instance().reset();
    Clipboard::reset();
    auto* clip = dynamic_cast<MemoryClipboard*>(&Clipboard::instance());
    ASSERT_NE(clip, nullptr) << "headless runs get the in-memory clipboard";

    int changes = 0;
    clip->addEventListener(Event::CHANGE, [&](Event&) { ++changes; });
    std::vector<std::optional<String>> answers;
    // Asked while the clipboard is still empty, so this answer must be empty although text is
    // written before it is delivered.
    clip->readText([&](std::optional<String> t) { answers.push_back(t); });
    clip->writeText(u"https://example.test/v.mp4");
    clip->readText([&](std::optional<String> t) { answers.push_back(t); });
    EXPECT_TRUE(answers.empty()) << "never answered inside the call";
    // Emptied after the second read was asked but before the step that delivers it. That read must
    // still give the written text, so the text is taken when the read is asked.
    clip->setFromOutside(std::nullopt);
    FrameLoop::instance().step();

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].has_value());
    EXPECT_EQ(answers[1], std::optional<String>(u"https://example.test/v.mp4"));
    // One change for writeText and one for setFromOutside; the reads add none.
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(clip->contents().has_value());
    Clipboard::reset();
}

// ---- platform facts ----

TEST(PlatformInfoTest, KindIsReportedAndOsTextFollowsIt) {
    PlatformInfo::reset();
    EXPECT_EQ(PlatformInfo::kind(), PlatformKind::Desktop);
    // Compared in lower case, so the check does not depend on how the text is capitalised.
    EXPECT_EQ(toLower(PlatformInfo::os()).find(u"iph"), String::npos);

    struct Case {
        String flag;
        std::optional<PlatformKind> kind;
    };
    // Letter case and outer blanks are ignored. An unknown or empty flag gives no kind at all
    // instead of falling back to Desktop, which leaves the choice to the caller.
    const Case cases[] = {{u"desktop", PlatformKind::Desktop},
                          {u"Android", PlatformKind::Android},
                          {u" ios ", PlatformKind::IOS},
                          {u"windows", std::nullopt},
                          {u"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(PlatformInfo::parseKind(c.flag), c.kind) << toUtf8(c.flag);

    PlatformInfo::setKind(PlatformKind::IOS);
    EXPECT_NE(toLower(PlatformInfo::os()).find(u"iph"), String::npos);
    PlatformInfo::setKind(PlatformKind::Android);
    EXPECT_NE(toLower(PlatformInfo::os()).find(u"lin"), String::npos);
    // A text set by hand wins over the one derived from the kind, so it comes after the two checks
    // that follow the kind.
    PlatformInfo::setOs(u"Custom 1.0");
    EXPECT_EQ(PlatformInfo::os(), u"Custom 1.0");

    PlatformInfo::setScreen(1080, 1920, 480);
    // 1080 / 480 is exactly 2.25 in binary, so plain equality holds; a division of whole numbers
    // would give 2 and fail.
    EXPECT_EQ(PlatformInfo::screenResolutionX() / PlatformInfo::screenDPI(), 2.25);
    EXPECT_EQ(PlatformInfo::runtimeVersion().find(u' '), 3u) << "a code, a blank, then the numbers";

    // The active state is read from the Application singleton, so it is switched back on below
    // before other tests use it.
    Application::instance().deactivate();
    EXPECT_FALSE(PlatformInfo::isApplicationActive());
    Application::instance().activate();
    EXPECT_TRUE(PlatformInfo::isApplicationActive());

    // Kind, text and screen are static and would leak into later tests; the reset brings back
    // Desktop.
    PlatformInfo::reset();
    EXPECT_EQ(PlatformInfo::kind(), PlatformKind::Desktop);
    EXPECT_FALSE(PlatformInfo::isDebugger());
}

// ---- native extensions ----

TEST(NativeExtensionsTest, DoublesAreFoundByClassNameAndAnswerCalls) {
    NativeExtensions::clear();
    EXPECT_EQ(NativeExtensions::find(u"com.example.Share"), nullptr) << "none on the desktop";

    auto share = std::make_shared<NativeExtension>();
    share->defineValue(u"isSupported", Value(true));
    // share is captured by reference, because a copied pointer inside the object's own handler
    // would keep the object alive for good. The handler returns the number of arguments it was
    // given, which the call below checks.
    share->define(u"share", [&](const ValueArray& args) {
        share->dispatchEvent(Event(u"complete"));
        return Value(double(args.size()));
    });
    int made = 0;
    // The third argument is the factory used by create, while find returns the share object
    // itself. The name is written with "::" here and looked up with a dot below.
    NativeExtensions::add(u"com.example::Share", share, [&] {
        ++made;
        return std::make_shared<NativeExtension>();
    });

    auto found = NativeExtensions::find(u"com.example.Share");
    ASSERT_EQ(found, share);
    EXPECT_TRUE(NativeExtensions::has(u"com.example::Share"));
    bool heard = false;
    found->addEventListener(u"complete", [&](Event&) { heard = true; });
    EXPECT_TRUE(found->call(u"isSupported").asBool());
    // An explicit null counts as an argument, so two arrive. The handler sends its event during
    // the call, so heard is already set when call returns.
    EXPECT_EQ(found->call(u"share", {Value(u"text"), Value::null()}).asNumber(), 2);
    EXPECT_TRUE(heard);
    EXPECT_THROW(found->call(u"missing"), TextError);
    // The log holds isSupported, share and missing: a call is noted even when it ends in an
    // exception, so share is at index 1.
    ASSERT_EQ(found->callLog().size(), 3u);
    EXPECT_EQ(found->callLog()[1].first, u"share");

    EXPECT_NE(NativeExtensions::create(u"com.example.Share"), nullptr);
    // Still one after the earlier find and has, so only create runs the factory.
    EXPECT_EQ(made, 1);
    // Added without a factory: the class can be found, but create has nothing to make an instance
    // with and gives null.
    NativeExtensions::add(u"com.example.Static", std::make_shared<NativeExtension>());
    EXPECT_EQ(NativeExtensions::create(u"com.example.Static"), nullptr);
    NativeExtensions::clear();
    EXPECT_FALSE(NativeExtensions::has(u"com.example.Share"));
}

// ---- application descriptor ----

TEST(ApplicationDescriptorTest, ShippedDescriptorReadsAsXml) {
    // Reads the real file from the source tree, so a change to its id, version or extensions has
    // to be matched in the values below.
    auto d = ApplicationDescriptor::load(fs::path(VELANDRA_SOURCE_DIR) / "Data" / "velandra-app.xml");
    ASSERT_TRUE(d) << toUtf8(d.error());
    EXPECT_EQ(d->id, u"com.dravixapp.velandra");
    EXPECT_EQ(d->name, u"Velandra");
    EXPECT_EQ(d->filename, u"Velandra");
    EXPECT_EQ(d->versionNumber, u"1.0.0");
    EXPECT_EQ(d->aspectRatio, u"portrait");
    EXPECT_TRUE(d->fullScreen);
    EXPECT_TRUE(d->android.present);
    EXPECT_TRUE(d->android.containsVideo);
    EXPECT_NE(d->android.manifestAdditions.find(u"android:hardwareAccelerated=\"true\""), String::npos);
    EXPECT_TRUE(d->iPhone.present);
    EXPECT_NE(d->iPhone.infoAdditions.find(u"<key>UIDeviceFamily</key>"), String::npos);
    // The phone builds carry the PDF view's extensions.
    EXPECT_EQ(d->extensionIDs, (std::vector<String>{u"com.nexaro.pdfreader", u"com.nexaro.core", u"com.nexaro.androidsupport"}));

    // The text form is written anew from the parsed tree and is not a copy of the file: the root
    // has no attributes, and comments are gone.
    const String& t = d->textForm;
    EXPECT_TRUE(startsWith(t, u"<application>\n")) << toUtf8(t);
    EXPECT_NE(t.find(u"<aspectRatio>portrait</aspectRatio>"), String::npos);
    EXPECT_NE(t.find(u"<fullScreen>true</fullScreen>"), String::npos);
    EXPECT_NE(t.find(u"<containsVideo>true</containsVideo>"), String::npos);
    EXPECT_NE(t.find(u"android:hardwareAccelerated=\"true\""), String::npos) << "CDATA kept as written";
    EXPECT_EQ(t.find(u"<!--"), String::npos);
    EXPECT_EQ(t.find(u"xmlns"), String::npos);
}

TEST(ApplicationDescriptorTest, TextFormTrimsDropsCommentsAndRootAttributes) {
    // The values are padded with blanks and line breaks on purpose, and the only aspectRatio
    // stands inside a comment. The fields and the text form must both show the trimmed values.
    auto d = ApplicationDescriptor::parse(R"(<?xml version="1.0"?>
<application xmlns="urn:x" minimumPatchLevel="0">
  <id> org.sample.app </id>
  <versionNumber>
     2.15.0
  </versionNumber>
  <initialWindow>
    <!-- <aspectRatio>landscape</aspectRatio> -->
    <fullScreen>   true   </fullScreen>
  </initialWindow>
  <android><containsVideo>
     true
  </containsVideo></android>
  <extensions>
    <extensionID>
       com.example.share
    </extensionID>
  </extensions>
</application>)");
    ASSERT_TRUE(d) << toUtf8(d.error());
    EXPECT_EQ(d->id, u"org.sample.app");
    EXPECT_EQ(d->versionNumber, u"2.15.0");
    EXPECT_TRUE(d->fullScreen);
    EXPECT_TRUE(d->aspectRatio.empty());
    EXPECT_TRUE(d->android.containsVideo);
    // There is no iPhone element in the text, and its absence is reported through present instead
    // of failing the parse.
    EXPECT_FALSE(d->iPhone.present);
    EXPECT_EQ(d->extensionIDs, (std::vector<String>{u"com.example.share"}));
    // The path starts below the root element. A path that leads nowhere gives an empty text, the
    // same as an empty element would.
    EXPECT_EQ(d->text("initialWindow/fullScreen"), u"true");
    EXPECT_EQ(d->text("initialWindow/nothing"), u"");

    const String& t = d->textForm;
    EXPECT_TRUE(startsWith(t, u"<application>\n  <id>org.sample.app</id>\n")) << toUtf8(t);
    EXPECT_NE(t.find(u"<fullScreen>true</fullScreen>"), String::npos);
    EXPECT_NE(t.find(u"<versionNumber>2.15.0</versionNumber>"), String::npos);
    EXPECT_EQ(t.find(u"aspectRatio"), String::npos) << "a commented-out line counts for nothing";
    EXPECT_TRUE(endsWith(t, u"</application>"));
}

TEST(ApplicationDescriptorTest, BrokenOrMissingDescriptorIsReported) {
    // The id element is not closed before its parent ends, so the text is not well-formed XML and
    // parse must return an error with a message. Empty text fails too.
    auto bad = ApplicationDescriptor::parse("<application><id>x</application>");
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().empty());
    EXPECT_FALSE(ApplicationDescriptor::parse(""));

    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    fs::path dir = fs::temp_directory_path() / ("velandra-desc-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Data");
    // The Data folder exists but holds no descriptor yet, so the first read below has to fail.
    PlatformInfo::setApplicationDirectory(dir);
    {
        TraceCapture log;
        // A failed read gives an empty descriptor with loaded false instead of throwing. The
        // reference is kept to this block because the descriptor is read again after it.
        const auto& d = ApplicationDescriptor::current();
        EXPECT_FALSE(d.loaded);
        EXPECT_TRUE(d.id.empty());
        EXPECT_TRUE(log.contains("Application descriptor not read"));
    }
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before it is read.
    std::ofstream(dir / "Data" / "velandra-app.xml") << "<application><id>test</id></application>";
    PlatformInfo::setApplicationDirectory(dir);  // reads again
    EXPECT_EQ(PlatformInfo::applicationId(), u"test");
    // Leads back to the shipped descriptor, and comes before the folder is removed so that nothing
    // still points into it.
    PlatformInfo::reset();
    EXPECT_EQ(PlatformInfo::applicationId(), u"com.dravixapp.velandra");
    fs::remove_all(dir);
}

}  // namespace
