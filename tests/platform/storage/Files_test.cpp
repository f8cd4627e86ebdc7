/*
 * Runs the files API against real files below the fixture's `root`, checking returned values and
 * errors as well as what is left on disk afterwards. Much of it guards one boundary: paths in the
 * storage folder must not lead out through symbolic links, second hard links or folders swapped in
 * mid-call, while the same things outside it are left to the user. The async calls and the
 * permission answers are driven by stepping the frame loop by hand. The application folder, write
 * faults, virtual clock and current permission are process-wide, so a test that changes one puts
 * it back before it ends.
 */
#include "platform/storage/Files.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/storage/DataDir.h"
#include "platform/storage/StoragePermission.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "tests/platform/storage/StorageTestDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The tests count on the base fixture for `root`, a storage folder at root/data and a user folder
// at root/home.
class FilesTest : public StorageTest {};

// Copies the characters without a terminating zero, so "hello" gives 5 bytes.
Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Runs frames until `done`, at most 200 (on the virtual clock each waits for the file jobs).
template <typename F>
void stepUntil(F done) {
    // The condition is checked before each frame, so one that already holds runs none. Running out
    // of frames is silent; callers must check the condition again afterwards.
    for (int i = 0; i < 200 && !done(); ++i) FrameLoop::instance().step();
}

