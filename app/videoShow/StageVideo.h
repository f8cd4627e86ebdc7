#pragma once
// A video where the native media player is not available (the desktop, or a phone without
// the extension). For a web address, a small page with one video element is written into the
// embedded web view, which is kept over the container's place every frame and taken away while
// something of the app covers the place. A local file on the desktop or Android is left to the
// system: a press on the place opens it in the default application. On iOS a local file is
// loaded into the web view itself.
#include <limits>
#include <memory>
#include <optional>

#include "platform/display/Container.h"
#include "platform/media/WebView.h"

namespace videoShow {

class StageVideo : public platform::Container {
  public:
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    static constexpr const char16_t* STAGE_VIDEO_URL = u"STAGE_VIDEO_URL";

    explicit StageVideo(double Width = 0, double Height = 0);
    ~StageVideo() override;

    void loadThiwVideo(const platform::String& videoURL, bool autoPlay = true, double Width = NaN,
                       double Height = NaN, std::optional<platform::String> videoExtention = std::nullopt);
    void unLoad();

    bool userNativeStageWiew = false;
    double W = 0, H = 0;
    platform::String correctedURL;
    platform::String videoHTML;
    const std::shared_ptr<platform::WebView>& webView() const { return web_; }

    // The page for an address: the template with the address, escaped as an attribute value.
    static platform::String pageFor(const platform::String& address);
    // The viewport of a stage rectangle in the native window's pixels (the desktop).
    static platform::Rect toWindow(const platform::Rect& bounds, double stageW, double stageH, double windowW,
                                   double windowH);

  private:
    void place();
    void startPlacement();
    void makeWeb();
    void openLocal();

    std::shared_ptr<platform::WebView> web_;
    platform::ListenerHandle removed_, added_, frame_, press_;
};

}  // namespace videoShow
