#pragma once
// The phone's native PDF view: floats above the app at a rectangle in device pixels. An
// extension looked up in NativeExtensions by class name (the PDF service and its view
// builder); the desktop registers none. ScriptedPdfViewer is the double tests register.
#include <memory>
#include <vector>

#include "platform/display/Geometry.h"
#include "platform/system/NativeExtensions.h"

namespace platform {

// What a view shows and offers.
struct PdfViewOptions {
    String path;  // a native file path or a web address
    bool showDoneButton = false;
    bool showTitle = false;
    int fitMode = 1;          // 1: fit the page width
    int scrollDirection = 1;  // 1: pages follow each other vertically
    bool showSearch = true;
    bool showExport = true;
};

class PdfView {
  public:
    virtual ~PdfView() = default;
    virtual void setViewport(const Rect& px) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void dispose() = 0;
};

class PdfViewExtension : public NativeExtension {
  public:
    virtual bool isSupported() = 0;
    virtual std::shared_ptr<PdfView> createView(const PdfViewOptions& options) = 0;

    static std::shared_ptr<PdfViewExtension> find(StringView className);
};

class ScriptedPdfView : public PdfView {
  public:
    explicit ScriptedPdfView(PdfViewOptions options) : options(std::move(options)) {}
    void setViewport(const Rect& px) override { viewports.push_back(px); }
    void show() override {
        ++shows;
        shown = true;
    }
    void hide() override {
        ++hides;
        shown = false;
    }
    void dispose() override;

    PdfViewOptions options;
    std::vector<Rect> viewports;
    int shows = 0, hides = 0;
    bool shown = false;
    bool disposed = false;
    bool failDispose = false;  // dispose throws (once it has noted the call)
};

class ScriptedPdfViewer : public PdfViewExtension {
  public:
    bool isSupported() override;
    std::shared_ptr<PdfView> createView(const PdfViewOptions& options) override;

    bool supported = true;
    bool failSupportQuery = false;
    std::vector<std::shared_ptr<ScriptedPdfView>> views;
    std::shared_ptr<ScriptedPdfView> lastView() const { return views.empty() ? nullptr : views.back(); }

    // Registers the double under the service class name and a plain class object under the
    // view builder's name; returns the service.
    static std::shared_ptr<ScriptedPdfViewer> install(const String& serviceClass, const String& builderClass);
};

}  // namespace platform
