#pragma once
// The native PDF view of the Nexaro family, over a white place of the app. The view floats
// above the app at the place in device pixels, worked out every frame, and is hidden while
// something of the app covers the place. The class set-up checks the application descriptor
// for what the PDF extension needs (cautions in the log only) and finds out whether the
// extension (platform::PdfViewExtension) is usable; on the desktop none is registered.
#include <memory>
#include <optional>

#include "platform/display/Container.h"
#include "platform/system/PdfViewExtension.h"

namespace nativeClasses::pdfReader {

class NexaroPDFReader : public platform::Container {
  public:
    // The extension's classes and the descriptor entries it asks for.
    static inline platform::String serviceClass = u"com.nexaro.pdfreader.PDFReader";
    static inline platform::String builderClass = u"com.nexaro.pdfreader.PDFViewBuilder";
    static inline platform::String pdfExtensionId = u"com.nexaro.pdfreader";
    static inline platform::String coreExtensionId = u"com.nexaro.core";
    static inline platform::String androidSupportExtensionId = u"com.nexaro.androidsupport";
    static inline platform::String activityClass = u"com.nexaro.pdfreader.PDFViewActivity";
    static inline platform::String fileProviderSuffix = u".nexaro.pdfreader.provider";
    static inline platform::String providerPathsResource = u"@xml/nexaro_pdfreader_paths";

    static inline bool satUp = false;
    static inline bool isSupport = false;
    static inline double scl = 0;
    static inline double deltaX = 0, deltaY = 0;

    // Once; a second call does nothing.
    static void setUp();

    NexaroPDFReader(double W, double H);
    ~NexaroPDFReader() override;

    // A native file path or a web address.
    void openPDF(const platform::String& path);
    void dispose();

    bool isShowing = false;
    std::optional<platform::Rect> lastArea;
    // The device rectangle of the place, cut to the screen; none when it lies wholly off it.
    std::optional<platform::Rect> area();
    const std::shared_ptr<platform::PdfView>& view() const { return view_; }

    // The Android and iOS lines the descriptor is checked for, as logged.
    static std::vector<platform::String> androidLines();
    static std::vector<platform::String> iosLines();

    static void resetForTests();

  private:
    void update();
    std::shared_ptr<platform::PdfView> view_;
    platform::ListenerHandle frameHandle_;
};

}  // namespace nativeClasses::pdfReader
