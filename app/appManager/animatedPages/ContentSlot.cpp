/*
 * Drives the shown object's own timeline on behalf of a container. hold() derives the two stop
 * frames; next() and prev() then move one frame per call, or jump when animations are skipped, and
 * report true on the call that finds nothing left to play. An object that is not a clip counts as
 * finished at once.
 */
#include "app/appManager/animatedPages/ContentSlot.h"

#include "app/Obj.h"
#include "platform/artwork/Artwork.h"
#include "platform/system/ClassRegistry.h"

namespace appManager::animatedPages {

void ContentSlot::hold(std::shared_ptr<platform::DisplayObject> obj) {
    object = std::move(obj);
    readySent = false;
    middleFrame = finishFrame = 0;
    if (auto* c = clip()) {
        auto labels = c->currentLabels();
        // A 30-frame clip labelled at 12 opens from 1 to 12 and closes from 12 to 30; unlabelled,
        // it opens to 30 and closes back to 1. An unlabelled single frame leaves middleFrame at 0.
        if (!labels.empty())
            middleFrame = static_cast<uint32_t>(labels.front().frame);
        else if (c->totalFrames() > 1)
            middleFrame = static_cast<uint32_t>(c->totalFrames());
        finishFrame = static_cast<uint32_t>(c->totalFrames());
    }
}

void ContentSlot::clear() {
    object.reset();
    middleFrame = finishFrame = 0;
}

bool ContentSlot::next(bool skipAnimations) {
    auto* c = clip();
    if (!c || middleFrame == 0) return true;
    if (skipAnimations) c->gotoAndStop(static_cast<int>(middleFrame));
    int frame = c->currentFrame();
    if (frame < static_cast<int>(middleFrame)) {
        c->nextFrame();
        return false;
    }
    // Past the middle, as when a closing was cut short, the opening runs backwards to it.
    if (frame > static_cast<int>(middleFrame)) {
        c->prevFrame();
        return false;
    }
    return true;
}

bool ContentSlot::prev(bool skipAnimations) {
    auto* c = clip();
    if (!c) return true;
    // An unlabelled single-frame clip has middle 0 and finish 1, so it takes this branch and is
    // over at once.
    if (middleFrame < finishFrame) {
        if (skipAnimations) c->gotoAndStop(static_cast<int>(finishFrame));
        if (c->currentFrame() < static_cast<int>(finishFrame)) {
            c->nextFrame();
            return false;
        }
        return true;
    }
    if (skipAnimations) c->gotoAndStop(1);
    if (c->currentFrame() > 1) {
        c->prevFrame();
        return false;
    }
    return true;
}

bool ContentSlot::classExists(const platform::String& qualifiedName) {
    return !qualifiedName.empty() && Obj::generateClass(qualifiedName).has_value();
}

std::shared_ptr<platform::DisplayObject> ContentSlot::create(const platform::String& qualifiedName) {
    if (!classExists(qualifiedName)) return nullptr;
    // A class drawn in the artwork comes with its timeline; a code-only class is made plain.
    if (const auto& art = platform::Artwork::current()) return art->createByClass(qualifiedName);
    auto obj = platform::ClassRegistry::instance().create(qualifiedName);
    if (obj) obj->onConstructed();
    return obj;
}

}  // namespace appManager::animatedPages
