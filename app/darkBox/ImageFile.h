#pragma once
// One item of the media viewer: what to show (an address, or several "|"-joined quality
// addresses of a video, best first), how, under which title, and whether it is stored in the
// download cache before it is shown. The item downloads itself and relays the cache's
// progress, no-internet and completion notices as URLSaverEvents sent on itself, so the viewer
// can tell which item finished. Once downloaded, `target` names the local copy for good.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Bytes.h"
#include "platform/core/String.h"
#include "platform/events/EventDispatcher.h"
#include "platform/system/Timer.h"

namespace netManager::urlSaver {
class URLSaver;
}

namespace darkBox {

class ImageFile : public platform::EventDispatcher {
  public:
    static constexpr int TYPE_FLAT = 1;
    static constexpr int TYPE_PANORAMA = 2;
    static constexpr int TYPE_SPHERE = 3;
    static constexpr int TYPE_VIDEO = 4;
    static constexpr int TYPE_PDF = 5;
    static constexpr int TYPE_BINARY = 6;
    static constexpr int TYPE_WEB = 7;

    // A PDF item is always stored offline.
    ImageFile(platform::String Target = platform::String(), platform::String Title = platform::String(),
              int Type = TYPE_FLAT, bool StoreOffline = true);
    ~ImageFile() override;

    platform::String target;
    platform::String title;
    int type;
    bool storeOffline;
    // The bytes the cache delivered at the first completion; null before it.
    std::shared_ptr<platform::Bytes> targetBytes;

    // With a delay, a later call replaces a start still pending. Only the first quality
    // address of a video is ever downloaded; a downloaded item completes inside the call.
    void download(uint32_t timeOut = 0);
    void cansel();
    // cansel, then the cache forgets its copy of the online address.
    void deleteFile();
    // The number of "|" parts of the target; an empty target counts 1.
    uint32_t qualityCount() const;
    // A file name for the item: the title, else the online address's last part; ".jpg" added
    // except for binary and PDF items.
    platform::String fullTitle() const;
    bool isYouTube() const;

  private:
    void start(const platform::String& online);
    void complete();

    std::shared_ptr<netManager::urlSaver::URLSaver> saver_;
    platform::String onlineTarget_;
    std::optional<platform::String> offlineTarget_;
    platform::TimerId delay_ = 0;
};

}  // namespace darkBox
