// File operations behind the storage permission, temporary files across runs, folder trees,
// dialogs and zip archives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "CacheTestEnv.h"
#include "platform/codec/Zip.h"
#include "platform/system/FileChooser.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

using namespace cachetest;
using platform::PermissionStatus;
using platform::TestStoragePermission;

namespace {

// Builds on an environment in which SetUp leaves no test permission installed, so file work runs
// at once unless a test calls pendingPermission() first.
class FileManagerTest : public CacheEnvTest {
  protected:
    // The shared pointer stays with the test so that it can answer the request later and count how
    // often the user was asked. The permission stays installed for the rest of the test;
    // resetRun() in TearDown removes it.
    std::shared_ptr<TestStoragePermission> pendingPermission() {
        auto p = std::make_shared<TestStoragePermission>(PermissionStatus::Unknown);
        platform::StoragePermission::setCurrent(p);
        return p;
    }
    // SetUp does not create this folder. writeAll() makes it on the first write, and a test that
    // needs it earlier has to create it.
    fs::path dir() const { return root / "files"; }
};

// Copies the text into a fresh shared buffer, the form in which seveFile takes its data.
FileManager::ByteArray bytesOf(const std::string& s) {
    return std::make_shared<platform::Bytes>(s.begin(), s.end());
}

// Root ignores permission bits, so for root the folder is made immutable instead.
bool makeReadOnly(const fs::path& dir, bool on) {
    // Mode 0555 on the folder blocks creating, renaming or removing entries in it, while the files
    // inside keep their own modes. The result tells whether the change took.
    if (geteuid() != 0) return chmod(dir.c_str(), on ? 0555 : 0755) == 0;
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // The present flags are read first, so that only the immutable bit changes and the folder's
    // other attributes survive the write back.
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

}  // namespace

TEST_F(FileManagerTest, LoadFileWaitsForThePermission) {
    platform::TraceCapture log;
    // A missing file gives a null pointer, unlike a load that is still waiting, which gives an
    // empty buffer.
    EXPECT_EQ(FileManager::loadFile(dir() / "none.txt"), nullptr);
    EXPECT_TRUE(log.contains("File not found"));

    writeAll(dir() / "a.txt", "abc");
    // Granted (the desktop): full when the call returns.
    auto now = FileManager::loadFile(dir() / "a.txt");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(std::string(now->begin(), now->end()), "abc");

    // Pending: empty until the grant, asking the user once.
    auto permission = pendingPermission();
    auto later = FileManager::loadFile(dir() / "a.txt");
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->empty());
    EXPECT_EQ(permission->requests, 1);
    // A denial does not drop the waiting load: the buffer stays empty, and the grant that follows
    // still fills the same buffer the caller has held since the call.
    permission->answer(PermissionStatus::Denied);
    EXPECT_TRUE(later->empty());
    permission->answer(PermissionStatus::Granted);
    EXPECT_EQ(std::string(later->begin(), later->end()), "abc");
}

TEST_F(FileManagerTest, AsyncLoadCallsOnlyACallbackThatTakesTheBytes) {
    writeAll(dir() / "a.txt", "xyz");
    int bare = 0;
    std::string got;
    // The two loads differ only in the callback's signature. This one takes no argument and is
    // expected never to run, even though its load is for a file that exists.
    auto empty = FileManager::loadFile(dir() / "a.txt", true, [&] { ++bare; });
    auto empty2 = FileManager::loadFile(dir() / "a.txt", true,
                                        [&](FileManager::ByteArray b) { got.assign(b->begin(), b->end()); });
    EXPECT_TRUE(empty->empty());
    ASSERT_TRUE(stepUntil([&] { return !got.empty(); }));
    // A few more frames after the bytes arrive give the bare callback time to run, so that its
    // zero count means something.
    stepFrames(3);
    EXPECT_EQ(got, "xyz");
    EXPECT_EQ(bare, 0);
    // In the asynchronous form the bytes reach the caller through the callback's argument; the
    // returned buffer stays empty even after the load is over.
    EXPECT_TRUE(empty2->empty());
}

