/*
 * Checks the file-backed store of byte items both through its own calls and directly on disk, by
 * mode bits, link counts and the names left in its folder. Several tests first bring the store's
 * file into a bad state, with a wide mode, broken JSON or a link to another file, and then call
 * getItem(), which narrows the mode or sets the file aside. A following setItem() must then start
 * a fresh file. The last test swaps the process-wide current store for one in memory and back.
 */
#include "platform/storage/SecureStore.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/core/Trace.h"
#include "tests/platform/storage/StorageTestDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class SecureStoreTest : public StorageTest {};

// The device id item: a 16-bit big-endian byte count and the UTF-8 text.
std::vector<uint8_t> utfItem(const std::string& text) {
    std::vector<uint8_t> b(2 + text.size());
    // High byte first: a text of 32 bytes starts with 0x00 0x20, one of 300 bytes with 0x01 0x2C.
    // The count holds at most 65535.
    b[0] = uint8_t(text.size() >> 8);
    b[1] = uint8_t(text.size());
    std::copy(text.begin(), text.end(), b.begin() + 2);
    return b;
}

// A failed stat() gives 0, so a missing file cannot match an expected mode. The call follows
// symbolic links, and the mask drops the file type bits.
unsigned modeOf(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

}  // namespace

TEST_F(SecureStoreTest, ItemsLiveInAPrivateFileAcrossInstances) {
    const auto id = utfItem("0cc175b9c0f1b6a831c399e269772661");
    {
        FileSecureStore store;
        EXPECT_FALSE(store.getItem(u"uniqueId").has_value());
        ASSERT_TRUE(store.setItem(u"uniqueId", id));
        // A key with a lone surrogate, and bytes that are not text: a NUL, a byte that UTF-8 never
        // uses, and a newline.
        ASSERT_TRUE(store.setItem(String{u'k', char16_t(0xDC01)}, std::vector<uint8_t>{0, 255, 10}));
    }
    FileSecureStore again;
    EXPECT_EQ(again.getItem(u"uniqueId"), id);
    EXPECT_EQ(again.getItem(String{u'k', char16_t(0xDC01)}), (std::vector<uint8_t>{0, 255, 10}));
    EXPECT_EQ(modeOf(again.file()), 0600u);
    EXPECT_EQ(modeOf(again.file().parent_path()), 0700u);
    // Nothing readable as the id's text sits in the file.
    std::ifstream f(again.file());
    std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(text.find("0cc175b9c0f1b6a831c399e269772661"), std::string::npos);

    EXPECT_TRUE(again.removeItem(u"uniqueId"));
    // The result tells whether there was an item to remove, so the second call is false without
    // being a write error.
    EXPECT_FALSE(again.removeItem(u"uniqueId"));
    EXPECT_FALSE(again.getItem(u"uniqueId").has_value());
    EXPECT_TRUE(again.reset());
    // reset() deletes the file, and the item still in it goes too.
    EXPECT_FALSE(fs::exists(again.file()));
    EXPECT_FALSE(again.getItem(String{u'k', char16_t(0xDC01)}).has_value());
}

