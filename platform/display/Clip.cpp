/*
 * Runs a timeline clip: a playhead over numbered frames, the children each frame places, and the
 * scripts due on entering it. advancePlayhead() or goTo() moves the playhead through enterFrame(),
 * which places children first and then marks scripts due; runFrameScripts() runs them and follows
 * any jump they ask for. Clips with something to do keep themselves in one process-wide list,
 * which noteActivity() must update after a change to scriptsDue_, playing_ or the timeline.
 * Listeners and scripts can re-enter this code at many points, so the longer methods hold
 * references and check whether the playhead moved meanwhile.
 */
#include "platform/display/Clip.h"

#include <algorithm>
#include <utility>

#include "platform/core/Error.h"
#include "platform/core/Trace.h"

namespace platform {

namespace {
// Shared by all clips and holding raw pointers, which the Clip destructor takes out again. clips
// is unordered; made numbers clips from 1 and never goes back.
struct StepList {
    std::vector<Clip*> clips;
    uint64_t made = 0;
    bool passOpen = false;
    uint64_t passFirstSerial = 0;  // clips made from this serial on are new to the pass
    std::vector<Clip*> newlyListed;
};
StepList& stepList() {
    // Never destroyed: clips held by other statics may outlive it at exit.
    static auto* list = new StepList();
    return *list;
}
}  // namespace

// Frame 1's scripts are due from the start, also for a clip made by code without a timeline.
Clip::Clip() {
    serial_ = ++stepList().made;
    scriptsDue_ = true;
    noteActivity();
}

Clip::~Clip() {
    // With both flags false, noteActivity() can only unlist the clip, so no dangling pointer stays
    // in the list.
    scriptsDue_ = playing_ = false;
    noteActivity();
    std::erase(stepList().newlyListed, this);
}

const std::vector<Clip*>& Clip::withSteps() { return stepList().clips; }

void Clip::beginPass() {
    auto& l = stepList();
    l.passOpen = true;
    // With 10 clips made so far this is 11: serials 1 to 10 existed before the pass, later ones
    // were made during it.
    l.passFirstSerial = l.made + 1;
    l.newlyListed.clear();
}

std::vector<Clip*> Clip::takeNewlyListed() {
    return std::exchange(stepList().newlyListed, {});
}

void Clip::endPass() {
    auto& l = stepList();
    l.passOpen = false;
    l.newlyListed.clear();
}

void Clip::noteActivity() {
    // A playing clip with a single frame has nowhere to go, so only due scripts can list it.
    const bool wants = scriptsDue_ || (playing_ && totalFrames() > 1);
    if (wants == listed_) return;
    auto& l = stepList();
    if (wants) {
        listIndex_ = l.clips.size();
        l.clips.push_back(this);
        // Only clips older than the open pass are noted here; one made during the pass joins clips
        // alone.
        if (l.passOpen && serial_ < l.passFirstSerial) l.newlyListed.push_back(this);
    } else {
        // Removal in constant time: the last clip fills the gap and learns its new index. Taking B
        // out of [A, B, C] leaves [A, C] with C at index 1, so code walking the list must expect
        // it to be reordered.
        Clip* last = l.clips.back();
        l.clips[listIndex_] = last;
        last->listIndex_ = listIndex_;
        l.clips.pop_back();
    }
    listed_ = wants;
}

void Clip::setTimeline(std::shared_ptr<const Timeline> t) {
    // Children of an earlier timeline leave with it.
    auto old = std::move(live_);
    // A moved-from map has no guaranteed content, and placeFrame() needs it empty to build the new
    // children.
    live_.clear();
    for (auto& [index, weak] : old)
        if (auto obj = weak.lock(); obj && obj->parent() == this) removeChild(obj.get());
    timeline_ = std::move(t);
    currentFrame_ = 1;
    // 0 means nothing is placed yet, so placeFrame() does not take frame 1 for a single step
    // forward.
    placedFrame_ = 0;
    pendingGoto_.reset();
    playing_ = totalFrames() > 1;
    noteActivity();
    placeFrame();
    scriptsDue_ = true;
    noteActivity();
}

int Clip::totalFrames() const {
    return timeline_ ? std::max(1, timeline_->totalFrames) : 1;
}

String Clip::currentLabel() const {
    String found;
    if (!timeline_) return found;
    int best = 0;
    // With labels on frames 1 and 10, frame 12 gives the one on 10. Before the first label the
    // result is empty; of two on the same frame, the one iterated last wins.
    for (auto& [name, frame] : timeline_->labels)
        if (frame <= currentFrame_ && frame >= best) {
            best = frame;
            found = name;
        }
    return found;
}

String Clip::currentFrameLabel() const {
    if (timeline_)
        for (auto& [name, frame] : timeline_->labels)
            if (frame == currentFrame_) return name;
    return {};
}

std::vector<FrameLabel> Clip::currentLabels() const {
    std::vector<FrameLabel> out;
    if (timeline_)
        for (auto& [name, frame] : timeline_->labels) out.push_back({name, frame});
    return out;
}

int Clip::frameOfLabel(StringView label) const {
    if (timeline_)
        for (auto& [name, frame] : timeline_->labels)
            if (name == label) return frame;
    // Frames count from 1, so 0 can stand for "not found"; the callers test for it.
    return 0;
}

void Clip::play() {
    playing_ = true;
    noteActivity();
}
void Clip::stop() {
    playing_ = false;
    noteActivity();
}

void Clip::gotoAndPlay(int frame) {
    goTo(frame, true);
}
void Clip::gotoAndStop(int frame) {
    goTo(frame, false);
}

void Clip::gotoAndPlay(StringView label) {
    int f = frameOfLabel(label);
    if (!f) {
        warn("Clip: unknown frame label \"" + toUtf8(label) + "\" in gotoAndPlay; the clip stays where it is");
        return;
    }
    goTo(f, true);
}

void Clip::gotoAndStop(StringView label) {
    int f = frameOfLabel(label);
    if (!f) {
        warn("Clip: unknown frame label \"" + toUtf8(label) + "\" in gotoAndStop; the clip stays where it is");
        return;
    }
    goTo(f, false);
}

void Clip::nextFrame() {
    if (currentFrame_ < totalFrames())
        goTo(currentFrame_ + 1, false);
    else
        stop();
}

void Clip::prevFrame() {
    if (currentFrame_ > 1)
        goTo(currentFrame_ - 1, false);
    else
        stop();
}

// Registering a script does not make it due: on a frame whose scripts have already run, it waits
// until the frame is entered again. An empty function removes the entry.
void Clip::addFrameScript(int frame, std::function<void()> fn) {
    if (fn)
        codeScripts_[frame] = std::move(fn);
    else
        codeScripts_.erase(frame);
}

void Clip::goTo(int frame, bool play) {
    frame = std::clamp(frame, 1, totalFrames());
    // Takes effect at once even inside a script; only the move to the frame is put off. A later
    // jump in the same script replaces the earlier one.
    playing_ = play;
    noteActivity();
    if (inScript_) {
        // Entered once the running script of this clip has finished.
        pendingGoto_ = PendingGoto{frame};
        return;
    }
    // Going to the current frame changes only the playing state; its scripts do not run again.
    if (frame == currentFrame_) return;
    // A script or listener may drop the last outside reference to this clip; this one keeps it
    // alive until the method returns.
    auto keep = weak_from_this().lock();
    enterFrame(frame);
    runFrameScripts();
}

void Clip::enterFrame(int frame) {
    if (frame == currentFrame_) return;
    currentFrame_ = frame;
    placeFrame();
    scriptsDue_ = true;
    noteActivity();
}

bool Clip::advancePlayhead() {
    // A frame whose scripts have not run yet (a clip just made or just placed) is shown first.
    if (scriptsDue_) return true;
    if (!playing_ || totalFrames() <= 1) return false;
    // Wraps from the last frame to 1. The new frame's scripts are left due for runFrameScripts().
    enterFrame(currentFrame_ >= totalFrames() ? 1 : currentFrame_ + 1);
    return true;
}

void Clip::runAction(const FrameAction& a) {
    switch (a.kind) {
        case FrameAction::Kind::Stop:
            stop();
            break;
        case FrameAction::Kind::Play:
            play();
            break;
        case FrameAction::Kind::GotoAndPlay:
        case FrameAction::Kind::GotoAndStop: {
            bool playAfter = a.kind == FrameAction::Kind::GotoAndPlay;
            // A positive frame number takes precedence over the label.
            if (a.frame > 0) {
                goTo(a.frame, playAfter);
            } else if (int f = frameOfLabel(a.label)) {
                goTo(f, playAfter);
            } else {
                warn("Clip: unknown frame label \"" + toUtf8(a.label) + "\" in a frame action; the action is skipped");
            }
            break;
        }
        case FrameAction::Kind::Dispatch: {
            Event e(a.label, true);
            dispatchEvent(e);
            break;
        }
    }
}

void Clip::runScriptsOf(int frame) {
    if (timeline_) {
        // An action may call setTimeline(), which would otherwise free the action list during the
        // loop.
        auto keepTimeline = timeline_;
        auto it = keepTimeline->actions.find(frame);
        if (it != keepTimeline->actions.end())
            for (const FrameAction& a : it->second) runGuarded("frame action", [&] { runAction(a); });
    }
    auto code = codeScripts_.find(frame);
    if (code != codeScripts_.end()) {
        auto fn = code->second;  // the script may replace itself
        runGuarded("frame script", fn);
    }
}

void Clip::runFrameScripts() {
    // A nested call returns here, leaving the outer loop to run whatever has become due.
    if (!scriptsDue_ || inScript_) return;
    auto keep = weak_from_this().lock();
    for (int rounds = 0; scriptsDue_; ++rounds) {
        if (rounds == 100) {
            warn("Clip: frame scripts keep changing the frame; stopped after 100 rounds");
            scriptsDue_ = false;
            pendingGoto_.reset();
            break;
        }
        // Cleared before the scripts run, so that a frame entered by them or by the pending jump
        // sets it again and brings another round.
        scriptsDue_ = false;
        inScript_ = true;
        runScriptsOf(currentFrame_);
        inScript_ = false;
        if (pendingGoto_) {
            int f = pendingGoto_->frame;
            pendingGoto_.reset();
            enterFrame(f);
        }
    }
    // The loop clears scriptsDue_ without touching the list; this call drops a clip that has
    // nothing more to do.
    noteActivity();
}

int Clip::insertIndexForDepth(int depth) const {
    // After the last timeline child that lies deeper; children added by code keep their places.
    int index = 0;
    auto& kids = children();
    size_t from = 0;
    // Children enter bottom first: while nothing has moved since the last one was placed, no
    // child before it lies higher than it, so the scan goes on from there instead of from the
    // start (else placing a layer of n shapes would cost n * n).
    const LastPlaced& last = lastPlaced_;
    if (last.child && last.count == kids.size() && last.index < kids.size() &&
        kids[last.index].get() == last.child && last.depth <= depth) {
        index = static_cast<int>(last.depth < depth ? last.index + 1 : last.index);
        from = last.index + 1;
    }
    // For depths [1, 0, 5] and a new depth of 3, the 1 sets index 1, the 0 (a child added by code)
    // is passed over and the 5 ends the scan: the child goes in at 1. A child of equal depth does
    // not move the index, so the new one goes below it.
    for (size_t i = from; i < kids.size(); ++i) {
        int d = kids[i]->timelineDepth;
        if (d > 0 && d < depth) index = static_cast<int>(i) + 1;
        if (d > depth) break;
    }
    return index;
}

void Clip::applyKeys(DisplayObject& obj, const Placement& p, int frame) {
    // Once code has set the transform, the timeline leaves it alone.
    if (p.keys.empty() || obj.transformScripted()) return;
    size_t k = 0;
    // Picks the last key at or before the frame, which relies on keys being in frame order. Before
    // the first key, the first one applies.
    for (size_t i = 0; i < p.keys.size(); ++i)
        if (p.keys[i].frame <= frame) k = i;
    const KeyFrame& a = p.keys[k];
    if (a.tween && k + 1 < p.keys.size() && frame > a.frame) {
        const KeyFrame& b = p.keys[k + 1];
        // Keys on frames 1 and 11 with x 0 and 100 give t = 0.5 and x = 50 on frame 6. The test on
        // b.frame avoids dividing by zero.
        double t = b.frame > a.frame ? std::min(1.0, double(frame - a.frame) / (b.frame - a.frame)) : 1.0;
        auto mix = [t](double u, double v) { return u + (v - u) * t; };
        obj.setTransformByTimeline(mix(a.x, b.x), mix(a.y, b.y), mix(a.scaleX, b.scaleX),
                                   mix(a.scaleY, b.scaleY), mix(a.rotation, b.rotation),
                                   mix(a.alpha, b.alpha));
    } else {
        obj.setTransformByTimeline(a.x, a.y, a.scaleX, a.scaleY, a.rotation, a.alpha);
    }
}

void Clip::placeFrame() {
    if (!timeline_) return;
    auto keepTimeline = timeline_;
    const auto& ps = keepTimeline->placements;
    const int f = currentFrame_;
    // A nested placeFrame() raises the counter; the outer call then sees a different number and
    // stops, since its frame is out of date.
    const uint64_t generation = ++placeGeneration_;
    // A jump may skip keys, so it reapplies every staying child's transform; a single step forward
    // needs only children on a key or in a tween.
    const bool stepped = placedFrame_ > 0 && f == placedFrame_ + 1;
    placedFrame_ = f;
    auto inSpan = [&](size_t i) { return i < ps.size() && f >= ps[i].firstFrame && f <= ps[i].lastFrame; };

    // Leaving: children whose span does not cover this frame.
    std::vector<std::shared_ptr<DisplayObject>> leaving;
    // Leavers are gathered before any is removed, because removal can run listeners that change
    // live_ under the iterator.
    for (auto it = live_.begin(); it != live_.end();) {
        if (!inSpan(it->first)) {
            if (auto obj = it->second.lock(); obj && obj->parent() == this) leaving.push_back(obj);
            it = live_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& obj : leaving) {
        if (obj->parent() == this) runGuarded("removing a timeline child", [&] { removeChild(obj.get()); });
        if (placeGeneration_ != generation) return;  // a listener moved the playhead
    }

    // Staying: the timeline moves them where it has something to say.
    for (auto& [i, weak] : live_) {
        auto obj = weak.lock();
        if (!obj) continue;
        const Placement& p = ps[i];
        bool onKey =
            std::any_of(p.keys.begin(), p.keys.end(), [&](const KeyFrame& k) { return k.frame == f; });
        bool inTween = false;
        for (size_t k = 0; k + 1 < p.keys.size(); ++k)
            if (p.keys[k].tween && p.keys[k].frame < f && p.keys[k + 1].frame >= f) inTween = true;
        if (!stepped || onKey || inTween) applyKeys(*obj, p, f);
    }

    // Entering: built bottom first.
    std::vector<size_t> entering;
    // An entry stays in live_ for its whole span even when its child is gone, so a child removed
    // by code is not rebuilt on the next frame.
    for (size_t i = 0; i < ps.size(); ++i)
        if (inSpan(i) && !live_.count(i)) entering.push_back(i);
    std::stable_sort(entering.begin(), entering.end(),
                     [&](size_t a, size_t b) { return ps[a].depth < ps[b].depth; });
    lastPlaced_ = {};
    for (size_t i : entering) {
        const Placement& p = ps[i];
        if (!p.make) continue;
        std::shared_ptr<DisplayObject> obj;
        runGuarded("constructing a timeline child", [&] { obj = p.make(); });
        if (placeGeneration_ != generation) return;
        if (!obj) continue;
        if (!p.name.empty()) obj->setName(p.name);
        // At least 1, because insertIndexForDepth() treats 0 as a child added by code.
        obj->timelineDepth = p.depth > 0 ? p.depth : 1;
        applyKeys(*obj, p, f);
        // Recorded before addChildAt(), so that a listener moving the playhead finds the child
        // listed and does not build it twice.
        live_[i] = obj;
        const int at = insertIndexForDepth(obj->timelineDepth);
        const size_t count = children().size() + 1;
        lastPlaced_ = {};
        runGuarded("placing a timeline child", [&] { addChildAt(obj, at); });
        if (placeGeneration_ != generation) return;
        // Its listeners may have moved children: then the next one scans from the start.
        if (getChildAt(at) == obj && children().size() == count)
            lastPlaced_ = {obj.get(), static_cast<size_t>(at), count, obj->timelineDepth};
    }
    lastPlaced_ = {};

    // Masks by depth. The few mask depths are looked up once for all the children they mask.
    std::map<int, const std::weak_ptr<DisplayObject>*> masks;
    for (auto& [i, weak] : live_)
        if (ps[i].maskDepth) masks.emplace(ps[i].maskDepth, nullptr);
    if (masks.empty()) return;
    // A child with maskDepth 3 is masked by the live child whose placement has depth 3; if there
    // is none, the entry stays null.
    for (auto& [j, w2] : live_)
        if (auto m = masks.find(ps[j].depth); m != masks.end()) m->second = &w2;
    for (auto& [i, weak] : live_) {
        const Placement& p = ps[i];
        if (!p.maskDepth) continue;
        auto obj = weak.lock();
        if (!obj) continue;
        const std::weak_ptr<DisplayObject>* found = masks[p.maskDepth];
        std::shared_ptr<DisplayObject> maskObj = found ? found->lock() : nullptr;
        if (maskObj && obj->mask() != maskObj) obj->setMask(maskObj);
        // The mask layer's span ended: do not keep masking by an object that left.
        if (!maskObj && obj->mask() && obj->mask()->parent() != this) obj->setMask(nullptr);
    }
}

}  // namespace platform