TEST_F(FileManagerTest, ControlWithoutAskingWaitsForAGrantFromElsewhere) {
    auto permission = pendingPermission();
    int calls = 0;
    // The false means that the user must not be asked, hence zero requests. The work is kept and
    // runs inside the first answer that grants.
    FileManager::controlFilePermission([&] { ++calls; }, false);
    EXPECT_EQ(permission->requests, 0);
    stepFrames(5);
    EXPECT_EQ(calls, 0);
    permission->answer(PermissionStatus::Granted);
    permission->answer(PermissionStatus::Granted);  // the work is done once
    EXPECT_EQ(calls, 1);
}

TEST_F(FileManagerTest, SeveFileWritesAtOnceOrAtTheGrant) {
    EXPECT_THROW(
        {
            try {
                // A ByteArray is a shared pointer, so this one is null. The inner catch checks the
                // message and throws again, because EXPECT_THROW sees only the type.
                FileManager::seveFile(dir() / "x", FileManager::ByteArray{});
            } catch (const platform::TextError& e) {
                EXPECT_EQ(e.text(), u"The required byte to save is empty! check it");
                throw;
            }
        },
        platform::TextError);

    int saved = 0;
    platform::TraceCapture log;
    EXPECT_EQ(FileManager::seveFile(dir() / "sub" / "a.bin", bytesOf("12345"), true, [&] { ++saved; }), u"");
    EXPECT_EQ(saved, 1);  // written before it returned, openAsync or not
    EXPECT_EQ(readAll(dir() / "sub" / "a.bin"), "12345");
    EXPECT_TRUE(log.contains("File length : 5 save to :a.bin"));

    auto permission = pendingPermission();
    // The returned text is empty here too, though nothing is written yet. An empty result
    // therefore means "no error so far"; only the callback tells that the bytes are on disk.
    EXPECT_EQ(FileManager::seveFile(dir() / "b.bin", bytesOf("later"), false, [&] { ++saved; }), u"");
    EXPECT_FALSE(fs::exists(dir() / "b.bin"));
    permission->answer(PermissionStatus::Granted);
    EXPECT_EQ(readAll(dir() / "b.bin"), "later");
    EXPECT_EQ(saved, 2);
}

