#pragma once
// The update notice: at creation it reads the version file on the maker's host and, when the
// file names a newer version than the app's, offers the store page in a message whose back
// button opens it. The version file is shared with ShareClass (requestVersionFile).
#include <functional>
#include <memory>
#include <optional>

#include "app/contents/interFace/DisplayPageInterface.h"
#include "platform/core/String.h"
#include "platform/display/Clip.h"

namespace platform {
class HttpRequest;
}

namespace classFolder {

class MovieClip4 : public platform::Clip, public contents::interFace::DisplayPageInterface {
  public:
    static constexpr const char16_t* path = u"/vevezevov/app/Controller/newversion.xml";
    static constexpr const char16_t* noticeText = u"نسخه جدیدی از برنامه در دسترس است";
    static constexpr int noticeMs = 7000;

    // The first element "q" under the root of the version file.
    struct VersionFile {
        platform::String question;
        platform::String Android;
        platform::String IOS;
    };
    // Fetches the version file (with "?" and the time in ms, so no cache answers); the
    // callback hears the parsed file, or nullopt on any failure. Hold the request while
    // waiting: dropping it cancels.
    static std::shared_ptr<platform::HttpRequest> requestVersionFile(
        std::function<void(std::optional<VersionFile>)> done);
    // True when the file's version is newer: part by part as numbers when both parse, else
    // any difference of the texts.
    static bool isNewer(platform::StringView fileVersion, platform::StringView appVersion);
    // The store address of this platform from the file (empty on the desktop).
    static platform::String storeAddress(const platform::String& android, const platform::String& ios);
    // Store addresses from a reply open only when https or a store scheme.
    static bool isOpenableStoreAddress(platform::StringView address);

    ~MovieClip4() override;
    void onConstructed() override;
    void setUp(std::shared_ptr<contents::PageData> pageData) override;

    const std::optional<platform::String>& androidAddress() const { return android_; }
    const std::optional<platform::String>& iosAddress() const { return ios_; }

  private:
    void answered(const std::optional<VersionFile>& file);
    void openStore();

    std::shared_ptr<platform::HttpRequest> request_;
    std::optional<platform::String> android_, ios_;
};

}  // namespace classFolder
