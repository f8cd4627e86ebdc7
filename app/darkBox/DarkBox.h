#pragma once
// The full-screen media viewer: one instance placed in the document clip (instance "dark",
// a symbol linked to "darkBox.DarkBox") registers itself in ME, and callers work through the
// static operations. While it is visible it takes the back and home keys before every other
// listener (priority 100000) and closes.
//
// Artwork of the viewer symbol, direct children by instance name:
//   banner_mc      required; the top banner (its height is the top of the display area)
//   title_mc       required; the title line: a clip holding the text field "text_txt"
//   close_mc       required; the close button
//   download_mc    required; the download button (shown only with a download callback)
//   next_mc, prev_mc  required; the arrows (with right to left, next_mc moves forward)
//   back_mc        required; the background, stretched over the viewer; a quick tap closes
//   wait_mc        required; the busy indicator
//   percent_mc     required; the download progress bar (its width is the fraction shown)
//   AutoQ_mc, HQ_mc, MQ_mc, LQ_mc  optional; video quality buttons, frame 1 off, frame 2 chosen
//   Watermarkdark_mc  optional; a watermark, transparent to the pointer
// and, found by class, one each of FlatImage, PanoramaImage, SphereImage and BinaryFile
// (required) and at most one darkBox.VideoImage. The players (videos, PDF files, web
// addresses) come through the hooks of ViewerPlayers.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/darkBox/DefaultImage.h"
#include "app/darkBox/ImageFile.h"
#include "app/darkBox/ViewerPlayers.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"
#include "platform/storage/Files.h"

namespace darkBox {

class DarkBox : public platform::Clip {
  public:
    using Callback = std::function<void()>;
    // A release on the background within this many ms of the press closes the viewer.
    static constexpr double quickTapLimit = 100;

    DarkBox();
    ~DarkBox() override;
    void onConstructed() override;

    static DarkBox* ME();

    // Throws "You should sat the StageManager to use DarkBox.\n\n\n" before screen fitting is
    // set up, and then changes nothing.
    static void setUp(const platform::Rect& newSize,
                      platform::String noNetHintText = u"No Internet Connection Available",
                      platform::String noImageHereText = platform::String(),
                      Callback downloadFunction = nullptr, bool titleInFullLine = false,
                      bool RightToLeft = true, bool activateAutoSize = true);
    static void show(const std::vector<std::shared_ptr<ImageFile>>& Images, uint32_t currentIndex = 0,
                     Callback onClosed = nullptr);
    static void hide();
    // Visible, also while it fades out after a close.
    static bool isOpen();
    static std::shared_ptr<ImageFile> currentMedia();
    static uint32_t getCurrentImageIndex();
    // Saves the current item's file: on the desktop into the desktop folder, never over an
    // earlier file; elsewhere into the photo gallery.
    static void saveCurrentImageToGallery();
    // Write-only: the native player's bandwidth checking.
    static void checkBandWidth(bool value);

    // Where the last desktop save went (empty before one), for tests.
    static const platform::files::Path& lastSavedFile();

    // The display area in the viewer's own coordinates (below the banner).
    const platform::Rect& displayArea() const { return area_; }
    const platform::String& titleText() const { return titleText_; }
    uint32_t quality() const { return quality_; }

    // The parts, for tests and screenshots.
    const std::shared_ptr<DefaultImage>& flatBox() const { return flat_; }
    const std::shared_ptr<DefaultImage>& panoramaBox() const { return panorama_; }
    const std::shared_ptr<DefaultImage>& sphereBox() const { return sphere_; }
    const std::shared_ptr<DefaultImage>& binaryBox() const { return binary_; }
    const std::shared_ptr<DefaultImage>& webBox() const { return web_; }
    const std::shared_ptr<DefaultImage>& videoBox() const { return video_; }
    const std::shared_ptr<platform::DisplayObject>& waitIndicator() const { return wait_; }
    const std::shared_ptr<platform::DisplayObject>& progressBar() const { return percent_; }
    const std::shared_ptr<platform::DisplayObject>& forwardArrow() const { return forward_; }
    const std::shared_ptr<platform::DisplayObject>& backwardArrow() const { return backward_; }
    ViewerPlayer* nativePlayer() const { return native_.get(); }
    ViewerPlayer* webVideoPage() const { return stageVideo_.get(); }

    static void resetForTests();

  private:
    void layout(const platform::Rect& R);
    void placement();
    void goTo(int64_t index);
    void hideEverything();
    void loadItem(const std::shared_ptr<ImageFile>& item);
    void showItem(const std::shared_ptr<ImageFile>& item);
    void closeViewer();
    void setTitle(const platform::String& text);
    void layOutTitle();
    void chooseQuality(const platform::DisplayObject* button);
    void resetQualities();
    void swipe(bool forward);
    void onKey(platform::Event& e);
    void findBoxes();
    void makeWebBox();
    void setBusy(bool on);
    void listenTo(const std::shared_ptr<ImageFile>& item);
    void stopListening();
    void playVideo(const std::shared_ptr<ImageFile>& item);
    void dropPlayer(std::unique_ptr<ViewerPlayer>& player);

    std::shared_ptr<platform::DisplayObject> banner_, close_, download_, next_, prev_, back_, wait_, percent_;
    std::shared_ptr<platform::Container> titleMC_;
    std::shared_ptr<platform::TextField> titleField_;
    std::vector<std::shared_ptr<platform::Clip>> qualities_;  // AutoQ, HQ, MQ, LQ (absent ones left out)
    std::shared_ptr<platform::DisplayObject> forward_, backward_;
    platform::ListenerHandle forwardClick_, backwardClick_;

    std::vector<std::shared_ptr<ImageFile>> items_;
    uint32_t index_ = 0;
    Callback onClosed_;
    platform::Rect area_;
    double titleWidth_ = 0;
    platform::String titleText_;
    uint32_t quality_ = 0;
    double pressTime_ = -1;
    platform::ListenerHandle keyHandle_;

    std::shared_ptr<DefaultImage> flat_, panorama_, sphere_, binary_, web_, video_;
    std::unique_ptr<ViewerPlayer> native_, stageVideo_;
    std::weak_ptr<ImageFile> listened_;
    std::vector<platform::ListenerHandle> itemListeners_;
};

}  // namespace darkBox
