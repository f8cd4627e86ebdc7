/*
 * Drives persistent objects against real files: values go into an object's data tree, are flushed
 * to a JSON file below the test's root folder, and are read back by a second getLocal(). Between
 * the two, closeAll() drops the open objects, which stands in for a restart of the app. Other
 * tests disturb the disk along that path with injected faults, damaged files or hard links, then
 * check the result of flush(), the captured trace and what lies in the folder. The open objects
 * and the injected faults are process-wide state, so the order of these calls matters.
 */
#include "platform/storage/PersistentObject.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include "platform/core/Trace.h"
#include "platform/storage/SecureStore.h"
#include "platform/system/Application.h"
#include "tests/platform/storage/StorageTestDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class PersistentObjectTest : public StorageTest {};

// A file that cannot be opened gives an empty string, just as an empty file does. Binary mode
// keeps the bytes as they are for the exact comparisons below.
std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The folders come first because an ofstream does not create them, and files are planted here
// before any flush has made the folder. The temporary stream closes at the end of its statement,
// so the text is in the file on return.
void writeAll(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Sorted because a directory iterator promises no order; callers compare the result with a literal
// list.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(PersistentObjectTest, ValuesSurviveARestart) {
    // A high surrogate without its partner, and a pair in the wrong order. Neither is valid
    // UTF-16, so a plain conversion to UTF-8 and back would not return the same units.
    const String lone{u'a', char16_t(0xD800), u'b'};
    const String lowFirst{char16_t(0xDC00), char16_t(0xD83D)};
    Value expected = Value::object();
    {
        auto so = PersistentObject::getLocal(u"MyGlobalStorage2", u"/");
        ASSERT_TRUE(so);
        so->data[u"persian"] = Value(u"سلام، این یک آزمون است ۱۲۳");
        so->data[lone] = Value(lowFirst);  // lone surrogates as key and as value
        so->data[u"int"] = Value(42);
        so->data[u"real"] = Value(0.1);
        so->data[u"big"] = Value(1e300);
        so->data[u"negative"] = Value(-7.25);
        so->data[u"nan"] = Value(std::numeric_limits<double>::quiet_NaN());
        so->data[u"inf"] = Value(-INFINITY);
        so->data[u"flag"] = Value(false);
        so->data[u"nothing"] = Value::null();
        so->data[u"empty"] = Value(u"");
        so->data[u"list"] = Value(ValueArray{Value(1), Value(u"دو"), Value(ValueArray{}), Value::object()});
        // Indexing a key that does not exist yet makes an object there, so the nested value needs
        // no set-up.
        so->data[u"record"][u"nested"] = Value(true);
        // Taken before "forgotten" is added and detached from the live tree, so it holds just what
        // the file should give back.
        expected = so->data.clone();
        so->data[u"forgotten"] = Value();  // undefined reads back as absent
        ASSERT_TRUE(so->flush());
    }
    // The test's own pointer went with the block above; once the open objects are dropped too, the
    // next getLocal() has to read the file.
    PersistentObject::closeAll();
    auto again = PersistentObject::getLocal(u"MyGlobalStorage2", u"/");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->data.deepEquals(expected));
    EXPECT_FALSE(again->data.has(u"forgotten"));
    EXPECT_EQ(again->data.get(lone).asString(), lowFirst);
    // Numbers keep their exact value.
    EXPECT_EQ(again->data.get(u"real").asNumber(), 0.1);
    // NaN is unequal to itself, so EXPECT_EQ would fail here even on a correct value.
    EXPECT_TRUE(std::isnan(again->data.get(u"nan").asNumber()));
}