// A write that fails part way leaves the old file whole and says so.
TEST_F(FileManagerTest, FailedWriteKeepsTheOldFile) {
    const fs::path file = dir() / "keep.txt";
    const std::string old(4000, 'o');
    // The new content is larger than the 8192-byte limit of the last case, so the write has to
    // cross it and stops part way: 8192 of 20000 bytes fit.
    const std::string fresh(20000, 'n');

    // arm switches the failure on just before the save and disarm takes it away right after, so
    // neither the setup nor the checks run under it.
    struct Case {
        const char* name;
        std::function<void()> arm, disarm;
    };
    rlimit saved{};
    // Read before the cases are built, since their lambdas use this value both as the base for the
    // small limit and to restore it.
    getrlimit(RLIMIT_FSIZE, &saved);
    const Case cases[] = {
        {"io error", [] { platform::files::setFaults({.failRename = false, .failWrite = true}); },
         [] { platform::files::setFaults({}); }},
        {"crash before rename", [] { platform::files::setFaults({.failRename = true, .failWrite = false}); },
         [] { platform::files::setFaults({}); }},
        // A disk that fills up after 8 kB: writes past it fail with EFBIG.
        {"disk full",
         [&] {
             // The default action of SIGXFSZ ends the process. Once it is ignored, the write
             // returns an error that the code under test can handle.
             signal(SIGXFSZ, SIG_IGN);
             rlimit small = saved;
             // Only the soft limit is lowered. An unprivileged process may raise that again up to
             // the hard limit, but could not raise a lowered hard limit.
             small.rlim_cur = 8192;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &saved); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that one case's outcome cannot carry over into the next.
        writeAll(file, old);
        int called = 0;
        c.arm();
        platform::String result = FileManager::seveFile(file, bytesOf(fresh), false, [&] { ++called; });
        // Comes before the checks because the file size limit holds for the whole process,
        // including any file the test output goes to.
        c.disarm();
        EXPECT_TRUE(platform::startsWith(result, u"Error:")) << platform::toUtf8(result);
        EXPECT_EQ(called, 0);
        EXPECT_EQ(readAll(file), old);
    }
}

TEST_F(FileManagerTest, ReadOnlyFolderKeepsTheOldFile) {
    const fs::path file = dir() / "ro" / "keep.txt";
    writeAll(file, "old");
    if (!makeReadOnly(file.parent_path(), true))
        GTEST_SKIP() << "this file system cannot make a folder read-only";
    int called = 0;
    platform::String result = FileManager::seveFile(file, bytesOf("new"), false, [&] { ++called; });
    // Has to be undone before the test ends, or TearDown could not remove the folder tree.
    makeReadOnly(file.parent_path(), false);
    EXPECT_TRUE(platform::startsWith(result, u"Error:"));
    EXPECT_EQ(called, 0);
    EXPECT_EQ(readAll(file), "old");
}

TEST_F(FileManagerTest, TemporaryFilesAreGoneInTheNextRun) {
    std::vector<fs::path> handed;
    for (int i = 0; i < 3; ++i) {
        fs::path f = FileManager::createNewFile();
        ASSERT_FALSE(f.empty());
        EXPECT_TRUE(fs::exists(f));  // created, so no one else can take the name
        // Only the owner may read and write the file, mode 0600.
        EXPECT_EQ(fs::status(f).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(std::find(handed.begin(), handed.end(), f), handed.end());
        handed.push_back(f);
    }
    fs::create_directories(dir());
    fs::path inFolder = FileManager::createNewFile(dir());
    ASSERT_FALSE(inFolder.empty());
    EXPECT_EQ(inFolder.parent_path(), dir());
    handed.push_back(inFolder);
    writeAll(dir() / "precious.txt", "mine");

    // Flushes the stored list of temporary files and drops the in-memory state, as a new run on
    // the same folders would find it.
    restart();
    // A damaged list names a file this service never made: it stays.
    platform::Value list = dataManager::GlobalStorage::load(FileManager::tempFilesKey);
    list.push(platform::Value(platform::files::toString(dir() / "precious.txt")));
    dataManager::GlobalStorage::save(FileManager::tempFilesKey, list);
    // Starting a new run deletes nothing by itself. The old files go when the first
    // createNewFile() call of that run is made.
    for (const auto& f : handed) EXPECT_TRUE(fs::exists(f));

    fs::path next = FileManager::createNewFile();
    for (const auto& f : handed) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::exists(dir() / "precious.txt"));
    EXPECT_TRUE(fs::exists(next));
    // The list starts over with just the new file: the four deleted paths and the foreign one are
    // no longer in it.
    EXPECT_EQ(FileManager::tempFiles->size(), 1u);
}

TEST_F(FileManagerTest, SearchMatchesExtensionsAndSkipsGit) {
    for (const char* f : {"a.jpg", "b.JPG", "xjpg", "c.jpg.txt", "deep/d.jpg", "deep/.git/e.jpg",
                          ".git/f.jpg", "deep/more/g.jpg", "deep/more/.git/h.jpg"})
        writeAll(dir() / f, "x");
    // Following this link would find the same pictures again under deep/loop, and again below that
    // without end. The exact list of names below shows that it is not entered.
    fs::create_directory_symlink(dir(), dir() / "deep" / "loop");  // a link back up the tree

    std::vector<fs::path> found;
    std::vector<size_t> perFolder;
    bool done = false;
    FileManager::searchFor(
        dir(), u"*.jpg",
        [&](const std::vector<fs::path>& all) {
            found = all;
            done = true;
        },
        [&](const std::vector<fs::path>& some) { perFolder.push_back(some.size()); });
    ASSERT_TRUE(stepUntil([&] { return done; }));
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(f.lexically_relative(dir()).generic_string());
    // The pattern has to match the whole name, with case: b.JPG differs in case, xjpg has no dot
    // and c.jpg.txt goes on after the extension. Files under .git are left out at each depth.
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "deep/d.jpg", "deep/more/g.jpg"}));
    // The second callback gets each folder's own finds, not a running total: one each for the top
    // folder, deep and deep/more.
    EXPECT_EQ(perFolder, (std::vector<size_t>{1, 1, 1}));

    // Without wildcards the text is looked for anywhere in the name.
    done = false;
    FileManager::searchFor(dir(), u"jpg.t", [&](const std::vector<fs::path>& all) {
        found = all;
        done = true;
    });
    ASSERT_TRUE(stepUntil([&] { return done; }));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].filename(), "c.jpg.txt");

    // Not a folder: at once, empty.
    done = false;
    platform::TraceCapture log;
    // No frame is stepped before the check, so the callback must run inside this call.
    FileManager::searchFor(dir() / "a.jpg", u"*",
                           [&](const std::vector<fs::path>& all) { done = all.empty(); });
    EXPECT_TRUE(done);
    EXPECT_TRUE(log.contains("Target wasnt directory : "));

    // Cancelled: nothing is called.
    done = false;
    FileManager::searchFor(dir(), u"*.jpg", [&](const std::vector<fs::path>&) { done = true; });
    // Cancelled before any frame has run; the frames stepped afterwards would let a search that
    // was still alive report.
    FileManager::cancelSearch();
    stepFrames(20);
    EXPECT_FALSE(done);
}

