/*
 * Finds the hint in the artwork, throws when there is none, and centres it again on each setUp.
 */
#include "app/darkBox/BinaryFile.h"

#include "app/Obj.h"
#include "platform/core/Error.h"

namespace darkBox {

void BinaryFile::onConstructed() {
    hint_ = Obj::get(u"hint_txt", this);
    if (!hint_) throw platform::TextError(u"The binary-file box (darkBox.BinaryFile) needs its hint_txt\n\n");
}

void BinaryFile::setUp(const platform::Rect& newSize) {
    DefaultImage::setUp(newSize);
    if (!hint_) return;
    // An area 800 wide and a hint 200 wide give 300.
    hint_->setX((rect.width - hint_->width()) / 2);
    hint_->setY((rect.height - hint_->height()) / 2);
}

}  // namespace darkBox
