/*
 * Traces each stream notice as JSON, or as a question mark when it cannot be written, before its
 * callback runs.
 */
#include "app/videoShow/VideoClient.h"

#include "platform/codec/Json.h"
#include "platform/core/Trace.h"

namespace videoShow {

void VideoClient::answer(const char* kind, const Callback& callback, const platform::Value& info) {
    auto text = platform::json::stringifyUtf8(info);
    platform::trace(std::string(kind) + " : " + (text ? *text : std::string("?")));
    if (callback) callback(info);
}

}  // namespace videoShow
