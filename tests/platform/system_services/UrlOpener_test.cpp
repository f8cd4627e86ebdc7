// Opening addresses: the allow-list, recording, and a real launch through an argument vector.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/core/Trace.h"
#include "platform/system/UrlOpener.h"

#include <gio/gio.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Recording, launcher and program are static settings of UrlOpener that the tests change, so they
// are reset on both sides; a launcher left behind would also hold references to a finished test's
// locals.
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
    // The scheme is compared whole and without regard to case, so HTTPS passes and httpx does not.
    // Outer blanks are trimmed, but a line break inside refuses the address, and so does a scheme
    // with nothing after it. Plain paths and words that look like options have no scheme and are
    // refused.
    const Case cases[] = {
        {u"http://example.test/", true},
        {u"HTTPS://example.test/page?a=1", true},
        {u"mailto:someone@example.test", true},
        {u"tel:+989121234567", true},
        {u"market://details?id=air.com.example", true},
        {u"itms-apps://itunes.apple.com/app/id1", true},
        {u"  https://example.test/trimmed  ", true},
        {u"file:///nonexistent-velandra/passwd", false},
        {u"file:///etc", false},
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
    // With recording on, an accepted address is only noted, so running the table starts no
    // program.
    UrlOpener::setRecording(true);
    TraceCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.url));
        // Emptied for each case, so the count below is 1 or 0 for this address alone.
        UrlOpener::clearRecorded();
        EXPECT_EQ(UrlOpener::open(c.url), c.allowed);
        EXPECT_EQ(UrlOpener::recorded().size(), c.allowed ? 1u : 0u);
    }
    EXPECT_TRUE(log.contains("Refused to open"));
    // The word stands in one of the refused addresses above, so finding it in the log would mean
    // that the address was traced in full.
    EXPECT_FALSE(log.contains("passwd")) << "a refused address is not written out whole";
}

TEST_F(Opener, TestsRecordByDefaultAndLauncherGetsTheCheckedAddress) {
    EXPECT_TRUE(UrlOpener::isRecording()) << "VELANDRA_TEST is set by ctest";
    UrlOpener::open(u" https://example.test/x ");
    ASSERT_EQ(UrlOpener::recorded().size(), 1u);
    EXPECT_EQ(UrlOpener::recorded()[0], u"https://example.test/x");

    // Recording has to be off for an accepted address to reach the launcher set below.
    UrlOpener::setRecording(false);
    std::vector<std::string> seen;
    UrlOpener::setLauncher([&](const std::string& address) {
        seen.push_back(address);
        return true;
    });
    EXPECT_TRUE(UrlOpener::open(u"  https://example.test/س b;rm -rf ~ "));
    // Only the outer blanks are cut; the inner blanks and the semicolon arrive unchanged. The
    // launcher gets UTF-8, in which the Arabic letter is the two bytes D8 B3.
    EXPECT_EQ(seen, (std::vector<std::string>{"https://example.test/\xD8\xB3 b;rm -rf ~"}));
    seen.clear();
    // The check comes before the launcher, so a refused address does not reach it.
    EXPECT_FALSE(UrlOpener::open(u"file:///nonexistent-velandra/passwd"));
    EXPECT_TRUE(seen.empty());
}

