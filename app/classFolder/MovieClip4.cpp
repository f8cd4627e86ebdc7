/*
 * Runs a one-time update check when the clip is constructed. The fetch builds a time-stamped
 * address on the configured host and turns the answer into a VersionFile, or into nullopt on
 * failure. The answer then goes through the version comparison, and only a newer version puts up a
 * notice. The two store addresses are kept in the clip between the notice and the user's answer,
 * when the one for the running platform is checked and opened.
 */
#include "app/classFolder/MovieClip4.h"

#include <cmath>

#include "app/DevicePrefrence.h"
#include "app/Hints.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "platform/codec/Xml.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/net/HttpRequest.h"
#include "platform/system/Clock.h"
#include "platform/system/UrlOpener.h"

namespace classFolder {

using platform::String;
using platform::StringView;

namespace {

// Falls back to the built-in host while no config is set, so the check does not depend on the
// settings having been read.
String makerHost() {
    const auto& config = contents::Contents::config;
    return config ? config->makerHost : String(contents::Config::defaultMakerHost);
}

// "1.10.2" as {1, 10, 2}; nullopt unless every part is a run of ASCII digits.
std::optional<std::vector<double>> versionParts(StringView text) {
    std::vector<double> parts;
    double current = 0;
    bool digits = false;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            current = current * 10 + (c - u'0');
            digits = true;
        } else if (c == u'.' && digits) {
            // A dot counts only after a digit, so ".1" and "1..2" are refused here; the test after
            // the loop refuses "1." and empty text.
            parts.push_back(current);
            current = 0;
            digits = false;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    parts.push_back(current);
    return parts;
}

}  // namespace

std::shared_ptr<platform::HttpRequest> MovieClip4::requestVersionFile(
    std::function<void(std::optional<VersionFile>)> done) {
    auto request = platform::HttpRequest::create();
    // The request holds this listener, so capturing it strongly would form a cycle and keep it
    // alive.
    std::weak_ptr<platform::HttpRequest> weak = request;
    // Shared because both listeners need the same callback, whichever outcome arrives.
    auto finish = std::make_shared<std::function<void(std::optional<VersionFile>)>>(std::move(done));
    request->addEventListener(platform::HttpRequest::COMPLETE, [weak, finish](platform::Event&) {
        auto r = weak.lock();
        if (!r) return;
        auto parsed = platform::xml::parse(r->text());
        pugi::xml_node q = parsed ? parsed->document_element().child("q") : pugi::xml_node();
        if (!q) {
            platform::warn("The version file is not XML or holds no q element; no update notice");
            (*finish)(std::nullopt);
            return;
        }
        VersionFile file{platform::xml::attribute(q, "question"), platform::xml::attribute(q, "Android"),
                         platform::xml::attribute(q, "IOS")};
        (*finish)(file);
    });
    request->addEventListener(platform::HttpRequest::IO_ERROR, [finish](platform::Event&) {
        platform::warn("The version file could not be fetched; no update notice");
        (*finish)(std::nullopt);
    });
    const double now = std::floor(platform::Clock::epochMs());
    // The time in milliseconds makes the address differ between fetches, so a cache keyed by
    // address does not answer with an old copy.
    auto data = platform::HttpRequestData::get(makerHost() + path + u"?" + platform::number::toString(now));
    // A small file: where a redirect leads is the server's choice, and it may not take long.
    data.redirectRule = platform::RedirectRule::Https;
    data.totalTimeoutMs = 20000;
    data.lowSpeedWindowMs = 10000;
    request->load(std::move(data));
    return request;
}

bool MovieClip4::isNewer(StringView fileVersion, StringView appVersion) {
    const auto file = versionParts(fileVersion);
    const auto app = versionParts(appVersion);
    // Without two numeric versions there is no order to go by, so any difference counts as newer:
    // "2.0b" against "2.0" gives true.
    if (!file || !app) return fileVersion != appVersion;
    const size_t n = std::max(file->size(), app->size());
    // Parts compare as numbers and missing ones count as 0: "1.10" beats "1.9" because 10 > 9,
    // while "1.2" and "1.2.0" are equal.
    for (size_t i = 0; i < n; ++i) {
        const double f = i < file->size() ? (*file)[i] : 0;
        const double a = i < app->size() ? (*app)[i] : 0;
        if (f != a) return f > a;
    }
    return false;
}

String MovieClip4::storeAddress(const String& android, const String& ios) {
    if (DevicePrefrence::isAndroid()) return android;
    if (DevicePrefrence::isIOS()) return ios;
    return {};
}

bool MovieClip4::isOpenableStoreAddress(StringView address) {
    return platform::UrlOpener::isServerChosenAllowed(address);
}

MovieClip4::~MovieClip4() {
    if (request_) request_->close();
}

void MovieClip4::onConstructed() {
    std::weak_ptr<MovieClip4> weak = sharedAs<MovieClip4>();
    // The answer arrives later, so the weak pointer lets it find the clip gone and do nothing.
    request_ = requestVersionFile([weak](std::optional<VersionFile> file) {
        if (auto me = weak.lock()) me->answered(file);
    });
}

void MovieClip4::setUp(std::shared_ptr<contents::PageData>) {}

void MovieClip4::answered(const std::optional<VersionFile>& file) {
    if (!file) return;
    if (!isNewer(file->question, DevicePrefrence::appVersion())) return;
    // Stored before the notice is shown, since openStore reads them when the user answers.
    android_ = file->Android;
    ios_ = file->IOS;
    std::weak_ptr<MovieClip4> weak = sharedAs<MovieClip4>();
    // Only the back button's answer opens the store; the time-out opens nothing.
    Hints::show(noticeText, true, noticeMs, [weak] {
        if (auto me = weak.lock()) me->openStore();
    });
}

void MovieClip4::openStore() {
    const String address = storeAddress(android_.value_or(String()), ios_.value_or(String()));
    // Empty on a platform that is neither Android nor iOS, or when the file lacks that platform's
    // attribute.
    if (address.empty()) return;
    if (!isOpenableStoreAddress(address)) {
        platform::warn("The version file's store address is not https or a store link; it is not opened");
        return;
    }
    platform::UrlOpener::open(address);
}

}  // namespace classFolder
