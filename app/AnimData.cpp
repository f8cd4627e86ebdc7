/*
 * Runs alpha fades and timeline stepping from two process-wide lists, each served by listeners on
 * the target itself. Starting either kind first drops the one of that kind already running on the
 * target, so a target has at most one entry per list. A fade's listener looks its entry up again
 * on each frame, while a stepping listener carries all it needs and ends when it is removed. The
 * lists have no lock, so the calls must not overlap across threads.
 */
#include "app/AnimData.h"

#include <algorithm>
#include <cmath>

using platform::Clip;
using platform::DisplayObject;
using platform::Event;
using platform::ListenerHandle;

namespace {

// The strong pointer keeps the target alive while it fades, so the raw address its listeners use
// as a key cannot pass to another object in the meantime.
struct Fade {
    std::shared_ptr<DisplayObject> target;
    AnimData::Callback done;
    double speed;
    ListenerHandle frame, removed;
};

// targets, functions and fadeSpeed, one entry per fading target.
std::vector<Fade>& fades() {
    // Never deleted, so the list stays usable while other static objects are destroyed at exit.
    static auto* list = new std::vector<Fade>();
    return *list;
}

struct Stepping {
    std::weak_ptr<Clip> clip;
    // Only compared, never dereferenced, so an entry can still be found after its clip has
    // expired.
    const Clip* key;
    ListenerHandle frame;
};

std::vector<Stepping>& steppings() {
    static auto* list = new std::vector<Stepping>();
    return *list;
}

void detach(Fade& f) {
    f.target->removeEventListener(f.frame);
    f.target->removeEventListener(f.removed);
}

void stopStepping(const Clip* clip) {
    auto& list = steppings();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->key != clip) continue;
        if (auto c = it->clip.lock()) c->removeEventListener(it->frame);
        list.erase(it);
        return;
    }
}

}  // namespace

void AnimData::fadeIn(const std::shared_ptr<DisplayObject>& Target, Callback afterFunc, double fadeTime) {
    // From here on the sign gives the direction: 0.1 or -0.1 becomes 0.1 here and -0.1 in fadeOut.
    startFade(Target, std::move(afterFunc), fadeTime == 0 ? alphaV : std::abs(fadeTime));
}

void AnimData::fadeOut(const std::shared_ptr<DisplayObject>& Target, Callback afterFunc, double fadeTime) {
    startFade(Target, std::move(afterFunc), -(fadeTime == 0 ? alphaV : std::abs(fadeTime)));
}

void AnimData::startFade(const std::shared_ptr<DisplayObject>& target, Callback afterFunc, double step) {
    if (!target) return;
    // The replaced fade's callback never runs, and the new fade goes on from the alpha already
    // reached.
    cancel(target.get());
    const DisplayObject* key = target.get();
    Fade f{target, std::move(afterFunc), step, {}, {}};
    f.frame = target->addEventListener(Event::ENTER_FRAME, [key](Event&) { frameStep(key); });
    f.removed = target->addEventListener(Event::REMOVED_FROM_STAGE, [key](Event&) { cancel(key); });
    fades().push_back(std::move(f));
}

void AnimData::cancel(const DisplayObject* target) {
    auto& list = fades();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->target.get() != target) continue;
        // Moved out before the erase, because detach still needs the handles and the target.
        Fade gone = std::move(*it);
        list.erase(it);
        detach(gone);
        return;
    }
}

bool AnimData::isFading(const DisplayObject* target) {
    auto& list = fades();
    return std::any_of(list.begin(), list.end(), [&](const Fade& f) { return f.target.get() == target; });
}

void AnimData::frameStep(const DisplayObject* key) {
    auto& list = fades();
    auto it = std::find_if(list.begin(), list.end(), [&](const Fade& f) { return f.target.get() == key; });
    if (it == list.end()) return;
    auto& target = *it->target;
    const double alpha = target.alpha() + it->speed;
    const bool in = it->speed > 0;
    // Summed steps drift (twenty steps of 0.05 fall just short of 1): the fade ends on the
    // frame its steps intend.
    constexpr double tolerance = 1e-9;
    // Fading in by 0.05, a sum of 0.95 is stored and the fade goes on; the next sum, about 1, ends
    // it, and alpha is then set to exactly 1.
    if (in ? alpha < 1 - tolerance : alpha > tolerance) {
        target.setAlpha(alpha);
        return;
    }
    target.setAlpha(in ? 1 : 0);
    // The entry goes first, so the callback may start another fade on the same target.
    Fade done = std::move(*it);
    list.erase(it);
    detach(done);
    if (done.done) done.done(done.target);
}

void AnimData::rewind(const std::shared_ptr<Clip>& target) {
    startStepping(target, true);
}

void AnimData::forward(const std::shared_ptr<Clip>& target) {
    startStepping(target, false);
}

bool AnimData::isStepping(const Clip* target) {
    auto& list = steppings();
    return std::any_of(list.begin(), list.end(), [&](const Stepping& s) { return s.key == target; });
}

void AnimData::startStepping(const std::shared_ptr<Clip>& target, bool backwards) {
    if (!target) return;
    stopStepping(target.get());
    const Clip* key = target.get();
    std::weak_ptr<Clip> weak = target;
    auto handle = target->addEventListener(Event::ENTER_FRAME, [weak, key, backwards](Event&) {
        auto clip = weak.lock();
        if (!clip) return;
        if (backwards) {
            clip->prevFrame();
            // The end is tested after the move, so a clip already on frame 1 still gets one
            // listener call before its stepping stops.
            if (clip->currentFrame() <= 1) stopStepping(key);
        } else {
            clip->nextFrame();
            if (clip->currentFrame() >= clip->totalFrames()) stopStepping(key);
        }
    });
    steppings().push_back({weak, key, handle});
}

void AnimData::resetForTests() {
    while (!fades().empty()) cancel(fades().front().target.get());
    while (!steppings().empty()) stopStepping(steppings().front().key);
}
