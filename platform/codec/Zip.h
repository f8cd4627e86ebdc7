#pragma once
// Zip archives through libzip: a reader with size caps (a hostile archive can claim or
// inflate to any size) and a writer to a file or to memory. Entry names are UTF-8.
#include "platform/core/Bytes.h"
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::codec {

using platform::Bytes;

inline constexpr uint64_t kDefaultMaxZipEntryBytes = 512ull << 20;

// A name that stays inside the folder it is extracted to: relative, no ".." step, no
// backslash or drive letter, no NUL.
bool isSafeEntryName(std::string_view name);

class ZipReader {
  public:
    struct Entry {
        std::string name;
        uint64_t size = 0;  // as the archive claims
        bool directory = false;
    };

    static std::expected<ZipReader, std::string> open(const std::filesystem::path& file);
    static std::expected<ZipReader, std::string> openBytes(Bytes data);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    const std::vector<Entry>& entries() const { return entries_; }
    std::optional<size_t> find(std::string_view name) const;
    // Fails when the entry is (or inflates to) more than maxBytes, or its checksum is wrong.
    std::expected<Bytes, std::string> read(size_t index, uint64_t maxBytes = kDefaultMaxZipEntryBytes) const;

  private:
    struct Impl;
    explicit ZipReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::vector<Entry> entries_;
};

class ZipWriter {
  public:
    // The archive is written when finish() is called (libzip writes a temporary file and
    // renames it, so a failure leaves an existing file as it was).
    static std::expected<ZipWriter, std::string> create(const std::filesystem::path& file);
    static std::expected<ZipWriter, std::string> createInMemory();

    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();  // without finish(): nothing is written

    // Entries are marked as made on Unix (mode 0644, folders 0755). mtime: seconds since 1970.
    std::expected<void, std::string> addBytes(std::string_view name, const Bytes& data, int64_t mtime = -1);
    std::expected<void, std::string> addFile(std::string_view name, const std::filesystem::path& source);
    std::expected<void, std::string> addDirectory(std::string_view name);
    // In memory: the archive's bytes; to a file: empty bytes.
    std::expected<Bytes, std::string> finish();

  private:
    struct Impl;
    explicit ZipWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::codec
