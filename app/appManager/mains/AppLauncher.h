#pragma once
// Puts the app on a stage: registers the shell's classes, installs the shaper as the artwork's
// text hook (so the file keeps its Persian labels in logical order), loads the artwork and
// builds its document, which starts the app as it reaches the stage.
#include <filesystem>
#include <memory>

#include "platform/artwork/Artwork.h"
#include "platform/display/Stage.h"

class Velandra;

namespace appManager::mains {

class AppLauncher {
  public:
    // Data/velandra.xml in the application folder.
    static std::filesystem::path artworkPath();
    // Registers the classes and the text hook, then reads the file; throws ArtworkError for a
    // file that cannot be read or is malformed.
    static std::shared_ptr<platform::Artwork> loadArtwork(const std::filesystem::path& file = artworkPath());
    // Takes the artwork's colour and frame rate for the stage, builds the document and adds it
    // to the stage. Null, with a log line, when the document is not a Velandra.
    static std::shared_ptr<Velandra> start(platform::Stage& stage,
                                           const std::shared_ptr<platform::Artwork>& art);
};

}  // namespace appManager::mains
