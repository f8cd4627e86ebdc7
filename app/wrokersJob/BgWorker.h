#pragma once
// The worker side of the background pool: runs one job per request message and sends the
// reply. As the main class of a worker thread it reads its requests from the channel the
// main side set as "senderChannel_fromMainProject" and answers on
// "receiverChannel_fromMainProject"; made inside the app with a reply function, it runs the
// same jobs on the main thread. The jobs are compiled in; nothing is loaded from a file.
//
// Request: [kind, call id, payload]; reply: [call id, result array]. Byte buffers travel
// beside the value (WorkerMessage::bytes); where a payload or result holds one, the value
// holds its index among them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/system/Workers.h"

namespace wrokersJob {

class BgWorker {
  public:
    static constexpr int32_t id_jsonParser = 1;
    static constexpr int32_t id_byteToBitmap = 2;
    static constexpr int32_t id_base64ToByte = 3;
    static constexpr int32_t id_byteToBase64 = 4;

    static constexpr const char16_t* senderChannelName = u"senderChannel_fromMainProject";
    static constexpr const char16_t* receiverChannelName = u"receiverChannel_fromMainProject";

    // Pictures above this many pixels (decoded, or asked for by the resize) are refused:
    // downloads are untrusted.
    static inline std::atomic<uint64_t> maxDecodedPixels{40'000'000};
    // Encoded pictures and job files larger than this are not read.
    static inline std::atomic<uint64_t> maxFileBytes{256ull << 20};

    using ReplyFunction = std::function<void(platform::WorkerMessage reply)>;

    // The in-process runner, answering through its reply function.
    explicit BgWorker(ReplyFunction debuggerReceverFunction = {});
    // The worker program's main object, on its channels.
    BgWorker(std::shared_ptr<platform::MessageChannel> receiver,
             std::shared_ptr<platform::MessageChannel> sender);

    // In-process: runs the request itself. A picture job answers on a later frame, as a
    // worker would; the others answer before this returns.
    void handleCommandMessage(platform::WorkerMessage request);
    // Worker side: takes one message from the incoming channel (waiting for it) and runs it.
    // False once the channel is closed.
    bool handleCommandMessage();

    // The worker program: a BgWorker on the channels set on the worker, until it terminates.
    static platform::Worker::Program program();
    // Puts the four jobs into the job registry where they are missing.
    static void registerJobs();

    std::shared_ptr<platform::MessageChannel> receiverChannel;
    std::shared_ptr<platform::MessageChannel> senderChannel;
    ReplyFunction DebugReceverFunction;

    // The job bodies: payload in, result array out.
    static platform::WorkerMessage jsonParser(platform::WorkerMessage payload);
    static platform::WorkerMessage byteToBitmap(platform::WorkerMessage payload);
    static platform::WorkerMessage base64ToByte(platform::WorkerMessage payload);
    static platform::WorkerMessage byteToBase64(platform::WorkerMessage payload);

  private:
    void reply(platform::WorkerMessage message);
};

}  // namespace wrokersJob
