#pragma once
// Background workers: threads that share nothing with the loop's thread but message channels
// and a small set of shared properties.
//
// - MessageChannel: one direction, one receiver. Messages are copied on send (a deep copy of
//   the Value, the byte buffers moved in), so sender and receiver never share an object. A
//   channel received on the loop's thread announces each message with "channelMessage",
//   posted through FrameLoop::post; a worker takes its messages with a blocking receive().
// - Worker: a thread running a program (a compiled-in function; no code is loaded from files).
//   "workerState" notices (new -> running -> terminated) reach the loop's thread.
// - WorkerJobs: the registry of job kinds the standard job program runs, and that program.
//   A request is [kind, call id, payload]; the reply is [call id, result]. A message that is
//   not a request, or a job that throws, still gets a reply whose result is [failure text];
//   an unknown kind gets [call id] alone.
// - WorkerPool: a number of job workers with their channel pairs, for simple callers.
//
// Listeners, events and the frame loop belong to the loop's thread; programs and jobs must
// not touch them.
//
// On the virtual clock a worker holds frames while it has work it was given (InFlight.h): from
// its start, and from each message sent to it, until it waits for its next message or ends.
#include "platform/core/Bytes.h"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/String.h"
#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"
#include "platform/system/InFlight.h"

namespace platform {


// A message: a value, and byte buffers travelling beside it (pictures, file contents) in the
// order sender and receiver agree on.
struct WorkerMessage {
    Value value;
    std::vector<Bytes> bytes;
};

class MessageChannel : public EventDispatcher {
  public:
    enum class Receiver { Loop, Worker };
    enum class State { Open, Closed };

    explicit MessageChannel(Receiver receiver);
    static std::shared_ptr<MessageChannel> create(Receiver receiver) {
        return std::make_shared<MessageChannel>(receiver);
    }

    // Any thread. False (and nothing sent) once the channel is closed.
    bool send(WorkerMessage message);
    bool send(const Value& value) { return send(WorkerMessage{value, {}}); }
    // Takes the oldest message; nullopt when none (or, blocking, when the channel closes).
    std::optional<WorkerMessage> receive(bool blockUntilReceived = false);
    bool messageAvailable() const;
    void close();
    State state() const;
    Receiver receiver() const { return receiver_; }

    static constexpr const char16_t* CHANNEL_MESSAGE = u"channelMessage";

  private:
    const Receiver receiver_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<WorkerMessage> queue_;
    std::deque<InFlight::Hold> holds_;  // beside queue_, on a worker's channel
    bool closed_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class Worker : public EventDispatcher {
  public:
    enum class State { New, Running, Terminated };
    using Program = std::function<void(Worker& self)>;

    explicit Worker(Program program);
    ~Worker() override;  // terminates and joins
    static std::shared_ptr<Worker> create(Program program) {
        return std::make_shared<Worker>(std::move(program));
    }

    // Whether background threads may be used; tests switch it off to take the in-process path.
    static bool isSupported();
    static void setSupported(bool on);

    void start();
    // Closes every channel set as a shared property (waking a blocked receive), asks the
    // program to stop and waits for its thread.
    void terminate();
    State state() const { return state_.load(); }
    // For programs: true once terminate() was called.
    bool terminating() const { return stopping_.load(); }

    // Shared properties, readable and writable from both sides. Values are copied.
    void setSharedProperty(const String& name, const Value& value);
    Value getSharedProperty(const String& name) const;
    void setSharedChannel(const String& name, std::shared_ptr<MessageChannel> channel);
    std::shared_ptr<MessageChannel> getSharedChannel(const String& name) const;

    static constexpr const char16_t* WORKER_STATE = u"workerState";

  private:
    void changeState(State s);

    Program program_;
    std::thread thread_;
    std::atomic<State> state_{State::New};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<String, Value> properties_;
    std::map<String, std::shared_ptr<MessageChannel>> channels_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The "workerState" notice.
class WorkerStateEvent : public Event {
  public:
    WorkerStateEvent(Worker::State state) : Event(Worker::WORKER_STATE), state(state) {}
    Worker::State state;
};

class WorkerJobs {
  public:
    // Runs on a worker thread (or in-process on the loop's thread): takes the payload and the
    // byte buffers of the request, returns the result array and its byte buffers.
    using Job = std::function<WorkerMessage(WorkerMessage payload)>;

    static void add(int32_t kind, Job job);
    static bool has(int32_t kind);
    static void remove(int32_t kind);
    static void clear();

    // One request in, its reply out. Never throws.
    static WorkerMessage run(WorkerMessage request);

    // The standard worker program: reads requests from the channel named `incoming` and
    // sends replies to the channel named `outgoing` (both shared properties of the worker),
    // one at a time in arrival order, until the worker is terminated.
    static Worker::Program program(String incoming, String outgoing);
};

// N job workers, each with its own request and reply channel. Replies reach `onReply` on the
// loop's thread with the index of the worker that answered.
class WorkerPool {
  public:
    using ReplyHandler = std::function<void(size_t worker, WorkerMessage reply)>;

    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts `count` workers; false when workers are not supported here.
    bool start(size_t count, ReplyHandler onReply);
    void stop();
    size_t size() const { return workers_.size(); }
    // Every worker has reported running (heard on the loop's thread).
    bool ready() const { return size() > 0 && running_ == size(); }
    bool send(size_t worker, WorkerMessage request);

    static constexpr const char16_t* REQUESTS = u"requests";
    static constexpr const char16_t* REPLIES = u"replies";

  private:
    struct Slot {
        std::shared_ptr<Worker> worker;
        std::shared_ptr<MessageChannel> requests;
        std::shared_ptr<MessageChannel> replies;
    };
    std::vector<Slot> workers_;
    size_t running_ = 0;
    ReplyHandler onReply_;
};

}  // namespace platform
