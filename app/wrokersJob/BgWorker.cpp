/*
 * Each request is matched by its kind to one of four jobs in a shared registry, and the job's
 * answer goes out through a reply function or a channel. In a worker thread, program() loops over
 * the blocking handleCommandMessage(); in the app, the overload that takes a request is called
 * directly. The jobs are static and keep no state between calls, so several threads can run them
 * at once, sharing just the atomic limits. Jobs report expected failures as result arrays holding
 * a text.
 */
#include "app/wrokersJob/BgWorker.h"

#include <cmath>
#include <utility>

#include "app/BitmapEffects.h"
#include "platform/codec/Digest.h"
#include "platform/codec/Image.h"
#include "platform/codec/Json.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/storage/Files.h"
#include "platform/system/FrameLoop.h"

namespace wrokersJob {

namespace files = platform::files;
using platform::Bytes;
using platform::String;
using platform::Value;
using platform::ValueArray;
using platform::WorkerMessage;

namespace {

WorkerMessage result(ValueArray items, std::vector<Bytes> bytes = {}) {
    return WorkerMessage{Value(std::move(items)), std::move(bytes)};
}

// A picture success has three elements, so this one-element array marks a failed picture job by
// its length.
WorkerMessage failure(String text) {
    return result({Value(std::move(text))});
}

// Turns zero, negative numbers, NaN and infinity into 0, which byteToBitmap reads as "not given".
// NaN needs no test of its own because d > 0 is false for it.
double given(const Value& v) {
    double d = v.toNumber();
    return d > 0 && std::isfinite(d) ? d : 0;
}

// Straight ARGB, four bytes a pixel in the order alpha, red, green, blue, rows from the top.
Bytes argbBytes(const platform::BitmapData& bitmap) {
    const int w = bitmap.width(), h = bitmap.height();
    // Widened before multiplying so that the product is not computed in int. A 2 x 3 picture takes
    // 24 bytes.
    Bytes out(size_t(w) * size_t(h) * 4);
    const uint32_t* px = bitmap.data();
    uint8_t* o = out.data();
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
        // Shifting the value, instead of copying its memory, gives the same byte order on every
        // machine: 0x80FF0000 is written as 80 FF 00 00.
        uint32_t c = platform::codec::unpremultiply(px[i]);
        *o++ = uint8_t(c >> 24);
        *o++ = uint8_t(c >> 16);
        *o++ = uint8_t(c >> 8);
        *o++ = uint8_t(c);
    }
    return out;
}

}  // namespace

BgWorker::BgWorker(ReplyFunction debuggerReceverFunction)
    : DebugReceverFunction(std::move(debuggerReceverFunction)) {
    // The in-process runner may be made without the pool ever starting, so it fills the registry
    // itself.
    registerJobs();
}

BgWorker::BgWorker(std::shared_ptr<platform::MessageChannel> receiver,
                   std::shared_ptr<platform::MessageChannel> sender)
    : receiverChannel(std::move(receiver)), senderChannel(std::move(sender)) {}

void BgWorker::registerJobs() {
    // Checked each time: the registry may have been emptied since (tests).
    const std::pair<int32_t, platform::WorkerJobs::Job> jobs[] = {{id_jsonParser, jsonParser},
                                                                  {id_byteToBitmap, byteToBitmap},
                                                                  {id_base64ToByte, base64ToByte},
                                                                  {id_byteToBase64, byteToBase64}};
    for (const auto& [kind, job] : jobs)
        if (!platform::WorkerJobs::has(kind)) platform::WorkerJobs::add(kind, job);
}

// The reply function wins over the channel. With neither set, the answer is dropped.
void BgWorker::reply(WorkerMessage message) {
    if (DebugReceverFunction)
        DebugReceverFunction(std::move(message));
    else if (senderChannel)
        senderChannel->send(std::move(message));
}