// Changes one environment variable for the lifetime of the object. Several in one scope are undone
// in reverse order, so they nest.
struct EnvVar {
    std::string name;
    std::optional<std::string> old;
    EnvVar(const char* n, const char* value) : name(n) {
        // Copied into a string before the change, because setenv may invalidate the pointer getenv
        // returned.
        if (const char* o = std::getenv(n)) old = o;
        // A null value removes the variable, while "" sets it to an empty value; the cases below
        // need both.
        if (value)
            ::setenv(n, value, 1);
        else
            ::unsetenv(n);
    }
    // An empty `old` means the variable was not set before, so it is removed again rather than
    // left as an empty string.
    ~EnvVar() {
        if (old)
            ::setenv(name.c_str(), old->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

}  // namespace

TEST_F(FilesTest, TheDataFolderFollowsOverridesThenXdg) {
    // An empty path clears the explicitly set folder. While one is set the environment has no say,
    // as the end of this test shows.
    files::setDataDirectory({});
    EnvVar home("HOME", "/home/someone");
    // VELANDRA_DATA_DIR is taken as it is, XDG_DATA_HOME gets "/velandra" appended, and otherwise
    // the folder lies below HOME. The last row shows that empty variables count as not set.
    struct {
        const char* velandra;
        const char* xdg;
        const char* expected;
    } cases[] = {
        {"/srv/test-data", "/xdg", "/srv/test-data"},
        {nullptr, "/xdg", "/xdg/velandra"},
        {nullptr, "relative/xdg", "/home/someone/.local/share/velandra"},  // XDG wants an absolute path
        {nullptr, nullptr, "/home/someone/.local/share/velandra"},
        {"", "", "/home/someone/.local/share/velandra"},
    };
    for (const auto& c : cases) {
        // Both go out of scope at the end of each round, so one row's values cannot leak into the
        // next.
        EnvVar a("VELANDRA_DATA_DIR", c.velandra), b("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(files::dataDirectory(), fs::path(c.expected));
    }
    // An explicitly set folder wins even over VELANDRA_DATA_DIR, and the application storage
    // directory is that same folder.
    files::setDataDirectory(root / "set");
    EnvVar a("VELANDRA_DATA_DIR", "/ignored");
    EXPECT_EQ(files::dataDirectory(), root / "set");
    EXPECT_EQ(files::applicationStorageDirectory(), root / "set");
}

TEST_F(FilesTest, FoldersOfTheApp) {
    // With no folder set, the detected application folder must hold a Data folder, so this depends
    // on where the test program is laid out.
    EXPECT_TRUE(fs::exists(files::applicationDirectory() / "Data")) << files::applicationDirectory();
    files::setApplicationDirectory(root);
    EXPECT_EQ(files::applicationDirectory(), root);
    // An empty path drops the override and brings the detected folder back.
    files::setApplicationDirectory({});
    EXPECT_EQ(files::userDirectory(), root / "home");
    auto priv = files::privateDirectory();
    ASSERT_TRUE(priv.has_value());
    // The mask drops the set-id and sticky bits; what remains must be exactly 0700, with nothing
    // for group or others.
    EXPECT_EQ(fs::status(*priv).permissions() & fs::perms::all, fs::perms::owner_all);

    // These create the file or folder and do not just propose a name. Nothing else here deletes
    // them, hence the removals below.
    auto tmp = files::createTempFile();
    auto tmp2 = files::createTempFile();
    auto dir = files::createTempDirectory();
    ASSERT_TRUE(tmp && tmp2 && dir);
    EXPECT_NE(*tmp, *tmp2);
    EXPECT_TRUE(fs::is_regular_file(*tmp));
    EXPECT_TRUE(fs::is_directory(*dir));
    fs::remove(*tmp);
    fs::remove(*tmp2);
    fs::remove(*dir);
}

TEST_F(FilesTest, ReadWriteAndQueries) {
    const fs::path dir = root / "work";
    ASSERT_TRUE(files::createDirectories(dir / "sub/deeper").has_value());
    // The space and the Persian letters check that names survive the trip through the API and the
    // directory listing unchanged.
    const fs::path f = dir / "نام فایل.txt";
    ASSERT_TRUE(files::writeFile(f, bytesOf("hello")).has_value());
    EXPECT_TRUE(files::exists(f));
    EXPECT_FALSE(files::isDirectory(f));
    EXPECT_EQ(*files::fileSize(f), 5u);
    EXPECT_EQ(*files::readFile(f), bytesOf("hello"));
    EXPECT_EQ(*files::readTextFile(f), "hello");
    double now = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
    // The time is in milliseconds since the Unix epoch. One minute of tolerance absorbs coarse
    // file timestamps and a slow run.
    EXPECT_NEAR(*files::modificationTime(f), now, 60000);

    auto missing = files::readFile(dir / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().notFound());
    EXPECT_NE(missing.error().message.find("missing"), std::string::npos);
    // The file has 5 bytes and the cap is 4: the read fails as a whole instead of returning the
    // first 4 bytes.
    EXPECT_FALSE(files::readFile(f, 4).has_value());  // above the cap
    EXPECT_FALSE(files::readFile(dir).has_value());

    ASSERT_TRUE(files::writeFileAtomic(dir / "b.bin", bytesOf("x")).has_value());
    ASSERT_TRUE(files::copyFile(f, dir / "sub/copy.txt").has_value());
    // With false as the last argument an existing destination is an error; the copy made just
    // before is in the way.
    EXPECT_FALSE(files::copyFile(f, dir / "sub/copy.txt", false).has_value());
    ASSERT_TRUE(files::moveFile(dir / "sub/copy.txt", dir / "sub/moved.txt").has_value());
    EXPECT_FALSE(files::exists(dir / "sub/copy.txt"));

    auto list = files::listDirectory(dir);
    ASSERT_TRUE(list.has_value());
    // Only direct children count, so sub/moved.txt is absent, and the atomic write of b.bin left
    // no temporary file. The indexes below rely on sorting by name: "b" before "s" before the
    // non-ASCII name.
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].name, "b.bin");
    EXPECT_EQ((*list)[1].name, "sub");
    EXPECT_TRUE((*list)[1].directory);
    EXPECT_EQ((*list)[2].name, "نام فایل.txt");
    EXPECT_EQ((*list)[2].size, 5u);
    EXPECT_FALSE(files::listDirectory(dir / "missing").has_value());

    EXPECT_FALSE(files::remove(dir / "sub").has_value());  // not empty
    // A missing file is not an error for remove: the result holds true when something was deleted
    // and false when there was nothing to delete.
    EXPECT_EQ(*files::remove(f), true);
    EXPECT_EQ(*files::remove(f), false);
    // The count includes the folder itself: sub, sub/deeper and sub/moved.txt make 3.
    EXPECT_EQ(*files::removeAll(dir / "sub"), 3u);
    EXPECT_FALSE(files::exists(dir / "sub"));
}

// Inside the storage folder a link is never followed, for a read, a write or a folder on the
// way; outside it links are the user's. A FIFO is refused anywhere without blocking.
TEST_F(FilesTest, LinksInTheStorageFolderAndFifosAreRefused) {
    const fs::path data = files::dataDirectory(), outside = root / "outside";
    ASSERT_TRUE(files::createDirectories(data / "objects").has_value());
    ASSERT_TRUE(files::createDirectories(outside / "dir").has_value());
    ASSERT_TRUE(files::writeFile(outside / "target", bytesOf("secret")).has_value());
    // Three links for three cases: one as the file itself, one as a folder on the way, and one
    // outside the storage folder that may be followed.
    fs::create_symlink(outside / "target", data / "objects/link.json");
    fs::create_symlink(outside / "dir", data / "linked");
    fs::create_symlink(outside / "target", root / "user-link");
    ASSERT_EQ(::mkfifo((data / "objects/pipe.json").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0644), 0);

    // The second path names a file that does not exist behind the link. The error must still be
    // about the link, which shows that the walk stops there instead of looking further.
    for (const fs::path& p : {data / "objects/link.json", data / "linked/x.json"}) {
        auto r = files::readFile(p);
        ASSERT_FALSE(r.has_value()) << p;
        EXPECT_NE(r.error().message.find("symbolic link; not followed"), std::string::npos)
            << r.error().message;
        EXPECT_TRUE(files::isNotPlainFile(r.error()));
        EXPECT_TRUE(files::reachedThroughLink(p));
    }
    // Writing in place would go through the link to its target, so it is refused. The atomic write
    // is refused because its folder is a link, and the check below proves that no file appeared
    // behind it.
    EXPECT_FALSE(files::writeFile(data / "objects/link.json", bytesOf("x")).has_value());
    EXPECT_FALSE(files::writeFileAtomic(data / "linked/new.json", bytesOf("x")).has_value());
    EXPECT_FALSE(files::copyFile(data / "objects/link.json", data / "objects/copy.json").has_value());
    EXPECT_FALSE(fs::exists(outside / "dir/new.json"));
    // Setting a link aside moves the link itself; an atomic write replaces it.
    ASSERT_TRUE(files::moveFile(data / "objects/link.json", data / "objects/aside").has_value());
    // is_symlink looks at the name itself without following it, so this shows that the link was
    // renamed and not the file it points to.
    EXPECT_TRUE(fs::is_symlink(data / "objects/aside"));
    fs::create_symlink(outside / "target", data / "objects/link.json");
    // An atomic write swaps the name for a new file, so a link as the last part is no obstacle: it
    // disappears and its target keeps "secret".
    ASSERT_TRUE(files::writeFileAtomic(data / "objects/link.json", bytesOf("new")).has_value());
    EXPECT_FALSE(fs::is_symlink(data / "objects/link.json"));
    EXPECT_EQ(*files::readTextFile(outside / "target"), "secret");
    EXPECT_EQ(*files::readTextFile(root / "user-link"), "secret");  // outside the storage folder

    // Neither pipe has a writer, so an ordinary blocking open for reading would hang the test
    // here.
    for (const fs::path& p : {data / "objects/pipe.json", root / "pipe"}) {
        auto r = files::readFile(p);
        ASSERT_FALSE(r.has_value()) << p;
        EXPECT_NE(r.error().message.find("not a regular file"), std::string::npos) << r.error().message;
        EXPECT_TRUE(files::isNotPlainFile(r.error()));
    }
    // Each kind has its limit, named in the refusal.
    ASSERT_TRUE(files::writeFile(data / "big.xml", std::vector<uint8_t>((1u << 20) + 1, 'x')).has_value());
    // The file holds 1,048,577 bytes, one more than 1 MB, so it fails by a single byte.
    auto big = files::readFile(data / "big.xml", files::FileKind::Settings);
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().code, std::errc::file_too_large);
    EXPECT_NE(big.error().message.find("File too large (the settings may hold at most 1 MB)"),
              std::string::npos)
        << big.error().message;
    // The same file passes as another kind, so the limit comes from the kind the caller names.
    EXPECT_TRUE(files::readFile(data / "big.xml", files::FileKind::PageTable).has_value());

