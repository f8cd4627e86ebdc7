#pragma once
// The main side of the background pool: starts the workers once, gives each job a call id,
// sends it to one worker in turn and hands the reply to the caller's receiver on the frame
// loop's thread. Until every worker runs (and for good where none can: Android, a debugger
// runtime, no worker program file in Data/), an in-process BgWorker runs the same jobs on
// the main thread and answers through the same receiver, with the same result format.
//
// The worker program file only switches the pool on; the jobs themselves are compiled in.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/wrokersJob/BgWorker.h"
#include "platform/core/Bytes.h"
#include "platform/core/String.h"
#include "platform/core/Value.h"
#include "platform/system/Timer.h"
#include "platform/system/Workers.h"

namespace wrokersJob {

class WorkerFunctions {
  public:
    // The answer: `value` is the reply's result array (null when the job kind is unknown),
    // `bytes` the buffers it refers to. A picture answer is [0, width, height] with bytes[0]
    // holding width x height x 4 bytes of straight ARGB; a one-element answer is a failure.
    using Answer = platform::WorkerMessage;
    using ReceiverFunction = std::function<void(Answer& answer)>;
    // Receivers are compared by identity (removeFunction), so callers keep the one they pass.
    using Receiver = std::shared_ptr<ReceiverFunction>;
    template <class F>
    static Receiver receiver(F&& f) {
        return std::make_shared<ReceiverFunction>(std::forward<F>(f));
    }

    // Wants the pool; the first call starts it 100 ms later (off iOS once the storage
    // permission is granted, without asking for it).
    static void setUp(uint32_t TotalWorkers = 4);
    // True while jobs run in-process.
    static bool isDebugMode();

    // Job 2: decode a picture (bytes, or a file URL or absolute path), fit it into
    // imageW x imageH (one side given: the other follows the ratio), blur it.
    static void createBitmapFromByte(const platform::Bytes& bytes, const Receiver& receiver,
                                     bool loadInThisArea = false, double imageW = 0, double imageH = 0,
                                     bool keepRatio = true, double blur = 0);
    static void createBitmapFromByte(const platform::String& fileURL, const Receiver& receiver,
                                     bool loadInThisArea = false, double imageW = 0, double imageH = 0,
                                     bool keepRatio = true, double blur = 0);
    // Job 1: [parsed value], or [null, why] for a text that is no JSON.
    static void JSONPars(const platform::String& str, const Receiver& receiver);
    // Job 3: [path of a file holding the decoded bytes] (the caller's to delete), or [why].
    static void base64ToByte(const platform::String& base64String, const Receiver& receiver);
    // Job 4: [Base64 text], or [why].
    static void byteToBase64(const platform::Bytes& fileByte, const Receiver& receiver);
    // Forgets the first pending job of that receiver; its reply is dropped.
    static bool removeFunction(const Receiver& answerFunction);

    // ---- class-level state
    static inline uint32_t totalWorkers = 0;
    static inline std::vector<std::shared_ptr<platform::Worker>> workers;
    static inline std::vector<std::shared_ptr<platform::MessageChannel>> receiverChallens;
    static inline std::vector<std::shared_ptr<platform::MessageChannel>> senderChannels;
    static inline std::unique_ptr<BgWorker> bgEmulator;
    static inline platform::TimerId starterTimeOutId = 0;
    static inline uint32_t currentWorker = 0;
    static inline bool isReady = false;
    static inline std::vector<Receiver> funcList;
    static inline std::vector<uint32_t> idList;
    static inline uint32_t lastID = 0;
    static inline bool activated = false;
    static inline int32_t numberOfWorkersWaitnigToStart = 0;
    static inline bool startWorkerCalled = false;
    // Replies heard from each worker (by index), for diagnostics.
    static inline std::vector<uint64_t> repliesPerWorker;

    static constexpr const char16_t* workerFileName = u"bgWork4";
    static constexpr const char16_t* workerFileExtension = u".worker";

    // Stops the workers and forgets everything (tests).
    static void resetForTests();

  private:
    static void scheduleStart();
    static void startWorkers();
    static void sendJob(int32_t kind, platform::Value payload, std::vector<platform::Bytes> bytes,
                        const Receiver& receiver);
    static uint32_t registerJob(const Receiver& receiver);
    static void dispatch(platform::WorkerMessage request);
    static void onReply(platform::WorkerMessage reply, int worker);
    static BgWorker& emulator();
};

}  // namespace wrokersJob
