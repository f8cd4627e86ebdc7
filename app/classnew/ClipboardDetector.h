#pragma once
// The bridge through which the web pages shown in the app ask for media: a page puts one
// address on the clipboard; while this clip is on the stage it reads the clipboard every frame
// and acts on a new text by its ending, tested in this order: "mp4" opens the video in the
// media viewer, "mp3" downloads the music into the user's "Zerimo/Music", "html" opens the
// page in the system browser, "pdf" opens the file in the media viewer. A handled text is
// replaced by a single blank. Only one line holding http or https addresses (several joined
// by "|") of at most 2048 characters counts; the clipboard's contents are never logged.
#include <memory>
#include <optional>

#include "platform/core/String.h"
#include "platform/display/Clip.h"

namespace classnew {

class ClipboardDetector : public platform::Clip {
  public:
    static constexpr size_t maxCommandLength = 2048;
    enum class Command { None, Video, Music, Web, Pdf };

    // The last video address taken from the clipboard; Downloader saves it.
    static inline std::optional<platform::String> saveVideoURL;

    // What a clipboard text asks for; None for anything that is not a command.
    static Command commandOf(platform::StringView text);
    // The first address of a "|"-joined command.
    static platform::String firstAddress(platform::StringView text);
    // Downloads an address into a folder under the user's home (made when missing); the
    // completion hint shows even after the asking clip has gone.
    static void downloadInto(const platform::String& address, const platform::String& folder,
                             const platform::String& doneText, int doneMs);

    ClipboardDetector() = default;
    ~ClipboardDetector() override;
    void onConstructed() override;

    bool polling() const { return polling_; }
    static void resetForTests();

  private:
    void start();
    void stop();
    void poll();
    void read(std::optional<platform::String> text);
    void act(Command command, const platform::String& text);

    bool polling_ = false;
    bool reading_ = false;
    std::optional<platform::String> last_;
    platform::ListenerHandle frame_, added_, removed_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace classnew