TEST_F(PersistentObjectTest, OneObjectPerNameAndPath) {
    auto a = PersistentObject::getLocal(u"lastMusicState", u"/");
    auto b = PersistentObject::getLocal(u"lastMusicState", u"/");
    // Leaving the path out is not the same as giving "/": the file then goes into the "velandra"
    // folder, so this is another object than a.
    auto c = PersistentObject::getLocal(u"lastMusicState");
    auto d = PersistentObject::getLocal(u"lastMusicState", u"/sub/dir");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a->file(), c->file());
    EXPECT_NE(a->file(), d->file());
    EXPECT_EQ(a->file(), root / "data/objects/lastMusicState.json");
    EXPECT_EQ(c->file(), root / "data/objects/velandra/lastMusicState.json");
    EXPECT_EQ(d->file(), root / "data/objects/sub/dir/lastMusicState.json");
    // An empty name gets no object at all, so callers of getLocal() must be ready for null.
    EXPECT_EQ(PersistentObject::getLocal(u""), nullptr);
}

TEST_F(PersistentObjectTest, NamesAndPathsCannotLeaveTheObjectsFolder) {
    const fs::path objects = root / "data/objects";
    // The rows mix names that climb upwards, names with separators or a NUL, names too long for a
    // file system, and names that could clash once escaped or given an extension, such as "a/b"
    // beside "a%2Fb".
    struct Case {
        String name;
        std::optional<String> path;
    } cases[] = {
        {u"..", u"/"},
        {u".", u"/"},
        {u"../../escape", u"/"},
        {u"a/b", u"/"},
        {u"a\\b", u"/"},
        {u"x", u"/../../.."},
        {u"x", u"/a/../.."},
        {u"x", u".."},
        {String(1, u'\0'), u"/"},
        {String(1000, u'n'), u"/"},
        {u"x", u"/" + String(1000, u'p')},
        {u".hidden", u"/"},
        {u"a.json", u"/"},
        {u"a", u"/a.json"},
        {u"نام", u"/مسیر"},
        {u"a%2Fb", u"/"},
        {String(1, char16_t(0xD800)), u"/"},
    };
    // Holds the files of all rows so far; insert() reports false when a row maps to a path already
    // taken. Two objects on one file would overwrite each other's values.
    std::set<fs::path> seen;
    for (const auto& c : cases) {
        fs::path file = PersistentObject::fileFor(c.name, c.path);
        // Worked out on the text alone, as the file does not exist yet. Normalising first folds
        // steps like "a/..", so a path that escapes shows as a leading "..".
        fs::path rel = file.lexically_normal().lexically_relative(objects);
        ASSERT_FALSE(rel.empty()) << file;
        EXPECT_NE(*rel.begin(), "..") << file;
        for (const auto& part : rel) {
            // Common file systems allow 255 bytes for one path component, counted in bytes and not
            // in characters, so the 1000-character rows must come out shortened.
            EXPECT_LE(part.string().size(), 255u) << file;
            EXPECT_NE(part, "..") << file;
            EXPECT_NE(part, ".") << file;
        }
        EXPECT_TRUE(seen.insert(file).second) << "two names share " << file;
        auto so = PersistentObject::getLocal(c.name, c.path);
        ASSERT_TRUE(so);
        so->data[u"k"] = Value(1);
        // Writing shows that the path can really be made. A row whose file sat where another row
        // needs a folder would fail here.
        EXPECT_TRUE(so->flush()) << file;
    }
    // Nothing was written outside the storage folder.
    EXPECT_EQ(namesIn(root), std::vector<std::string>{"data"});
    EXPECT_EQ(namesIn(root / "data"), std::vector<std::string>{"objects"});
}

