#pragma once
// The media viewer's box for videos that ship in the application folder: each show puts a
// fresh in-app player (videoPlayer::myVideoPlayer, built from its artwork) into the box's
// area, fitted and centred, and plays the target in it.
#include <memory>

#include "app/darkBox/DefaultImage.h"

namespace videoPlayer {
class myVideoPlayer;
}

namespace darkBox {

class VideoImage : public DefaultImage {
  public:
    VideoImage();
    // Known to the class registry as "darkBox.VideoImage" (the artwork links its box to it).
    static void registerClass();
    void onConstructed() override;

    void show(const platform::String& target = platform::String()) override;
    void hide() override;

    // The current player clip; none before the first show (unless the artwork placed one).
    std::shared_ptr<videoPlayer::myVideoPlayer> videoPlayerMC;
};

}  // namespace darkBox
