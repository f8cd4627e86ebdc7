// Worker threads, message channels and the job runner.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "platform/core/Error.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/InFlight.h"
#include "platform/system/Workers.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// On the virtual clock each step waits for the workers' jobs in flight.
template <class Pred>
bool stepUntil(Pred done, int maxSteps = 2000) {
    // Tests the condition before each step and once more after the last, so a condition that
    // already holds costs no frame and one met by the final step still counts.
    for (int i = 0; i < maxSteps; ++i) {
        if (done()) return true;
        FrameLoop::instance().step();
    }
    return done();
}

constexpr int32_t kDouble = 7;
constexpr int32_t kThrows = 8;
constexpr int32_t kSlow = 9;

class Workers : public ::testing::Test {
  protected:
    // The registry and the support switch are global, so they are set afresh here: the jobs on
    // offer are exactly the three added below, and kinds such as 99 stay unknown.
    void SetUp() override {
        Clock::useVirtual(true);
        Clock::reset();
        FrameLoop::instance().reset();
        Worker::setSupported(true);
        WorkerJobs::clear();
        // Doubles its number and says which thread ran it; echoes its byte buffers reversed.
        WorkerJobs::add(kDouble, [](WorkerMessage in) {
            // A hash can be too large for a double to hold exactly, so the remainder is sent
            // instead. The reversed bytes prove that the buffers reached the job and came back.
            auto tid = std::hash<std::thread::id>{}(std::this_thread::get_id());
            for (auto& b : in.bytes) std::reverse(b.begin(), b.end());
            return WorkerMessage{
                Value(ValueArray{Value(in.value.toNumber() * 2), Value(double(tid % 1000003))}),
                std::move(in.bytes)};
        });
        WorkerJobs::add(kThrows, [](WorkerMessage) -> WorkerMessage { throw TextError(u"picture broken"); });
        // Takes longer than a frame, as any job may on a loaded machine.
        WorkerJobs::add(kSlow, [](WorkerMessage in) {
            // At 30 frames a second a frame lasts 33.3 ms, so this job spans about three of them
            // in real time.
            std::this_thread::sleep_for(100ms);
            return WorkerMessage{Value(ValueArray{in.value}), {}};
        });
    }
    void TearDown() override {
        WorkerJobs::clear();
        Worker::setSupported(true);
        Clock::useVirtual(false);
    }
};

// Lays out a job message as [kind, id, payload] with no byte buffers. The reply puts the id first
// and the result second: request(kDouble, 3, 21) is answered by [3, [42, thread number]].
WorkerMessage request(int32_t kind, uint32_t id, Value payload) {
    return WorkerMessage{Value(ValueArray{Value(kind), Value(id), std::move(payload)}), {}};
}

TEST_F(Workers, HundredJobsOnFourThreadsAnswerOnceOnTheLoopThread) {
    WorkerPool pool;
    std::map<uint32_t, int> answers;
    std::map<size_t, std::set<double>> threadsByWorker;
    bool offThread = false;
    auto loopThread = std::this_thread::get_id();
    ASSERT_TRUE(pool.start(4, [&](size_t worker, WorkerMessage reply) {
        // Only recorded here and checked at the end, so one wrong thread gives a single failure
        // instead of up to a hundred.
        if (std::this_thread::get_id() != loopThread) offThread = true;
        uint32_t id = uint32_t(reply.value.at(0).asNumber());
        Value result = reply.value.at(1);
        EXPECT_EQ(result.at(0).asNumber(), id * 2.0);
        threadsByWorker[worker].insert(result.at(1).asNumber());
        ++answers[id];
    }));
    ASSERT_TRUE(stepUntil([&] { return pool.ready(); }));
    // The remainder spreads the ids evenly, 25 to a worker; id 21 goes to worker 1 and must come
    // back with 42.
    for (uint32_t id = 0; id < 100; ++id) ASSERT_TRUE(pool.send(id % 4, request(kDouble, id, Value(id))));
    ASSERT_TRUE(stepUntil([&] { return answers.size() == 100; }));
    // All answers are in by now. The extra frames give a duplicate the chance to arrive, which
    // would raise a count above 1.
    for (int i = 0; i < 10; ++i) FrameLoop::instance().step();

    EXPECT_FALSE(offThread);
    for (auto& [id, n] : answers) EXPECT_EQ(n, 1) << "job " << id;
    std::set<double> all;
    for (auto& [w, threads] : threadsByWorker) {
        EXPECT_EQ(threads.size(), 1u) << "worker " << w << " runs on one thread";
        all.insert(threads.begin(), threads.end());
    }
    // Each worker reported a single thread number; four different ones in the union mean that no
    // two workers share a thread.
    EXPECT_EQ(all.size(), 4u);
}