TEST_F(PersistentObjectTest, AnInterruptedWriteLeavesTheOldFile) {
    auto so = PersistentObject::getLocal(u"versionControll", u"/");
    so->data[u"version"] = Value(u"old");
    ASSERT_TRUE(so->flush());
    const std::string before = readAll(so->file());

    // The process "dies" between writing the temporary file and renaming it.
    files::setFaults({.failRename = true});
    so->data[u"version"] = Value(u"new");
    TraceCapture log;
    EXPECT_FALSE(so->flush());
    EXPECT_TRUE(log.contains("versionControll"));
    // Faults stay in force until replaced. They are lifted before the reopening below, so that it
    // meets a working disk.
    files::setFaults({});
    EXPECT_EQ(readAll(so->file()), before);
    bool tempLeft = false;
    for (auto& e : fs::directory_iterator(so->file().parent_path()))
        tempLeft |= e.path().filename().string().find(".tmp-") != std::string::npos;
    EXPECT_TRUE(tempLeft);
    // The values stay in memory for the run.
    EXPECT_EQ(so->data.get(u"version").asString(), u"new");

    // After the restart: the old values, and the leftover is gone.
    PersistentObject::closeAll();
    auto again = PersistentObject::getLocal(u"versionControll", u"/");
    // This also shows that closeAll() does not save pending changes: the faults were already
    // lifted, so a write there would have left "new" in the file.
    EXPECT_EQ(again->data.get(u"version").asString(), u"old");
    // The test still holds the first object, so its file() can be asked after closeAll().
    EXPECT_EQ(namesIn(so->file().parent_path()), std::vector<std::string>{"versionControll.json"});
}

TEST_F(PersistentObjectTest, AFailedWriteIsReportedAndChangesNothingOnDisk) {
    auto so = PersistentObject::getLocal(u"myIdCode", u"/");
    so->data[u"id"] = Value(1);
    ASSERT_TRUE(so->flush());
    files::setFaults({.failWrite = true});
    so->data[u"id"] = Value(2);
    TraceCapture log;
    EXPECT_FALSE(so->flush());
    // The failed flush must leave the object marked as changed; otherwise flushAll() would find
    // nothing to write and report success.
    EXPECT_FALSE(PersistentObject::flushAll());
    EXPECT_TRUE(log.contains("not written"));
    files::setFaults({});
    PersistentObject::closeAll();
    EXPECT_EQ(PersistentObject::getLocal(u"myIdCode", u"/")->data.get(u"id").asNumber(), 1);
}

TEST_F(PersistentObjectTest, ACorruptFileIsKeptAsideAndTheObjectStartsEmpty) {
    // A cut-off object, an empty file, an array and a string, a raw control byte, and bytes that
    // are not UTF-8. The array and the string are valid JSON but cannot serve as the data object,
    // so they count as corrupt too.
    const std::string damaged[] = {"{\"a\":1,", "", "[1,2]", "\"text\"", "{\"a\":\x01}", "\xFF\xFE{}x"};
    int n = 0;
    for (const std::string& text : damaged) {
        // Each row has a name of its own, broken0, broken1 and so on, so the search below cannot
        // take an earlier row's copy for this one's.
        String name = u"broken" + fromUtf8(std::to_string(n++));
        fs::path file = PersistentObject::fileFor(name, u"/");
        // The file has to be in place before getLocal(), which is where it is loaded.
        writeAll(file, text);
        TraceCapture log;
        auto so = PersistentObject::getLocal(name, u"/");
        ASSERT_TRUE(so);
        EXPECT_EQ(so->data.size(), 0u) << text;
        EXPECT_TRUE(log.contains("corrupt")) << text;
        EXPECT_FALSE(fs::exists(file)) << text;
        // The damaged text is kept, byte for byte, under <name>.corrupt-<time>.
        bool kept = false;
        for (auto& e : fs::directory_iterator(file.parent_path())) {
            std::string fn = e.path().filename().string();
            // rfind() with position 0 can match only at the start, so this is a prefix test.
            if (fn.rfind(toUtf8(name) + ".corrupt-", 0) == 0) kept = readAll(e.path()) == text;
        }
        EXPECT_TRUE(kept) << text;
        so->data[u"fresh"] = Value(true);
        EXPECT_TRUE(so->flush());
    }
    PersistentObject::closeAll();
    EXPECT_TRUE(PersistentObject::getLocal(u"broken0", u"/")->data.get(u"fresh").asBool());
}

