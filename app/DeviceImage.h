#pragma once
// Pictures and videos from the device: a photo from the camera, an image from the gallery or
// a file, a video from the camera, the gallery or a file, and a still of a video as its
// thumbnail. Pictures are turned upright by their EXIF orientation, fitted into a frame
// (1024 x 768 unless the caller says otherwise) and re-encoded as JPEG at quality 70.
//
// One request at a time: each takes a callback without arguments, and the caller reads the
// result from imageBytes, imageBitmapData and videoBytes inside it. A new request replaces the
// callback of a running one.
//
// Where the pictures come from:
// - phones: the runtime's camera UI and camera roll, looked up by class name (cameraUIClass,
//   cameraRollClass) with the runtime's permission classes; see "Runtime classes" below;
// - the desktop: no camera; the gallery is the system's file chooser (platform::FileChooser)
//   when the host has one, and the file the caller names otherwise.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "platform/core/Bytes.h"
#include "platform/core/String.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Geometry.h"
#include "platform/events/Event.h"

// Runtime classes (all class-level calls on the class object of platform::NativeExtensions,
// instances made with NativeExtensions::create):
//   cameraUIClass     class: "isSupported" -> flag, "permissionStatus" -> text
//                     instance: "launch"(media type "image" or "video"), "requestPermission"
//                     (throws while another request is in progress); sends "complete" as a
//                     DeviceMediaNotice, "cancel", and the permission notice
//   cameraRollClass   class: "supportsBrowseForImage", "supportsAddBitmapData" -> flags,
//                     "permissionStatus" -> text
//                     instance: "browseForImage"(options), "addBitmapData"(PNG data address),
//                     "requestPermission"; sends "select" as a DeviceMediaNotice, "cancel", and
//                     the permission notice
//   permissionStatusClass  class: "GRANTED" -> the status text of a granted permission
//   permissionEventClass   class: "PERMISSION_STATUS" -> the type of the permission notice, a
//                          DevicePermissionNotice
class DeviceMediaNotice : public platform::Event {
  public:
    explicit DeviceMediaNotice(platform::String type) : Event(std::move(type)) {}
    // The picked or recorded file, when the medium has one; else its bytes.
    std::optional<std::filesystem::path> file;
    std::shared_ptr<platform::Bytes> data;
};

class DevicePermissionNotice : public platform::Event {
  public:
    DevicePermissionNotice(platform::String type, platform::String status)
        : Event(std::move(type)), status(std::move(status)) {}
    platform::String status;
};

class DeviceImage {
  public:
    using Callback = std::function<void()>;
    using Path = std::filesystem::path;
    using ByteArray = std::shared_ptr<platform::Bytes>;
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    static inline platform::String cameraUIClass = u"media.CameraUI";
    static inline platform::String cameraRollClass = u"media.CameraRoll";
    static inline platform::String permissionStatusClass = u"permissions.PermissionStatus";
    static inline platform::String permissionEventClass = u"permissions.PermissionEvent";

    static constexpr double defaultWidth = 1024;
    static constexpr double defaultHeight = 768;
    static constexpr int jpegQuality = 70;

    // The last image: the bytes as read, or their JPEG after turning or fitting.
    static inline ByteArray imageBytes;
    // The last decoded image after turning and fitting.
    static inline std::shared_ptr<platform::BitmapData> imageBitmapData;
    static inline ByteArray videoBytes;
    // Decode, turn and fit every picked image; when false an image is decoded only when the
    // caller gives a width.
    static inline bool autoResize = true;

    static bool isSupported();

    static void getCameraImage(Callback onImageReady, double imageW = NaN, double imageH = NaN,
                               std::optional<Path> loadThisFileIfNotSupporting = std::nullopt);
    static void loadImageFromGallery(Callback onImageLoaded,
                                     std::optional<platform::Rect> rect = std::nullopt, double imageW = NaN,
                                     double imageH = NaN,
                                     std::optional<Path> loadThisFileIfNotSupporting = std::nullopt);
    static void loadFile(Callback onImageReady, const Path& file, double imageW = NaN, double imageH = NaN);
    static void resizeLoadedImage(Callback onResized, double newWidth = NaN, double newHeight = NaN,
                                  ByteArray fileBytes = nullptr, bool forceToResize = true);
    // 1..8 as tagged; 0 when the primary directory has no usable orientation; 9 without EXIF.
    static uint32_t getOrientation(const platform::Bytes& ImageBytes);
    static void saveImageToGallery(const platform::Bytes& file, Callback onImageSaved);
    static bool isImage(const Path& targetFile);

    static void loadVideo(Callback onVideoReady, const Path& videoFileTarget);
    static void getVideoCamera(Callback onVideoReady);
    static bool isVideoFromGallerySupports();
    static void loadVideoFromGallery(Callback onImageLoaded,
                                     std::optional<Path> loadThisFileIfOnPC = std::nullopt);
    static void captureVideoDemo(Callback OnDone, ByteArray VideoBytes = nullptr);

    // Forgets the run's state (tests).
    static void resetForTests();
};