    // The private folder is not made or protected through a link.
    fs::create_symlink(outside / "dir", data / "private");
    // Noted beforehand because privateDirectory normally sets 0700; following the link would
    // change the mode of the folder outside.
    const auto mode = fs::status(outside / "dir").permissions();
    EXPECT_FALSE(files::privateDirectory().has_value());
    EXPECT_EQ(fs::status(outside / "dir").permissions(), mode);
}

// A folder found on the way stays the folder that is used: a link put in its place afterwards
// leads nowhere, and the storage folder itself is opened again once it was removed.
TEST_F(FilesTest, AFolderSwappedForALinkAfterItWasFoundIsNotFollowed) {
    const fs::path data = files::dataDirectory(), outside = root / "outside";
    ASSERT_TRUE(files::createDirectories(data / "objects").has_value());
    fs::create_directories(outside);
    // a.json does not exist yet. The result holds an open folder and the last name, so a place for
    // a new file can be found before it is created.
    auto place = files::locate(data / "objects/a.json");
    ASSERT_TRUE(place.has_value());
    EXPECT_TRUE(place->guarded());
    // The rename changes the folder's name, not the folder the open descriptor refers to. The link
    // then takes over the old name.
    fs::rename(data / "objects", data / "objects-moved");
    fs::create_symlink(outside, data / "objects");
    // Resolved from the held descriptor, so the link now called objects plays no part and the file
    // lands in objects-moved. O_EXCL and O_NOFOLLOW also rule out an existing file or a link as
    // the last name.
    int fd = ::openat(place->dir(), place->name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::exists(data / "objects-moved/a.json"));
    EXPECT_TRUE(fs::is_empty(outside));
    // A fresh lookup walks the path again, meets the link and is refused.
    EXPECT_FALSE(files::locate(data / "objects/a.json").has_value());

    // remove_all deletes the link without entering it. With the storage folder gone, a descriptor
    // kept from before would point to a deleted folder, so the calls below work only if it is
    // opened anew.
    fs::remove_all(data);
    ASSERT_TRUE(files::createDirectories(data / "objects").has_value());
    ASSERT_TRUE(files::writeFileAtomic(data / "objects/b.json", std::string_view("b")).has_value());
    EXPECT_EQ(*files::readTextFile(data / "objects/b.json"), "b");
}

