#include "platform/system/FrameLoop.h"

#include <algorithm>
#include <unordered_map>

#include "platform/core/Error.h"
#include "platform/display/Clip.h"
#include "platform/display/Stage.h"
#include "platform/system/Clock.h"
#include "platform/system/InFlight.h"
#include "platform/system/Timer.h"

namespace platform {

namespace {
// Clips of the tree in display-list order, parents before their children.
void collectClips(const std::shared_ptr<DisplayObject>& obj, std::vector<std::shared_ptr<Clip>>& out) {
    if (auto clip = std::dynamic_pointer_cast<Clip>(obj); clip && clip->wantsSteps()) out.push_back(clip);
    if (auto* c = dynamic_cast<Container*>(obj.get()))
        for (auto& child : c->children()) collectClips(child, out);
}

// "Is this clip still on the stage?" for every clip of a frame. Walking up from each clip
// would cost the square of the nesting depth; what earlier walks found is kept until any
// object gains or loses a parent.
class OnStage {
  public:
    explicit OnStage(const Stage* stage) : stage_(stage) {}
    void setStage(const Stage* stage) {
        if (stage == stage_) return;
        stage_ = stage;
        known_.clear();
    }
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

// Above this many clips to visit, one walk of the display list orders them faster than
// sorting their places.
constexpr size_t kWalkAbove = 48;

// Where an object stands in the display list: its ancestors' child indices from the root down.
// Comparing two places orders them as a walk of the list would, parents first.
std::vector<int> placeOf(const DisplayObject& obj) {
    std::vector<int> place;
    const DisplayObject* d = &obj;
    while (Container* parent = d->parent()) {
        place.push_back(parent->getChildIndex(d));
        d = parent;
    }
    std::reverse(place.begin(), place.end());
    return place;
}

std::shared_ptr<Clip> shared(Clip* clip) {
    return std::static_pointer_cast<Clip>(clip->weak_from_this().lock());
}

// The clips on the stage that want a step, in display-list order, kept while the clips that
// want steps and the shape of the display list stay as they were: a still stage whose clips play
// on (a hidden busy indicator) orders them once, and a frame allocates nothing for them.
class StepOrder {
  public:
    const std::vector<Clip*>& of(const std::shared_ptr<Stage>& stage) {
        const auto& listed = Clip::withSteps();
        if (stage.get() == stage_ && DisplayObject::parentChanges() == tree_ && listed == listed_)
            return ordered_;
        stage_ = stage.get();
        tree_ = DisplayObject::parentChanges();
        listed_ = listed;
        ordered_.clear();
        placed_.clear();
        for (Clip* clip : listed) {
            if (!onStage(clip)) continue;
            if (placed_.size() == kWalkAbove) {
                std::vector<std::shared_ptr<Clip>> all;
                collectClips(stage, all);
                ordered_.clear();
                for (auto& c : all) ordered_.push_back(c.get());
                return ordered_;
            }
            placed_.emplace_back(placeOf(*clip), clip);
        }
        std::sort(placed_.begin(), placed_.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& [place, clip] : placed_) ordered_.push_back(clip);
        return ordered_;
    }
    OnStage onStage{nullptr};
    // The shape of the display list the order was made for.
    uint64_t tree() const { return tree_; }
    void forget() {
        stage_ = nullptr;
        listed_.clear();
        ordered_.clear();
    }

