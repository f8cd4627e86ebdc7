// Opening addresses: the allow-list, recording, and a real launch through an argument vector.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/Trace.h"
#include "platform/system/UrlOpener.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class Opener : public ::testing::Test {
  protected:
    void SetUp() override { UrlOpener::reset(); }
    void TearDown() override { UrlOpener::reset(); }
};

TEST_F(Opener, OnlyAllowedSchemesAreOpened) {
    struct Case {
        String url;
        bool allowed;
    };
    const Case cases[] = {
        {u"http://example.test/", true},
        {u"HTTPS://example.test/page?a=1", true},
        {u"mailto:someone@example.test", true},
        {u"tel:+989121234567", true},
        {u"market://details?id=air.com.example", true},
        {u"itms-apps://itunes.apple.com/app/id1", true},
        {u"  https://example.test/trimmed  ", true},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"ftp://example.test/", false},
        {u"intent://scan/#Intent;end", false},
        {u"/usr/bin/xterm", false},
        {u"--help", false},
        {u"https:", false},
        {u"", false},
        {u"https://example.test/\nsecond line", false},
        {u"httpx://example.test", false},
    };
    UrlOpener::setRecording(true);
    TraceCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.url));
        UrlOpener::clearRecorded();
        EXPECT_EQ(UrlOpener::open(c.url), c.allowed);
        EXPECT_EQ(UrlOpener::recorded().size(), c.allowed ? 1u : 0u);
    }
    EXPECT_TRUE(log.contains("Refused to open"));
    EXPECT_FALSE(log.contains("passwd")) << "a refused address is not written out whole";
}

TEST_F(Opener, TestsRecordByDefaultAndLauncherGetsArgumentVector) {
    EXPECT_TRUE(UrlOpener::isRecording()) << "VELANDRA_TEST is set by ctest";
    UrlOpener::open(u" https://example.test/x ");
    ASSERT_EQ(UrlOpener::recorded().size(), 1u);
    EXPECT_EQ(UrlOpener::recorded()[0], u"https://example.test/x");

    UrlOpener::setRecording(false);
    std::vector<std::string> seen;
    UrlOpener::setLauncher([&](const std::vector<std::string>& argv) {
        seen = argv;
        return true;
    });
    EXPECT_TRUE(UrlOpener::open(u"https://example.test/a b;rm -rf ~"));
    EXPECT_EQ(seen, (std::vector<std::string>{"xdg-open", "https://example.test/a b;rm -rf ~"}));
    seen.clear();
    EXPECT_FALSE(UrlOpener::open(u"file:///etc/passwd"));
    EXPECT_TRUE(seen.empty());
}

TEST_F(Opener, RealLaunchPassesTheAddressAsOneArgumentWithoutAShell) {
    fs::path dir = fs::temp_directory_path() / ("velandra-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "args.txt";
    fs::path marker = dir / "injected";
    fs::path script = dir / "opener";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << ".tmp'\nmv '" << out.string()
          << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    UrlOpener::setRecording(false);
    UrlOpener::setProgram(script.string());

    std::string hostile = "https://example.test/?q=$(touch " + marker.string() + ")&r=`touch " +
                          marker.string() + "`;touch " + marker.string();
    ASSERT_TRUE(UrlOpener::open(fromUtf8(hostile)));
    for (int i = 0; i < 400 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(out));
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + hostile + "\n");
    EXPECT_FALSE(fs::exists(marker));

    UrlOpener::setProgram("velandra-no-such-program");
    TraceCapture log;
    EXPECT_FALSE(UrlOpener::open(u"https://example.test/"));
    EXPECT_TRUE(log.contains("Could not start"));
    fs::remove_all(dir);
}

}  // namespace
