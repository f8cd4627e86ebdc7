#pragma once
// Timeline clip. Frames are numbered from 1. A placed child keeps its identity for the
// whole span of frames it is placed on: it is constructed when the playhead enters the span
// and removed when the playhead leaves it. Keyframes set its transform; a tween between two
// keyframes interpolates position, scale, rotation and alpha linearly.
#include <functional>
#include <map>
#include <optional>

#include "platform/display/Container.h"

namespace platform {

struct FrameAction {
    enum class Kind { Stop, Play, GotoAndPlay, GotoAndStop, Dispatch };
    Kind kind = Kind::Stop;
    int frame = 0;    // target frame for goto (0 = use label)
    String label;     // target label for goto, or the event type for Dispatch (bubbling)
};

struct KeyFrame {
    int frame = 1;
    double x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, alpha = 1;
    bool tween = false;  // interpolate toward the next keyframe of the same placement
};

struct Placement {
    int depth = 0;               // stacking order: higher is in front
    int firstFrame = 1, lastFrame = 1;
    String name;                 // instance name
    std::function<std::shared_ptr<DisplayObject>()> make;  // builds the child (symbol instance)
    std::vector<KeyFrame> keys;  // sorted by frame; the first is at firstFrame
    int maskDepth = 0;           // depth of the placement that masks this one (0 = none)
};

struct Timeline {
    int totalFrames = 1;
    std::vector<std::pair<String, int>> labels;  // in frame order
    std::map<int, std::vector<FrameAction>> actions;
    std::vector<Placement> placements;
};

struct FrameLabel {
    String name;
    int frame;
};

class Clip : public Container {
public:
    Clip();
    ~Clip() override;
    static std::shared_ptr<Clip> create() { return std::make_shared<Clip>(); }

    // Installs a timeline and places frame 1 (the playhead stands on frame 1, playing when
    // totalFrames > 1, as authored clips do).
    void setTimeline(std::shared_ptr<const Timeline> t);
    const std::shared_ptr<const Timeline>& timeline() const { return timeline_; }

    int currentFrame() const { return currentFrame_; }
    int totalFrames() const;
    bool isPlaying() const { return playing_; }
    // Label of the current frame or the nearest labelled frame before it; empty if none.
    String currentLabel() const;
    // Label exactly on the current frame; empty if none.
    String currentFrameLabel() const;
    std::vector<FrameLabel> currentLabels() const;
    // Frame of a label; 0 when unknown.
    int frameOfLabel(StringView label) const;

    void play();
    void stop();
    // A goto from code places the new frame's children at once and runs its scripts before
    // returning (queued after the running script when called from one of this clip's scripts).
    // An unknown label is logged and ignored.
    void gotoAndPlay(int frame);
    void gotoAndPlay(StringView label);
    void gotoAndStop(int frame);
    void gotoAndStop(StringView label);
    void nextFrame();
    void prevFrame();

    // Code frame script (1-based frame); replaces the earlier code script of that frame,
    // nullptr removes it. Artwork actions of the same frame run first.
    void addFrameScript(int frame, std::function<void()> fn);

    bool enabled = true;

    // Called by the frame loop: moves a playing playhead one frame (wrapping), updates the
    // placed children; returns true when the frame changed so its scripts are due. A frame
    // whose scripts have not run yet (a clip just made, placed or put on the stage) is not
    // left: the call returns true without moving, so frame 1 always shows and runs first.
    bool advancePlayhead();
    // Runs the artwork actions and code scripts of the current frame if they are due.
    void runFrameScripts();

    // Whether the frame loop has anything to do for this clip: it plays more than one frame
    // or its current frame's scripts are due.
    bool wantsSteps() const { return listed_; }
    // The clips that want steps, on or off a stage, in no order. The frame loop visits these
    // instead of the whole display list, so a still stage costs nothing per frame.
    static const std::vector<Clip*>& withSteps();
    // While a pass of the frame loop runs, clips made before it that start wanting steps are
    // noted, so the pass can take them as a walk of the display list made at its start would.
    static void beginPass();
    static std::vector<Clip*> takeNewlyListed();
    static void endPass();

private:
    void noteActivity();
    void goTo(int frame, bool play);
    void enterFrame(int frame);
    void placeFrame();
    void applyKeys(DisplayObject& obj, const Placement& p, int frame);
    void runScriptsOf(int frame);
    void runAction(const FrameAction& a);
    int insertIndexForDepth(int depth) const;

    std::shared_ptr<const Timeline> timeline_;
    int currentFrame_ = 1;
    bool playing_ = false;
    bool scriptsDue_ = false;
    bool inScript_ = false;
    std::map<int, std::function<void()>> codeScripts_;
    // placement index -> the live child it made
    std::map<size_t, std::weak_ptr<DisplayObject>> live_;
    // The child placed last while a frame's children enter, where it went and how many
    // children there were then.
    struct LastPlaced {
        const DisplayObject* child = nullptr;
        size_t index = 0, count = 0;
        int depth = 0;
    };
    LastPlaced lastPlaced_;
    int placedFrame_ = 0;        // frame the children were last placed for
    uint64_t placeGeneration_ = 0;
    struct PendingGoto {
        int frame;
    };
    std::optional<PendingGoto> pendingGoto_;
    bool listed_ = false;
    size_t listIndex_ = 0;
    uint64_t serial_ = 0;
};

}  // namespace platform
