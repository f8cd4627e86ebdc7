/*
 * Reads and writes zip archives through libzip handles held by two Impl structs, whose destructors
 * discard an archive that is still open. A reader lists its entries once, at construction, and
 * reads then take an index into that list. Adding an entry to a writer just registers a source;
 * libzip reads and compresses the sources when finish() closes the archive, and later calls are
 * refused. For an archive in memory the writer holds its own reference to the buffer source, from
 * which finish() copies the result. Failures come back as text starting with "zip: ".
 */
#include "platform/codec/Zip.h"

#include <cstdlib>
#include <cstring>

#include <zip.h>

namespace platform::codec {

namespace {

std::string codeError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string s = std::string("zip: ") + zip_error_strerror(&e);
    zip_error_fini(&e);
    return s;
}

// The caller still owns e and must call this before zip_error_fini, since the message text can
// belong to the error object.
std::string errorOf(zip_error_t* e) {
    return std::string("zip: ") + zip_error_strerror(e);
}

}  // namespace

bool isSafeEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // C:...
    size_t start = 0;
    // Walks the parts between slashes, comparing each whole part: "a/../b" splits into "a", ".."
    // and is refused, while "a..b" passes. A trailing slash, as in "a/", gives one last empty
    // part, which is allowed so that folder names pass.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part == "..") return false;
        start = end + 1;
    }
    for (char c : name)
        if (c == '\\' || c == '\0') return false;
    return true;
}

// ---------------------------------------------------------------- reader

struct ZipReader::Impl {
    zip_t* archive = nullptr;
    Bytes buffer;  // the archive's bytes when opened from memory
    // The body runs before the members are destroyed, so libzip lets go of the archive while
    // buffer still exists.
    ~Impl() {
        if (archive) zip_discard(archive);
    }
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    zip_int64_t n = zip_get_num_entries(impl_->archive, 0);
    // An entry is pushed even when its stat fails, with an empty name and size 0, so that a
    // position in entries_ is always libzip's index for the same entry.
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        Entry e;
        if (zip_stat_index(impl_->archive, zip_uint64_t(i), 0, &st) == 0) {
            if (st.valid & ZIP_STAT_NAME) e.name = st.name;
            if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
        }
        e.directory = !e.name.empty() && e.name.back() == '/';
        entries_.push_back(std::move(e));
    }
}

ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

std::expected<ZipReader, std::string> ZipReader::open(const std::filesystem::path& file) {
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!za) return std::unexpected(codeError(code));
    auto impl = std::make_unique<Impl>();
    impl->archive = za;
    return ZipReader(std::move(impl));
}

std::expected<ZipReader, std::string> ZipReader::openBytes(Bytes data) {
    auto impl = std::make_unique<Impl>();
    // The bytes move to their final place before libzip is given a pointer to them. Moving the
    // reader later moves just the pointer to Impl, so that address stays valid.
    impl->buffer = std::move(data);
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(impl->buffer.data(), impl->buffer.size(), 0, &err);
    if (!src) {
        std::string s = errorOf(&err);
        zip_error_fini(&err);
        return std::unexpected(s);
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) {
        // A failed open does not take over the source, so it is freed here; after a successful one
        // the archive owns it.
        zip_source_free(src);
        std::string s = errorOf(&err);
        zip_error_fini(&err);
        return std::unexpected(s);
    }
    zip_error_fini(&err);
    impl->archive = za;
    return ZipReader(std::move(impl));
}

// Linear search for an exact, case-sensitive match; with duplicate names the first entry wins. A
// folder is found by its name with the trailing slash.
std::optional<size_t> ZipReader::find(std::string_view name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return i;
    return std::nullopt;
}

std::expected<Bytes, std::string> ZipReader::read(size_t index, uint64_t maxBytes) const {
    if (index >= entries_.size()) return std::unexpected(std::string("zip: no such entry"));
    // Refuses by the claimed size before anything is allocated, which also bounds the reserve
    // below.
    if (entries_[index].size > maxBytes)
        return std::unexpected("zip: entry " + entries_[index].name + " is above the size limit");
    zip_file_t* f = zip_fopen_index(impl_->archive, index, 0);
    if (!f) return std::unexpected(std::string("zip: ") + zip_strerror(impl_->archive));
    Bytes out;
    out.reserve(size_t(entries_[index].size));
    uint8_t chunk[65536];
    for (;;) {
        zip_int64_t n = zip_fread(f, chunk, sizeof chunk);
        if (n < 0) {
            std::string s = std::string("zip: ") + zip_file_strerror(f);
            zip_fclose(f);
            return std::unexpected(s);
        }
        if (n == 0) break;
        // The claimed size may be too low, so the cap is checked again on real output before each
        // chunk is kept. With maxBytes 100000, a first chunk of 65536 fits and a second full one
        // would make 131072, so the read fails.
        if (out.size() + uint64_t(n) > maxBytes) {
            zip_fclose(f);
            return std::unexpected("zip: entry " + entries_[index].name + " is above the size limit");
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    // Closing reports a checksum mismatch found at the end of the data.
    int rc = zip_fclose(f);
    if (rc != 0) return std::unexpected(codeError(rc));
    return out;
}

// ---------------------------------------------------------------- writer

struct ZipWriter::Impl {
    zip_t* archive = nullptr;
    zip_source_t* memory = nullptr;  // kept open past zip_close to read the result
    ~Impl() {
        // The archive drops its own reference to the source first, then the extra one held in
        // memory is released.
        if (archive) zip_discard(archive);
        if (memory) zip_source_free(memory);
    }
};

ZipWriter::ZipWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

std::expected<ZipWriter, std::string> ZipWriter::create(const std::filesystem::path& file) {
    int code = 0;
    // ZIP_TRUNCATE ignores the contents of an existing file, so the archive starts with no
    // entries.
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) return std::unexpected(codeError(code));
    auto impl = std::make_unique<Impl>();
    impl->archive = za;
    return ZipWriter(std::move(impl));
}

std::expected<ZipWriter, std::string> ZipWriter::createInMemory() {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!src) {
        std::string s = errorOf(&err);
        zip_error_fini(&err);
        return std::unexpected(s);
    }
    // The archive releases one reference when it is closed or discarded. This second one keeps the
    // source, and the bytes written to it, alive for finish().
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    if (!za) {
        zip_source_free(src);  // our kept reference
        zip_source_free(src);
        std::string s = errorOf(&err);
        zip_error_fini(&err);
        return std::unexpected(s);
    }
    zip_error_fini(&err);
    auto impl = std::make_unique<Impl>();
    impl->archive = za;
    impl->memory = src;
    return ZipWriter(std::move(impl));
}

