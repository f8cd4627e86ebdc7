#pragma once
// One item of the media viewer: what to show (an address, or several "|"-joined quality
// addresses of a video, best first), how, under which title, and whether it is stored in the
// download cache before it is shown. Downloading itself comes with the download cache: until
// then download() only logs and sends nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/String.h"
#include "platform/events/EventDispatcher.h"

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

    platform::String target;
    platform::String title;
    int type;
    bool storeOffline;
    std::shared_ptr<std::vector<uint8_t>> targetBytes;

    void download(uint32_t timeOut = 0);
    void cansel();
    // The number of "|" parts of the target; an empty target counts 1.
    uint32_t qualityCount() const;
};

}  // namespace darkBox