void BgWorker::handleCommandMessage(WorkerMessage request) {
    const Value& v = request.value;
    // The array test must come first, as at(0) is read as the kind. A malformed request counts as
    // no picture and goes straight to the registry.
    bool picture =
        v.isArray() && v.at(0).isNumber() && platform::number::toInt32(v.at(0).asNumber()) == id_byteToBitmap;
    if (!picture) {
        reply(platform::WorkerJobs::run(std::move(request)));
        return;
    }
    // The decoding finishes after the caller has moved on, on the loop's thread like a
    // worker's answer.
    auto shared = std::make_shared<WorkerMessage>(std::move(request));
    // The posted work holds copies of the reply targets instead of this object, so it can still
    // answer after the BgWorker is destroyed. The request sits behind a shared pointer, so copying
    // the lambda does not copy the picture's bytes.
    ReplyFunction to = DebugReceverFunction;
    auto channel = senderChannel;
    platform::FrameLoop::instance().post([shared, to, channel] {
        WorkerMessage answer = platform::WorkerJobs::run(std::move(*shared));
        if (to)
            to(std::move(answer));
        else if (channel)
            channel->send(std::move(answer));
    });
}

// A missing channel and a receive without a message both return false, which ends the loop in
// program().
bool BgWorker::handleCommandMessage() {
    if (!receiverChannel) return false;
    auto request = receiverChannel->receive(true);
    if (!request) return false;
    reply(platform::WorkerJobs::run(std::move(*request)));
    return true;
}

platform::Worker::Program BgWorker::program() {
    // Done on the thread that asks for the program, before the worker runs it, so the registry is
    // filled by the time the first request is taken.
    registerJobs();
    return [](platform::Worker& self) {
        // The names are from the main side's view: what it sends on is what this side receives
        // from.
        BgWorker main(self.getSharedChannel(senderChannelName), self.getSharedChannel(receiverChannelName));
        if (!main.receiverChannel || !main.senderChannel) {
            platform::trace("Worker started without its channels");
            return;
        }
        // Termination is tested between jobs, so a job under way is finished and answered first.
        while (!self.terminating() && main.handleCommandMessage()) {
        }
    };
}

// ------------------------------------------------------------------ jobs

WorkerMessage BgWorker::jsonParser(WorkerMessage payload) {
    auto parsed = platform::json::parse(payload.value.toString());
    // A one-element answer is the parsed value; a text that is no JSON answers [null, why].
    if (!parsed) return result({Value::null(), Value(platform::fromUtf8(parsed.error().message))});
    // The text "null" gives the one-element [null], while a failure has two elements, so the
    // length tells them apart.
    return result({std::move(*parsed)});
}

