#pragma once
// The part of a stage frame that did not change (the stage colour, the background and the
// chrome under a page that moves), kept as the target's pixels once drawn: while it stays as it
// was, a frame starts from a copy of them and draws only what comes after. One image of the
// target's size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/display/DisplayObject.h"
#include "platform/display/Geometry.h"

namespace platform {
class Container;
class Stage;
}  // namespace platform

namespace platform::render {

class Backdrop {
  public:
    static constexpr int kMinOps = 4;  // fewer fills draw faster than the copy
    static constexpr size_t kMaxBytes = 64u << 20;

    // Before a stage frame of a target of w x h pixels: finds where, in drawing order, the
    // first change since the last frame lies, and whether the kept image still holds.
    void survey(const Stage& stage, const Matrix& base, int w, int h);
    // The kept image holds everything drawn before a place in the display list: copy() it onto
    // the target and draw from there. `path` gets the objects from the stage down to the one
    // at that place (it may have taken the place of one gone); false when there is none.
    bool usable() const { return valid_; }
    bool skipPath(const Stage& stage, std::vector<const DisplayObject*>& path) const;
    // Where skipPath() and keepAt() lie: child indices from the stage down.
    const std::vector<size_t>& skipPosition() const { return keptAt_; }
    const std::vector<size_t>& keepPosition() const { return at_; }
    // Position a lies before position b in drawing order (a container before what it holds).
    static bool before(const std::vector<size_t>& a, const std::vector<size_t>& b);
    void copy(uint32_t* target) const;
    // Where this frame would keep a new image, before drawing that object; nullptr when it
    // would not (nothing worth keeping before the first change, or the kept one serves).
    const DisplayObject* keepAt() const { return keepAt_; }
    // The objects from the stage down to keepAt().
    const std::vector<const DisplayObject*>& keepPath() const { return path_; }
    // Keeps the target as it is now, before keepAt() is drawn.
    void keep(const uint32_t* target);
    void drop();
    size_t bytes() const { return pixels_.size() * 4; }

  private:
    struct Seen {
        uint64_t serial = 0, content = 0, graphics = 0;
        Matrix m;
        double alpha = -1;
        bool visible = false;
        std::vector<const DisplayObject*> kids;  // of a container the survey went into
        bool operator==(const Seen& o) const {
            return serial == o.serial && content == o.content && graphics == o.graphics && m == o.m &&
                   alpha == o.alpha && visible == o.visible;
        }
    };
    struct Key {
        const Stage* stage = nullptr;
        int w = 0, h = 0;
        Matrix base;
        uint32_t color = 0;
        uint64_t graphics = 0, loose = 0;
        bool operator==(const Key&) const = default;
    };
    // Goes into `c` along the first change; false when none of its children changed.
    bool into(const Container& c, int depth);
    Seen seen(const DisplayObject& o) const;

    std::unordered_map<const DisplayObject*, Seen> seen_;
    Key key_;
    // This frame: the first change, as child indices and objects from the stage down; what
    // lies before it draws `ops` fills or more.
    std::vector<size_t> at_;
    std::vector<const DisplayObject*> path_;
    int ops_ = 0;
    std::vector<std::vector<const DisplayObject*>> kids_;  // children of the containers gone into, by depth
    // The kept image and where it ends.
    std::vector<uint32_t> pixels_;
    std::vector<size_t> keptAt_;
    int keptOps_ = 0;
    bool valid_ = false;
    const DisplayObject* keepAt_ = nullptr;
};

}  // namespace platform::render