// A job holds the virtual clock: its answer lands on the frame after it was sent, however long
// it ran; a worker waiting for its next message holds nothing.
TEST_F(Workers, AJobsAnswerLandsOnTheNextFrame) {
    WorkerPool pool;
    std::vector<std::pair<uint64_t, double>> answers;  // frame, result
    auto& loop = FrameLoop::instance();
    ASSERT_TRUE(pool.start(2, [&](size_t, WorkerMessage reply) {
        answers.emplace_back(loop.frameCount(), reply.value.at(1).at(0).asNumber());
    }));
    loop.step();
    ASSERT_TRUE(pool.ready()) << "starting workers are waited for too";
    for (int round = 1; round <= 3; ++round) {
        answers.clear();
        const uint64_t sent = loop.frameCount();
        // The slow job and the quick one go to different workers, yet both answers must carry the
        // frame number sent + 1. That holds only if the step waits for the slow one in real time.
        pool.send(0, request(kSlow, 1, Value(round)));
        pool.send(1, request(kDouble, 2, Value(round)));
        loop.step();
        ASSERT_EQ(answers.size(), 2u) << "round " << round;
        for (auto& [frame, result] : answers) EXPECT_EQ(frame, sent + 1);
    }
    EXPECT_EQ(InFlight::count(), 0u);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) loop.step();
    // Thirty frames at the real rate would take a full second, so finishing in half of that shows
    // that nothing was waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms) << "idle workers hold no frame";
}

