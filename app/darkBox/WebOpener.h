#pragma once
// The media viewer's box for PDF files and web addresses. A document goes to the native PDF
// view where it is supported; on Android a local file goes to an installed PDF app (NativePDF)
// or to the system, and the viewer closes; otherwise the embedded web view shows it over the
// box (on the desktop PDFs open in the web view's own PDF viewer).
#include <filesystem>
#include <memory>
#include <optional>

#include "app/darkBox/DefaultImage.h"
#include "platform/media/WebView.h"

namespace nativeClasses::pdfReader {
class NexaroPDFReader;
}

namespace darkBox {

class WebOpener : public DefaultImage {
  public:
    WebOpener();
    ~WebOpener() override;

    void setUp(const platform::Rect& area) override;
    void show(const platform::String& target = platform::String()) override;
    void hide() override;

    std::optional<std::filesystem::path> pdftarget;
    bool stageVewIsOpened = false;
    std::shared_ptr<nativeClasses::pdfReader::NexaroPDFReader> reader;
    const std::shared_ptr<platform::WebView>& myStageWeb() const { return web_; }

    // The box's place on the stage in the surface's pixels.
    platform::Rect viewport() const;

  private:
    void placeNow();
    void makeWeb();
    void openTarget();
    void frameStep();

    std::shared_ptr<platform::WebView> web_;
    platform::ListenerHandle added_, press_, frame_, removed_;
    bool hiddenOnce_ = false;
};

}  // namespace darkBox
