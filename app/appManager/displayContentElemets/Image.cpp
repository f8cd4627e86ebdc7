/*
 * Turns each click on the element into an ImageEvent with its current address, or an empty string
 * when there is none; the base setUp loads nothing.
 */
#include "app/appManager/displayContentElemets/Image.h"

#include "app/appManager/displayContentElemets/ImageEvent.h"
#include "platform/events/InputEvents.h"

namespace appManager::displayContentElemets {

Image::Image() {
    addEventListener(platform::MouseEvent::CLICK, [this](platform::Event&) {
        dispatchEvent(ImageEvent(ImageEvent::IMAGE_SELECTED, URL.value_or(platform::String())));
    });
}

void Image::setUp(const platform::String&, bool, double, double, double, double, bool) {}

}  // namespace appManager::displayContentElemets
