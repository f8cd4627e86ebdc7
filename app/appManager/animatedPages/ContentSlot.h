#pragma once
// The object shown in a page or menu container, with the frames of its own animation: the
// opening stops at its middle frame (its first label, else its last frame), the closing plays
// on to its finish frame or back to frame 1. Shared by the page and menu containers.
#include <cstdint>
#include <memory>

#include "platform/display/Clip.h"

namespace appManager::animatedPages {

class ContentSlot {
  public:
    std::shared_ptr<platform::DisplayObject> object;
    // 0 = the object has no animation of its own.
    uint32_t middleFrame = 0;
    uint32_t finishFrame = 0;
    bool readySent = false;

    platform::Clip* clip() const { return dynamic_cast<platform::Clip*>(object.get()); }
    // Takes a new object and reads its frames.
    void hold(std::shared_ptr<platform::DisplayObject> obj);
    void clear();

    bool hadSelfAnim() const { return middleFrame != 0; }
    // One step of the object's opening (next) or closing (prev); true when it is over.
    bool next(bool skipAnimations);
    bool prev(bool skipAnimations);

    // Whether a qualified class name names a class, and an object of it with its artwork
    // (nullptr when there is no such class). Creation errors propagate to the caller.
    static bool classExists(const platform::String& qualifiedName);
    static std::shared_ptr<platform::DisplayObject> create(const platform::String& qualifiedName);
};

}  // namespace appManager::animatedPages
