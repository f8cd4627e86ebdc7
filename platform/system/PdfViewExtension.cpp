/*
 * Finds the PDF view service by class name and supplies a double that keeps each view it creates,
 * so a test can inspect the view after the app has dropped it.
 */
#include "platform/system/PdfViewExtension.h"

#include "platform/core/Error.h"

namespace platform {

std::shared_ptr<PdfViewExtension> PdfViewExtension::find(StringView className) {
    return std::dynamic_pointer_cast<PdfViewExtension>(NativeExtensions::find(className));
}

void ScriptedPdfView::dispose() {
    // The state changes before the possible throw, so a failed dispose still leaves the view
    // marked disposed and hidden.
    disposed = true;
    shown = false;
    if (failDispose) throw TextError(u"The PDF view could not be disposed of");
}

bool ScriptedPdfViewer::isSupported() {
    if (failSupportQuery) throw TextError(u"The PDF extension failed to answer");
    return supported;
}

std::shared_ptr<PdfView> ScriptedPdfViewer::createView(const PdfViewOptions& options) {
    auto view = std::make_shared<ScriptedPdfView>(options);
    views.push_back(view);
    return view;
}

std::shared_ptr<ScriptedPdfViewer> ScriptedPdfViewer::install(const String& serviceClass,
                                                              const String& builderClass) {
    auto service = std::make_shared<ScriptedPdfViewer>();
    NativeExtensions::add(serviceClass, service);
    // Registered only so that the name is found; it defines no calls.
    NativeExtensions::add(builderClass, std::make_shared<NativeExtension>());
    return service;
}

}  // namespace platform
