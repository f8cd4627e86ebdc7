/*
 * Fetches a picture or video from a camera, gallery or file and leaves its bytes in the static
 * result fields before running the caller's callback. The public requests put the callback, the
 * wanted size and a video flag into one shared State, then go through openPicker, the file chooser
 * or fileReading. Pictures pass through imageFinishing, which may hand them to resizeLoadedImage
 * for decoding, turning and fitting; video bytes skip that step. captureVideoDemo is a chain of
 * its own: temporary file, video surface, two events, a timer, then the still. Later steps read
 * State, so a request must fill it before it starts anything.
 */
#include "app/DeviceImage.h"

#include <cmath>
#include <vector>

#include "app/BitmapEffects.h"
#include "app/DevicePrefrence.h"
#include "app/FileManager.h"
#include "app/VideoManaerAsist.h"
#include "app/nativeClasses/cameraUI/NexaroCameraUI.h"
#include "app/videoShow/VideoClass.h"
#include "app/videoShow/VideoEvents.h"
#include "platform/codec/Digest.h"
#include "platform/codec/Image.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/render/Renderer.h"
#include "platform/storage/Files.h"
#include "platform/system/FileChooser.h"
#include "platform/system/NativeExtensions.h"
#include "platform/system/Timer.h"

using platform::NativeExtension;
using platform::NativeExtensions;
using platform::String;
using platform::trace;
using platform::Value;
using platform::ValueArray;
using platform::ValueObject;