// While objects/ and private/ trade places with links to folders outside, again and again,
// whatever the app does in them never reaches outside.
TEST_F(FilesTest, NothingReachesOutsideWhileFoldersTradePlacesWithLinks) {
    // Each real folder gets a partner link named like "objects-swap", which points to a folder
    // outside holding an a.json with known content and mode.
    const fs::path data = files::dataDirectory(), outside = root / "outside";
    for (const char* name : {"objects", "private"}) {
        ASSERT_TRUE(files::createDirectories(data / name).has_value());
        fs::create_directories(outside / name);
        std::ofstream(outside / name / "a.json") << "outside";
        fs::permissions(outside / name / "a.json", fs::perms(0644));
        fs::create_symlink(outside / name, data / (std::string(name) + "-swap"));
    }
    // Both outside folders were made the same way, so this one mode serves for checking both.
    const auto folderMode = fs::status(outside / "private").permissions();
    std::atomic<bool> stop{false};
    // RENAME_EXCHANGE swaps two names in one atomic step, so neither is ever missing: at each
    // moment data/objects is either the real folder or the link.
    std::thread swapper([&] {
        while (!stop)
            for (const char* name : {"objects", "private"}) {
                const std::string a = data / name, b = data / (std::string(name) + "-swap");
                ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
            }
    });
    // Odd rounds use objects and even ones private. Results are thrown away because a call may
    // succeed or be refused depending on the moment; only the state outside is judged.
    for (int i = 0; i < 2000; ++i) {
        const fs::path dir = data / (i % 2 ? "objects" : "private"), file = dir / "a.json";
        (void)files::writeFileAtomic(file, std::string_view("inside"), 0600);
        (void)files::readFile(file);
        // Changes the mode through the open descriptor. Had the open followed a link, the outside
        // a.json would go from 0644 to 0600 and the last check would see it.
        if (auto f = files::openForReading(file)) ::fchmod(f->fd(), 0600);
        (void)files::setAside(file, "unreadable");
        (void)files::createDirectories(dir / "sub");
        (void)files::removeAll(dir / "sub");
        (void)files::privateDirectory();
        // Clears a.json and the names set aside from it, so the folder does not grow over 2000
        // rounds. A listing that went through the link would delete the outside a.json.
        if (auto list = files::listDirectory(dir))
            for (const auto& e : *list)
                if (e.name.starts_with("a.")) (void)files::remove(e.path);
    }
    // The swapping must end before the folders are inspected, and a thread that is still joinable
    // when destroyed terminates the program.
    stop = true;
    swapper.join();
    // The folder mode catches a privateDirectory call that went through, the list of names catches
    // files created, renamed or deleted, and the content and file mode catch writes and fchmod.
    for (const char* name : {"objects", "private"}) {
        EXPECT_EQ(fs::status(outside / name).permissions(), folderMode) << name;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(outside / name))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"a.json"}) << name;
        EXPECT_EQ(*files::readTextFile(outside / name / "a.json"), "outside");
        EXPECT_EQ(fs::status(outside / name / "a.json").permissions(), fs::perms(0644));
    }
}

