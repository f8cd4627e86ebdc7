/*
 * Brings one picture from its source onto the element. The public setters store a source and meet
 * in setUpFrom, which fixes the box and calls startLoading if the element is on the stage. An
 * address goes through URLSaver and decode, raw bytes go straight to the workers, and both return
 * in onAnswer; a ready bitmap skips to showBitmap, where all paths join. A failed download or
 * decode leads through failed back to startLoading after a delay. Callbacks hold the element
 * weakly, so a late one finds nothing to act on once it is gone.
 */
#include "app/appManager/displayContentElemets/LightImage.h"

#include <algorithm>

#include "app/AnimData.h"
#include "app/BitmapEffects.h"
#include "app/DeviceImage.h"
#include "app/Obj.h"
#include "app/netManager/urlSaver/URLSaver.h"
#include "platform/codec/Image.h"
#include "platform/core/Trace.h"
#include "platform/display/Container.h"
#include "platform/render/Renderer.h"
#include "platform/storage/Files.h"

namespace appManager::displayContentElemets {

using netManager::urlSaver::URLSaver;
using netManager::urlSaver::URLSaverEvent;
using platform::BitmapData;
using platform::String;

namespace {

// Straight ARGB bytes (alpha, red, green, blue), as the workers answer, into a bitmap.
std::shared_ptr<BitmapData> fromArgb(const platform::Bytes& px, int w, int h) {
    // The size is computed in size_t, so large sides do not overflow int. A buffer that is too
    // short gives null, while extra bytes at the end are ignored.
    if (w <= 0 || h <= 0 || px.size() < size_t(w) * size_t(h) * 4) return nullptr;
    auto bitmap = BitmapData::create(w, h, true, 0);
    uint32_t* out = bitmap->data();
    const uint8_t* in = px.data();
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i, in += 4) {
        const uint32_t a = in[0];
        if (a == 255) {
            out[i] = 0xFF000000u | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
        } else if (a == 0) {
            out[i] = 0;
        } else {
            // The bitmap holds colours already multiplied by alpha, rounded to the nearest value:
            // colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
            auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
            out[i] = a << 24 | mul(in[1]) << 16 | mul(in[2]) << 8 | mul(in[3]);
        }
    }
    return bitmap;
}

// -1 (or any negative size) leaves the side free, 0 borrows the displayed size.
double boxSide(double given, double displayed) {
    // In W_ and H_ a 0 means a free side, so a negative size is stored as 0. A borrowed size of 0
    // therefore leaves the side free as well.
    if (given < 0) return 0;
    if (given == 0) return displayed;
    return given;
}

}  // namespace

std::shared_ptr<BitmapData>& LightImage::waterMarkBitmap() {
    // The pointer is never deleted, so the shared mark stays usable while other static objects are
    // destroyed at exit.
    static auto* mark = new std::shared_ptr<BitmapData>();
    return *mark;
}

LightImage::LightImage(uint32_t BackColor, double BackAlpha) : backColor_(BackColor), backAlpha_(BackAlpha) {
    addEventListener(platform::Event::REMOVED_FROM_STAGE, [this](platform::Event& e) {
        // Only the element's own removal counts; an event whose target is a child must not drop
        // the picture.
        if (e.target() == this) onRemoved();
    });
    addEventListener(platform::Event::ADDED_TO_STAGE, [this](platform::Event& e) {
        if (e.target() == this) onAdded();
    });
}

LightImage::~LightImage() {
    // The receiver is unregistered and the current request cancelled, but a download parked in
    // leftRunning_ is not cancelled here.
    if (receiver_) wrokersJob::WorkerFunctions::removeFunction(receiver_);
    platform::clearTimeout(restart_);
    if (request_) request_->cansel();
}

void LightImage::setUp(const String& imageURL, bool loadInThisArea, double imageW, double imageH, double X,
                       double Y, bool keepRatio) {
    setUpFrom(!imageURL.empty(), imageURL, loadInThisArea, imageW, imageH, X, Y, keepRatio);
}

void LightImage::setUpBytes(const platform::Bytes& imageBytes, bool loadInThisArea, double imageW,
                            double imageH, double X, double Y, bool, bool keepRatio) {
    // Taken by reference, the bytes must outlive the load: always copied.
    setUpBytes(std::make_shared<platform::Bytes>(imageBytes), loadInThisArea, imageW, imageH, X, Y, false,
               keepRatio);
}

