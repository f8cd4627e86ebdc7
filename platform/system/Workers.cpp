/*
 * Moves requests to background threads and their replies back to the loop's thread. WorkerPool
 * gives each worker a request and a reply channel; the worker's program blocks on the first,
 * passes each message to WorkerJobs::run() and sends the result on the second, whose notice,
 * posted to the frame loop, calls the reply handler. Stopping works by setting a flag and closing
 * the channels, which wakes a blocked receive so that the thread can be joined. Holds taken at a
 * worker's start and at each message sent to it travel with that work until it is done.
 */
#include "platform/system/Workers.h"

#include <shared_mutex>

#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/system/FrameLoop.h"

namespace platform {

namespace {
// What the worker running on this thread was last given and has not finished with.
thread_local InFlight::Hold tGiven;
// Set once when a worker's thread begins; receive() uses it to tell whether the taker should keep
// the message's hold.
thread_local bool tOnWorker = false;
}  // namespace

// ---- MessageChannel ----

MessageChannel::MessageChannel(Receiver receiver) : receiver_(receiver) {}

// The clone is made before locking, so a large value does not keep the receiver waiting. The byte
// buffers are moved, so a message refused by a closed channel is gone along with them.
bool MessageChannel::send(WorkerMessage message) {
    WorkerMessage copy{message.value.clone(), std::move(message.bytes)};
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        queue_.push_back(std::move(copy));
        // Added under the same lock as the message, so the front of holds_ belongs to the front of
        // queue_.
        if (receiver_ == Receiver::Worker) holds_.push_back(InFlight::begin("a message to a worker"));
    }
    arrived_.notify_one();
    if (receiver_ == Receiver::Loop) {
        // The notice runs later on the loop; the weak pointer lets it notice that the channel has
        // been destroyed and do nothing.
        std::weak_ptr<int> alive = alive_;
        FrameLoop::instance().post([this, alive] {
            if (alive.expired()) return;
            Event e(CHANNEL_MESSAGE);
            dispatchEvent(e);
        });
    }
    return true;
}

std::optional<WorkerMessage> MessageChannel::receive(bool blockUntilReceived) {
    // Asking for the next message, a worker is done with the one before.
    if (receiver_ == Receiver::Worker) tGiven.release();
    std::unique_lock lock(mutex_);
    // The queue is checked after the wait, whatever closed_ says, so messages queued before a
    // close are still delivered: with two left, two calls return them and the third gives nullopt.
    if (blockUntilReceived) arrived_.wait(lock, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) return std::nullopt;
    WorkerMessage m = std::move(queue_.front());
    queue_.pop_front();
    // Can be empty while messages remain, since close() takes the holds but leaves the queue.
    if (!holds_.empty()) {
        // Taken elsewhere (a test reading the queue), the message is done with at once.
        if (tOnWorker) tGiven = std::move(holds_.front());
        holds_.pop_front();
    }
    return m;
}

bool MessageChannel::messageAvailable() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

void MessageChannel::close() {
    // Declared outside the locked block, so the holds are destroyed only after mutex_ is free.
    std::deque<InFlight::Hold> holds;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        holds.swap(holds_);  // messages left here may never be taken
    }
    arrived_.notify_all();
}

MessageChannel::State MessageChannel::state() const {
    std::lock_guard lock(mutex_);
    return closed_ ? State::Closed : State::Open;
}

// ---- Worker ----

namespace {
std::atomic<bool> gWorkersSupported{true};
}

bool Worker::isSupported() {
    return gWorkersSupported.load();
}
void Worker::setSupported(bool on) {
    gWorkersSupported.store(on);
}

Worker::Worker(Program program) : program_(std::move(program)) {}

Worker::~Worker() {
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        for (auto& [name, ch] : channels_) ch->close();
    }
    // A thread cannot join itself, so a worker destroyed on its own thread is detached instead;
    // destroying a std::thread that is still joinable would end the process.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (thread_.joinable()) thread_.detach();
    alive_.reset();  // notices still queued for this worker are dropped
}

