/*
 * Builds archives with the writer, in memory or on disk, and reads them back. A writer yields its
 * archive only through finish(); a reader looks an entry up by name to get an index and reads it
 * by that index. Failures come back as results without a value, so the tests check has_value() at
 * each step. One test opens the archive with libzip directly to look at the attributes stored for
 * each entry.
 */
#include "platform/codec/Zip.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

using namespace platform::codec;

namespace {
Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Other tests lean on this layout: the directory comes first, so it is entry 0, there are four
// entries in all, and the large one fills the byte range that gets damaged later.
Bytes sampleArchive() {
    auto w = ZipWriter::createInMemory();
    EXPECT_TRUE(w.has_value());
    EXPECT_TRUE(w->addDirectory("docs/").has_value());
    EXPECT_TRUE(w->addBytes("docs/سلام.txt", text("درود بر شما")).has_value());
    Bytes binary(70000);
    // The bytes wrap modulo 256, so the content is known at every index without keeping a copy:
    // the last one is 69999 * 7 = 489993, which leaves 9.
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = uint8_t(i * 7);
    EXPECT_TRUE(w->addBytes("bin/data.bin", binary, 1700000000).has_value());
    EXPECT_TRUE(w->addBytes("empty", {}).has_value());
    auto bytes = w->finish();
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error());
    return bytes ? *bytes : Bytes{};
}
}  // namespace

TEST(Zip, RoundTripInMemory) {
    Bytes archive = sampleArchive();
    ASSERT_GT(archive.size(), 4u);
    EXPECT_EQ(archive[0], 'P');
    auto r = ZipReader::openBytes(archive);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->entries().size(), 4u);
    EXPECT_TRUE(r->entries()[0].directory);
    auto idx = r->find("docs/سلام.txt");
    ASSERT_TRUE(idx.has_value());
    EXPECT_EQ(*r->read(*idx), text("درود بر شما"));
    auto bin = r->read(*r->find("bin/data.bin"));
    ASSERT_TRUE(bin.has_value());
    ASSERT_EQ(bin->size(), 70000u);
    EXPECT_EQ((*bin)[69999], uint8_t(69999 * 7));
    // An empty entry reads as a value holding no bytes, which is different from a failed read.
    EXPECT_TRUE(r->read(*r->find("empty"))->empty());
    EXPECT_FALSE(r->find("missing").has_value());
    // With four entries, index 99 is out of range and has to give an error rather than a bad
    // access.
    EXPECT_FALSE(r->read(99).has_value());
}

TEST(Zip, EntriesAreMarkedAsMadeOnUnix) {
    Bytes archive = sampleArchive();
    zip_error_t err;
    // The third argument, 0, tells libzip not to free the buffer, so the archive vector keeps
    // ownership and has to outlive the handle.
    zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes), 0);
        EXPECT_EQ(opsys, ZIP_OPSYS_UNIX);
    }
    // Closes the handle without writing anything back and releases the source with it.
    zip_discard(za);
}

TEST(Zip, FilesOnDiskAndSizeCaps) {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zip-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::filesystem::path dir(tmpl);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // writer reads the file.
    std::ofstream(dir / "source.txt") << "from a file";
    {
        auto w = ZipWriter::create(dir / "out.zip");
        ASSERT_TRUE(w.has_value());
        ASSERT_TRUE(w->addFile("a/source.txt", dir / "source.txt").has_value());
        ASSERT_TRUE(w->addBytes("big", Bytes(5000, 'x')).has_value());
        ASSERT_TRUE(w->finish().has_value());
    }
    auto r = ZipReader::open(dir / "out.zip");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r->read(*r->find("a/source.txt")), text("from a file"));
    // The cap is inclusive: the entry unpacks to 5000 bytes, so 4999 refuses it and 5000 lets it
    // through.
    EXPECT_FALSE(r->read(*r->find("big"), 4999).has_value());
    EXPECT_TRUE(r->read(*r->find("big"), 5000).has_value());
    EXPECT_FALSE(ZipReader::open(dir / "missing.zip").has_value());
    std::filesystem::remove_all(dir);
}

TEST(Zip, DamagedArchivesFailCleanly) {
    Bytes archive = sampleArchive();
    // A zip keeps its directory at the end, so the first 30 bytes alone give the reader no list of
    // entries.
    EXPECT_FALSE(ZipReader::openBytes(Bytes(archive.begin(), archive.begin() + 30)).has_value());
    EXPECT_FALSE(ZipReader::openBytes(text("not a zip at all")).has_value());
    // Damage the compressed data of the large entry: reading it must report an error.
    Bytes broken = archive;
    // XOR with a nonzero value changes every byte it touches, whatever was there, so the damage is
    // certain.
    for (size_t i = 200; i < 260; ++i) broken[i] ^= 0x5A;
    auto r = ZipReader::openBytes(broken);
    // Refusing the whole archive is accepted as well. If it does open, at least one entry has to
    // fail when read; the loop tries them all because the test does not fix which.
    if (r) {
        bool anyFailed = false;
        for (size_t i = 0; i < r->entries().size(); ++i) anyFailed |= !r->read(i).has_value();
        EXPECT_TRUE(anyFailed);
    }
}

TEST(Zip, UnsafeEntryNamesAreRecognised) {
    struct {
        const char* name;
        bool safe;
    } cases[] = {{"a.txt", true},      {"dir/", true},  {"dir/sub/a", true},    {"./a", true},
                 {"a..b", true},       {"", false},     {"/etc/passwd", false}, {"../x", false},
                 {"a/../../x", false}, {"a/..", false}, {"..", false},          {"a\\..\\x", false},
                 {"C:/x", false},      {"c:x", false}};
    // Only a whole ".." component is refused, so "a..b" passes, while "a/.." fails even though it
    // climbs no higher than the start. Backslashes count as separators, and a drive letter is
    // refused with or without a slash after it.
    for (const auto& c : cases) EXPECT_EQ(isSafeEntryName(c.name), c.safe) << c.name;
    // The explicit length keeps the NUL inside the name; built from a plain C string, the view
    // would end after the "a" and pass.
    EXPECT_FALSE(isSafeEntryName(std::string_view("a\0b", 3)));

    // Such names do reach a reader: it lists them, and the caller decides.
    auto w = ZipWriter::createInMemory();
    ASSERT_TRUE(w->addBytes("../evil.txt", text("x")).has_value());
    auto bytes = w->finish();
    ASSERT_TRUE(bytes.has_value());
    auto r = ZipReader::openBytes(*bytes);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(isSafeEntryName(r->entries()[0].name));
}
