/*
 * Plays a video in a player clip made anew for each show. show swaps the old clip for one from
 * makePlayer, fits it into the area and then starts the target; hide closes playback and takes the
 * clip out of the box.
 */
#include "app/darkBox/VideoImage.h"

#include <algorithm>

#include "app/Obj.h"
#include "app/videoPlayer/myVideoPlayer.h"
#include "platform/artwork/Artwork.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/system/ClassRegistry.h"

namespace darkBox {

using videoPlayer::myVideoPlayer;

namespace {
// Runs during static initialisation, so the class is registered without a call from elsewhere.
const bool registered = [] {
    VideoImage::registerClass();
    return true;
}();

std::shared_ptr<myVideoPlayer> makePlayer() {
    std::shared_ptr<platform::DisplayObject> made;
    if (auto& art = platform::Artwork::current()) made = art->createByClass(u"videoPlayer.myVideoPlayer");
    auto player = std::dynamic_pointer_cast<myVideoPlayer>(made);
    // Reached without artwork, and also when the artwork's object is of another type.
    if (!player) {
        platform::trace("VideoImage : the artwork has no video player; a bare one plays instead");
        player = std::make_shared<myVideoPlayer>();
        player->onConstructed();
    }
    return player;
}
}  // namespace

VideoImage::VideoImage() = default;

void VideoImage::registerClass() {
    platform::ClassRegistry::instance().add<VideoImage>(u"darkBox.VideoImage");
}

void VideoImage::onConstructed() {
    DefaultImage::onConstructed();
    for (auto& child : children())
        if (auto p = std::dynamic_pointer_cast<myVideoPlayer>(child)) {
            // The first player found among the children is taken; the first show replaces it.
            videoPlayerMC = p;
            break;
        }
}

void VideoImage::show(const platform::String& target) {
    DefaultImage::show(target);
    // After a hide the pointer remains but the clip has no parent, so there is nothing to remove.
    if (videoPlayerMC && videoPlayerMC->parent() == this) removeChild(videoPlayerMC.get());
    videoPlayerMC = makePlayer();
    addChild(videoPlayerMC);
    // Fit the player into the area, keeping its proportions, and centre it.
    const double natW = videoPlayerMC->width(), natH = videoPlayerMC->height();
    // An empty player or area would make the scale zero or divide by zero, so the clip then keeps
    // its own size. A 640 x 360 player in 1280 x 1024 takes scale 2 and stands at y 152.
    if (natW > 0 && natH > 0 && rect.width > 0 && rect.height > 0) {
        const double s = std::min(rect.width / natW, rect.height / natH);
        videoPlayerMC->setScaleX(s);
        videoPlayerMC->setScaleY(s);
        videoPlayerMC->setX((rect.width - videoPlayerMC->width()) / 2);
        videoPlayerMC->setY((rect.height - videoPlayerMC->height()) / 2);
    }
    // The call names no clip, so it comes after the new player is in place.
    myVideoPlayer::playeMyVideo(target);
}

void VideoImage::hide() {
    DefaultImage::hide();
    platform::runGuarded("VideoImage.hide", [&] {
        myVideoPlayer::close();
        if (videoPlayerMC && videoPlayerMC->parent())
            videoPlayerMC->parent()->removeChild(videoPlayerMC.get());
    });
}

}  // namespace darkBox