// state_ changes at once on the calling thread, while listeners hear of it later on the loop. The
// notice carries s instead of reading state_ again, so a quick Running then Terminated is still
// reported as two steps.
void Worker::changeState(State s) {
    state_ = s;
    std::weak_ptr<int> alive = alive_;
    FrameLoop::instance().post([this, alive, s] {
        if (alive.expired()) return;
        WorkerStateEvent e(s);
        dispatchEvent(e);
    });
}

void Worker::start() {
    // state_ stays New until the new thread sets Running; the joinable test covers that gap
    // against a second start().
    if (state_ != State::New || thread_.joinable()) return;
    if (!isSupported()) {
        warn("Background workers are not supported here");
        return;
    }
    // The hold begins on the caller's thread and moves into the new one, leaving no gap before the
    // thread runs.
    thread_ = std::thread([this, started = InFlight::begin("a worker starting")]() mutable {
        tOnWorker = true;
        tGiven = std::move(started);
        changeState(State::Running);
        try {
            // An exception leaving a thread's function would end the process, so it is logged here
            // and the worker still reaches Terminated.
            if (program_) program_(*this);
        } catch (...) {
            error("Worker stopped by an error: " + describeCurrentException());
        }
        changeState(State::Terminated);
        tGiven.release();
    });
}

void Worker::terminate() {
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        for (auto& [name, ch] : channels_) ch->close();
    }
    // Joined after mutex_ is released, because the program may need that lock for a shared
    // property before it can finish. Called from the program itself, this returns without waiting.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    // A started worker reports Terminated from its own thread; one never started gets it here,
    // which also makes a later start() do nothing.
    if (state_ == State::New) changeState(State::Terminated);
}

void Worker::setSharedProperty(const String& name, const Value& value) {
    std::lock_guard lock(mutex_);
    // Cloned on the way in and again on the way out, so the two threads never hold the same
    // object.
    properties_[name] = value.clone();
}

Value Worker::getSharedProperty(const String& name) const {
    std::lock_guard lock(mutex_);
    auto it = properties_.find(name);
    return it == properties_.end() ? Value() : it->second.clone();
}

void Worker::setSharedChannel(const String& name, std::shared_ptr<MessageChannel> channel) {
    std::lock_guard lock(mutex_);
    // The channel is shared, not copied. terminate() closes the channels in this map, so one
    // replaced under the same name is no longer closed by it.
    channels_[name] = std::move(channel);
}

std::shared_ptr<MessageChannel> Worker::getSharedChannel(const String& name) const {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(name);
    return it == channels_.end() ? nullptr : it->second;
}

// ---- WorkerJobs ----

namespace {
// Lookups from several workers share the lock; changes to the table take it alone.
struct JobTable {
    std::shared_mutex mutex;
    std::map<int32_t, WorkerJobs::Job> jobs;
};
JobTable& jobTable() {
    static JobTable t;
    return t;
}

WorkerMessage failure(const Value& callId, const String& text) {
    return WorkerMessage{Value(ValueArray{callId, Value(ValueArray{Value(text)})}), {}};
}
}  // namespace

void WorkerJobs::add(int32_t kind, Job job) {
    auto& t = jobTable();
    std::unique_lock lock(t.mutex);
    t.jobs[kind] = std::move(job);
}

bool WorkerJobs::has(int32_t kind) {
    auto& t = jobTable();
    std::shared_lock lock(t.mutex);
    return t.jobs.count(kind) != 0;
}

void WorkerJobs::remove(int32_t kind) {
    auto& t = jobTable();
    std::unique_lock lock(t.mutex);
    t.jobs.erase(kind);
}

void WorkerJobs::clear() {
    auto& t = jobTable();
    std::unique_lock lock(t.mutex);
    t.jobs.clear();
}

