/*
 * Creates PDF hand-over extensions by class name, and supplies a double whose instances all write
 * to one shared script, so a test can set the answer and read the paths without holding an
 * instance.
 */
#include "platform/system/PdfAppExtension.h"

namespace platform {

std::shared_ptr<PdfAppExtension> PdfAppExtension::create(StringView className) {
    return std::dynamic_pointer_cast<PdfAppExtension>(NativeExtensions::create(className));
}

bool ScriptedPdfApp::openWithInstalledApp(const String& nativePath) {
    script_->opened.push_back(nativePath);
    return script_->hasReader;
}

std::shared_ptr<ScriptedPdfApp::Script> ScriptedPdfApp::install(const String& className) {
    auto script = std::make_shared<Script>();
    NativeExtensions::add(className, std::make_shared<NativeExtension>(), [script] {
        ++script->instances;
        return std::make_shared<ScriptedPdfApp>(script);
    });
    return script;
}

}  // namespace platform