void LightImage::setUpBytes(std::shared_ptr<platform::Bytes> imageBytes, bool loadInThisArea, double imageW,
                            double imageH, double X, double Y, bool copyBytes, bool keepRatio) {
    // With a null pointer no source is left, so setUpFrom returns early and the picture on display
    // stays.
    bytes_.reset();
    if (imageBytes)
        bytes_ = copyBytes ? std::make_shared<platform::Bytes>(*imageBytes) : std::move(imageBytes);
    if (handedBitmap_) {
        // The bitmap is disposed, not just let go, so a caller who handed it over without a copy
        // can no longer use it.
        handedBitmap_->dispose();
        handedBitmap_.reset();
    }
    setUpFrom(false, String(), loadInThisArea, imageW, imageH, X, Y, keepRatio);
}

void LightImage::setUpBitmapData(std::shared_ptr<BitmapData> imageBitmap, bool loadInThisArea, double imageW,
                                 double imageH, double X, double Y, bool copyBitmap, bool keepRatio) {
    bytes_.reset();
    handedBitmap_.reset();
    // Without copyBitmap the element shares the caller's bitmap and reads it again at each reload,
    // so it must stay valid and unchanged.
    if (imageBitmap) handedBitmap_ = copyBitmap ? imageBitmap->clone() : std::move(imageBitmap);
    setUpFrom(false, String(), loadInThisArea, imageW, imageH, X, Y, keepRatio);
}

void LightImage::setUpFrom(bool hasAddress, const String& imageURL, bool loadInThisArea, double imageW,
                           double imageH, double X, double Y, bool keepRatio) {
    // 1. The same address again changes nothing, also while it still loads.
    if (hasAddress && URL && *URL == imageURL) return;
    // 2.
    if (!hasAddress && !bytes_ && !handedBitmap_) return;
    // 3.
    loading_ = true;
    // Only one source may remain. startLoading tests URL first, so an old address would hide new
    // bytes, and it would also make a later setUp with that address look like a repeat.
    if (hasAddress) {
        bytes_.reset();
        handedBitmap_.reset();
        URL = imageURL;
    } else {
        URL.reset();
    }
    // 4. Measured before the content goes.
    W_ = boxSide(imageW, DisplayObject::width());
    // The base-class measure is needed here, since the element's own height() would answer from
    // the previous box.
    H_ = boxSide(imageH, DisplayObject::height());
    keepRatio_ = keepRatio;
    // 5.
    removeChildren();
    shownHolder_.reset();
    graphics().clear();
    graphics().beginFill(backColor_, backAlpha_);
    graphics().drawRect(0, 0, W_, H_);
    graphics().endFill();
    // 6.
    fit_ = loadInThisArea || name().find(_full) != String::npos;
    // 7.
    if (X != 0) setX(X);
    if (Y != 0) setY(Y);
    // 9. Drawn at the box's size, at full resolution.
    setScaleX(1);
    setScaleY(1);
    // 8.
    setUpOnce_ = true;
    // Off the stage the source just waits; setUpOnce_ lets onAdded start the load later.
    if (stage()) startLoading();
}

void LightImage::changeSize(double newWidth, double newHeight) {
    // Here 0 means a free side directly, as boxSide is not applied. Nothing is redrawn until the
    // next load reads the values.
    W_ = newWidth;
    H_ = newHeight;
}

double LightImage::width() const {
    // The box answers even before a picture has arrived: a W_ of 200 at scale 0.5 gives 100.
    return W_ != 0 ? W_ * scaleX() : DisplayObject::width();
}

double LightImage::height() const {
    return H_ != 0 ? H_ * scaleY() : DisplayObject::height();
}

void LightImage::startLoading() {
    // Every start first stops the waiting retry, the worker job and the download, so at most one
    // of them can still deliver a picture.
    platform::clearTimeout(restart_);
    restart_ = 0;
    if (receiver_) {
        wrokersJob::WorkerFunctions::removeFunction(receiver_);
        receiver_.reset();
    }
    // One download request at a time.
    dropDownload();
    // The parked download is taken out of the member in any case; it is used again only if its
    // address matches and one of its stages is still active.
    auto left = std::move(leftRunning_);
    if (URL) {
        loading_ = true;
        // Still on its way since the element left the stage: heard again, not fetched anew.
        if (left && left->onlineURL == *URL &&
            (left->urlLoader || left->fileSaver || left->fileLoader || left->reloadTimeOutId)) {
            request_ = std::move(left);
            listen();
            return;
        }
        left.reset();
        request_ = URLSaver::create(true);
        // Listeners must be in place before load. If it completes inside the call, onDownloaded
        // empties request_, and the local copy keeps the object alive until load returns.
        listen();
        auto request = request_;  // a copy already in the cache completes inside load
        request->load(*URL);
    } else if (bytes_) {
        loading_ = true;
        // Handed-over bytes count as coming from the cache.
        fromCache_ = true;
        decodingDownload_ = false;
        std::weak_ptr<LightImage> weak = sharedAs<LightImage>();
        receiver_ = wrokersJob::WorkerFunctions::receiver([weak](wrokersJob::WorkerFunctions::Answer& a) {
            if (auto self = weak.lock()) self->onAnswer(a);
        });
        wrokersJob::WorkerFunctions::createBitmapFromByte(*bytes_, receiver_, fit_, W_, H_, keepRatio_, blur);
    } else if (handedBitmap_) {
        loading_ = true;
        releasePixels();
        showBitmap(handedBitmap_, true);
    }
}