// A file with a second name in the storage folder belongs elsewhere: it is not read, written in
// place or copied onto; a rename moves only its name here. Outside the folder that is the user's.
TEST_F(FilesTest, AFileWithASecondHardLinkIsNotTheAppsOwn) {
    const fs::path data = files::dataDirectory(), other = root / "other.json", file = data / "objects/a.json";
    ASSERT_TRUE(files::createDirectories(data / "objects").has_value());
    ASSERT_TRUE(files::writeFile(other, bytesOf("theirs")).has_value());
    // Both names now stand for one file, so a write in place through `file` would change
    // other.json too.
    fs::create_hard_link(other, file);

    auto read = files::readFile(file);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, file.string() + " has more than one link; not the app's own");
    EXPECT_TRUE(files::isNotPlainFile(read.error()));
    EXPECT_FALSE(files::writeFile(file, bytesOf("mine")).has_value());
    // The first copy has no source at all. The second has a real one, which leaves the
    // destination's second link as the reason for the refusal.
    EXPECT_FALSE(files::copyFile(data / "objects/none", file).has_value());
    ASSERT_TRUE(files::writeFile(data / "objects/b.json", bytesOf("mine")).has_value());
    EXPECT_FALSE(files::copyFile(data / "objects/b.json", file).has_value());
    EXPECT_EQ(*files::readTextFile(other), "theirs");

    auto aside = files::setAside(file, "unreadable");
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(aside->parent_path(), file.parent_path());
    EXPECT_TRUE(aside->filename().string().starts_with("a.unreadable-"));
    // equivalent compares the file behind the names, so this shows a rename of the shared file and
    // not a copy of it.
    EXPECT_TRUE(fs::equivalent(*aside, other));
    EXPECT_FALSE(fs::exists(file));
    // A second damage gets its own name.
    fs::create_hard_link(other, file);
    // Same file name and same reason as before, with the first result still in place: it must not
    // be overwritten.
    auto second = files::setAside(file, "unreadable");
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *aside);
    fs::create_hard_link(other, file);
    // The atomic write puts a new file under this name instead of opening the shared one, so it
    // succeeds where writeFile was refused and other.json keeps its content.
    ASSERT_TRUE(files::writeFileAtomic(file, std::string_view("mine")).has_value());
    EXPECT_EQ(*files::readTextFile(file), "mine");
    EXPECT_EQ(*files::readTextFile(other), "theirs");

    fs::create_hard_link(other, root / "user-name.json");
    EXPECT_EQ(*files::readTextFile(root / "user-name.json"), "theirs");
}