TEST_F(FileManagerTest, RelatedTargets) {
    // The result starts with "./" and is relative to the first path; a slash at the end of that
    // path, as in the next check, makes no difference.
    EXPECT_EQ(FileManager::getRelatedTarget("/a/b", "/a/b/c/d.txt"), u"./c/d.txt");
    EXPECT_EQ(FileManager::getRelatedTarget("/a/b/", "/a/b/c"), u"./c");
    // By components: /a/bc is not inside /a/b.
    EXPECT_EQ(FileManager::getRelatedTarget("/a/b", "/a/bc/d"), u"./../bc/d");
}

TEST_F(FileManagerTest, CopyFolderAndDeleteAllFiles) {
    writeAll(dir() / "src" / "a.txt", "a");
    writeAll(dir() / "src" / "skip.tmp", "t");
    writeAll(dir() / "src" / "sub" / "b.txt", "b");
    writeAll(dir() / "dest" / "old.txt", "old");

    // The source folder itself is copied, so its files land under dest/src and not directly in
    // dest. Extensions to skip are given without a dot.
    FileManager::copyFolder(dir() / "src", dir() / "dest", true, {u"tmp"});
    EXPECT_FALSE(fs::exists(dir() / "dest" / "old.txt"));  // started clean
    EXPECT_EQ(readAll(dir() / "dest" / "src" / "a.txt"), "a");
    EXPECT_EQ(readAll(dir() / "dest" / "src" / "sub" / "b.txt"), "b");
    EXPECT_FALSE(fs::exists(dir() / "dest" / "src" / "skip.tmp"));

    // Into itself, or cleaning the folder that holds the source: refused, nothing lost.
    FileManager::copyFolder(dir() / "src", dir() / "src" / "sub");
    FileManager::copyFolder(dir() / "src", dir());
    EXPECT_EQ(readAll(dir() / "src" / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(dir() / "src" / "sub" / "src"));

    platform::TraceCapture log;
    FileManager::deleteAllFiles(dir() / "dest");
    EXPECT_FALSE(fs::exists(dir() / "dest"));
    // Deleting a folder that is already gone only writes a log line.
    FileManager::deleteAllFiles(dir() / "dest");
    EXPECT_TRUE(log.contains("dosn't exist"));
}

TEST_F(FileManagerTest, DialogFiltersAndSaveNames) {
    FileManager::DialogRequest seen;
    std::optional<fs::path> answer = dir() / "pick.jpg";
    // Answers inside the call, so chosen is set by the time browse() returns. It reads answer by
    // reference, which lets the save part below change the reply without a new handler.
    FileManager::dialogHandler = [&](const FileManager::DialogRequest& r, auto done) {
        seen = r;
        done(answer);
    };
    writeAll(dir() / "pick.jpg", "x");
    fs::path chosen;
    FileManager::browse([&](const fs::path& p) { chosen = p; }, {u"jpg", u"*.png"});
    EXPECT_EQ(chosen, dir() / "pick.jpg");
    EXPECT_EQ(seen.title, u"Select your file");
    // Two given types make three filters: a combined one first, then one for each type, the last
    // given coming first. A bare "jpg" is turned into "*.jpg", while "*.png" stays as it is.
    ASSERT_EQ(seen.filters.size(), 3u);
    EXPECT_EQ(seen.filters[0].description, u"All fromat");
    EXPECT_EQ(seen.filters[0].extension, u"*.jpg;*.png;");
    EXPECT_EQ(seen.filters[1].description, u"*.png fromat");
    EXPECT_EQ(seen.filters[2].extension, u"*.jpg");

    // The name has two dots to show that only the last extension is replaced: report.draft.txt
    // becomes report.draft.pdf.
    answer = dir() / "report.draft.txt";
    FileManager::browseToSave([&](const fs::path& p) { chosen = p; }, u"Save", u"pdf");
    EXPECT_EQ(chosen, dir() / "report.draft.pdf");
    EXPECT_EQ(seen.kind, FileManager::DialogRequest::Kind::Save);
}

TEST_F(FileManagerTest, WithoutAHandlerTheDialogsUseThePlatformFileChooser) {
    auto chooser = std::make_shared<platform::ScriptedFileChooser>();
    platform::FileChooser::setInstance(chooser);
    writeAll(dir() / "pick.png", "x");
    chooser->script(dir() / "pick.png");
    fs::path chosen;
    FileManager::browse([&](const fs::path& p) { chosen = p; }, {u"jpg", u"*.png"});
    platform::FrameLoop::instance().step();  // the scripted answer comes on the next pass
    EXPECT_EQ(chosen, dir() / "pick.png");
    ASSERT_EQ(chooser->requests().size(), 1u);
    ASSERT_EQ(chooser->requests()[0].filters.size(), 3u);
    // The platform chooser gets the combined filter as separate patterns, not as the one text
    // joined by semicolons that a dialog handler sees.
    EXPECT_EQ(chooser->requests()[0].filters[0].patterns, (std::vector<platform::String>{u"*.jpg", u"*.png"}));

    // The folder dialog: the chooser's folder mode with its title, the folder to the callback.
    fs::create_directories(dir() / "pictures");
    chooser->script(dir() / "pictures");
    FileManager::browseForDirectory([&](const fs::path& p) { chosen = p; });
    platform::FrameLoop::instance().step();
    EXPECT_EQ(chosen, dir() / "pictures");
    ASSERT_EQ(chooser->requests().size(), 2u);
    EXPECT_EQ(chooser->requests()[1].kind, platform::FileChooser::Request::Kind::Folder);
    EXPECT_EQ(chooser->requests()[1].title, u"Select a directory");

    // A cancelled dialog calls nothing; without a chooser there is only a log line.
    chosen.clear();
    chooser->script(std::nullopt);
    FileManager::browseForDirectory([&](const fs::path& p) { chosen = p; });
    platform::FrameLoop::instance().step();
    EXPECT_TRUE(chosen.empty());
    platform::FileChooser::reset();
    platform::TraceCapture log;
    FileManager::browseForDirectory([&](const fs::path& p) { chosen = p; });
    EXPECT_TRUE(log.contains("No file dialog on this system"));
}

TEST_F(FileManagerTest, ZipRoundTripAndHostileEntries) {
    writeAll(dir() / "tree" / "a.txt", "alpha");
    writeAll(dir() / "tree" / "sub" / "b.txt", "beta");
    // Entries are stored relative to the zipped folder, without its name: tree/a.txt comes out as
    // out/a.txt.
    ASSERT_TRUE(FileManager::Zip(dir() / "tree", dir() / "t.zip"));
    // Put in the target beforehand to show that unZip() clears the folder first and does not merge
    // into it.
    writeAll(dir() / "out" / "stale.txt", "stale");
    ASSERT_TRUE(FileManager::unZip(dir() / "t.zip", dir() / "out"));
    EXPECT_EQ(readAll(dir() / "out" / "a.txt"), "alpha");
    EXPECT_EQ(readAll(dir() / "out" / "sub" / "b.txt"), "beta");
    EXPECT_FALSE(fs::exists(dir() / "out" / "stale.txt"));

    auto writer = platform::codec::ZipWriter::create(dir() / "evil.zip");
    ASSERT_TRUE(writer.has_value());
    platform::Bytes x{'x'};
    // Taken literally from the target folder "in", this name would climb one level and land at
    // dir()/escaped.txt, the path checked at the end.
    ASSERT_TRUE(writer->addBytes("../escaped.txt", x).has_value());
    ASSERT_TRUE(writer->addBytes("fine.txt", x).has_value());
    ASSERT_TRUE(writer->finish().has_value());
    // The result is not looked at; what counts is that the bad entry is left out while the good
    // one after it is still unpacked.
    FileManager::unZip(dir() / "evil.zip", dir() / "in");
    EXPECT_TRUE(fs::exists(dir() / "in" / "fine.txt"));
    EXPECT_FALSE(fs::exists(dir() / "escaped.txt"));
}