// A stored object that is a second name of a file elsewhere is not the app's: the name is set
// aside, that file keeps its mode and content, and the object starts empty.
TEST_F(PersistentObjectTest, AFileWithASecondNameIsSetAsideByName) {
    const fs::path file = PersistentObject::fileFor(u"lastMusicState", u"/"), other = root / "music.json";
    writeAll(other, R"({"on":true})");
    fs::permissions(other, fs::perms(0644));
    fs::create_directories(file.parent_path());
    // Both names now lead to the same inode: a write or chmod through the stored object's name
    // would change music.json as well.
    fs::create_hard_link(other, file);
    TraceCapture log;
    auto so = PersistentObject::getLocal(u"lastMusicState", u"/");
    EXPECT_EQ(so->data.size(), 0u);
    EXPECT_TRUE(log.contains("has more than one link; not the app's own; kept as "))
        << ::testing::PrintToString(log.lines());
    // The opposite of the linked file's value, so a write that went through the shared inode would
    // show in music.json.
    so->data[u"on"] = Value(false);
    ASSERT_TRUE(so->flush());
    // The flush made a new file with a single name instead of reusing the linked one.
    EXPECT_EQ(fs::hard_link_count(file), 1u);
    EXPECT_EQ(fs::hard_link_count(other), 2u);  // with its name set aside
    EXPECT_EQ(readAll(other), R"({"on":true})");
    EXPECT_EQ(fs::status(other).permissions(), fs::perms(0644));
}

// What could not be read back is not written: the earlier file stays as it was.
TEST_F(PersistentObjectTest, AWritePastTheLimitIsNotMadeAndTheEarlierFileStays) {
    auto so = PersistentObject::getLocal(u"MyGlobalStoragebigData", u"/");
    so->data[u"a"] = Value(1);
    ASSERT_TRUE(so->flush());
    const std::string before = readAll(so->file());
    // The string alone takes up the whole limit, one byte per 'x', so the key, the quotes and the
    // "a" entry push the JSON just past it.
    so->data[u"big"] = Value(String(files::fileLimit(files::FileKind::StoredObject).maxBytes, u'x'));
    TraceCapture log;
    EXPECT_FALSE(so->flush());
    // The full message is compared, so a change to its wording or to the 64 MB limit has to be
    // made here too.
    EXPECT_TRUE(log.contains("not written: cannot write " + so->file().string() +
                             ": File too large (a stored object may hold at most 64 MB)"))
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(readAll(so->file()), before);
    // No temporary file remains, unlike after a failed rename.
    EXPECT_EQ(namesIn(so->file().parent_path()), std::vector<std::string>{"MyGlobalStoragebigData.json"});
    so->data.remove(u"big");
    PersistentObject::closeAll();
    EXPECT_EQ(PersistentObject::getLocal(u"MyGlobalStoragebigData", u"/")->data.get(u"a").asNumber(), 1);
}

TEST_F(PersistentObjectTest, FlushAllWritesOnlyWhatChanged) {
    auto touched = PersistentObject::getLocal(u"touched", u"/");
    auto untouched = PersistentObject::getLocal(u"untouched", u"/");
    touched->data[u"x"] = Value(u"y");
    EXPECT_TRUE(PersistentObject::flushAll());
    EXPECT_TRUE(fs::exists(touched->file()));
    // An object that was opened but never changed gets no file.
    EXPECT_FALSE(fs::exists(untouched->file()));

    // A cycle cannot be written; the object says so and keeps its values.
    touched->data[u"self"] = touched->data;
    TraceCapture log;
    // Assigning an object shares it rather than copying it, so data now contains itself. flush()
    // must notice the loop and return false instead of descending without end.
    EXPECT_FALSE(touched->flush());
    EXPECT_TRUE(log.contains("cyclic"));
    touched->data.remove(u"self");
}

