/*
 * Shows a still picture whole: show starts the load, need tells the decoder how far the picture
 * may shrink, and place fits the result into the container and opens it to zoom.
 */
#include "app/darkBox/FlatImage.h"

#include <algorithm>

namespace darkBox {

void FlatImage::show(const platform::String& target) {
    DefaultImage::show(target);
    loadPicture(target);
}

PictureLoader::Need FlatImage::need() const {
    const double w = rect.width, h = rect.height, s = screenScale();
    return [w, h, s](int pw, int ph) { return std::min(w / pw, h / ph) * s; };
}

std::shared_ptr<platform::DisplayObject> FlatImage::fitInto(platform::Container& into,
                                                            std::shared_ptr<platform::BitmapData> bitmap,
                                                            const platform::Rect& area) {
    auto picture = platform::Bitmap::create(std::move(bitmap), true);
    into.addChild(picture);
    picture->setWidth(area.width);
    picture->setHeight(area.height);
    // Width and height were set independently, so the scales can differ; the smaller one keeps the
    // whole picture inside. A 2000 x 1000 picture in a 1000 x 1000 area has scales 0.5 and 1,
    // takes 0.5 and stands at y 250.
    const double s = std::min(picture->scaleX(), picture->scaleY());
    picture->setScaleX(s);
    picture->setScaleY(s);
    picture->setX((area.width - picture->width()) / 2);
    picture->setY((area.height - picture->height()) / 2);
    return picture;
}

void FlatImage::place(std::shared_ptr<platform::BitmapData> bitmap) {
    fitInto(*container_, std::move(bitmap), rect);
    zoomable(container_);
}

}  // namespace darkBox