// A write of a kind obeys the limit its reads have: past it nothing is written and the earlier
// file stays.
TEST_F(FilesTest, WritesOfAKindObeyItsReadLimit) {
    const fs::path f = files::dataDirectory() / "settings.xml";
    ASSERT_TRUE(files::createDirectories(f.parent_path()).has_value());
    // 1,048,576 bytes are accepted and one more is refused, so the limit itself is allowed. The
    // different letters show which content survived.
    const std::vector<uint8_t> atLimit(1u << 20, 'x'), over((1u << 20) + 1, 'y');
    ASSERT_TRUE(files::writeFileAtomic(f, atLimit, files::FileKind::Settings, 0644).has_value());
    auto refused = files::writeFileAtomic(f, over, files::FileKind::Settings, 0644);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "cannot write " + f.string() + ": File too large (the settings may hold at most 1 MB)");
    EXPECT_EQ(*files::readFile(f, files::FileKind::Settings), atLimit);
    // Only settings.xml is there: the refused write left no temporary file behind.
    EXPECT_EQ(files::listDirectory(f.parent_path())->size(), 1u);
}

TEST_F(FilesTest, AtomicWriteKeepsTheOldFileOnFailure) {
    const fs::path f = root / "target.json";
    ASSERT_TRUE(files::writeFileAtomic(f, std::string_view("old")).has_value());
    // One fault breaks the final rename and the other the writing of the content; the old file
    // must survive both.
    for (files::Faults faults : {files::Faults{.failRename = true}, files::Faults{.failWrite = true}}) {
        files::setFaults(faults);
        EXPECT_FALSE(files::writeFileAtomic(f, std::string_view("new")).has_value());
        // Cleared right after the call, since a fault left on would also make later writes fail,
        // in this test and in others.
        files::setFaults({});
        EXPECT_EQ(*files::readTextFile(f), "old");
    }
    ASSERT_TRUE(files::writeFileAtomic(f, std::string_view("new"), 0600).has_value());
    EXPECT_EQ(*files::readTextFile(f), "new");
    // Writing into a folder that does not exist fails without creating anything.
    EXPECT_FALSE(files::writeFileAtomic(root / "nope/x", std::string_view("x")).has_value());
    EXPECT_FALSE(files::exists(root / "nope"));
}

