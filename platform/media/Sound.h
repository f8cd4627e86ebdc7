#pragma once
// A sound loaded from a local file or an http(s) address. Loading is progressive: the sound
// can be played, and its samples extracted, while the rest is still arriving. Events come on
// the frame loop's thread: "open", "progress" (ProgressEvent), then "complete" or "ioError"
// (ErrorEvent). Dropping the Sound stops its loading; its channels play on with what arrived.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/events/EventDispatcher.h"
#include "platform/events/ServiceEvents.h"
#include "platform/media/SoundChannel.h"
#include "platform/media/SoundTransform.h"

namespace platform {

class Sound : public EventDispatcher {
public:
    // Samples are decoded to stereo at this rate whatever the file's own.
    static constexpr int SAMPLE_RATE = 44100;

    static std::shared_ptr<Sound> create() { return std::shared_ptr<Sound>(new Sound()); }
    // Made and loading at once.
    static std::shared_ptr<Sound> create(const String& url);
    ~Sound() override;

    // Accepts http://, https://, file:// and local paths (relative ones from the working
    // folder). Other schemes, missing files and data that is not sound end in "ioError".
    // One load per Sound: a second call is refused with a trace line.
    void load(const String& url);
    // Stops loading; what has arrived stays playable and the length stays where it got to.
    void close();

    const String& url() const { return url_; }
    // Length in ms of what has been decoded: the whole sound once "complete" has come.
    double length() const;
    double bytesLoaded() const { return bytesLoaded_; }
    double bytesTotal() const { return bytesTotal_; }
    bool isLoaded() const { return state_ == State::Loaded; }
    bool failed() const { return state_ == State::Failed; }

    // Plays from startTime ms; `loops` is the number of times the sound is played in all (0 and
    // 1 both mean once), each pass starting again at startTime. Gives no channel (null) when
    // the sound was never loaded or failed before any sample came, or when
    // SoundMixer::MAX_CHANNELS channels already play.
    std::shared_ptr<SoundChannel> play(double startTime = 0, int loops = 0,
                                       const SoundTransform& transform = {});

    // Appends up to `length` sample frames of the decoded sound (44100 a second, stereo) to
    // target as little-endian 32-bit floats, left then right, from frame `startPosition`; a
    // negative start goes on where the previous extract ended. Gives the number of frames
    // written (fewer near the end, or while the sound still loads).
    double extract(std::vector<uint8_t>& target, double length, double startPosition = -1);

    struct Loader;

private:
    enum class State { Idle, Loading, Loaded, Failed };
    Sound();
    void poll();
    void fail(const std::string& why);
    void endLoading();

    String url_;
    State state_ = State::Idle;
    double bytesLoaded_ = 0;
    double bytesTotal_ = 0;
    double extractNext_ = 0;
    bool openSent_ = false;
    std::string pendingError_;
    std::unique_ptr<Loader> loader_;
};

}  // namespace platform