namespace {

// A picked picture file larger than this is refused before it is read.
constexpr uint64_t kMaxImageFileBytes = 64ull << 20;

// Holds the one running request. The asynchronous steps carry little of their own and look here
// for the callback, size and picker, so starting a second request redirects what is still pending.
struct State {
    DeviceImage::Callback callback;
    // Decides where picked bytes go: true sends them to videoBytes and straight to the callback,
    // false to imageBytes and on to imageFinishing.
    bool video = false;
    // NaN stands for a side the caller did not give, which is why these are tested with isnan and
    // not compared.
    double requestedW = DeviceImage::NaN, requestedH = DeviceImage::NaN;
    double W = DeviceImage::NaN, H = DeviceImage::NaN;
    uint32_t orientation = 0;
    // The camera UI or camera roll of the running pick, with its listeners.
    std::shared_ptr<NativeExtension> picker;
    std::vector<platform::ListenerHandle> pickerListeners;
    // Outlives a single gallery request: a call without a rectangle uses the options of the last
    // call that had one.
    std::optional<Value> browseOptions;
    std::shared_ptr<videoShow::VideoClass> thumbSurface;
    platform::ListenerHandle thumbLoaded, thumbStatus;
    platform::TimerId thumbTimer = 0;
    DeviceImage::Path tempVideoFile;
};

// The object is allocated once and not destroyed at exit, so a listener or timer that runs late
// still finds a valid State.
State& state() {
    static auto* s = new State();
    return *s;
}

// Works on a copy of the callback. The caller may start a new request inside it, which overwrites
// state().callback, and without the copy that would destroy the function while it runs.
void callBack() {
    if (auto cb = state().callback) platform::runGuarded("DeviceImage callback", cb);
}

// ---- EXIF

uint32_t read16(const uint8_t* p, bool little) {
    // The bytes 12 01 give 0x0112 when little is true and 0x1201 when it is false. The caller must
    // have checked that both bytes exist.
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 : uint32_t(p[0]) << 8 | uint32_t(p[1]);
}
uint32_t read32(const uint8_t* p, bool little) {
    return little ? read16(p, true) | read16(p + 2, true) << 16
                  : read16(p, false) << 16 | read16(p + 2, false);
}

// The orientation entry of the primary directory of a TIFF block: nullopt when the block has
// no readable directory, 0 when the entry is missing or holds no number.
std::optional<uint32_t> tiffOrientation(const uint8_t* t, size_t size) {
    // The TIFF header takes 8 bytes: two for the byte order, two for the number 42 and four for
    // the offset of the first directory.
    if (size < 8) return std::nullopt;
    bool little;
    if (t[0] == 'I' && t[1] == 'I')
        little = true;
    else if (t[0] == 'M' && t[1] == 'M')
        little = false;
    else
        return std::nullopt;
    if (read16(t + 2, little) != 42) return std::nullopt;
    // Offsets count from the start of the TIFF block, not of the JPEG. The 64-bit type keeps the
    // bounds checks honest: in 32 bits an offset of 0xFFFFFFFF plus 2 would wrap to 1 and pass.
    const uint64_t ifd = read32(t + 4, little);
    if (ifd + 2 > size) return std::nullopt;
    const uint32_t count = read16(t + ifd, little);
    for (uint32_t i = 0; i < count; ++i) {
        // Directory entries follow the two-byte count and take 12 bytes: tag 2, type 2, value
        // count 4, value 4. With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
        const uint64_t at = ifd + 2 + uint64_t(i) * 12;
        // A directory cut short ends the search but still counts as readable, so the result is 0
        // and not nullopt.
        if (at + 12 > size) break;
        const uint8_t* e = t + at;
        if (read16(e, little) != 0x0112) continue;
        const uint32_t type = read16(e + 2, little);
        if (read32(e + 4, little) < 1) return 0;
        // A SHORT sits in the first two bytes of the four-byte value field. Reading four bytes
        // from a big-endian file would turn orientation 6 into 6 << 16.
        if (type == 3) return read16(e + 8, little);  // SHORT
        if (type == 4) return read32(e + 8, little);  // LONG
        return 0;
    }
    return 0;
}

// The primary directory's orientation of a JPEG's EXIF block; nullopt without EXIF data.
std::optional<uint32_t> exifOrientation(const platform::Bytes& b) {
    const size_t n = b.size();
    // A JPEG opens with FF D8. Other formats such as PNG leave here and count as having no EXIF
    // data.
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    size_t pos = 2;
    // Walks the segments from marker to marker. Four bytes must remain, two for the marker and two
    // for the length that is read further down.
    while (pos + 4 <= n) {
        if (b[pos] != 0xFF) return std::nullopt;
        const uint8_t marker = b[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end, or the scan begins
        // These markers stand alone without a length field, so the walk steps over their two bytes
        // and nothing more.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        // The length is big-endian whatever order the EXIF block uses, and it counts its own two
        // bytes but not the marker. At pos 2 with length 16, the payload is the 14 bytes from 6 to
        // 19 and the next marker is at 2 + 2 + 16 = 20.
        const size_t length = read16(&b[pos + 2], false);
        // A length below 2 would make segSize wrap to a huge number, and one reaching past the end
        // would let the payload reads leave the buffer.
        if (length < 2 || pos + 2 + length > n) return std::nullopt;
        const uint8_t* seg = &b[pos + 4];
        const size_t segSize = length - 2;
        static constexpr uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
        // Other data such as XMP also travels in this segment type, so the six identifying bytes
        // are compared too. A block without a readable directory lets the walk go on, whereas an
        // orientation of 0 is an answer and ends it.
        if (marker == 0xE1 && segSize >= 6 && std::equal(kExif, kExif + 6, seg))
            if (auto o = tiffOrientation(seg + 6, segSize - 6)) return o;
        pos += 2 + length;
    }
    return std::nullopt;
}

// ---- runtime facilities

bool classCall(const String& cls, const char16_t* call) {
    auto ext = NativeExtensions::find(cls);
    if (!ext || !ext->hasCall(call)) return false;
    // Stays false unless the call returns, so a missing class, a missing call and a failed call
    // look the same to the caller.
    bool answer = false;
    platform::runGuarded("DeviceImage", [&] { answer = ext->call(call).toBoolean(); });
    return answer;
}

// Detaches the listeners before letting go of the picker, so an old picker that still lives
// elsewhere cannot deliver a result into the next request. Calling it without a picker does no
// harm.
void dropPicker() {
    State& s = state();
    if (s.picker)
        for (auto h : s.pickerListeners) s.picker->removeEventListener(h);
    s.pickerListeners.clear();
    s.picker.reset();
}

void imageFinishing();

// Reads a file in the background and routes the bytes by kind. An empty path, an oversized picture
// or a failed read is traced and ends there without the callback.
void fileReading(const DeviceImage::Path& file) {
    if (file.empty()) {
        trace("File cannot load : no file was given");
        return;
    }
    // Taken when the read starts and captured below, so the bytes land in the field that suits
    // this read even if a later request changes the flag meanwhile.
    const bool video = state().video;
    if (!video) {
        auto size = platform::files::fileSize(file);
        // Applies to pictures alone. A file of exactly 64 MiB, 67108864 bytes, still passes, and a
        // file whose size cannot be found goes on to the read, which reports its own error.
        if (size && *size > kMaxImageFileBytes) {
            trace("File cannot load : the picture file is too large");
            return;
        }
    }
    platform::files::readFileAsync(file, [video](platform::files::Result<platform::Bytes> read) {
        if (!read) {
            trace("File cannot load : " + read.error().message);
            return;
        }
        auto bytes = std::make_shared<platform::Bytes>(std::move(*read));
        if (video) {
            DeviceImage::videoBytes = bytes;
            callBack();
            return;
        }
        DeviceImage::imageBytes = bytes;
        imageFinishing();
    });
}

void imageFinishing() {
    State& s = state();
    // A width alone asks for resizing here; a height without a width does not. With autoResize on,
    // missing sides are filled with the defaults in resizeLoadedImage.
    if (DeviceImage::autoResize || !std::isnan(s.requestedW))
        DeviceImage::resizeLoadedImage(s.callback, s.requestedW, s.requestedH, DeviceImage::imageBytes);
    else
        callBack();
}

void mediaResult(platform::Event& e) {
    // The picker goes before the callback can run. A callback may open a new picker, and dropping
    // afterwards would close that one.
    dropPicker();
    auto* notice = e.as<DeviceMediaNotice>();
    if (!notice) {
        trace("DeviceImage : the picked medium carries nothing");
        return;
    }
    if (notice->file) {
        fileReading(*notice->file);
        return;
    }
    // A notice with neither file nor data yields an empty array, so readers of the result field
    // meet a non-null pointer.
    auto bytes = notice->data ? notice->data : std::make_shared<platform::Bytes>();
    if (state().video) {
        DeviceImage::videoBytes = bytes;
        callBack();
        return;
    }
    DeviceImage::imageBytes = bytes;
    imageFinishing();
}

// A cancelled pick does run the callback, with the results cleared first. The caller recognises it
// by the null imageBytes or videoBytes.
void cancelled() {
    dropPicker();
    DeviceImage::videoBytes.reset();
    DeviceImage::imageBytes.reset();
    DeviceImage::imageBitmapData.reset();
    callBack();
}

// Opens a camera UI or camera roll: listens for its result, asks for the permission where the
// runtime has permission facilities, then runs `open`.
void openPicker(const String& cls, const char16_t* resultType, std::function<void(NativeExtension&)> open) {
    dropPicker();
    State& s = state();
    auto picker = NativeExtensions::create(cls);
    if (!picker) {
        trace(u"DeviceImage : " + cls + u" gives no instance");
        return;
    }
    // The state owns the picker while the user chooses. The permission listener below holds a weak
    // pointer, since a strong one would make the picker own itself through its own listener.
    s.picker = picker;
    s.pickerListeners.push_back(
        picker->addEventListener(resultType, [](platform::Event& e) { mediaResult(e); }));
    s.pickerListeners.push_back(picker->addEventListener(u"cancel", [](platform::Event&) { cancelled(); }));

    auto statusClass = NativeExtensions::find(DeviceImage::permissionStatusClass);
    auto eventClass = NativeExtensions::find(DeviceImage::permissionEventClass);
    auto classObject = NativeExtensions::find(cls);
    // Stays false when a permission class is missing, the permission is already granted or asking
    // for it fails early; the picker then opens at once at the end. It turns true before
    // requestPermission, so `open` cannot run from both places.
    bool launched = false;
    platform::runGuarded("DeviceImage permission", [&] {
        if (!statusClass || !eventClass || !classObject) return;
        const String granted = statusClass->call(u"GRANTED").toString();
        if (classObject->call(u"permissionStatus").toString() == granted) return;
        launched = true;  // the permission's answer decides
        const String noticeType = eventClass->call(u"PERMISSION_STATUS").toString();
        std::weak_ptr<NativeExtension> weak = picker;
        s.pickerListeners.push_back(
            picker->addEventListener(noticeType, [weak, granted, open](platform::Event& e) {
                auto* n = e.as<DevicePermissionNotice>();
                // The locked pointer keeps the picker alive while `open` runs, even if that leads
                // to dropPicker.
                auto p = weak.lock();
                if (!p) return;
                if (n && n->status == granted) {
                    platform::runGuarded("DeviceImage launch", [&] { open(*p); });
                } else {
                    trace("Use had no permission to open camera");
                    dropPicker();
                }
            }));
        try {
            picker->call(u"requestPermission");
        } catch (...) {
            trace("another request is in progress");
            dropPicker();
        }
    });
    if (!launched) platform::runGuarded("DeviceImage launch", [&] { open(*picker); });
}

void cameraRequest(const char16_t* mediaType) {
    // The launch may wait for the user's answer to the permission question, so the closure carries
    // its own copy of the text.
    const String type = mediaType;
    openPicker(DeviceImage::cameraUIClass, u"complete",
               [type](NativeExtension& camera) { camera.call(u"launch", ValueArray{type}); });
}

bool galleryCanBrowse() {
    // A registered camera roll decides alone. If it cannot browse, the answer is false even where
    // a file chooser exists.
    if (NativeExtensions::has(DeviceImage::cameraRollClass))
        return classCall(DeviceImage::cameraRollClass, u"supportsBrowseForImage");
    return platform::FileChooser::instance() != nullptr;
}

platform::FileChooser::Request chooserRequest(bool video) {
    platform::FileChooser::Request r;
    if (video) {
        r.title = u"Select a video";
        r.filters.push_back({u"Videos", {u"*.mp4", u"*.m4v", u"*.mov", u"*.webm", u"*.mkv", u"*.avi"}});
    } else {
        r.title = u"Select an image";
        r.filters.push_back({u"Images", {u"*.jpg", u"*.jpeg", u"*.png", u"*.gif"}});
    }
    return r;
}

void unloadThumbnail() {
    State& s = state();
    // The timer goes first so that captureThumbnail cannot fire for a surface being taken down,
    // and the listeners go before unLoad so that unloading raises nothing here. captureVideoDemo
    // runs this before each new capture.
    platform::clearTimer(s.thumbTimer);
    s.thumbTimer = 0;
    if (s.thumbSurface) {
        s.thumbSurface->removeEventListener(s.thumbLoaded);
        s.thumbSurface->removeEventListener(s.thumbStatus);
        s.thumbSurface->unLoad();
    }
    s.thumbLoaded = s.thumbStatus = {};
    s.thumbSurface.reset();
}

// Last step of captureVideoDemo, run by its timer. It draws the current frame at the video's own
// size and publishes it both as a bitmap and as a JPEG of quality 100.
void captureThumbnail() {
    State& s = state();
    auto surface = s.thumbSurface;
    if (!surface) return;
    // Sizes lose their fraction, so a width of 0.6 becomes 0 and takes the branch without a
    // picture.
    const int w = int(surface->width()), h = int(surface->height());
    if (w <= 0 || h <= 0 || !surface->videoObject) {
        trace("captureVideoDemo : the video shows no picture");
        // The results are cleared before the callback, so the caller sees null and not a picture
        // from an earlier request.
        DeviceImage::imageBitmapData.reset();
        DeviceImage::imageBytes.reset();
        callBack();
        return;
    }
    auto bitmap = platform::BitmapData::create(w, h, false, 0xFFFFFFFF);
    platform::drawInto(*bitmap, *surface->videoObject, platform::Matrix{});
    DeviceImage::imageBitmapData = bitmap;
    DeviceImage::imageBytes = std::make_shared<platform::Bytes>(BitmapEffects::createJPG(*bitmap, 100));
    callBack();
}

}  // namespace

bool DeviceImage::isSupported() {
    return classCall(cameraUIClass, u"isSupported");
}

void DeviceImage::getCameraImage(Callback onImageReady, double imageW, double imageH,
                                 std::optional<Path> loadThisFileIfNotSupporting) {
    State& s = state();
    s.video = false;
    // Cleared before the support check, so neither the camera path nor the file path can pass an
    // earlier picture off as the new one.
    imageBytes.reset();
    imageBitmapData.reset();
    if (!isSupported()) {
        // Without a named file the path is empty, which fileReading traces and drops.
        loadFile(std::move(onImageReady), loadThisFileIfNotSupporting.value_or(Path()), imageW, imageH);
        return;
    }
    // The size and callback must be in place before the picker opens, because mediaResult takes
    // them from the state.
    s.requestedW = imageW;
    s.requestedH = imageH;
    s.callback = std::move(onImageReady);
    cameraRequest(u"image");
}

void DeviceImage::loadImageFromGallery(Callback onImageLoaded, std::optional<platform::Rect> rect,
                                       double imageW, double imageH,
                                       std::optional<Path> loadThisFileIfNotSupporting) {
    State& s = state();
    s.video = false;
    imageBytes.reset();
    imageBitmapData.reset();
    if (!galleryCanBrowse()) {
        loadFile(std::move(onImageLoaded), loadThisFileIfNotSupporting.value_or(Path()), imageW, imageH);
        return;
    }
    if (rect)
        s.browseOptions = Value(ValueObject{
            {u"origin",
             Value(ValueObject{
                 {u"x", rect->x}, {u"y", rect->y}, {u"width", rect->width}, {u"height", rect->height}})}});
    s.requestedW = imageW;
    s.requestedH = imageH;
    s.callback = std::move(onImageLoaded);
    if (NativeExtensions::has(cameraRollClass)) {
        // Copied into the closure because browsing may start after a permission answer. It is null
        // when no call so far has given a rectangle.
        Value options = s.browseOptions ? *s.browseOptions : Value::null();
        openPicker(cameraRollClass, u"select",
                   [options](NativeExtension& roll) { roll.call(u"browseForImage", ValueArray{options}); });
        return;
    }
    // The chooser exists at this point: without a camera roll class, galleryCanBrowse returned
    // true just because instance() was not null.
    platform::FileChooser::instance()->choose(chooserRequest(false), [](std::optional<Path> chosen) {
        if (chosen)
            fileReading(*chosen);
        else
            cancelled();
    });
}

void DeviceImage::loadFile(Callback onImageReady, const Path& file, double imageW, double imageH) {
    State& s = state();
    s.video = false;
    // As for the camera and the gallery: an earlier picture never passes for this file's.
    imageBytes.reset();
    imageBitmapData.reset();
    s.requestedW = imageW;
    s.requestedH = imageH;
    s.callback = std::move(onImageReady);
    fileReading(file);
}

// Turns the picture by its EXIF orientation, fits it into the frame and publishes bytes and bitmap
// together. Besides direct callers it serves imageFinishing, and it takes over the shared callback
// in both cases.
void DeviceImage::resizeLoadedImage(Callback onResized, double newWidth, double newHeight,
                                    ByteArray fileBytes, bool forceToResize) {
    State& s = state();
    s.video = false;
    s.callback = std::move(onResized);
    if (!fileBytes && !imageBytes) {
        trace("Error: No image loaded yet");
        callBack();
        return;
    }
    // Bytes passed in win over the loaded ones and become imageBytes at once, so they are what
    // remains there when decoding fails or nothing has to change.
    ByteArray bytes = fileBytes ? fileBytes : imageBytes;
    imageBytes = bytes;
    s.orientation = getOrientation(*bytes);
    s.W = newWidth;
    s.H = newHeight;
    // Fills just the missing sides: a width of 500 without a height gives a 500 x 768 frame.
    // Without the flag, one missing side switches the fitting below off.
    if (forceToResize) {
        if (std::isnan(s.H)) s.H = defaultHeight;
        if (std::isnan(s.W)) s.W = defaultWidth;
    }
    // Picked files are outside input: pictures only, within the decoder's pixel cap.
    auto decoded = platform::codec::decodeImage(*bytes);
    if (!decoded) {
        trace("File cannot load : " + decoded.error());
        return;
    }
    std::shared_ptr<platform::BitmapData> picture = *decoded;
    std::shared_ptr<platform::BitmapData> result = picture;
    bool changed = false;
    double angle = 0;
    // Of the orientation values, 3, 6 and 8 turn the picture. The rest, including 0 and 9 from
    // getOrientation, leave the angle at 0 and cause no re-encoding.
    if (s.orientation == 3) angle = 180;
    if (s.orientation == 6) angle = 90;
    if (s.orientation == 8) angle = -90;
    if (angle != 0) {
        result = BitmapEffects::rotateBitmapData(*picture, angle);
        changed = true;
    }
    // The frame is tested with the size before turning.
    if (!std::isnan(s.W) && !std::isnan(s.H) && (picture->width() > s.W || picture->height() > s.H)) {
        result = BitmapEffects::changeSize(*result, s.W, s.H, true, true, false);
        changed = true;
    }
    // JPEG loses detail with each encoding, so a picture that was neither turned nor resized keeps
    // its bytes as read.
    if (changed) {
        imageBytes = std::make_shared<platform::Bytes>(BitmapEffects::createJPG(*result, jpegQuality));
        imageBitmapData = result->clone();
    } else {
        imageBitmapData = picture->clone();
    }
    callBack();
}

uint32_t DeviceImage::getOrientation(const platform::Bytes& ImageBytes) {
    return exifOrientation(ImageBytes).value_or(9);
}

// Decodes first, so bytes that are no picture stop here without the callback. After that the
// callback runs whether or not the save worked, and so says nothing about success.
void DeviceImage::saveImageToGallery(const platform::Bytes& file, Callback onImageSaved) {
    State& s = state();
    s.video = false;
    s.callback = std::move(onImageSaved);
    auto decoded = platform::codec::decodeImage(file);
    if (!decoded) {
        trace("File cannot load : " + decoded.error());
        return;
    }
    if (classCall(cameraRollClass, u"supportsAddBitmapData")) {
        platform::runGuarded("saveImageToGallery", [&] {
            auto roll = NativeExtensions::create(cameraRollClass);
            // Thrown inside the guarded call, so the failure ends the save but not the function,
            // and the callback below still runs.
            if (!roll) throw platform::TextError(u"the camera roll gives no instance");
            const platform::Bytes png = BitmapEffects::createPNG(**decoded);
            roll->call(u"addBitmapData", ValueArray{String(u"data:image/png;base64,") +
                                                    platform::fromUtf8(platform::codec::base64Encode(png))});
        });
    } else {
        trace("save not supports");
    }
    callBack();
}

// Judges by the name and reads nothing. The extension keeps its dot, hence the search inside it:
// A.PNG gives ".png" and passes, and a file named just png has no extension and fails.
bool DeviceImage::isImage(const Path& targetFile) {
    String ext = platform::toLower(platform::fromUtf8(targetFile.extension().string()));
    if (ext.empty()) return false;
    return ext.find(u"jpg") != String::npos || ext.find(u"png") != String::npos ||
           ext.find(u"gif") != String::npos;
}

void DeviceImage::loadVideo(Callback onVideoReady, const Path& videoFileTarget) {
    State& s = state();
    s.video = true;
    imageBytes.reset();
    imageBitmapData.reset();
    s.callback = std::move(onVideoReady);
    // Videos have no frame to fit, so sizes left by an earlier picture request are cleared.
    s.requestedW = s.requestedH = NaN;
    fileReading(videoFileTarget);
}

void DeviceImage::getVideoCamera(Callback onVideoReady) {
    State& s = state();
    s.video = true;
    imageBytes.reset();
    imageBitmapData.reset();
    s.callback = std::move(onVideoReady);
    using nativeClasses::cameraUI::NexaroCameraUI;
    // This camera is tried first and bypasses openPicker; its bytes are fetched when the capture
    // reports back. Failing that comes the runtime's camera UI, and with neither the callback runs
    // immediately.
    if (NexaroCameraUI::isSupport()) {
        NexaroCameraUI::captureVideo([] {
            videoBytes = NexaroCameraUI::fileByte;
            callBack();
        });
        return;
    }
    if (!isSupported()) {
        callBack();
        return;
    }
    s.requestedW = s.requestedH = NaN;
    cameraRequest(u"video");
}

bool DeviceImage::isVideoFromGallerySupports() {
    return VideoManaerAsist::isSupports();
}

// Tries the device's video gallery, then on a desktop the file named by the caller, then the file
// chooser. A named file therefore keeps the chooser from opening.
void DeviceImage::loadVideoFromGallery(Callback onImageLoaded, std::optional<Path> loadThisFileIfOnPC) {
    State& s = state();
    s.video = true;
    imageBitmapData.reset();
    imageBytes.reset();
    s.callback = std::move(onImageLoaded);
    if (VideoManaerAsist::isSupports()) {
        VideoManaerAsist::loadVideoFromGallery([] {
            videoBytes = FileManager::loadFile(platform::files::toPath(VideoManaerAsist::rawPath));
            callBack();
        });
        return;
    }
    if (!DevicePrefrence::isItPC()) return;
    if (loadThisFileIfOnPC) {
        videoBytes = FileManager::loadFile(*loadThisFileIfOnPC);
        callBack();
        return;
    }
    // The desktop's gallery is its file chooser; a cancelled choice calls nothing, as a
    // cancelled gallery pick does.
    if (auto* chooser = platform::FileChooser::instance())
        chooser->choose(chooserRequest(true), [](std::optional<Path> chosen) {
            if (!chosen) return;
            videoBytes = FileManager::loadFile(*chosen);
            callBack();
        });
}

// Makes a still of a video. Apart from iOS, the steps are: write the bytes to a temporary file,
// load it, wait for the loaded event, pause and seek to 0.5, wait for a status change, pause
// again, and draw one second later.
void DeviceImage::captureVideoDemo(Callback OnDone, ByteArray VideoBytes) {
    State& s = state();
    s.callback = std::move(OnDone);
    // Without bytes of its own the call uses the video loaded last.
    if (VideoBytes) videoBytes = VideoBytes;
    unloadThumbnail();
    // On iOS no video is opened; the caller gets a plain 200 x 200 picture in the same two result
    // fields.
    if (DevicePrefrence::isIOS()) {
        imageBitmapData = platform::BitmapData::create(200, 200, false, 0xFF222222);
        imageBytes = std::make_shared<platform::Bytes>(BitmapEffects::createJPG(*imageBitmapData, 100));
        callBack();
        return;
    }
    if (!videoBytes) {
        trace("captureVideoDemo : no video to take a picture of");
        return;
    }
    auto surface = std::make_shared<videoShow::VideoClass>(0, 0);
    s.thumbSurface = surface;
    // The previous file can go because unloadThumbnail above has already unloaded the surface that
    // was playing it.
    if (!s.tempVideoFile.empty()) FileManager::deleteFile(s.tempVideoFile);
    s.tempVideoFile = FileManager::createNewFile();
    if (s.tempVideoFile.empty()) {
        trace("captureVideoDemo : no temporary file for the video");
        return;
    }
    const Path file = s.tempVideoFile;
    // The surface stores the listeners that capture this pointer, so a strong one would keep the
    // surface alive for good.
    std::weak_ptr<videoShow::VideoClass> weak = surface;
    FileManager::seveFile(file, videoBytes, false, [weak, file] {
        auto surface = weak.lock();
        // Another captureVideoDemo may have started while the file was being written. Its surface
        // has replaced this one, and the older chain stops here.
        if (!surface || surface != state().thumbSurface) return;
        State& st = state();
        st.thumbLoaded =
            surface->addEventListener(videoShow::VideoEvents::VIDEO_LOADED, [weak](platform::Event&) {
                auto v = weak.lock();
                if (!v) return;
                State& st2 = state();
                // Both listeners remove themselves on their first event. Otherwise a further event
                // would seek again or start a second timer.
                v->removeEventListener(st2.thumbLoaded);
                st2.thumbLoaded = {};
                v->pause();
                v->setSeek(0.5);
                st2.thumbStatus = v->addEventListener(
                    videoShow::VideoEvents::VIDEO_STATUS_CHANGED, [weak](platform::Event&) {
                        auto v2 = weak.lock();
                        if (!v2) return;
                        State& st3 = state();
                        v2->removeEventListener(st3.thumbStatus);
                        st3.thumbStatus = {};
                        v2->pause();
                        // The timer id is kept so that unloadThumbnail can cancel the drawing
                        // during that second.
                        st3.thumbTimer = platform::setTimeout(captureThumbnail, 1000);
                    });
            });
        // Loading starts after the listener is in place, so the loaded event cannot slip by
        // unheard.
        surface->loadThiwVideo(platform::files::fileUrl(file), false);
    });
}

void DeviceImage::resetForTests() {
    // The picker and thumbnail are taken down while the state still holds their handles; assigning
    // a new State first would lose them. The four runtime class names keep whatever was set.
    dropPicker();
    unloadThumbnail();
    state() = State{};
    imageBytes.reset();
    imageBitmapData.reset();
    videoBytes.reset();
    autoResize = true;
}
