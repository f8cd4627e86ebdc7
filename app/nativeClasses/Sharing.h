#pragma once
// The system share sheet through the share extension of the Nexaro family: sharing a text
// with the app's name and store links, offering a file to other apps, launching an installed
// app and starting an Android activity. The extension is found by class name at set-up; where
// it is absent (the desktop) or reports no support, every operation logs and does nothing.
//
// The binding: the class objects below answer class-level calls with Values.
//   Share        isSupported() -> flag; share(text, image, link, options);
//                showOpenIn(nativePath, fileName, options); notices ShareNotice::*
//   Application  isInstalled(application) -> flag; launch(application, options);
//                startActivity(intent) -> any; notice ShareNotice::ACTIVITY_RESULT
//   ApplicationOptions  ACTION_MAIN() -> the main-launch action
// Records: options {title, showOpenIn}; application {packageName, name};
// launch options {action, data, type}; intent {action, extras}. An image travels as the
// text of a PNG data address.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/String.h"
#include "platform/core/Value.h"
#include "platform/events/Event.h"
#include "platform/events/EventDispatcher.h"

namespace platform {
class BitmapData;
class NativeExtension;
}  // namespace platform

namespace nativeClasses {

// A notice of the share extension: the result of a share sheet or of an activity.
class ShareNotice : public platform::Event {
  public:
    ShareNotice(platform::String type, platform::String activityType = {}, platform::String error = {},
                platform::Value data = {})
        : Event(std::move(type)),
          activityType(std::move(activityType)),
          error(std::move(error)),
          data(std::move(data)) {}
    platform::String activityType;
    platform::String error;
    platform::Value data;

    static constexpr const char16_t* COMPLETED = u"share:completed";
    static constexpr const char16_t* CANCELLED = u"share:cancelled";
    static constexpr const char16_t* FAILED = u"share:failed";
    static constexpr const char16_t* CLOSED = u"share:closed";
    static constexpr const char16_t* ACTIVITY_RESULT = u"application:activityResult";
};

class Sharing {
  public:
    static constexpr const char16_t* coreExtensionID = u"com.nexaro.ane.core";
    static constexpr const char16_t* shareExtensionID = u"com.nexaro.ane.share";

    static constexpr const char16_t* shareClass = u"com.nexaro.share.Share";
    static constexpr const char16_t* shareOptionsClass = u"com.nexaro.share.ShareOptions";
    static constexpr const char16_t* shareEventClass = u"com.nexaro.share.events.ShareEvent";
    static constexpr const char16_t* intentClass = u"com.nexaro.application.Intent";
    static constexpr const char16_t* applicationClass = u"com.nexaro.application.Application";
    static constexpr const char16_t* applicationOptionsClass = u"com.nexaro.application.ApplicationOptions";
    static constexpr const char16_t* applicationEventClass =
        u"com.nexaro.application.events.ApplicationEvent";

    Sharing() = default;
    ~Sharing();
    Sharing(const Sharing&) = delete;
    Sharing& operator=(const Sharing&) = delete;

    // Starts the store probes, finds the extension and listens to its share results.
    void setUp();
    bool isSupports() const { return supported; }
    bool isNativeLoaded() const { return classesLoaded; }

    void shareText(const platform::String& text, const platform::String& downloadLable = {},
                   const std::shared_ptr<platform::BitmapData>& image = nullptr);
    // "Open done" when the open-in sheet was shown, else "Open file not support".
    platform::String openFile(const std::filesystem::path& file, const platform::String& fileName = {});
    void openApp(const platform::String& packageName, const platform::String& type = u"*/*",
                 const platform::Value& extras = {});
    // False when set-up found no intent class; else what the extension's start answers.
    platform::Value openIntent(const platform::String& address, const platform::Value& extras = {},
                               std::function<void(const platform::Value&)> onResult = {});
    void addStoreMarket(bool add) { addStoreLinks = add; }

    // The text shareText hands to the sheet.
    platform::String sharedText(const platform::String& text, const platform::String& downloadLable) const;

  private:
    void forget();

    std::shared_ptr<platform::NativeExtension> share, shareOptions, shareEvent, intent, application,
        applicationOptions, applicationEvent;
    bool supported = false;
    bool classesLoaded = false;
    bool addStoreLinks = true;
    std::vector<platform::ListenerHandle> shareListeners;
    std::vector<platform::ListenerHandle> resultListeners;
};

}  // namespace nativeClasses
