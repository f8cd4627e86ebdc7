#pragma once
// The storage permission. The desktop always grants it; phones ask the user, and the
// answer comes later. The test double lets tests deny it or answer when they choose.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

enum class PermissionStatus { Unknown, Granted, Denied };

// Create with std::make_shared: answers that arrive later hold it weakly.
class StoragePermission : public std::enable_shared_from_this<StoragePermission> {
  public:
    virtual ~StoragePermission() = default;

    // The permission in use; the desktop one until a test sets another (null restores it).
    static StoragePermission& current();
    static void setCurrent(std::shared_ptr<StoragePermission> permission);

    virtual PermissionStatus status() const = 0;
    bool granted() const { return status() == PermissionStatus::Granted; }
    // Asks the user. The answer reaches the listeners later, on the frame loop's thread.
    // False when the question cannot be asked at all.
    virtual bool request() = 0;

    using Listener = std::function<void(PermissionStatus)>;
    uint64_t addListener(Listener listener);
    void removeListener(uint64_t id);

  protected:
    // Calls every listener (on a snapshot: listeners may remove themselves).
    void notify(PermissionStatus status);

  private:
    std::mutex mutex_;
    std::vector<std::pair<uint64_t, Listener>> listeners_;
    uint64_t nextId_ = 1;
};

class DesktopStoragePermission : public StoragePermission {
  public:
    PermissionStatus status() const override { return PermissionStatus::Granted; }
    bool request() override;  // answers "granted" on the next frame
};

class TestStoragePermission : public StoragePermission {
  public:
    explicit TestStoragePermission(PermissionStatus initial = PermissionStatus::Unknown) : status_(initial) {}
    PermissionStatus status() const override { return status_; }
    bool request() override {
        ++requests;
        return canAsk;
    }
    // The user's answer, delivered at once.
    void answer(PermissionStatus status) {
        status_ = status;
        notify(status);
    }
    void setStatus(PermissionStatus status) { status_ = status; }

    int requests = 0;
    bool canAsk = true;

  private:
    PermissionStatus status_;
};

}  // namespace platform