WorkerMessage WorkerJobs::run(WorkerMessage request) {
    const Value& v = request.value;
    // Taken before the checks so that a malformed request can still be matched to its call: ["x",
    // 7] is answered with [7, ["Invalid job message"]], and a message without a second element
    // with a null id.
    Value callId = v.isArray() && v.size() >= 2 ? v.at(1) : Value::null();
    if (!v.isArray() || v.size() < 2 || !v.at(0).isNumber() || !v.at(1).isNumber()) {
        return failure(callId, u"Invalid job message");
    }
    int32_t kind = number::toInt32(v.at(0).asNumber());
    Job job;
    {
        auto& t = jobTable();
        std::shared_lock lock(t.mutex);
        // The job is copied out so that it runs without the lock; remove() may drop the entry
        // meanwhile.
        if (auto it = t.jobs.find(kind); it != t.jobs.end()) job = it->second;
    }
    if (!job) return WorkerMessage{Value(ValueArray{callId}), {}};
    try {
        // Only the buffers are moved out of request, so v stays valid. For [3, 7, p] job 3
        // receives p, and its result r goes back as [7, r].
        WorkerMessage result = job(WorkerMessage{v.at(2), std::move(request.bytes)});
        return WorkerMessage{Value(ValueArray{callId, result.value}), std::move(result.bytes)};
    } catch (const TextError& e) {
        return failure(callId, e.text());
    } catch (...) {
        return failure(callId, fromUtf8(describeCurrentException()));
    }
}

Worker::Program WorkerJobs::program(String incoming, String outgoing) {
    return [incoming, outgoing](Worker& self) {
        auto in = self.getSharedChannel(incoming);
        auto out = self.getSharedChannel(outgoing);
        if (!in || !out) {
            warn(u"Job worker started without its channels " + incoming + u" and " + outgoing);
            return;
        }
        // The flag is read between requests: a running job finishes first, and requests still
        // queued at terminate() are left. If only the channel is closed, the queue is drained
        // before the loop ends.
        while (!self.terminating()) {
            auto request = in->receive(true);
            if (!request) break;  // closed
            out->send(run(std::move(*request)));
        }
    };
}

// ---- WorkerPool ----

WorkerPool::~WorkerPool() {
    stop();
}

bool WorkerPool::start(size_t count, ReplyHandler onReply) {
    // Starting again replaces the old set; a count of 0 therefore just stops the pool.
    stop();
    if (!Worker::isSupported() || count == 0) return false;
    onReply_ = std::move(onReply);
    running_ = 0;
    for (size_t i = 0; i < count; ++i) {
        Slot s;
        s.worker = Worker::create(WorkerJobs::program(REQUESTS, REPLIES));
        s.requests = MessageChannel::create(MessageChannel::Receiver::Worker);
        s.replies = MessageChannel::create(MessageChannel::Receiver::Loop);
        s.worker->setSharedChannel(REQUESTS, s.requests);
        s.worker->setSharedChannel(REPLIES, s.replies);
        // Notices are dispatched on the loop's thread, so running_ needs no lock.
        s.worker->addEventListener(Worker::WORKER_STATE, [this](Event& e) {
            if (auto* st = e.as<WorkerStateEvent>(); st && st->state == Worker::State::Running) ++running_;
        });
        // A raw pointer, since a shared one held by the channel's own listener would keep the
        // channel alive.
        MessageChannel* replies = s.replies.get();
        s.replies->addEventListener(MessageChannel::CHANNEL_MESSAGE, [this, replies, i](Event&) {
            if (auto m = replies->receive(); m && onReply_) onReply_(i, std::move(*m));
        });
        workers_.push_back(std::move(s));
    }
    // No thread runs until all slots have their channels and listeners.
    for (auto& s : workers_) s.worker->start();
    return true;
}

// Listeners go first, so replies finished during the shutdown reach nobody. Each terminate() waits
// for that worker's current job, one worker after another, so this can block the caller.
void WorkerPool::stop() {
    for (auto& s : workers_) {
        s.worker->removeAllEventListeners();
        s.replies->removeAllEventListeners();
        s.worker->terminate();
    }
    workers_.clear();
    running_ = 0;
}

bool WorkerPool::send(size_t worker, WorkerMessage request) {
    // Also refuses every index after stop(), when the list is empty.
    if (worker >= workers_.size()) return false;
    return workers_[worker].requests->send(std::move(request));
}

}  // namespace platform
