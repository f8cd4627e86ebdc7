#pragma once
// A page of the maker's site in the embedded web view, placed over the page area at the end of
// every frame and shown only while the page is drawn whole (not fading or sliding in or out
// with its container) and nothing of the app covers it. It keeps its own back history:
// "back_mc" (shown while the view can go back) and the back and Home keys step back inside the
// view before the shell sees them. "preloader_mc" shows while a location loads, and hides once the
// load has ended in any way; a failed load
// leads to the page "NoNet". The page table names it by the artwork class "WebViewPage1".
//
// Artwork parts: "area_mc" (the page area, for the covered test), "back_mc", "preloader_mc".
// "back_mc", "preloader_mc" and "downloader_mc" stand in the footer strip below the view and
// follow the page area's bottom as the window's height changes.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/contents/PageData.h"
#include "app/contents/interFace/DisplayPageInterface.h"
#include "platform/display/Clip.h"
#include "platform/display/Geometry.h"
#include "platform/media/WebView.h"

namespace Skyvane::Pages {

class WebViewPage : public platform::Clip, public contents::interFace::DisplayPageInterface {
  public:
    static constexpr const char16_t* startFailureText = u"اتصال خود را به اینترنت بررسی نمایید";
    static constexpr int startFailureMs = 5000;

    // A rectangle of screen units (origin at the top left of the visible area) in device
    // pixels: scaled, each side rounded half up, cut at the left and top edges (nothing when it
    // lies wholly beyond one) and at the surface's right and bottom.
    static std::optional<platform::Rect> devicePixels(const platform::Rect& screenUnits, double scale,
                                                      double surfaceWidth, double surfaceHeight);
    // A rectangle of screen units in stage coordinates.
    static platform::Rect onStage(const platform::Stage& stage, const platform::Rect& screenUnits);
    // Device pixels per design unit of the stage now.
    static double stageScale(const platform::Stage& stage);
    // On the stage and drawn as it stands at rest: every object of its chain shown and none
    // faded. A page whose container fades it in or out is not where its view would be, and a
    // native view cannot fade with it.
    static bool drawnWhole(const platform::DisplayObject& object);

    WebViewPage() = default;
    ~WebViewPage() override;
    void onConstructed() override;
    void setUp(std::shared_ptr<contents::PageData> pageData) override;

    // The page area in device pixels, from the configured page rectangle and the stage's
    // present scale; nothing while off the stage or wholly off the screen.
    std::optional<platform::Rect> areaRectangle() const;
    void back();

    const std::shared_ptr<platform::WebView>& view() const { return view_; }
    const std::shared_ptr<contents::PageData>& pageData() const { return pageData_; }

  private:
    void createView();
    void startFailed();
    void everyFrame();
    void onKey(platform::Event& e);
    void unload(bool closePopUp);
    void request(const platform::String& id, int32_t level);
    void placeStrip();
    // Nothing of the app lies over the centre of the page area or over any part of the view.
    // Kept while the display counter, the target and the area stand still: the hit tests walk
    // the app's layers, and a still page asks every frame.
    bool uncovered();

    std::shared_ptr<contents::PageData> pageData_;
    std::shared_ptr<platform::WebView> view_;
    std::shared_ptr<platform::DisplayObject> area_, back_, preloader_;
    // The controls of the footer strip below the view, with their y at the design size.
    std::vector<std::pair<std::shared_ptr<platform::DisplayObject>, double>> strip_;
    platform::ListenerHandle frame_, removed_, key_;
    bool unloaded_ = false;
    bool locationSeen_ = false;  // till then the busy clip stays as the artwork places it
    struct CoverAnswer {
        uint64_t version = 0;  // 0: none kept
        const platform::DisplayObject* target = nullptr;
        platform::Rect area;
        bool uncovered = false;
    } cover_;
};

}  // namespace Skyvane::Pages