TEST_F(Workers, FailuresStillGetAReply) {
    // Each row pairs a message with the reply it must get. The call id is returned wherever one
    // can be read, so the caller can match the failure to its request; a message that is no array
    // has none and gets null. The text "2" is not converted to a number but refused as a kind.
    struct Case {
        const char* name;
        WorkerMessage in;
        Value callId;
        int resultLength;  // -1: the reply holds the call id alone
        String text;
    };
    const Case cases[] = {
        {"not an array", WorkerMessage{Value(u"hello"), {}}, Value::null(), 1, u"Invalid job message"},
        {"kind is text", WorkerMessage{Value(ValueArray{Value(u"2"), Value(5)}), {}}, Value(5), 1,
         u"Invalid job message"},
        {"unknown kind", request(99, 6, Value(1)), Value(6), -1, u""},
        {"job throws", request(kThrows, 7, Value(1)), Value(7), 1, u"picture broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the job on the calling thread, without a worker or a channel. The exception of the
        // throwing job must come back as reply text, not leave this call.
        WorkerMessage reply = WorkerJobs::run(c.in);
        ASSERT_TRUE(reply.value.isArray());
        EXPECT_TRUE(reply.value.at(0).deepEquals(c.callId));
        // The negative marker has to be handled first, as the other branch casts the length to an
        // unsigned size.
        if (c.resultLength < 0) {
            EXPECT_EQ(reply.value.size(), 1u);
        } else {
            ASSERT_EQ(reply.value.size(), 2u);
            EXPECT_EQ(reply.value.at(1).size(), size_t(c.resultLength));
            EXPECT_EQ(reply.value.at(1).at(0).toString(), c.text);
        }
    }
}

TEST_F(Workers, InvalidMessageThroughAThreadIsAnswered) {
    WorkerPool pool;
    std::vector<Value> replies;
    ASSERT_TRUE(pool.start(1, [&](size_t, WorkerMessage reply) { replies.push_back(reply.value); }));
    // The bad message and a good one go to the same worker, and the replies are expected in
    // sending order, so the first must be the error.
    pool.send(0, WorkerMessage{Value(u"garbage"), {}});
    pool.send(0, request(kDouble, 3, Value(21)));
    ASSERT_TRUE(stepUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies[0].at(1).at(0).toString(), u"Invalid job message");
    EXPECT_EQ(replies[1].at(1).at(0).asNumber(), 42);  // the worker went on after the bad one
}

TEST_F(Workers, ChannelsCopyValuesAndCarryBytes) {
    auto toWorker = MessageChannel::create(MessageChannel::Receiver::Worker);
    auto toLoop = MessageChannel::create(MessageChannel::Receiver::Loop);
    // The program looks up its channels by these two names, so they have to match the names used
    // below, and both are set before the worker starts.
    auto worker = Worker::create(WorkerJobs::program(u"in", u"out"));
    worker->setSharedChannel(u"in", toWorker);
    worker->setSharedChannel(u"out", toLoop);
    std::vector<Worker::State> states;
    worker->addEventListener(Worker::WORKER_STATE,
                             [&](Event& e) { states.push_back(e.as<WorkerStateEvent>()->state); });
    int notices = 0;
    toLoop->addEventListener(MessageChannel::CHANNEL_MESSAGE, [&](Event&) { ++notices; });
    worker->start();

    Value payload = Value(ValueArray{Value(kDouble), Value(1), Value(10)});
    WorkerMessage m{payload, {Bytes{1, 2, 3}}};
    toWorker->send(m);
    // Changes the array after the send. Had the channel shared it with the sender, the job could
    // see 1000 and answer 2000 instead of 20.
    payload.asArray()[2] = Value(1000);  // the sent copy must not change
    ASSERT_TRUE(stepUntil([&] { return notices == 1; }));
    auto reply = toLoop->receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value.at(1).at(0).asNumber(), 20);
    ASSERT_EQ(reply->bytes.size(), 1u);
    EXPECT_EQ(reply->bytes[0], (Bytes{3, 2, 1}));
    // The one reply has been taken, so a further receive gives an empty result and does not wait
    // for another message.
    EXPECT_FALSE(toLoop->receive());

    worker->terminate();
    EXPECT_EQ(worker->state(), Worker::State::Terminated);
    EXPECT_FALSE(toWorker->send(m)) << "a closed channel takes nothing";
    // The state reads as terminated straight after the call, but the listener is told through the
    // loop, so frames are stepped until both changes have been heard.
    ASSERT_TRUE(stepUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (std::vector<Worker::State>{Worker::State::Running, Worker::State::Terminated}));
}

TEST_F(Workers, SharedPropertiesAreSeenByTheWorker) {
    auto out = MessageChannel::create(MessageChannel::Receiver::Loop);
    // The body runs on the worker's thread and captures nothing: its input, its channel and its
    // answer all go through self by name.
    auto worker = Worker::create([](Worker& self) {
        Value v = self.getSharedProperty(u"greeting");
        self.getSharedChannel(u"out")->send(Value(v.toString() + u"!"));
        self.setSharedProperty(u"seen", Value(true));
    });
    worker->setSharedProperty(u"greeting", Value(u"salam"));
    worker->setSharedChannel(u"out", out);
    worker->start();
    ASSERT_TRUE(stepUntil([&] { return out->messageAvailable(); }));
    EXPECT_EQ(out->receive()->value.toString(), u"salam!");
    // The worker sets this property after it has sent its message, so the message may be here
    // while the property is not; it needs a wait of its own.
    ASSERT_TRUE(stepUntil([&] { return worker->getSharedProperty(u"seen").isBool(); }));
    EXPECT_TRUE(worker->getSharedProperty(u"absent").isUndefined());
}

TEST_F(Workers, UnsupportedMeansNoThreads) {
    // TearDown turns support on again, so the switch does not reach the tests that follow.
    Worker::setSupported(false);
    WorkerPool pool;
    EXPECT_FALSE(pool.start(4, [](size_t, WorkerMessage) {}));
    EXPECT_FALSE(pool.ready());
    // The jobs still run in-process.
    EXPECT_EQ(WorkerJobs::run(request(kDouble, 1, Value(4))).value.at(1).at(0).asNumber(), 8);
}

}  // namespace
