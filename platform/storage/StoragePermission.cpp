/*
 * Gives out the permission in use and passes its answers to listeners. The desktop's request()
 * posts the answer to the frame loop, and notify() then calls the listeners registered at that
 * moment, one by one. mutex_ guards the list and the ids, and is not held while a listener runs.
 */
#include "platform/storage/StoragePermission.h"

#include <algorithm>

#include "platform/core/Error.h"
#include "platform/system/FrameLoop.h"

namespace platform {

namespace {
std::mutex gCurrentMutex;
std::shared_ptr<StoragePermission> gCurrent;
}  // namespace

StoragePermission& StoragePermission::current() {
    std::lock_guard lock(gCurrentMutex);
    if (!gCurrent) gCurrent = std::make_shared<DesktopStoragePermission>();
    return *gCurrent;
}

void StoragePermission::setCurrent(std::shared_ptr<StoragePermission> permission) {
    std::lock_guard lock(gCurrentMutex);
    gCurrent = std::move(permission);
}

uint64_t StoragePermission::addListener(Listener listener) {
    std::lock_guard lock(mutex_);
    uint64_t id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void StoragePermission::removeListener(uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void StoragePermission::notify(PermissionStatus status) {
    std::vector<std::pair<uint64_t, Listener>> snapshot;
    {
        std::lock_guard lock(mutex_);
        snapshot = listeners_;
    }
    for (auto& [id, fn] : snapshot) {
        // Looked up again before each call, since an earlier listener may have removed this one:
        // if 1 removes 2, only 1 and 3 run. The lock is released before fn, which may itself add
        // or remove listeners.
        bool live;
        {
            std::lock_guard lock(mutex_);
            live = std::any_of(listeners_.begin(), listeners_.end(),
                               [id = id](const auto& l) { return l.first == id; });
        }
        if (live) runGuarded("storage permission listener", [&] { fn(status); });
    }
}

bool DesktopStoragePermission::request() {
    // Keep the answer asynchronous, as on a phone, so callers take one code path.
    std::weak_ptr<StoragePermission> weak = weak_from_this();
    FrameLoop::instance().post([weak] {
        // Does nothing if the permission was freed before the frame. The cast is needed because
        // notify() is protected and can be called here only through this class's own type.
        if (auto self = std::static_pointer_cast<DesktopStoragePermission>(weak.lock()))
            self->notify(PermissionStatus::Granted);
    });
    return true;
}

}  // namespace platform
