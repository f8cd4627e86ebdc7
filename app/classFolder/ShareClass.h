#pragma once
// The share button: once the version file has named the store addresses, a tap on "close_mc"
// shares this platform's store address through the share sheet.
#include <memory>
#include <optional>

#include "app/contents/interFace/DisplayPageInterface.h"
#include "platform/core/String.h"
#include "platform/display/Clip.h"

namespace platform {
class HttpRequest;
}

namespace classFolder {

class ShareClass : public platform::Clip, public contents::interFace::DisplayPageInterface {
  public:
    static constexpr const char16_t* waitText = u"لطفا کمی صبر کنید";
    static constexpr int waitMs = 2500;

    ~ShareClass() override;
    void onConstructed() override;
    void setUp(std::shared_ptr<contents::PageData> pageData) override;
    void share();

    const std::optional<platform::String>& androidAddress() const { return android_; }
    const std::optional<platform::String>& iosAddress() const { return ios_; }

  private:
    std::shared_ptr<platform::HttpRequest> request_;
    std::optional<platform::String> android_, ios_;
};

}  // namespace classFolder