TEST_F(SecureStoreTest, AWidenedModeIsNarrowedAndADamagedFileStartsOver) {
    FileSecureStore store;
    ASSERT_TRUE(store.setItem(u"uniqueId", utfItem("abc")));
    ::chmod(store.file().c_str(), 0644);
    TraceCapture log;
    // Too wide a mode is repaired during the read and does not cost the item.
    EXPECT_TRUE(store.getItem(u"uniqueId").has_value());
    EXPECT_EQ(modeOf(store.file()), 0600u);
    EXPECT_TRUE(log.contains("0600"));

    std::ofstream(store.file(), std::ios::trunc) << "{\"uniqueId\": 12";
    // The same instance notices the damage, so getItem() goes back to the file instead of relying
    // on items it has already seen.
    EXPECT_FALSE(store.getItem(u"uniqueId").has_value());
    EXPECT_TRUE(log.contains("corrupt"));
    EXPECT_TRUE(store.setItem(u"uniqueId", utfItem("new")));
    EXPECT_EQ(store.getItem(u"uniqueId"), utfItem("new"));

    // A second damage keeps its own copy beside the first, each named with the time.
    std::ofstream(store.file(), std::ios::trunc) << "second damage";
    EXPECT_FALSE(store.getItem(u"uniqueId").has_value());
    // Both copies may be made within the same second, and still the later one must not replace the
    // earlier.
    std::vector<std::string> kept;
    for (auto& e : fs::directory_iterator(store.file().parent_path()))
        if (e.path().filename().string().rfind("secure-items.corrupt-", 0) == 0) {
            std::ifstream in(e.path());
            kept.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    // Sorted by content, not by age: 's' comes before '{', so the later damage stands first in the
    // expected list.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"second damage", "{\"uniqueId\": 12"}));
}

// A symbolic link or a second hard link in place of the store: the file it names is neither read
// as the app's items nor chmodded; the name is set aside and the store starts over.
TEST_F(SecureStoreTest, ALinkInPlaceOfTheStoreIsSetAsideAndItsTargetKept) {
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        FileSecureStore store;
        // Clears what the previous round left, so the hard link round cannot find the name set
        // aside by the symbolic link round.
        fs::remove_all(store.file().parent_path());
        fs::create_directories(store.file().parent_path());
        // The target is well-formed JSON with a uniqueId entry, so an empty result below comes
        // from refusing the link, not from a parse error.
        const fs::path target = root / "elsewhere.json";
        { std::ofstream(target, std::ios::trunc) << R"({"uniqueId":"c2VjcmV0"})"; }
        fs::permissions(target, fs::perms(0644));
        struct stat planted;
        // Keeps the inode number, by which the hard link is recognised later under its new name.
        ASSERT_EQ(::stat(target.c_str(), &planted), 0);
        if (hard)
            fs::create_hard_link(target, store.file());
        else
            fs::create_symlink(target, store.file());
        TraceCapture log;
        EXPECT_FALSE(store.getItem(u"uniqueId").has_value());
        EXPECT_TRUE(log.contains(hard ? "has more than one link; not the app's own; kept as "
                                      : "reached through a symbolic link; not followed; kept as "))
            << ::testing::PrintToString(log.lines());
        // symlink_status() looks at the name itself, so even a dangling link left in place would
        // be noticed.
        EXPECT_FALSE(fs::exists(fs::symlink_status(store.file())));
        EXPECT_EQ(modeOf(target), 0644u);
        bool asideFound = false;
        for (const auto& e : fs::directory_iterator(store.file().parent_path())) {
            struct stat st;
            if (e.path().filename().string().starts_with("secure-items.unreadable-") &&
                ::lstat(e.path().c_str(), &st) == 0)
                asideFound = hard ? st.st_ino == planted.st_ino : S_ISLNK(st.st_mode);
        }
        EXPECT_TRUE(asideFound);
        // A write through the old link would change the target; the checks after it expect a
        // separate file with one name.
        ASSERT_TRUE(store.setItem(u"uniqueId", utfItem("new")));
        EXPECT_FALSE(fs::is_symlink(store.file()));
        EXPECT_EQ(fs::hard_link_count(store.file()), 1u);
        EXPECT_EQ(modeOf(target), 0644u);
        std::ifstream in(target);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), R"({"uniqueId":"c2VjcmV0"})");
    }
}

TEST_F(SecureStoreTest, TheCurrentStoreCanBeADouble) {
    // The test keeps its own pointer, so it can switch failWrites on while the store is in use.
    auto mem = std::make_shared<MemorySecureStore>();
    SecureStore::setCurrent(mem);
    EXPECT_EQ(&SecureStore::current(), mem.get());
    EXPECT_TRUE(SecureStore::current().setItem(u"uniqueId", utfItem("x")));
    mem->failWrites = true;
    EXPECT_FALSE(SecureStore::current().setItem(u"uniqueId", utfItem("y")));
    // The refused write left the earlier value in place.
    EXPECT_EQ(SecureStore::current().getItem(u"uniqueId"), utfItem("x"));
    // Null brings the file-backed store back. The pointer cast gives null for another type, which
    // would fail the check.
    SecureStore::setCurrent(nullptr);
    EXPECT_NE(dynamic_cast<FileSecureStore*>(&SecureStore::current()), nullptr);
}