void LightImage::listen() {
    // The element owns the request and the request owns these listeners, so a shared pointer here
    // would form a cycle and neither would be freed.
    std::weak_ptr<LightImage> weak = sharedAs<LightImage>();
    request_->addEventListener(URLSaverEvent::LOAD_COMPLETE, [weak](platform::Event& e) {
        auto self = weak.lock();
        auto* done = e.as<URLSaverEvent>();
        if (self && done) self->onDownloaded(done->offlineTarget, done->wasLoadedBefor);
    });
    request_->addEventListener(URLSaverEvent::NO_INTERNET, [weak](platform::Event&) {
        if (auto self = weak.lock()) self->failed();
    });
}

void LightImage::onDownloaded(const String& localFile, bool wasLoadedBefor) {
    fromCache_ = wasLoadedBefor;
    dropDownload();
    // Set before the decode starts, so that failed can tell a bad cached file from a failed
    // download.
    decodingDownload_ = true;
    decode(localFile);
}

void LightImage::decode(const String& fileURL) {
    std::weak_ptr<LightImage> weak = sharedAs<LightImage>();
    // Unregistering this receiver is how startLoading and onRemoved keep an outdated answer from
    // being shown.
    receiver_ = wrokersJob::WorkerFunctions::receiver([weak](wrokersJob::WorkerFunctions::Answer& a) {
        if (auto self = weak.lock()) self->onAnswer(a);
    });
    wrokersJob::WorkerFunctions::createBitmapFromByte(fileURL, receiver_, fit_, W_, H_, keepRatio_, blur);
}

void LightImage::onAnswer(wrokersJob::WorkerFunctions::Answer& answer) {
    receiver_.reset();
    // 1.
    releasePixels();
    // 2.
    const platform::Value& v = answer.value;
    // A good answer is an array with the width at 1 and the height at 2, and the pixels in the
    // first byte block. Otherwise entry 0 goes into the trace.
    if (!v.isArray() || v.size() < 3 || answer.bytes.empty()) {
        platform::trace("LightImage: the picture " + platform::toUtf8(URL.value_or(u"(bytes)")) +
                        " could not be shown: " + platform::toUtf8(v.at(0).toString()));
        failed();
        return;
    }
    const int w = static_cast<int>(v.at(1).toNumber()), h = static_cast<int>(v.at(2).toNumber());
    auto bitmap = fromArgb(answer.bytes[0], w, h);
    // The raw pixels are freed as soon as they are copied; for 800 x 600 that is 1,920,000 bytes.
    answer.bytes.clear();
    if (!bitmap) {
        platform::trace("LightImage: the workers answered a picture of the wrong size");
        failed();
        return;
    }
    showBitmap(std::move(bitmap), false);
}

