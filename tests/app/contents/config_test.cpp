// Settings: declared keys converted by their type, keys the file adds, and the rectangles.
#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "platform/core/Trace.h"
#include "platform/system/PlatformInfo.h"

using contents::Config;
using contents::Contents;
using platform::Rect;
using platform::String;
using platform::Value;

namespace {

// Gives each test a temporary application directory with a Data folder, so that load can write a
// config.xml and have Config read it by its usual relative path.
class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("velandra-config-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "Data");
        platform::PlatformInfo::setApplicationDirectory(dir_);
    }
    void TearDown() override {
        // The static state is reset before the folder goes, so nothing later still points at a
        // deleted directory.
        Contents::resetForTests();
        platform::PlatformInfo::reset();
        std::filesystem::remove_all(dir_);
    }
    // A config.xml whose root holds the given elements; loaded into a new Config.
    Config& load(const std::string& elements, const char* root = "config") {
        // The file starts with a UTF-8 byte order mark, which the loader has to accept. The stream
        // is a temporary, so it is flushed and closed at the end of this statement, before load
        // reads the file.
        std::ofstream(dir_ / "Data/config.xml", std::ios::binary)
            << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" << root << ">\n"
            << elements << "\n</" << root << ">\n";
        // Each call replaces the Config, so a reference from an earlier call is no longer valid.
        config_ = std::make_unique<Config>();
        config_->load("Data/config.xml");
        return *config_;
    }
    std::filesystem::path dir_;
    std::unique_ptr<Config> config_;
};

struct KeyCase {
    const char* key;
    const char* text;
    Value expected;  // number (NaN allowed), flag or text
};

bool sameValue(const Value& got, const Value& want) {
    // NaN differs from itself under ==, so two NaN numbers are matched explicitly. The type must
    // agree too: the text "5" does not pass for the number 5.
    if (want.isNumber())
        return got.isNumber() && ((std::isnan(want.asNumber()) && std::isnan(got.asNumber())) ||
                                  got.asNumber() == want.asNumber());
    return got.deepEquals(want);
}

TEST_F(ConfigTest, ValuesConvertByTheKeysType) {
    const double NaN = std::nan("");
    // A declared key converts by its own type, so "0x1F" is 31 for a real but stays text for
    // domain. A declared flag is false only for empty text or "false" in any case, which makes "0"
    // and "no" true. An added key takes its type from the text: hex digits are read up to the
    // first character that is none, so "0x12G" is 18, while "0xZ" has no digit to read and remains
    // text.
    const KeyCase cases[] = {
        // declared reals
        {"internal_menu_height_top", "175", 175.0},
        {"internal_menu_height_top", "", 0.0},
        {"internal_menu_height_top", "   ", 0.0},
        {"internal_menu_height_top", "abc", NaN},
        {"internal_menu_height_top", "0x1F", 31.0},
        {"internal_menu_height_top", "-1", -1.0},
        {"debugStageWidth", "abc", 0.0},  // a NaN debug size ends as 0
        {"debugStageHeight", "abc", 0.0},
        // declared flags
        {"debug1", "0", true},
        {"debug1", "no", true},
        {"debug1", "FALSE", false},
        {"debug1", "False", false},
        {"debug1", "", false},
        {"createDownLoadLink", "", false},
        {"skipAnimations", "true", true},
        // declared texts
        {"domain", "0x1F", String(u"0x1F")},
        {"version_controll_url", "https://velandra.example/v", String(u"https://velandra.example/v")},
        // keys the file adds
        {"color", "0x00FF00", 65280.0},
        {"color", "0x12G", 18.0},
        {"color", "0x1FZ", 31.0},
        {"color", "True", true},
        {"color", "FALSE", false},
        {"color", "750", 750.0},
        {"color", "-1", -1.0},
        {"color", "1e3", 1000.0},
        {"color", "", 0.0},
        {"color", "abc", String(u"abc")},
        {"color", "0xZ", String(u"0xZ")},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.text + "\"");
        // A fresh Config for each row matters for color, which would otherwise keep the type of
        // its first value.
        Config& config = load("<" + std::string(c.key) + ">" + c.text + "</" + c.key + ">");
        Value got = config.get(platform::fromUtf8(c.key));
        EXPECT_TRUE(sameValue(got, c.expected)) << platform::toUtf8(got.toString());
    }
}

TEST_F(ConfigTest, AddedKeysAreLoggedAndKeepTheirFirstType) {
    platform::TraceCapture log;
    // The first value fixes the type and the second is converted to it: size is a number, so "abc"
    // becomes NaN; flag is a bool, so "0" becomes true; name is text, so "5" stays text.
    Config& config =
        load("<size>5</size><size>abc</size><flag>true</flag><flag>0</flag><name>x</name><name>5</name>");
    EXPECT_TRUE(log.contains("Custom value is : 5 with the name of : size"));
    EXPECT_TRUE(std::isnan(config.get(u"size").toNumber()));
    EXPECT_TRUE(config.get(u"flag").isBool());
    EXPECT_TRUE(config.get(u"flag").asBool());  // "0" is a set flag
    EXPECT_EQ(config.get(u"name").toString(), u"5");
    EXPECT_TRUE(config.get(u"name").isString());
    EXPECT_TRUE(config.has(u"size"));
    EXPECT_FALSE(config.has(u"never"));
    EXPECT_TRUE(config.get(u"never").isUndefined());
}

