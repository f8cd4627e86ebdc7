#pragma once
// A small store of private items (the device id) kept apart from the other data: one file
// readable by this user only (0600) inside the private folder (0700), written atomically.
// The memory double lets tests empty it or make writes fail.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/String.h"

namespace platform {

class SecureStore {
  public:
    virtual ~SecureStore() = default;

    // The store in use: the file store until a test sets another (null restores it).
    static SecureStore& current();
    static void setCurrent(std::shared_ptr<SecureStore> store);

    // nullopt when the item is absent (or the store cannot be read).
    virtual std::optional<std::vector<uint8_t>> getItem(const String& name) = 0;
    virtual bool setItem(const String& name, std::span<const uint8_t> bytes) = 0;
    virtual bool removeItem(const String& name) = 0;
    virtual bool reset() = 0;  // removes every item
};

class FileSecureStore : public SecureStore {
  public:
    // Default: <private folder>/secure-items.json, worked out at each call.
    explicit FileSecureStore(std::filesystem::path file = {}) : file_(std::move(file)) {}

    std::optional<std::vector<uint8_t>> getItem(const String& name) override;
    bool setItem(const String& name, std::span<const uint8_t> bytes) override;
    bool removeItem(const String& name) override;
    bool reset() override;

    std::filesystem::path file() const;

  private:
    using Items = std::map<String, std::vector<uint8_t>>;
    std::optional<Items> read();
    bool write(const Items& items);
    std::filesystem::path file_;
};

class MemorySecureStore : public SecureStore {
  public:
    std::optional<std::vector<uint8_t>> getItem(const String& name) override {
        auto it = items.find(name);
        if (it == items.end()) return std::nullopt;
        return it->second;
    }
    bool setItem(const String& name, std::span<const uint8_t> bytes) override {
        if (failWrites) return false;
        items[name].assign(bytes.begin(), bytes.end());
        return true;
    }
    bool removeItem(const String& name) override { return !failWrites && items.erase(name) > 0; }
    bool reset() override {
        if (failWrites) return false;
        items.clear();
        return true;
    }

    std::map<String, std::vector<uint8_t>> items;
    bool failWrites = false;
};

}  // namespace platform