  private:
    const Stage* stage_ = nullptr;
    uint64_t tree_ = 0;
    std::vector<Clip*> listed_;
    std::vector<Clip*> ordered_;
    std::vector<std::pair<std::vector<int>, Clip*>> placed_;
};

StepOrder& stepOrder() {
    static auto* order = new StepOrder();
    return *order;
}

// Runs `fn` on each clip on the stage that wants a step, in display-list order. A clip on the
// stage that starts wanting one during the pass (another clip's child played it) is taken
// when it comes after the clip being run, as a walk made at the start of the pass would have;
// clips made during the pass wait for the next frame.
template <class Fn>
void stepClips(const std::shared_ptr<Stage>& stage, const char* what, Fn fn) {
    StepOrder& order = stepOrder();
    OnStage& onStage = order.onStage;
    onStage.setStage(stage.get());
    // Held for the pass: a clip's step may remove another from the stage.
    static auto* held = new std::vector<std::shared_ptr<Clip>>();
    auto& clips = *held;
    clips.clear();
    for (Clip* clip : order.of(stage))
        if (auto h = shared(clip)) clips.push_back(std::move(h));
    // While no object has gained or lost a parent since the order was made, every clip in it
    // is still on the stage.
    const uint64_t tree = order.tree();
    Clip::beginPass();
    for (size_t i = 0; i < clips.size(); ++i) {
        Clip& clip = *clips[i];
        if (DisplayObject::parentChanges() == tree || onStage(&clip)) runGuarded(what, [&] { fn(clip); });
        auto late = Clip::takeNewlyListed();
        if (late.empty()) continue;
        const auto here = placeOf(*clips[i]);
        for (Clip* c : late) {
            if (!onStage(c)) continue;
            if (std::any_of(clips.begin(), clips.end(), [c](auto& k) { return k.get() == c; })) continue;
            auto h = shared(c);
            auto place = placeOf(*c);
            if (!h || !(here < place)) continue;
            size_t at = i + 1;
            while (at < clips.size() && placeOf(*clips[at]) < place) ++at;
            clips.insert(clips.begin() + at, std::move(h));
        }
    }
    Clip::endPass();
    clips.clear();
}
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
    pollers_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(fn)));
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
    if (!pollers_.empty()) {
        // A copy, kept from frame to frame: pollers may come and go while they run.
        static auto* copy = new std::vector<std::pair<PollId, std::shared_ptr<std::function<void()>>>>();
        auto& pollers = *copy;
        pollers = pollers_;
        for (auto& [id, fn] : pollers) {
            bool still =
                std::any_of(pollers_.begin(), pollers_.end(), [&](auto& p) { return p.first == id; });
            if (still) runGuarded("poller", *fn);
        }
        pollers.clear();
    }
    runPosted();
}

void FrameLoop::runPosted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work.swap(posted_);
    }
    for (auto& fn : work) {
        redrawAsked_ = false;
        runGuarded("posted work", fn);
        if (!redrawAsked_) continue;
        redrawAsked_ = false;
        ++redrawsAfterEvents_;
        if (auto stage = stage_; stage && onRedrawAfterEvent)
            runGuarded("redraw after an event", [&] { onRedrawAfterEvent(*stage); });
    }
}

void FrameLoop::runPostedNow() {
    if (inStep_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (posted_.empty()) return;
    }
    runPosted();
}

void FrameLoop::step() {
    if (Clock::isVirtual()) {
        InFlight::settle(frameInterval());  // virtual time never runs ahead of real work
        Clock::advance(frameInterval());
    }
    ++frames_;
    auto stage = stage_;  // the stage may be replaced while the frame runs
    inStep_ = true;

    runInput();                                      // 1
    runGuarded("timers", [] { timers::runDue(); });  // 2
    static const String enterFrame = Event::ENTER_FRAME, exitFrame = Event::EXIT_FRAME;
    runGuarded("enterFrame", [] { EventDispatcher::broadcast(enterFrame); });  // 3
    if (stage) {
        // 4: only clips on the stage move.
        stepClips(stage, "playhead", [](Clip& clip) { clip.advancePlayhead(); });
        // 5: every clip on the stage whose frame is due, including the ones just placed.
        stepClips(stage, "frame scripts", [](Clip& clip) { clip.runFrameScripts(); });
    }
    runGuarded("exitFrame", [] { EventDispatcher::broadcast(exitFrame); });  // 6
    runGuarded("callLater", [] { timers::runLater(); });
    redrawAsked_ = false;  // the frame is drawn now anyway
    inStep_ = false;
    if (stage && onRender) runGuarded("render", [&] { onRender(*stage); });  // 7
}

void FrameLoop::run(int frames) {
    for (int i = 0; i < frames; ++i) step();
}

void FrameLoop::reset() {
    stage_.reset();
    stepOrder().forget();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.clear();
    }
    pollers_.clear();
    onRender = nullptr;
    onRedrawAfterEvent = nullptr;
    frames_ = 0;
    redrawAsked_ = false;
}

}  // namespace platform