TEST_F(ConfigTest, RectanglesCannotBeSetFromTheFile) {
    platform::TraceCapture log;
    // The prefixed element is there to show that a namespace prefix does not get round the
    // refusal.
    Config& config = load(
        "<pageRect>1</pageRect><stageRect>2</stageRect><x:stageOrgRect xmlns:x=\"u\">3</x:stageOrgRect>");
    EXPECT_TRUE(log.contains("Rectangle values cannot be overriten by config xml"));
    EXPECT_EQ(config.stageRect(), Rect{});
    EXPECT_EQ(config.stageOrgRect(), Rect{});
    // The refused keys are not kept as added values either.
    EXPECT_TRUE(config.customValues().empty());
}

TEST_F(ConfigTest, KeysAreLocalNamesUnderAnyRoot) {
    // Neither the prefix nor the root's name counts, so this still reaches the declared field.
    Config& config = load(
        "<a:internal_menu_height_bottom xmlns:a=\"urn:x\">60</a:internal_menu_height_bottom>", "whatever");
    EXPECT_EQ(config.internal_menu_height_bottom, 60);
}

TEST_F(ConfigTest, MissingOrMalformedFileKeepsDefaults) {
    platform::TraceCapture log;
    Config missing;
    missing.load("Data/none.xml");
    EXPECT_TRUE(log.contains("none.xml file is not exists"));
    EXPECT_TRUE(missing.createDownLoadLink);
    EXPECT_EQ(missing.internal_menu_height_top, 0);

    // The debug1 element is complete and only the root's end tag is missing. The flag still stays
    // false below, so nothing is taken from a file that fails to parse.
    std::ofstream(dir_ / "Data/config.xml") << "<config><debug1>true</debug1>";  // cut short
    Config broken;
    broken.load("Data/config.xml");
    EXPECT_TRUE(log.contains("is not well-formed XML"));
    EXPECT_FALSE(broken.debug1);
}

TEST_F(ConfigTest, ShippedSettings) {
    // Undoes the directory that SetUp chose, so the load below finds the real settings and not the
    // temporary folder.
    platform::PlatformInfo::reset();  // the source tree's Data/
    // Has to exist before the Config, whose constructor already writes the trace checked next.
    platform::TraceCapture log;
    Config config;
    EXPECT_TRUE(log.contains("Config starts"));
    // The address is there before load is called, so it has a built-in default.
    EXPECT_TRUE(platform::startsWith(config.version_controll_url, u"https://velandra.example/"));
    config.load("Data/config.xml");
    EXPECT_FALSE(log.contains("Custom value"));  // every key of the shipped file is declared
    EXPECT_EQ(config.domain, u"");
    EXPECT_EQ(config.internal_menu_height_top, 175);
    EXPECT_EQ(config.internal_menu_height_bottom, 60);
    EXPECT_EQ(config.internal_menu_width_left, 0);
    EXPECT_EQ(config.internal_menu_width_right, 0);
    EXPECT_EQ(config.debugStageWidth, 0);
    EXPECT_FALSE(config.debug1 || config.debug4 || config.skipAnimations || config.activateURLCaller);
    EXPECT_TRUE(config.createDownLoadLink);
    EXPECT_EQ(config.makerHost, u"https://velandra.example");
    EXPECT_TRUE(platform::startsWith(config.version_controll_url, config.makerHost + u"/"));
}

TEST(ConfigRects, PageRectAndTheFirstStageRectangle) {
    Config config;
    config.internal_menu_height_top = 175;
    config.internal_menu_height_bottom = 60;
    config.stageOrgRect({0, 0, 750, 1000});
    config.stageRect({0, 40, 750, 1000});
    // The margins come off the stage size: the height is 1000 - 175 - 60 = 765, and x and y are
    // the left and top margins.
    EXPECT_EQ(config.pageRect(), (Rect{0, 175, 750, 765}));  // the stage's own y plays no part

    platform::TraceCapture log;
    // The first rectangle with a real width is kept for good; a later one is traced and dropped.
    config.stageOrgRect({0, 0, 1, 1});
    EXPECT_TRUE(log.contains("Stage size cannot change on Config"));
    EXPECT_EQ(config.stageOrgRect(), (Rect{0, 0, 750, 1000}));

    config.stageRect({0, 20, 850, 1300});
    // The growth over the first rectangle: 850 - 750 = 100 wide and 1300 - 1000 = 300 high.
    EXPECT_EQ(config.deltaStageRect(), (Rect{0, 0, 100, 300}));
    // Half the growth is taken off the position so that the original area stays centred: x is 0 -
    // 50 and y is 20 - 150 = -130.
    EXPECT_EQ(config.stageMovedRect(), (Rect{-50, -130, 850, 1300}));
    EXPECT_TRUE(log.contains("_stageRect.y : 20"));

    config.internal_menu_width_left = 10;
    config.internal_menu_width_right = 30;
    // The page follows the current stage and not the first one: 850 - 10 - 30 = 810 wide and 1300
    // - 175 - 60 = 1065 high.
    EXPECT_EQ(config.pageRect(), (Rect{10, 175, 810, 1065}));

    Rect copy = config.pageRect();  // callers may change what they get
    copy.width = 1;
    EXPECT_NE(config.pageRect(), copy);

    Config fresh;
    fresh.stageOrgRect({0, 0, 0, 500});  // width 0: a later value still replaces it
    fresh.stageOrgRect({0, 0, 768, 1024});
    EXPECT_EQ(fresh.stageOrgRect(), (Rect{0, 0, 768, 1024}));
}

TEST(ConfigSet, DeclaredKeysKeepTheirType) {
    Config config;
    // Setting a key from code converts as loading does: the text "320" becomes a number because
    // the key is declared as one, while an undeclared key takes the text as it is.
    config.set(u"debugStageWidth", Value(String(u"320")));
    EXPECT_EQ(config.debugStageWidth, 320);
    config.set(u"extra", Value(String(u"v")));
    EXPECT_EQ(config.get(u"extra").toString(), u"v");
}

}  // namespace
