#pragma once
// The page "GoWeb": shows the address last handed to Velandra.navigateToURL in one web view
// shared by the class, over the page area (below the title band, whose back and home buttons
// stay free, and above the footer strip). It is attached while the page is drawn whole and
// reachable by the pointer, and detached while it fades in or out or something of the app
// covers any part of the view.
#include <memory>

#include "app/contents/interFace/PageContentBaseClass.h"
#include "platform/display/Geometry.h"
#include "platform/display/Container.h"
#include "platform/media/WebView.h"

namespace iVOTRA::ui::pages {

class InlineURL : public contents::interFace::PageContentBaseClass {
  public:
    static constexpr const char16_t* waitTitle = u"لطفا صبر کنید ...";
    static constexpr const char16_t* contactTitle = u"تماس با ما";
    static constexpr const char16_t* errorText = u"خطا در اتصال به اینترنت";
    static constexpr int errorMs = 5000;

    // The web view of the class; none until a page sets up.
    static inline std::shared_ptr<platform::WebView> webView;
    // A title to show once the address has loaded.
    static inline platform::String title;

    InlineURL();
    ~InlineURL() override;
    void setUp(std::shared_ptr<contents::PageData> pageData) override;
    void UnLoad(platform::Event* event) override;

    // The view's place in screen units (origin at the visible area's top left).
    static platform::Rect viewArea();
    static void resetForTests();

  private:
    void everyFrame();
    void loaded();
    void failed();
    void requestTitle(const platform::String& text);
    void dropView();

    std::shared_ptr<platform::Shape> surface_;
    platform::ListenerHandle frame_, complete_, error_;
    bool unloaded_ = false;
};

}  // namespace iVOTRA::ui::pages