TEST_F(FilesTest, AsyncAnswersArriveOnTheFrameLoop) {
    // The destructor switches back to the real clock even when an ASSERT leaves the test early.
    struct VirtualClock {
        VirtualClock() { Clock::useVirtual(true); }
        ~VirtualClock() { Clock::useVirtual(false); }
    } clock;
    const fs::path f = root / "async.bin";
    bool written = false;
    files::writeFileAsync(f, bytesOf("payload"), [&](files::Result<void> r) { written = r.has_value(); });
    // Waits for the background work only. The callback stays queued until a frame runs, so
    // `written` is still false here.
    files::waitForAsyncIdle();
    EXPECT_FALSE(written);  // not before the loop runs
    stepUntil([&] { return written; });
    ASSERT_TRUE(written);

    // The optional tells whether the callback has come and the Result inside whether the read
    // worked, hence the double dereference below.
    std::optional<files::Result<Bytes>> got;
    const auto loopThread = std::this_thread::get_id();
    bool onLoop = false;
    files::readFileAsync(f, [&](files::Result<Bytes> r) {
        onLoop = std::this_thread::get_id() == loopThread;
        got = std::move(r);
    });
    FrameLoop::instance().step();  // the frame waited for the read
    ASSERT_TRUE(got && got->has_value());
    EXPECT_EQ(**got, bytesOf("payload"));
    EXPECT_TRUE(onLoop);

    std::optional<files::Result<Bytes>> missing;
    files::readFileAsync(root / "missing", [&](files::Result<Bytes> r) { missing = std::move(r); });
    // A failure is delivered through the callback too, so a caller waiting for an answer is not
    // left hanging.
    stepUntil([&] { return missing.has_value(); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());

    bool listed = false, cancelledCalled = false;
    files::listDirectoryAsync(root, [&](auto r) { listed = r.has_value() && !r->empty(); });
    auto id = files::listDirectoryAsync(root, [&](auto) { cancelledCalled = true; });
    // Cancelled before a frame has run, so its callback cannot have been delivered yet.
    files::cancelAsync(id);
    stepUntil([&] { return listed; });
    // The first listing has already answered; three more frames give the cancelled one time to
    // show up if it were still going to.
    FrameLoop::instance().run(3);
    EXPECT_TRUE(listed);
    EXPECT_FALSE(cancelledCalled);
}

TEST_F(FilesTest, FileUrlsAndAddresses) {
    files::setApplicationDirectory("/opt/app");
    const fs::path withSpace = "/tmp/a b/ف.txt";
    // The space becomes %20 and the Persian letter its two UTF-8 bytes, D9 81, each escaped; the
    // slashes stay. The next line checks the way back.
    EXPECT_EQ(files::fileUrl(withSpace), u"file:///tmp/a%20b/%D9%81.txt");
    EXPECT_EQ(files::pathFromUrl(files::fileUrl(withSpace)), withSpace);
    // No path means the URL is refused. The scheme ignores case, localhost is the only host
    // accepted here, and query and fragment are cut off. In app:/Data/../../etc/passwd the first
    // ".." cancels Data and the second would climb above /opt/app; %2E%2E decodes to ".." and is
    // refused likewise.
    struct {
        String url;
        std::optional<fs::path> path;
    } cases[] = {
        {u"file:///tmp/x.mp3", fs::path("/tmp/x.mp3")},
        {u"FILE://localhost/tmp/x", fs::path("/tmp/x")},
        {u"file:/tmp/x?query#frag", fs::path("/tmp/x")},
        {u"/plain/path", fs::path("/plain/path")},
        {u"app:/Data/config.xml", fs::path("/opt/app/Data/config.xml")},
        {u"app:/Data/../../etc/passwd", std::nullopt},
        {u"app:/%2E%2E/secret", std::nullopt},
        {u"app-storage:/offlines/a.jpg", root / "data/offlines/a.jpg"},
        {u"app-storage:/../x", std::nullopt},
        {u"file://evil.example/tmp/x", std::nullopt},
        {u"file:///a%00b", std::nullopt},
        {u"http://example.com/x", std::nullopt},
        {u"relative/x", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(files::pathFromUrl(c.url), c.path) << toUtf8(c.url);
    files::setApplicationDirectory({});
}

TEST_F(FilesTest, StoragePermissionOnTheDesktopAndInTests) {
    auto& desktop = StoragePermission::current();
    EXPECT_TRUE(desktop.granted());
    std::vector<PermissionStatus> heard;
    auto id = desktop.addListener([&](PermissionStatus s) { heard.push_back(s); });
    // True means that the request was started, not that it was granted; the answer comes through
    // the listeners.
    EXPECT_TRUE(desktop.request());
    EXPECT_TRUE(heard.empty());  // answered on the next frame, as a phone would
    FrameLoop::instance().step();
    EXPECT_EQ(heard, std::vector<PermissionStatus>{PermissionStatus::Granted});
    // The listener holds a reference to the local `heard`, so it must not stay registered beyond
    // this test.
    desktop.removeListener(id);

    // The test keeps its own pointer to the object it installs, to count the requests and give the
    // answers itself.
    auto denying = std::make_shared<TestStoragePermission>();
    StoragePermission::setCurrent(denying);
    EXPECT_FALSE(StoragePermission::current().granted());
    heard.clear();
    StoragePermission::current().addListener([&](PermissionStatus s) { heard.push_back(s); });
    EXPECT_TRUE(StoragePermission::current().request());
    EXPECT_EQ(denying->requests, 1);
    // These answers reach the listener without a frame in between, in the order given, and
    // granted() then follows the last one.
    denying->answer(PermissionStatus::Denied);
    denying->answer(PermissionStatus::Granted);
    EXPECT_EQ(heard, (std::vector<PermissionStatus>{PermissionStatus::Denied, PermissionStatus::Granted}));
    EXPECT_TRUE(StoragePermission::current().granted());
    StoragePermission::setCurrent(nullptr);
}
