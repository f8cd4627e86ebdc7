// The version endpoint's answer: any reply within its cap reads as an answer or is refused,
// without a fault, and a readable one survives the store it is kept in: written as the
// persistent object writes it and read back, it gives the same answer again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/com/dravixapp/VersionController.h"
#include "platform/codec/Json.h"
#include "platform/core/FileRead.h"
#include "platform/core/Trace.h"

using com::dravixapp::VersionController;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::setTraceQuiet(true), true);
    (void)quiet;
    // A longer reply is cut off by the transfer and never read.
    if (size > platform::files::fileLimit(platform::files::FileKind::VersionAnswer).maxBytes) return 0;
    // Decoded as the request's text() does: UTF-8, a leading byte-order mark dropped.
    std::string_view raw(reinterpret_cast<const char*>(data), size);
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    const platform::String text = platform::fromUtf8(raw);
    const auto answer = VersionController::readAnswer(text);
    if (!answer) return 0;
    (void)VersionController::isCurrent(u"1.4.0", answer->id);
    (void)VersionController::messageWithAppId(answer->text, u"org.sample.app");

    platform::Value store = platform::Value::object();
    store[u"versionhttp://127.0.0.1/version"] = text;
    platform::json::WriteOptions write;
    write.storeTokens = true;
    auto json = platform::json::stringifyUtf8(store, write);
    if (!json) std::abort();
    platform::json::ParseOptions read;
    read.storeTokens = true;
    auto back = platform::json::parseUtf8(*json, read);
    if (!back || !back->isObject()) std::abort();
    const platform::Value cached = back->get(u"versionhttp://127.0.0.1/version");
    if (!cached.isString() || cached.asString() != text) std::abort();
    const auto again = VersionController::readAnswer(cached.asString());
    if (!again || again->id != answer->id || again->text != answer->text || again->urlIos != answer->urlIos ||
        again->urlAndroid != answer->urlAndroid)
        std::abort();
    return 0;
}