TEST_F(PersistentObjectTest, ExitingTheAppWritesWhatChanged) {
    auto so = PersistentObject::getLocal(u"URLSaverSharedObject", u"/");
    so->data[u"https://example.com/a.jpg"] = Value(u"file:///tmp/a.jpg");  // not flushed by its owner
    // This exit() returns to its caller, so the test can go on to look at what it wrote.
    Application::instance().exit(0);
    EXPECT_TRUE(fs::exists(so->file()));
    PersistentObject::closeAll();
    EXPECT_EQ(PersistentObject::getLocal(u"URLSaverSharedObject", u"/")
                  ->data.get(u"https://example.com/a.jpg")
                  .asString(),
              u"file:///tmp/a.jpg");
}

TEST_F(PersistentObjectTest, ClearEmptiesAndDeletes) {
    auto so = PersistentObject::getLocal(u"unicodTextTemp");
    so->data[u"unicodetemp"][u"id"] = Value(u"متن");
    ASSERT_TRUE(so->flush());
    ASSERT_TRUE(fs::exists(so->file()));
    so->clear();
    EXPECT_EQ(so->data.size(), 0u);
    EXPECT_FALSE(fs::exists(so->file()));
    PersistentObject::closeAll();
    EXPECT_EQ(PersistentObject::getLocal(u"unicodTextTemp")->data.size(), 0u);
}

TEST_F(PersistentObjectTest, TheFileIsPrivateJson) {
    auto so = PersistentObject::getLocal(u"lastSavedLanguage", u"/");
    so->data[u"lang"] = Value(u"fa");
    ASSERT_TRUE(so->flush());
    // The exact bytes are compared: no spaces and no newline at the end.
    EXPECT_EQ(readAll(so->file()), "{\"lang\":\"fa\"}");
    // The mask leaves the permission bits for owner, group and others; they must be exactly 0600.
    EXPECT_EQ(fs::status(so->file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Two first runs at once on an empty data folder: each makes the folders and writes its files
// while the other reads and writes the same ones. Every write must land.
TEST_F(PersistentObjectTest, TwoRunsAtOnceOnAnEmptyFolderBothWrite) {
    // Neither "first" nor "run" exists yet, so the children compete to create the folders as well
    // as the files.
    const fs::path data = root / "data" / "first" / "run";
    // Returns the number of failed writes. Closing everything in each round forces a fresh read of
    // a file that another run may be replacing at that moment.
    auto run = [&](int seed) {
        files::setDataDirectory(data);
        int failures = 0;
        for (int i = 0; i < 150; ++i) {
            PersistentObject::closeAll();
            auto so = PersistentObject::getLocal(u"settings", u"/");
            if (!so) return 1;
            // Seed 2 in round 7 stores 2007. As i stays below 150, the runs' ranges never meet,
            // and each round has a changed value to write.
            so->data[u"n"] = Value(double(seed * 1000 + i));
            failures += !so->flush();
            failures += !SecureStore::current().setItem(u"k" + fromUtf8(std::to_string(seed)),
                                                        std::vector<uint8_t>{uint8_t(i)});
        }
        return failures;
    };
    std::vector<pid_t> children;
    for (int seed = 1; seed <= 3; ++seed) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit(), so it never runs the test framework's teardown on the
        // folder its siblings still use. An exit status keeps only 8 bits: of at most 300
        // failures, 256 would read as 0, hence the cap at 100.
        if (pid == 0) {
            setTraceQuiet(true);
            ::_exit(std::min(run(seed), 100));
        }
        children.push_back(pid);
    }
    // All children must be finished before the scan below, or the temporary file of a write in
    // progress would be taken for a leftover.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit status has a meaning only after a normal exit; a child ended by a signal fails
        // here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes that failed in one of the runs";
    }
    for (auto& e : fs::recursive_directory_iterator(root / "data"))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}
