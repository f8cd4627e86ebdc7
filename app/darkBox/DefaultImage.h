#pragma once
// The base of the viewer's display boxes. A box covers the viewer's display area (below the
// banner) and stands at its top-left corner, so `rect` is its own extent. The viewer sets the
// boxes up on every layout, hides them all whenever it changes the item or closes, and shows
// the one for the item's type.
//
// The picture boxes (still, panorama, sphere) share the loading here: each show replaces the
// whole content with a new container and decodes the target on a loader of its own; a new
// show or a hide abandons a load still running. A target that is no picture leaves the box
// empty, with the log line "Image type is unknown".
#include <memory>

#include "app/darkBox/PictureLoader.h"
#include "platform/display/Clip.h"
#include "platform/display/Container.h"

namespace darkBox {

class DefaultImage : public platform::Clip {
  public:
    DefaultImage() = default;

    // The box moves to the area's corner; `rect` becomes the area at the origin.
    virtual void setUp(const platform::Rect& newSize);
    virtual void hide();
    virtual void show(const platform::String& target = platform::String());

    platform::Rect rect;

    // The picture's container of the last show (picture boxes), for tests and screenshots.
    const std::shared_ptr<platform::Container>& pictureContainer() const { return container_; }
    bool pictureLoading() const { return loader_ && loader_->loading(); }

  protected:
    // Picture boxes: clear the content and load the target.
    void loadPicture(const platform::String& target);
    // The least share of a picture that this box needs on the screen; it runs on the
    // loader's thread, so it holds copies of what it reads. None: the full picture.
    virtual PictureLoader::Need need() const { return nullptr; }
    // Places a decoded picture in container_.
    virtual void place(std::shared_ptr<platform::BitmapData>) {}
    // Pinch zoom and pan of the content within the box.
    void zoomable(const std::shared_ptr<platform::Container>& target);
    // Screen pixels per design unit, for decoding no larger than the screen shows.
    static double screenScale();

    std::shared_ptr<platform::Container> container_;
    std::unique_ptr<PictureLoader> loader_;
};

}  // namespace darkBox
