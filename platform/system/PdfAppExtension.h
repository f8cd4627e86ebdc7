#pragma once
// "Open a PDF in an installed app" on Android: hands a local PDF file to an app that can show
// it, and says whether there was one. An extension of another vendor, looked up in
// NativeExtensions by class name and instantiated through its factory; the desktop registers
// none. ScriptedPdfApp is the double tests register.
#include <memory>
#include <vector>

#include "platform/system/NativeExtensions.h"

namespace platform {

class PdfAppExtension : public NativeExtension {
  public:
    // True when an installed app took the file.
    virtual bool openWithInstalledApp(const String& nativePath) = 0;

    // A new instance of the class of that name, when the class makes this kind; nullptr
    // otherwise.
    static std::shared_ptr<PdfAppExtension> create(StringView className);
};

class ScriptedPdfApp : public PdfAppExtension {
  public:
    bool openWithInstalledApp(const String& nativePath) override;

    // Shared by every instance the installed class makes.
    struct Script {
        bool hasReader = true;
        std::vector<String> opened;  // every path handed over
        int instances = 0;
    };
    explicit ScriptedPdfApp(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    // Registers the class with a factory making doubles on one script; returns the script.
    static std::shared_ptr<Script> install(const String& className);

  private:
    std::shared_ptr<Script> script_;
};

}  // namespace platform
