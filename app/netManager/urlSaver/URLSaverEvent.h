#pragma once
// The events of a download-and-cache request, sent on the request itself (not bubbling).
#include <memory>

#include "platform/core/Bytes.h"
#include "platform/core/String.h"
#include "platform/events/Event.h"

namespace netManager::urlSaver {

class URLSaverEvent : public platform::Event {
  public:
    static constexpr const char16_t* LOADING = u"LOADING";
    static constexpr const char16_t* NO_INTERNET = u"NO_INTERNET";
    static constexpr const char16_t* LOAD_COMPLETE = u"LOAD_COMPLETE";

    explicit URLSaverEvent(platform::String type, double precent = 0,
                           std::shared_ptr<platform::Bytes> loadedBytes = nullptr,
                           platform::String offlineTarget = u"", double totalBytes = 0,
                           double loadedBytesLenght = 0, bool wasLoadedBefor = false)
        : Event(std::move(type), false, false),
          precent(precent),
          loadedBytes(std::move(loadedBytes)),
          offlineTarget(std::move(offlineTarget)),
          totalBytes(totalBytes),
          loadedBytesLenght(loadedBytesLenght),
          wasLoadedBefor(wasLoadedBefor) {}

    double precent;                                // fraction done, 0 to 1
    std::shared_ptr<platform::Bytes> loadedBytes;  // the file's bytes, or null
    platform::String offlineTarget;                // file URL of the local copy
    double totalBytes;
    double loadedBytesLenght;
    bool wasLoadedBefor;  // served without a download
};

}  // namespace netManager::urlSaver
