/*
 * Callers' jobs get an id and a remembered receiver, then go to a worker channel or to the
 * in-process emulator, and the replies meet again in onReply, which finds the receiver by id.
 * funcList and idList are parallel: the same index is one pending job, so both must change
 * together. The state is static and unlocked, so it belongs to the loop's thread. Callbacks that
 * may arrive late carry the value of gEra from their creation and do nothing once it has changed.
 */
#include "app/wrokersJob/WorkerFunctions.h"

#include <algorithm>

#include "app/DevicePrefrence.h"
#include "app/FileManager.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/storage/Files.h"
#include "platform/system/PlatformInfo.h"

namespace wrokersJob {

namespace files = platform::files;
using platform::Bytes;
using platform::String;
using platform::Value;
using platform::ValueArray;
using platform::WorkerMessage;

namespace {
// Moves on at every reset, so answers of an earlier set-up (tests) are dropped.
uint64_t gEra = 0;
}  // namespace

// The first call alone schedules a start. A later call can still change the count until the timer
// fires, because startWorkers reads totalWorkers only then.
void WorkerFunctions::setUp(uint32_t TotalWorkers) {
    activated = true;
    totalWorkers = TotalWorkers;
    if (startWorkerCalled) return;
    startWorkerCalled = true;
    if (DevicePrefrence::isIOS())
        scheduleStart();
    else
        FileManager::controlFilePermission(scheduleStart, false);
}

void WorkerFunctions::scheduleStart() {
    // Clearing first leaves a single pending start if this is called again before the timer fires.
    platform::clearTimer(starterTimeOutId);
    starterTimeOutId = platform::setTimeout(
        [] {
            starterTimeOutId = 0;
            startWorkers();
        },
        100);
}

// Starts the pool if the program file exists, no debugger runtime is used, workers are supported
// and the count is above zero. Otherwise it falls back to the emulator.
void WorkerFunctions::startWorkers() {
    const files::Path data = platform::PlatformInfo::applicationDirectory() / "Data";
    const String fileName = String(workerFileName) + workerFileExtension;
    // Only the file's presence matters; its content is not read.
    const bool present = files::exists(data / files::toPath(fileName));
    if (!present) {
        if (DevicePrefrence::isItPC())
            platform::trace(u"Add the  " + fileName +
                            u"  file from Data-sample folder on Orvessa to your Data folder");
        for (String old :
             {String(u"bgWork"), String(u"bgWork") + workerFileExtension,
              String(u"bgWork2") + workerFileExtension, String(u"bgWork3") + workerFileExtension}) {
            if (files::exists(data / files::toPath(old)))
                platform::trace(u"Remove the old worker file " + old + u" from your Data folder");
        }
    }
    if (present && !DevicePrefrence::isDebuggingMode() && platform::Worker::isSupported() &&
        totalWorkers > 0) {
        BgWorker::registerJobs();
        numberOfWorkersWaitnigToStart = 0;
        // One counter per worker, sized before the first reply can use its worker's index.
        repliesPerWorker.assign(totalWorkers, 0);
        const uint64_t era = gEra;
        for (uint32_t i = 0; i < totalWorkers; ++i) {
            // Counted before the worker starts, so its Running event finds it included. With four
            // workers the count falls from 4 to 0, and the last one to report makes the pool
            // ready.
            ++numberOfWorkersWaitnigToStart;
            auto worker = platform::Worker::create(BgWorker::program());
            worker->addEventListener(platform::Worker::WORKER_STATE, [era](platform::Event& e) {
                auto* state = e.as<platform::WorkerStateEvent>();
                if (era != gEra || !state) return;
                if (state->state == platform::Worker::State::Running) --numberOfWorkersWaitnigToStart;
                if (numberOfWorkersWaitnigToStart <= 0 && !isReady) {
                    isReady = true;
                    platform::trace("All workers ready");
                }
            });
            auto toWorker = platform::MessageChannel::create(platform::MessageChannel::Receiver::Worker);
            worker->setSharedChannel(BgWorker::senderChannelName, toWorker);
            auto toMain = platform::MessageChannel::create(platform::MessageChannel::Receiver::Loop);
            // A raw pointer, because a shared one held by the channel's own listener would keep
            // the channel alive in a cycle. receiverChallens owns the channel, and resetForTests
            // removes the listener before letting go of it.
            platform::MessageChannel* channel = toMain.get();
            toMain->addEventListener(platform::MessageChannel::CHANNEL_MESSAGE,
                                     [era, channel, i](platform::Event&) {
                                         if (era != gEra) return;
                                         if (auto m = channel->receive()) onReply(std::move(*m), int(i));
                                     });
            worker->setSharedChannel(BgWorker::receiverChannelName, toMain);
            // Started only after both channels are set: the worker program looks them up first and
            // ends at once if one is missing.
            worker->start();
            workers.push_back(std::move(worker));
            senderChannels.push_back(std::move(toWorker));
            receiverChallens.push_back(std::move(toMain));
        }
        return;
    }
    // With activated false, dispatch keeps to the emulator. A later setUp sets it again, but
    // isReady stays false, so jobs still run in-process.
    activated = false;
    emulator();
}

bool WorkerFunctions::isDebugMode() {
    return !activated || !isReady;
}

// Made on first use, as jobs may be sent before setUp or before the workers are ready. The era is
// checked because a picture job's posted answer keeps a copy of this function and can outlive the
// emulator. The -1 stands for no worker.
BgWorker& WorkerFunctions::emulator() {
    if (!bgEmulator) {
        const uint64_t era = gEra;
        bgEmulator = std::make_unique<BgWorker>([era](WorkerMessage reply) {
            if (era == gEra) onReply(std::move(reply), -1);
        });
    }
    return *bgEmulator;
}

// The same receiver may wait for several jobs; each gets its own entry and id.
uint32_t WorkerFunctions::registerJob(const Receiver& receiver) {
    uint32_t id = lastID++;
    funcList.push_back(receiver);
    idList.push_back(id);
    return id;
}

// A job sent before the pool is ready runs in the emulator and is not handed over to a worker
// later.
void WorkerFunctions::dispatch(WorkerMessage request) {
    if (activated && isReady && !senderChannels.empty()) {
        // Advanced before use, so after a reset four workers are served in the order 1, 2, 3, 0,
        // 1.
        ++currentWorker;
        senderChannels[currentWorker % senderChannels.size()]->send(std::move(request));
        return;
    }
    emulator().handleCommandMessage(std::move(request));
}

void WorkerFunctions::sendJob(int32_t kind, Value payload, std::vector<Bytes> bytes,
                              const Receiver& receiver) {
    // Registered before dispatch, because the emulator can answer before dispatch returns and
    // onReply must already find the id.
    uint32_t id = registerJob(receiver);
    dispatch(WorkerMessage{Value(ValueArray{Value(kind), Value(id), std::move(payload)}), std::move(bytes)});
}

void WorkerFunctions::createBitmapFromByte(const Bytes& bytes, const Receiver& receiver, bool loadInThisArea,
                                           double imageW, double imageH, bool keepRatio, double blur) {
    std::vector<Bytes> buffers;
    // Copied, since the caller's buffer is only borrowed and the job may run later on another
    // thread. The leading 0 in the payload is this buffer's index.
    buffers.push_back(bytes);
    sendJob(BgWorker::id_byteToBitmap,
            Value(ValueArray{Value(0), Value(loadInThisArea), Value(imageW), Value(imageH), Value(keepRatio),
                             Value(blur)}),
            std::move(buffers), receiver);
}

void WorkerFunctions::createBitmapFromByte(const String& fileURL, const Receiver& receiver,
                                           bool loadInThisArea, double imageW, double imageH, bool keepRatio,
                                           double blur) {
    String native = fileURL;
    // Text that does not convert from a file URL is passed on unchanged, which is how a plain
    // absolute path gets through.
    if (auto p = files::pathFromUrl(fileURL)) native = files::toString(*p);
    sendJob(BgWorker::id_byteToBitmap,
            Value(ValueArray{Value(native), Value(loadInThisArea), Value(imageW), Value(imageH),
                             Value(keepRatio), Value(blur)}),
            {}, receiver);
}

void WorkerFunctions::JSONPars(const String& str, const Receiver& receiver) {
    sendJob(BgWorker::id_jsonParser, Value(str), {}, receiver);
}

namespace {

// Jobs 3 and 4 hand the worker a temporary file, sent once it is written and closed.
void sendThroughFile(int32_t kind, Bytes content, uint32_t id, std::function<void(WorkerMessage)> send,
                     std::function<void(String)> fail) {
    // Ends in one of two ways: send with a request naming the finished file, or fail with the
    // reason. The caller has registered the id already, so a failure can be answered like a job's.
    auto file = files::createTempFile("velandra-job-");
    if (!file) {
        fail(platform::fromUtf8(file.error().message));
        return;
    }
    files::Path path = *file;
    // The request is built in the completion callback, so the job cannot open a half-written file.
    files::writeFileAsync(
        path, std::move(content), [kind, id, path, send, fail](files::Result<void> written) {
            if (!written) {
                (void)files::remove(path);
                fail(platform::fromUtf8(written.error().message));
                return;
            }
            // From here the file belongs to the job, which removes or replaces it after reading.
            send(WorkerMessage{Value(ValueArray{Value(kind), Value(id), Value(files::toString(path))}), {}});
        });
}

}  // namespace

void WorkerFunctions::base64ToByte(const String& base64String, const Receiver& receiver) {
    // Taken before the file is written, so removeFunction can withdraw the job during the write.
    // The request is still sent then, and onReply drops its answer.
    uint32_t id = registerJob(receiver);
    std::string text = platform::toUtf8(base64String);
    // The write may finish after a reset, when this id could already belong to a new job.
    const uint64_t era = gEra;
    sendThroughFile(
        BgWorker::id_base64ToByte, Bytes(text.begin(), text.end()), id,
        [era](WorkerMessage m) {
            if (era == gEra) dispatch(std::move(m));
        },
        [era, id](String why) {
            // Shaped like a worker's reply, [id, [why]], and sent through onReply, so the receiver
            // sees a failed write just as it sees a failed job.
            if (era == gEra)
                onReply(WorkerMessage{Value(ValueArray{Value(id), Value(ValueArray{Value(why)})}), {}}, -1);
        });
}

// Goes through a file like base64ToByte, but the answer holds the text itself, so no file is left
// for the caller to delete.
void WorkerFunctions::byteToBase64(const Bytes& fileByte, const Receiver& receiver) {
    uint32_t id = registerJob(receiver);
    const uint64_t era = gEra;
    sendThroughFile(
        BgWorker::id_byteToBase64, fileByte, id,
        [era](WorkerMessage m) {
            if (era == gEra) dispatch(std::move(m));
        },
        [era, id](String why) {
            if (era == gEra)
                onReply(WorkerMessage{Value(ValueArray{Value(id), Value(ValueArray{Value(why)})}), {}}, -1);
        });
}

// Matches the pointer, not the function's content, so a second receiver made from the same lambda
// is not found. The job itself is not stopped.
bool WorkerFunctions::removeFunction(const Receiver& answerFunction) {
    auto it = std::find(funcList.begin(), funcList.end(), answerFunction);
    if (it == funcList.end()) return false;
    // Worked out before the erase, which invalidates the iterator, and used to remove the id at
    // the same position.
    size_t i = size_t(it - funcList.begin());
    funcList.erase(it);
    idList.erase(idList.begin() + std::ptrdiff_t(i));
    return true;
}

// Takes [id, result] from a worker, the emulator or a failed file write; the last two pass -1 and
// are not counted.
void WorkerFunctions::onReply(WorkerMessage reply, int worker) {
    if (worker >= 0 && size_t(worker) < repliesPerWorker.size()) ++repliesPerWorker[size_t(worker)];
    const Value& v = reply.value;
    if (!v.isArray() || v.size() == 0) return;
    Value result = v.size() > 1 ? v.at(1) : Value::null();
    // Logs results that start with a short string, such as a reason or a path. The length test
    // keeps long Base64 texts out of the log.
    if (result.isArray() && result.size() > 0 && result.at(0).isString() &&
        result.at(0).asString().size() < 300)
        platform::trace(u"Receved Data is" + result.toString());
    const Value id = v.at(0);
    if (!id.isNumber()) return;
    auto it = std::find(idList.begin(), idList.end(), uint32_t(id.asNumber()));
    if (it == idList.end()) return;  // withdrawn: dropped quietly
    size_t i = size_t(it - idList.begin());
    // Copied out, and both entries erased, before the call: the receiver may send new jobs or
    // withdraw others, which changes these lists.
    Receiver receiver = funcList[i];
    idList.erase(it);
    funcList.erase(funcList.begin() + std::ptrdiff_t(i));
    // The buffers are moved into the answer and passed by non-const reference, so a receiver can
    // move them out instead of copying.
    Answer answer{result, std::move(reply.bytes)};
    if (receiver && *receiver) platform::runGuarded("worker answer", [&] { (*receiver)(answer); });
}

void WorkerFunctions::resetForTests() {
    // Moved on first, so callbacks already queued for the old set-up find a different era.
    ++gEra;
    for (auto& w : workers) {
        w->removeAllEventListeners();
        w->terminate();
    }
    // These listeners hold raw channel pointers, so they go before the channels are released.
    for (auto& c : receiverChallens) c->removeAllEventListeners();
    workers.clear();
    receiverChallens.clear();
    senderChannels.clear();
    bgEmulator.reset();
    platform::clearTimer(starterTimeOutId);
    starterTimeOutId = 0;
    totalWorkers = 0;
    currentWorker = 0;
    isReady = false;
    funcList.clear();
    idList.clear();
    // Ids start again at 0, so a late reply could carry the id of a new job; the era check keeps
    // the two apart.
    lastID = 0;
    activated = false;
    numberOfWorkersWaitnigToStart = 0;
    // Lets the next setUp schedule a start again.
    startWorkerCalled = false;
    repliesPerWorker.clear();
}

}  // namespace wrokersJob
