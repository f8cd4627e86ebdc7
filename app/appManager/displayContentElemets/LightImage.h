#pragma once
// The app's image element: one picture from a web address, a local file, raw image bytes or a
// ready bitmap, drawn once at the size of its box. Web pictures go through the download cache,
// decoding and resizing run on the background workers; a download that found no internet, or a
// picture that would not decode, is tried again 10 s later, for as long as it takes.
//
// The box, per side: -1 leaves the side free (it follows the picture), 0 takes the element's
// displayed size (so a placeholder drawn in the artwork lends its size), anything else sets it.
// In fit mode (loadInThisArea, or an instance name holding "_full") the whole picture fits in
// the box with transparent margins; otherwise it covers the box and the overflow is cut off.
//
// Sends "complete" once the picture shows, "unload" when a load failed (before the retry), and
// a bubbling IMAGE_SELECTED on a tap. Leaving the stage drops the pending work and the pixels;
// coming back loads again (from the cache).
#include <cstdint>
#include <memory>

#include "app/appManager/displayContentElemets/Image.h"
#include "app/wrokersJob/WorkerFunctions.h"
#include "platform/core/Bytes.h"
#include "platform/display/BitmapData.h"
#include "platform/system/Timer.h"

namespace netManager::urlSaver {
class URLSaver;
}

namespace appManager::displayContentElemets {

class LightImage : public Image {
  public:
    static constexpr const char16_t* _full = u"_full";
    // How long a failed load waits before it starts again.
    static constexpr double retryDelay = 10000;

    // The fade-in switch for every element of the app.
    static inline bool acitvateAnimation = true;

    explicit LightImage(uint32_t BackColor = 0, double BackAlpha = 0);
    ~LightImage() override;

    void setUp(const platform::String& imageURL, bool loadInThisArea = false, double imageW = 0,
               double imageH = 0, double X = 0, double Y = 0, bool keepRatio = true) override;
    void setUpBytes(const platform::Bytes& imageBytes, bool loadInThisArea = false, double imageW = 0,
                    double imageH = 0, double X = 0, double Y = 0, bool copyBytes = false,
                    bool keepRatio = true);
    void setUpBytes(std::shared_ptr<platform::Bytes> imageBytes, bool loadInThisArea = false,
                    double imageW = 0, double imageH = 0, double X = 0, double Y = 0, bool copyBytes = false,
                    bool keepRatio = true);
    void setUpBitmapData(std::shared_ptr<platform::BitmapData> imageBitmap, bool loadInThisArea = false,
                         double imageW = 0, double imageH = 0, double X = 0, double Y = 0,
                         bool copyBitmap = false, bool keepRatio = true);
    void setUp2(bool doAnimation = true) { animated = doAnimation; }

    // The box of the next load.
    void changeSize(double newWidth = 0, double newHeight = 0);
    std::shared_ptr<platform::BitmapData> getBitmapData() const { return shown_; }
    bool isLoading() const { return loading_; }
    // The box times the scale; a free side reports the displayed size.
    double width() const;
    double height() const;
    // Write-only: draw the app-wide watermark over this picture (when one is loaded).
    void watermark(bool on) { watermark_ = on; }

    // Reads a picture file and keeps it as the watermark drawn over every element's picture.
    static void addWaterMark(const platform::String& watermarkTarget);
    static std::shared_ptr<platform::BitmapData>& waterMarkBitmap();

    void startLoading();

    bool animated = true;
    bool animatedIfLoaded = true;
    double animateSpeed = 0;
    double blur = 0;
    bool grayScaledImage = false;

    // The retry that is waiting (0 for none), for tests.
    platform::TimerId restartTimer() const { return restart_; }
    bool fromCache() const { return fromCache_; }

    static void resetForTests();

  private:
    void setUpFrom(bool hasAddress, const platform::String& imageURL, bool loadInThisArea, double imageW,
                   double imageH, double X, double Y, bool keepRatio);
    void onDownloaded(const platform::String& localFile, bool wasLoadedBefor);
    void decode(const platform::String& fileURL);
    void onAnswer(wrokersJob::WorkerFunctions::Answer& answer);
    void showBitmap(std::shared_ptr<platform::BitmapData> bitmap, bool handedOver);
    void failed();
    void dropDownload();
    void releasePixels();
    void onRemoved();
    void onAdded();

    uint32_t backColor_;
    double backAlpha_;
    bool watermark_ = true;
    double W_ = 0, H_ = 0;
    bool fit_ = false;
    bool keepRatio_ = true;
    std::shared_ptr<platform::Bytes> bytes_;
    std::shared_ptr<platform::BitmapData> handedBitmap_;
    std::shared_ptr<platform::BitmapData> shown_;
    std::shared_ptr<platform::DisplayObject> shownHolder_;
    bool loading_ = false;
    bool fromCache_ = false;
    bool setUpOnce_ = false;
    bool decodingDownload_ = false;  // the decode in flight reads a downloaded copy
    std::shared_ptr<netManager::urlSaver::URLSaver> request_;
    // The download that was running when the element left the stage: no longer heard, not
    // cancelled, and heard again if the element comes back for the same address.
    std::shared_ptr<netManager::urlSaver::URLSaver> leftRunning_;
    void listen();
    wrokersJob::WorkerFunctions::Receiver receiver_;
    platform::TimerId restart_ = 0;
};

}  // namespace appManager::displayContentElemets