// A file: address is opened only when it names an existing file here, however it is escaped.
TEST_F(Opener, FileAddressesNameAnExistingLocalFile) {
    fs::path dir = fs::temp_directory_path() / ("velandra-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Each part needs care in an address: blanks become %20, the letter becomes %D8%B3, and the
    // lone percent sign becomes %25.
    const std::string name = "a b \xD8\xB3 50%.pdf";
    std::ofstream(dir / name) << "%PDF-1.4\n";
    const std::string path = (dir / name).string();
    // GLib allocates the result, so it is copied into a std::string and then released with g_free.
    char* escaped = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    ASSERT_NE(escaped, nullptr);
    const std::string uri = escaped;
    g_free(escaped);
    struct Case {
        std::string url;
        bool allowed;
    };
    // The host may be empty or localhost; another host is refused even though the path exists
    // here. In the unescaped form "%.p" is no valid escape, so the path has to be taken as it
    // stands.
    const Case cases[] = {
        {uri, true},
        {"file://" + path, true},  // a plain path behind "file://", lone "%" and all
        {"FILE://localhost" + path, true},
        {"file://other-host" + path, false},
        {"file://" + (dir / "missing.pdf").string(), false},
        {"file://" + dir.string(), false},  // a folder is no file
        {"file:", false},
    };
    UrlOpener::setRecording(false);
    std::vector<std::string> seen;
    // The test's own launcher notes the address and reports success, so no viewer is started for
    // the accepted files.
    UrlOpener::setLauncher([&](const std::string& address) {
        seen.push_back(address);
        return true;
    });
    TraceCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        seen.clear();
        EXPECT_EQ(UrlOpener::open(fromUtf8(c.url)), c.allowed);
        EXPECT_EQ(seen.size(), c.allowed ? 1u : 0u);
    }
    EXPECT_TRUE(log.contains("names no existing local file"));
    EXPECT_FALSE(log.contains("missing.pdf"));
    // The escaped address leads back to the exact path on disk, and an address of another scheme
    // gives no value.
    EXPECT_EQ(UrlOpener::localFile(fromUtf8(uri)), path);
    EXPECT_EQ(UrlOpener::localFile(u"https://example.test/a.pdf"), std::nullopt);
    fs::remove_all(dir);
}