// Payload: [source, loadInThisArea, width, height, keepRatio, blur]. A string source is a file
// path; otherwise it is an index into the payload's byte buffers.
WorkerMessage BgWorker::byteToBitmap(WorkerMessage payload) {
    const Value& p = payload.value;
    const Value source = p.at(0);
    const bool loadInThisArea = p.at(1).toBoolean();
    const double imageW = given(p.at(2)), imageH = given(p.at(3));
    const bool keepRatio = p.at(4).isUndefined() ? true : p.at(4).toBoolean();
    const double blur = given(p.at(5));

    Bytes fromFile;
    const Bytes* encoded = nullptr;
    String path = u"null";
    if (source.isString()) {
        path = source.asString();
        auto bytes = files::readFile(files::toPath(path), maxFileBytes.load());
        if (!bytes)
            return failure(u"load byte error for image target " + path + u" : " +
                           platform::fromUtf8(bytes.error().message));
        // Kept in a variable of the whole function, because encoded points at it until decoding is
        // done.
        fromFile = std::move(*bytes);
        encoded = &fromFile;
    } else {
        // A source that is no number, or a negative one, means buffer 0. An index past the end
        // leaves encoded null and is answered as a failure below.
        size_t index = source.isNumber() ? size_t(std::max(0.0, source.asNumber())) : 0;
        if (index < payload.bytes.size()) encoded = &payload.bytes[index];
    }
    if (!encoded) return failure(u"Image loader on worker error : no picture was sent");

    platform::codec::DecodeLimits limits;
    // The limit on file size is not enough here, since a small encoded file can unfold into a very
    // large picture.
    limits.maxPixels = limits.maxTotalPixels = maxDecodedPixels.load();
    auto decoded = platform::codec::decodeImage(*encoded, limits);
    if (!decoded) {
        // The text says whether the file was there, as in "<path> was true . <reason>". For a sent
        // buffer it starts with "null was false".
        bool exists = source.isString() && files::exists(files::toPath(path));
        return failure(path + u" was " + (exists ? u"true" : u"false") + u" . " +
                       platform::fromUtf8(decoded.error()));
    }
    // An exception from resizing, blurring or allocating becomes a failure answer, so the caller's
    // receiver still hears back.
    try {
        std::shared_ptr<platform::BitmapData> bitmap = *decoded;
        const double w = bitmap->width(), h = bitmap->height();
        double outW = w, outH = h;
        if (imageW > 0 && imageH > 0) {
            outW = imageW;
            outH = imageH;
        } else if (imageW > 0) {
            outW = imageW;
            // The missing side follows the ratio: 4000 x 3000 with imageW 800 gives 3000 * 800 /
            // 4000 = 600.
            outH = h * imageW / w;
        } else if (imageH > 0) {
            outW = w * imageH / h;
            outH = imageH;
        }
        // Tested before the resize allocates its target. The product is formed in double, so huge
        // sides cannot overflow an int: 10000 x 10000 is 100,000,000 and is refused at the default
        // 40,000,000.
        if (std::floor(outW) * std::floor(outH) > double(maxDecodedPixels.load()))
            return failure(u"Image loader on worker error : a picture of " +
                           platform::number::toString(std::floor(outW)) + u" x " +
                           platform::number::toString(std::floor(outH)) + u" pixels is over the limit");
        if (imageW > 0 && imageH > 0)
            bitmap = BitmapEffects::changeSize(*bitmap, imageW, imageH, keepRatio, loadInThisArea);
        else if (imageW > 0 || imageH > 0)
            bitmap = BitmapEffects::changeSize(*bitmap, outW, outH, keepRatio, loadInThisArea);
        // Blurring follows the resize, so its strength applies to the pixels of the final size.
        if (blur > 0) BitmapEffects::blur(*bitmap, blur, 3);
        // Read back from the bitmap rather than taken from outW and outH, so the size in the
        // answer matches the bytes sent with it.
        const int outWidth = bitmap->width(), outHeight = bitmap->height();
        std::vector<Bytes> bytes;
        bytes.push_back(argbBytes(*bitmap));
        bitmap.reset();
        return result({Value(0), Value(outWidth), Value(outHeight)}, std::move(bytes));
    } catch (...) {
        return failure(u"Image loader on worker error : " +
                       platform::fromUtf8(platform::describeCurrentException()));
    }
}

// Works in place: the file's Base64 text is replaced by the decoded bytes under the same path, so
// a file holding "QUJD" ends up holding the three bytes "ABC".
WorkerMessage BgWorker::base64ToByte(WorkerMessage payload) {
    if (!payload.value.isString()) return result({Value::null()});
    const String& path = payload.value.asString();
    files::Path file = files::toPath(path);
    auto text = files::readTextFile(file, maxFileBytes.load());
    if (!text) return failure(platform::fromUtf8(text.error().message));
    // Decoding comes before the removal, so the text is given up only once its bytes are in
    // memory.
    auto decoded = platform::codec::base64Decode(std::string_view(*text));
    if (!decoded) return failure(u"The text is not Base64");
    (void)files::remove(file);
    // Mode 0600 lets just the owner read and write the decoded file.
    if (auto w = files::writeFileAtomic(file, std::span<const uint8_t>(*decoded), 0600); !w)
        return failure(platform::fromUtf8(w.error().message));
    return result({Value(path)});
}

// The reverse of base64ToByte, except that the text travels in the answer itself. The input file
// is therefore removed once its content has been read and encoded.
WorkerMessage BgWorker::byteToBase64(WorkerMessage payload) {
    if (!payload.value.isString()) return result({Value::null()});
    files::Path file = files::toPath(payload.value.asString());
    auto bytes = files::readFile(file, maxFileBytes.load());
    if (!bytes) return failure(platform::fromUtf8(bytes.error().message));
    String text = platform::fromUtf8(platform::codec::base64Encode(*bytes));
    (void)files::remove(file);
    return result({Value(std::move(text))});
}

}  // namespace wrokersJob
