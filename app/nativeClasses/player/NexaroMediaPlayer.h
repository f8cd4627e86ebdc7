#pragma once
// The native media-player view of the Nexaro family, over a place of the app. The player is an
// invisible rectangle that the caller sizes and puts where the video belongs; the native view
// floats above the app at that place in device pixels, follows it every frame, shrinks to
// nothing while something of the app covers it, goes full screen when a portrait app's device
// is turned, and picks one of several "|"-joined quality addresses (best first) by a bandwidth
// test that is repeated every 10 s while the choice is automatic.
//
// The extension (platform::MediaPlayerExtension) is looked up by class name at setUp; on the
// desktop none is registered, so isSupports stays false and callers take their own paths.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/nativeClasses/player/BandwidthTester.h"
#include "platform/display/Container.h"
#include "platform/display/Stage.h"
#include "platform/system/MediaPlayerExtension.h"
#include "platform/system/Timer.h"

namespace nativeClasses::player {

class NexaroMediaPlayer : public platform::Container {
  public:
    // The extension's classes: the player service, its options and its notices.
    static inline platform::String serviceClass = u"com.nexaro.mediaplayer.MediaPlayer";
    static inline platform::String optionsClass = u"com.nexaro.mediaplayer.MediaPlayerOptions";
    static inline platform::String eventClass = u"com.nexaro.mediaplayer.MediaPlayerEvent";

    static inline bool isSupports = false;
    static inline bool checkBandWidth = true;
    // The viewport mapping, shared by every player.
    static inline double scl = 0;
    static inline double lastStageW = 0;
    static inline double lastStageH = 0;
    static inline double deltaX = 0, deltaY = 0;
    static inline double appStageWidth = 0, appStageHeight = 0;

    // Makes the tester of one bandwidth test, already started. Tests replace it to script the
    // results; empty means a real BandwidthTester.
    static inline std::function<std::shared_ptr<BandwidthTester>(const platform::String& testFile)>
        testerFactory;

    static void setUp();

    NexaroMediaPlayer(double width, double height);
    ~NexaroMediaPlayer() override;

    // Throws "Add the player to the stage first" off the stage. The two optional arguments
    // change nothing: the view always plays by itself and shows its own controls.
    void playVideo(const platform::String& url, bool autoPlay = true,
                   const platform::String& controlls = u"controls:fullscreen");
    // 0: choose by bandwidth again; 1, 2, 3: the first, second or third address.
    void loadVideoWithQuality(int degree);
    void close();

    bool isFullScreen = false;
    bool isOpen = false;
    bool manualFullscreen = false;
    bool dynamicFullscreen = false;
    platform::String videoURL;
    double position = 0;
    int index = 0;
    bool playFirstVideo = true;
    std::vector<platform::String> videoQualities;
    std::optional<platform::StageOrientation> lastDeviceOriention, lastStageorientetion;
    platform::StageOrientation lastPortrateOrientetion = platform::StageOrientation::Default;
    platform::StageOrientation lastLandscapeOrientation = platform::StageOrientation::RotatedRight;

    // The device rectangle of the player's place now; empty when it has no area on the screen.
    platform::Rect viewport();
    const std::shared_ptr<platform::MediaPlayerView>& view() const { return view_; }

    static void resetForTests();

  private:
    void arrived();
    void unload();
    void load(const platform::String& address);
    void startTest(const platform::String& testFile);
    void stopTests();
    void bandTested(BandwidthTester& tester);
    void placement();
    void poll();
    void fullScreenEntered();
    void fullScreenExited();
    void startPlacement();
    void stopPlacement();
    void stopViewListening();

    std::shared_ptr<platform::MediaPlayerView> view_;
    std::shared_ptr<BandwidthTester> tester_;
    platform::TimerId pollTimer_ = 0, retestDelay_ = 0;
    // One seek per ready notice, oldest first (they all wait the same time).
    std::vector<platform::TimerId> seekDelays_;
    void cancelSeeks();
    platform::ListenerHandle addedHandle_, removedHandle_, frameHandle_, activateHandle_, deactivateHandle_;
    platform::ListenerHandle enterHandle_, exitHandle_, loadingHandle_, readyHandle_;
    bool arrivedOnce_ = false;
    bool unloaded_ = false;
};

}  // namespace nativeClasses::player
