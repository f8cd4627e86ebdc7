/*
 * Brings the app up in two calls that depend on each other: loadArtwork registers the classes and
 * installs the text hooks before it reads the file, and start then builds the document from the
 * artwork that call returned. The stage gets its colour and frame rate before the document joins
 * it, since the app starts running at that moment.
 */
#include "app/appManager/mains/AppLauncher.h"

#include "app/UnicodeStatic.h"
#include "app/Velandra.h"
#include "platform/display/TextField.h"
#include "platform/core/Trace.h"
#include "platform/system/PlatformInfo.h"

namespace appManager::mains {

std::filesystem::path AppLauncher::artworkPath() {
    return platform::PlatformInfo::applicationDirectory() / "Data" / "velandra.xml";
}

std::shared_ptr<platform::Artwork> AppLauncher::loadArtwork(const std::filesystem::path& file) {
    Velandra::registerClasses();
    platform::Artwork::setTextHook([](platform::StringView text) { return UnicodeStatic::convert(text); });
    // Paragraphs are broken into lines by measured widths and justified, as pages lay them out.
    platform::Artwork::setParagraphHook([](platform::TextField& field, platform::StringView text) {
        UnicodeStatic::htmlText(field, text, false, false, true);
    });
    return platform::Artwork::load(file.string());
}

std::shared_ptr<Velandra> AppLauncher::start(platform::Stage& stage,
                                             const std::shared_ptr<platform::Artwork>& art) {
    if (!art) return nullptr;
    // Must come before createDocument: code run by the new document looks symbols up through
    // Artwork::current(), as AppWithContent does for its developer page.
    platform::Artwork::setCurrent(art);
    stage.color = art->background;
    stage.frameRate = art->frameRate;
    auto document = std::dynamic_pointer_cast<Velandra>(art->createDocument());
    if (!document) {
        platform::warn("AppLauncher: the artwork's document symbol is not linked to Velandra");
        return nullptr;
    }
    stage.addChild(document);
    return document;
}

}  // namespace appManager::mains
