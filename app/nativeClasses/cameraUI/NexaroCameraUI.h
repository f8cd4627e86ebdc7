#pragma once
// Short video recordings through the Nexaro camera-UI extension, where the device has it; the
// recorded file's bytes go to the image and video picker. The picker asks isSupport first and
// uses the platform's own camera UI when the answer is false (always on the desktop).
//
// The extension, looked up by class name in platform::NativeExtensions (again at every
// isSupport while any class is missing):
//   serviceClass      class-level calls "isSupported" -> flag, "hasAuthorisation" -> flag,
//                     "authorisationStatus" -> text, "requestAuthorisation",
//                     "captureVideo"(options record); it sends the notices below
//   optionsClass      the option record's class
//   mediaTypeClass    "VIDEO" -> the video media type
//   qualityTypeClass  "QUALITY_LOW" -> the low video quality
//   statusClass       "AUTHORISED", "SHOULD_EXPLAIN", "NOT_DETERMINED", "DENIED", "RESTRICTED",
//                     "UNKNOWN" -> the status texts
//   authEventClass    "CHANGED" -> the type of the authorisation-changed notice
//   cameraEventClass  "COMPLETE", "CANCEL" -> the types of the recording notices; a completion
//                     is a CameraUINotice carrying the recorded file's path
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/core/Bytes.h"
#include "platform/core/String.h"
#include "platform/events/Event.h"

namespace nativeClasses::cameraUI {

class CameraUINotice : public platform::Event {
  public:
    CameraUINotice(platform::String type, std::filesystem::path path)
        : Event(std::move(type)), path(std::move(path)) {}
    std::filesystem::path path;
};

class NexaroCameraUI {
  public:
    static inline platform::String serviceClass = u"com.nexaro.cameraui.CameraUI";
    static inline platform::String optionsClass = u"com.nexaro.cameraui.CameraUIOptions";
    static inline platform::String mediaTypeClass = u"com.nexaro.cameraui.MediaType";
    static inline platform::String qualityTypeClass = u"com.nexaro.cameraui.QualityType";
    static inline platform::String statusClass = u"com.nexaro.cameraui.AuthorisationStatus";
    static inline platform::String authEventClass = u"com.nexaro.cameraui.AuthorisationEvent";
    static inline platform::String cameraEventClass = u"com.nexaro.cameraui.CameraUIEvent";

    static constexpr double maximumDuration = 60;

    // The last recording; null when its file was missing.
    static inline std::shared_ptr<platform::Bytes> fileByte;

    static bool isSupport();
    // OnDone runs once the recording's bytes are in fileByte; a cancelled or refused recording
    // calls nothing. A new call replaces the callback of an earlier one.
    static void captureVideo(std::function<void()> OnDone);

    // Forgets the run's classes, listeners and callback (tests).
    static void resetForTests();
};

}  // namespace nativeClasses::cameraUI
