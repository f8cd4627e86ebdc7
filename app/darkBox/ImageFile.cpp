#include "app/darkBox/ImageFile.h"

#include "platform/core/Trace.h"

namespace darkBox {

ImageFile::ImageFile(platform::String Target, platform::String Title, int Type, bool StoreOffline)
    : target(std::move(Target)),
      title(std::move(Title)),
      type(Type),
      storeOffline(Type == TYPE_PDF || StoreOffline) {}

void ImageFile::download(uint32_t) {
    platform::String online = platform::split(target, u"|").front();
    if (online.empty()) {
        platform::trace("NO File selected");
        return;
    }
    platform::trace("ImageFile: this build keeps no download cache; " + platform::toUtf8(online) +
                    " is not downloaded");
}

void ImageFile::cansel() {}

uint32_t ImageFile::qualityCount() const {
    return static_cast<uint32_t>(platform::split(target, u"|").size());
}

}  // namespace darkBox