namespace {
// Takes over src in every case: the archive owns it once the entry is added, and it is freed here
// when adding fails. Callers must not touch it afterwards. A name already in the archive has its
// contents replaced.
std::expected<void, std::string> addSource(zip_t* za, std::string_view name, zip_source_t* src,
                                           int64_t mtime) {
    std::string n(name);
    zip_int64_t idx = zip_file_add(za, n.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
        zip_source_free(src);
        return std::unexpected(std::string("zip: ") + zip_strerror(za));
    }
    // The Unix mode sits in the upper 16 bits of the external attributes; 0100644 is a regular
    // file with mode 0644.
    zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, (0100644u) << 16);
    if (mtime >= 0) zip_file_set_mtime(za, zip_uint64_t(idx), time_t(mtime), 0);
    return {};
}
}  // namespace

std::expected<void, std::string> ZipWriter::addBytes(std::string_view name, const Bytes& data,
                                                     int64_t mtime) {
    if (!impl_ || !impl_->archive) return std::unexpected(std::string("zip: archive closed"));
    // The data is copied because libzip reads it in finish(), when the caller's vector may be
    // gone. It comes from malloc because libzip releases it with free(). Empty data still asks for
    // one byte, as malloc(0) may return null and would look like running out of memory.
    void* copy = std::malloc(data.empty() ? 1 : data.size());
    if (!copy) return std::unexpected(std::string("zip: out of memory"));
    if (!data.empty()) std::memcpy(copy, data.data(), data.size());
    zip_source_t* src = zip_source_buffer(impl_->archive, copy, data.size(), 1);
    if (!src) {
        // No source was made to take over the copy, so it is still ours to free.
        std::free(copy);
        return std::unexpected(std::string("zip: ") + zip_strerror(impl_->archive));
    }
    return addSource(impl_->archive, name, src, mtime);
}

std::expected<void, std::string> ZipWriter::addFile(std::string_view name,
                                                    const std::filesystem::path& source) {
    if (!impl_ || !impl_->archive) return std::unexpected(std::string("zip: archive closed"));
    // Start 0 and length -1 mean the whole file. Its contents are read in finish(), so the file
    // has to stay in place until then.
    zip_source_t* src = zip_source_file(impl_->archive, source.c_str(), 0, -1);
    if (!src) return std::unexpected(std::string("zip: ") + zip_strerror(impl_->archive));
    // libzip takes the file's own modification time.
    return addSource(impl_->archive, name, src, -1);
}

std::expected<void, std::string> ZipWriter::addDirectory(std::string_view name) {
    if (!impl_ || !impl_->archive) return std::unexpected(std::string("zip: archive closed"));
    std::string n(name);
    // Without the overwrite flag a name that already exists is an error, unlike for files. libzip
    // adds the trailing slash when the name lacks one.
    zip_int64_t idx = zip_dir_add(impl_->archive, n.c_str(), ZIP_FL_ENC_UTF_8);
    if (idx < 0) return std::unexpected(std::string("zip: ") + zip_strerror(impl_->archive));
    zip_file_set_external_attributes(impl_->archive, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, (040755u) << 16);
    return {};
}

std::expected<Bytes, std::string> ZipWriter::finish() {
    if (!impl_ || !impl_->archive) return std::unexpected(std::string("zip: archive closed"));
    if (zip_close(impl_->archive) != 0) {
        std::string s = std::string("zip: ") + zip_strerror(impl_->archive);
        return std::unexpected(s);  // the archive stays open; the destructor discards it
    }
    // A successful zip_close has freed the handle, so it is cleared to keep the destructor from
    // discarding it again. From here on the writer counts as closed, even if reading the result
    // back fails.
    impl_->archive = nullptr;
    Bytes out;
    if (zip_source_t* src = impl_->memory) {
        if (zip_source_open(src) != 0)
            return std::unexpected(std::string("zip: cannot read the archive back"));
        // The size is found by seeking to the end and asking for the position, then the source is
        // rewound for the read.
        zip_source_seek(src, 0, SEEK_END);
        zip_int64_t size = zip_source_tell(src);
        zip_source_seek(src, 0, SEEK_SET);
        if (size > 0) {
            out.resize(size_t(size));
            zip_int64_t n = zip_source_read(src, out.data(), zip_uint64_t(size));
            if (n != size) {
                zip_source_close(src);
                return std::unexpected(std::string("zip: cannot read the archive back"));
            }
        }
        zip_source_close(src);
    }
    return out;
}

}  // namespace platform::codec