TEST_F(Opener, RealLaunchPassesTheAddressAsOneArgumentWithoutAShell) {
    fs::path dir = fs::temp_directory_path() / ("velandra-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "args.txt";
    // Nothing in the test creates this file; it appears only if a shell runs one of the touch
    // commands in the address.
    fs::path marker = dir / "injected";
    fs::path script = dir / "opener";
    {
        // The script writes its argument count and then one argument per line. It writes to a .tmp
        // file and renames it, so the polling loop below cannot see a half-written result. The
        // block closes the stream before the script is run, because Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << ".tmp'\nmv '" << out.string()
          << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    UrlOpener::setRecording(false);
    UrlOpener::setProgram(script.string());

    // Three ways to get a command run by a shell: $(...), backquotes and a semicolon. Its blanks
    // would also split it into several arguments if it were not passed as one.
    std::string hostile = "https://example.test/?q=$(touch " + marker.string() + ")&r=`touch " +
                          marker.string() + "`;touch " + marker.string();
    ASSERT_TRUE(UrlOpener::open(fromUtf8(hostile)));
    // open does not wait for the program to finish, so the result is polled for, at most 400 times
    // 5 ms, about two seconds.
    for (int i = 0; i < 400 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(out));
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    // The leading 1 is the argument count, followed by the address byte for byte.
    EXPECT_EQ(got.str(), "1\n" + hostile + "\n");
    EXPECT_FALSE(fs::exists(marker));

    // A program that cannot be started makes open return false and leave a trace, although the
    // address itself is allowed.
    UrlOpener::setProgram("velandra-no-such-program");
    TraceCapture log;
    EXPECT_FALSE(UrlOpener::open(u"https://example.test/"));
    EXPECT_TRUE(log.contains("Could not start"));
    fs::remove_all(dir);
}

// The default path: GIO finds the desktop's handler for the scheme. A private XDG tree gives
// it exactly one handler, our script, so nothing else on the machine can be started.
TEST_F(Opener, DesktopHandlerGetsTheAddressThroughGio) {
    fs::path dir = fs::temp_directory_path() / ("velandra-gio-" + std::to_string(::getpid()));
    fs::create_directories(dir / "data" / "applications");
    fs::create_directories(dir / "config");
    fs::path out = dir / "args.txt";
    fs::path script = dir / "handler";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << ".tmp'\nmv '" << out.string()
          << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    // The %u in Exec is replaced by one address, and the MimeType line declares the handler for
    // https only. The file name is also the id by which mimeapps.list refers to it.
    std::ofstream(dir / "data" / "applications" / "velandra-test-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(dir / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=velandra-test-handler.desktop\n";
    // Set for this test only; later tests of the binary see the old values.
    struct Env {
        const char* name;
        std::optional<std::string> old;
    };
    std::vector<Env> saved;
    for (const char* n : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        const char* v = std::getenv(n);
        // The value is copied, because the pointer from getenv may not survive the setenv calls
        // below. An unset variable is kept as no value, so that it is unset again and not left
        // empty.
        saved.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
    }
    auto restore = [&] {
        for (auto& e : saved) e.old ? setenv(e.name, e.old->c_str(), 1) : unsetenv(e.name);
    };
    // All four have to be set before open is called, since GIO finds its handlers through these
    // folders.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (dir / "config").c_str(), 1);
    // The old values come back in the destructor, so they are restored even when a failed ASSERT
    // leaves the test early.
    struct Restore {
        std::function<void()> fn;
        ~Restore() { fn(); }
    } restoreAtEnd{restore};

    UrlOpener::setRecording(false);
    // Both kinds of quote and a blank are included, since the address passes through the Exec line
    // of the desktop entry and must still come out as one argument.
    std::string hostile = "https://example.test/?q=$(id)&r=`id`;x=' \"";
    ASSERT_TRUE(UrlOpener::open(fromUtf8(hostile)));
    for (int i = 0; i < 400 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(out));
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + hostile + "\n");

    TraceCapture log;
    // The scheme is on the allow-list, so the address passes the check; it fails later because the
    // private folders hold a handler for https only.
    EXPECT_FALSE(UrlOpener::open(u"market://details?id=air.com.example")) << "no handler for this scheme";
    EXPECT_TRUE(log.contains("Could not start a handler"));
    fs::remove_all(dir);
}

// A local file goes to the default application of its type, by its well-formed address.
TEST_F(Opener, LocalFileOpensInItsDefaultApplication) {
    fs::path dir = fs::temp_directory_path() / ("velandra-gio-file-" + std::to_string(::getpid()));
    fs::create_directories(dir / "data" / "applications");
    fs::create_directories(dir / "config");
    fs::path out = dir / "args.txt";
    fs::path script = dir / "viewer";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out.string() << ".tmp'\nmv '" << out.string()
          << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    // With %f the viewer gets a local path and not an address, which is why the result below is
    // compared with the plain path.
    std::ofstream(dir / "data" / "applications" / "velandra-test-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test viewer\nExec=" << script.string()
        << " %f\nMimeType=application/pdf;\n";
    std::ofstream(dir / "config" / "mimeapps.list")
        << "[Default Applications]\napplication/pdf=velandra-test-viewer.desktop\n";
    const fs::path pdf = dir / "a b \xD8\xB3.pdf";
    std::ofstream(pdf) << "%PDF-1.4\n";

    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* n : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        const char* v = std::getenv(n);
        saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // Restores the environment on every way out of the test, including a failed ASSERT; saved is
    // declared earlier, so it is still alive when the destructor runs.
    struct Restore {
        std::function<void()> fn;
        ~Restore() { fn(); }
    } restoreAtEnd{[&] {
        for (auto& [name, old] : saved) old ? setenv(name, old->c_str(), 1) : unsetenv(name);
    }};
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    // The system's folder only for its file-type database; the one default is ours.
    setenv("XDG_DATA_DIRS", ((dir / "data").string() + ":/usr/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (dir / "config").c_str(), 1);

    UrlOpener::setRecording(false);
    // The address is given unescaped, with blanks and a non-ASCII letter in it. It has to be
    // turned into a well-formed one on the way and back into the same path for the viewer.
    ASSERT_TRUE(UrlOpener::open(fromUtf8("file://" + pdf.string())));
    for (int i = 0; i < 400 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(out));
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + pdf.string() + "\n");

    TraceCapture log;
    // The missing file is noticed before any handler is looked for, so the trace speaks of the
    // file and not of a failed start.
    EXPECT_FALSE(UrlOpener::open(fromUtf8("file://" + (dir / "gone.pdf").string())));
    EXPECT_TRUE(log.contains("names no existing local file"));
    fs::remove_all(dir);
}

}  // namespace