void LightImage::showBitmap(std::shared_ptr<BitmapData> bitmap, bool handedOver) {
    // 3.
    if (shownHolder_) {
        Obj::remove(shownHolder_.get());
        shownHolder_.reset();
    }
    // 4.-5. A handed-over bitmap is resized here, on the main thread.
    if (handedOver) {
        const double w = bitmap->width(), h = bitmap->height();
        if (W_ != 0 && H_ != 0) {
            bitmap = BitmapEffects::changeSize(*bitmap, W_, H_, keepRatio_, fit_);
        } else if (W_ != 0) {
            // The free side follows the picture's proportions: 400 x 200 with W_ at 100 gives an
            // H_ of 50. The result stays in H_, so later reloads use a fixed box.
            H_ = w > 0 ? h * W_ / w : 0;
            bitmap = BitmapEffects::changeSize(*bitmap, W_, H_, keepRatio_, fit_);
        } else if (H_ != 0) {
            W_ = h > 0 ? w * H_ / h : 0;
            bitmap = BitmapEffects::changeSize(*bitmap, W_, H_, keepRatio_, fit_);
        } else {
            // The watermark, blur and gray steps change the bitmap, and releasePixels disposes it
            // later, while the handed-over one is needed again for a reload.
            bitmap = bitmap->clone();
            W_ = w;
            H_ = h;
        }
        // No retry follows, because the same bitmap would give the same result.
        if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0) {
            platform::trace("LightImage: the handed-over picture is empty");
            loading_ = false;
            return;
        }
        // Only this path blurs here; for the others the blur value went to the workers with the
        // decode job.
        if (blur > 0) BitmapEffects::blur(*bitmap, blur, 1);
    }
    // 6.
    if (auto& mark = waterMarkBitmap(); mark && watermark_) {
        // The mark is fitted whole inside the picture with its proportions kept. It is drawn
        // before the gray step, so it turns gray too.
        auto fitted = BitmapEffects::changeSize(*mark, bitmap->width(), bitmap->height(), true, true);
        if (fitted) platform::drawBitmapInto(*bitmap, *fitted, platform::Matrix{}, 1, nullptr, true);
    }
    // 7.
    if (grayScaledImage) BitmapEffects::setGrayScale(bitmap);
    // 8.
    shown_ = bitmap;
    // The holder lets the next load remove the picture without touching the background drawn in
    // the element's own graphics.
    auto holder = platform::Container::create();
    holder->addChild(platform::Bitmap::create(bitmap, true));
    addChild(holder);
    shownHolder_ = holder;
    // 9.
    if ((acitvateAnimation && animated) || (!fromCache_ && animatedIfLoaded)) {
        // A fresh download fades in through animatedIfLoaded even when acitvateAnimation is off; a
        // cached picture needs both acitvateAnimation and animated.
        setAlpha(0);
        AnimData::fadeIn(sharedAs<LightImage>(), {}, animateSpeed);
    }
    // 10.
    loading_ = false;
    // Sent last, so a listener sees isLoading() as false and may start another load without its
    // loading_ flag being overwritten.
    dispatchEvent(platform::Event(platform::Event::COMPLETE));
}

void LightImage::failed() {
    // loading_ is left alone, so isLoading() stays true during the wait for the retry.
    dispatchEvent(platform::Event(u"unload"));
    // A copy in the cache that will not decode would fail for ever: it goes, so the retry
    // downloads it anew.
    if (decodingDownload_ && URL) URLSaver::deletFileIfExists(*URL);
    // Cleared so that a later failure to download does not delete a cached file.
    decodingDownload_ = false;
    // The service's own retry gives way to ours.
    dropDownload();
    platform::clearTimeout(restart_);
    std::weak_ptr<LightImage> weak = sharedAs<LightImage>();
    restart_ = platform::setTimeout(
        [weak] {
            if (auto self = weak.lock()) {
                self->restart_ = 0;
                self->startLoading();
            }
        },
        retryDelay);
}

void LightImage::dropDownload() {
    if (!request_) return;
    // The member is emptied before the cancel, so a nested call finds nothing to do. The local
    // pointer also keeps the request alive when this runs inside its own event.
    auto request = std::move(request_);
    request->cansel();
    request->removeAllEventListeners();
}

void LightImage::releasePixels() {
    // getBitmapData hands out this same object, so a caller who keeps it holds a disposed bitmap
    // after this.
    if (shown_) {
        shown_->dispose();
        shown_.reset();
    }
}

void LightImage::onRemoved() {
    if (receiver_) {
        wrokersJob::WorkerFunctions::removeFunction(receiver_);
        receiver_.reset();
    }
    platform::clearTimeout(restart_);
    restart_ = 0;
    // Raw bytes are not kept off the stage, so on return onAdded reloads only an address or a
    // handed-over bitmap.
    bytes_.reset();
    releasePixels();
    if (shownHolder_) {
        Obj::remove(shownHolder_.get());
        shownHolder_.reset();
    }
    // The download goes on into the cache; the element only stops hearing it.
    if (request_) {
        request_->removeAllEventListeners();
        leftRunning_ = std::move(request_);
    }
}

void LightImage::onAdded() {
    // Back on the stage after its pixels went: the picture loads again (from the cache).
    if (setUpOnce_ && (URL || bytes_ || handedBitmap_)) startLoading();
}

void LightImage::addWaterMark(const String& watermarkTarget) {
    // The mark is read when a picture is drawn, so pictures already on display do not change until
    // their next load.
    DeviceImage::loadFile([] { waterMarkBitmap() = DeviceImage::imageBitmapData; },
                          platform::files::toPath(watermarkTarget));
}

void LightImage::resetForTests() {
    acitvateAnimation = true;
    waterMarkBitmap().reset();
}

}  // namespace appManager::displayContentElemets
