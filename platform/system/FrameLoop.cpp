#include "platform/system/FrameLoop.h"

#include <algorithm>
#include <unordered_map>

#include "platform/core/Error.h"
#include "platform/display/Clip.h"
#include "platform/display/Stage.h"
#include "platform/system/Clock.h"
#include "platform/system/Timer.h"

namespace platform {

namespace {
// Clips of the tree in display-list order, parents before their children.
void collectClips(const std::shared_ptr<DisplayObject>& obj, std::vector<std::shared_ptr<Clip>>& out) {
    if (auto clip = std::dynamic_pointer_cast<Clip>(obj)) out.push_back(clip);
    if (auto* c = dynamic_cast<Container*>(obj.get()))
        for (auto& child : c->children()) collectClips(child, out);
}

// "Is this clip still on the stage?" for every clip of a frame. Walking up from each clip
// would cost the square of the nesting depth; what earlier walks found is kept until any
// object gains or loses a parent.
class OnStage {
  public:
    explicit OnStage(const Stage* stage) : stage_(stage) {}
    bool operator()(const DisplayObject* obj) {
        if (DisplayObject::parentChanges() != seen_) {
            known_.clear();
            seen_ = DisplayObject::parentChanges();
        }
        path_.clear();
        bool on = false;
        for (const DisplayObject* d = obj;; d = d->parent()) {
            if (auto it = known_.find(d); it != known_.end()) {
                on = it->second;
                break;
            }
            path_.push_back(d);
            if (!d->parent()) {
                on = d == stage_;
                break;
            }
        }
        for (const DisplayObject* d : path_) known_[d] = on;
        return on;
    }

  private:
    const Stage* stage_;
    uint64_t seen_ = 0;
    std::unordered_map<const DisplayObject*, bool> known_;
    std::vector<const DisplayObject*> path_;
};
}  // namespace

FrameLoop& FrameLoop::instance() {
    // Never destroyed: the stage it holds must not outlive the event statics at exit.
    static auto* loop = new FrameLoop();
    return *loop;
}

void FrameLoop::setStage(std::shared_ptr<Stage> stage) {
    stage_ = std::move(stage);
}

void FrameLoop::post(std::function<void()> fn) {
    if (!fn) return;
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(fn));
}

FrameLoop::PollId FrameLoop::addPoller(std::function<void()> fn) {
    PollId id = nextPoll_++;
    pollers_.emplace_back(id, std::move(fn));
    return id;
}

void FrameLoop::removePoller(PollId id) {
    std::erase_if(pollers_, [id](auto& p) { return p.first == id; });
}

double FrameLoop::frameInterval() const {
    double rate = stage_ ? stage_->frameRate : 30;
    if (!(rate > 0)) rate = 30;
    return 1000.0 / rate;
}

void FrameLoop::runInput() {
    // Pollers first: what they find is posted and handled in the same frame.
    auto pollers = pollers_;
    for (auto& [id, fn] : pollers) {
        bool still = std::any_of(pollers_.begin(), pollers_.end(), [&](auto& p) { return p.first == id; });
        if (still) runGuarded("poller", fn);
    }
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work.swap(posted_);
    }
    for (auto& fn : work) runGuarded("posted work", fn);
}

void FrameLoop::step() {
    if (Clock::isVirtual()) Clock::advance(frameInterval());
    ++frames_;
    auto stage = stage_;  // the stage may be replaced while the frame runs

    runInput();                                                                        // 1
    runGuarded("timers", [] { timers::runDue(); });                                    // 2
    runGuarded("enterFrame", [] { EventDispatcher::broadcast(Event::ENTER_FRAME); });  // 3
    if (stage) {
        // 4: only clips on the stage move.
        std::vector<std::shared_ptr<Clip>> clips;
        collectClips(stage, clips);
        OnStage onStage(stage.get());
        for (auto& clip : clips)
            if (onStage(clip.get())) runGuarded("playhead", [&] { clip->advancePlayhead(); });
        // 5: every clip on the stage whose frame is due, including the ones just placed.
        clips.clear();
        collectClips(stage, clips);
        for (auto& clip : clips)
            if (onStage(clip.get())) runGuarded("frame scripts", [&] { clip->runFrameScripts(); });
    }
    runGuarded("exitFrame", [] { EventDispatcher::broadcast(Event::EXIT_FRAME); });  // 6
    runGuarded("callLater", [] { timers::runLater(); });
    if (stage && onRender) runGuarded("render", [&] { onRender(*stage); });  // 7
}

void FrameLoop::run(int frames) {
    for (int i = 0; i < frames; ++i) step();
}

void FrameLoop::reset() {
    stage_.reset();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.clear();
    }
    pollers_.clear();
    onRender = nullptr;
    frames_ = 0;
}

}  // namespace platform
