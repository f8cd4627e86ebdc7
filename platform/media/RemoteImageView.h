#pragma once
// A strip that shows a remote picture, still or animated: PNG, JPEG or GIF fetched over HTTP,
// GIF frames played in a loop with their delays. The reply is only ever decoded as a picture:
// anything else (a page, a script, a broken file) shows nothing and leaves one trace line.
//
//   auto view = RemoteImageView::create(400, 60);   // the box; 0 x 0 shows the natural size
//   view->setSource(u"https://host/banner.gif?123");
//   view->addEventListener(Event::COMPLETE, ...);   // shown; ErrorEvent::IO_ERROR when not
//
// The picture is fitted into the box keeping its proportions and centred (scaleContent and
// maintainAspectRatio change that). Replies over maxBytes and pictures over the pixel caps are
// refused before they fill memory.
#include <memory>
#include <vector>

#include "platform/codec/Image.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Container.h"
#include "platform/net/HttpRequest.h"
#include "platform/system/Timer.h"

namespace platform {

class RemoteImageView : public Container {
  public:
    explicit RemoteImageView(double width = 0, double height = 0);
    static std::shared_ptr<RemoteImageView> create(double width = 0, double height = 0) {
        return std::make_shared<RemoteImageView>(width, height);
    }
    ~RemoteImageView() override;

    // Starts fetching (a fetch still running is dropped); an empty address clears the view.
    void setSource(const String& url);
    const String& source() const { return source_; }
    // Stops the fetch and the animation; what is shown stays.
    void close();

    void setBoxSize(double width, double height);
    double boxWidth() const { return boxW_; }
    double boxHeight() const { return boxH_; }
    bool scaleContent = true;
    bool maintainAspectRatio = true;
    bool smoothing = true;

    size_t maxBytes = size_t(8) << 20;
    codec::DecodeLimits limits{16'000'000, 40'000'000};
    // Where a redirect of the address may lead, and how long its fetch may take in all: a
    // picture of maxBytes at 70 kB a second.
    RedirectRule redirectRule = RedirectRule::Web;
    double totalTimeoutMs = 120000;
    double lowSpeedWindowMs = 15000;
    // GIF delays this short (or none) play at kDefaultDelayMs, as browsers do.
    static constexpr int kShortDelayMs = 10;
    static constexpr int kDefaultDelayMs = 100;

    bool loaded() const { return !frames_.empty(); }
    int frameCount() const { return int(frames_.size()); }
    int currentFrame() const { return current_; }  // 0-based
    // Delays in ms as played.
    std::vector<int> delays() const;
    int delayOf(int frame) const;
    // The bitmap that shows the picture (null before one is shown).
    const std::shared_ptr<Bitmap>& picture() const { return picture_; }

    Rect contentBounds() const override;

  private:
    void received();
    void failed(const std::string& why);
    void showFrame(int index);
    void schedule();
    void layout();
    void clearPicture();

    String source_;
    double boxW_, boxH_;
    std::shared_ptr<HttpRequest> request_;
    std::vector<codec::AnimationFrame> frames_;
    int current_ = 0;
    TimerId timer_ = 0;
    std::shared_ptr<Bitmap> picture_;
};

}  // namespace platform
