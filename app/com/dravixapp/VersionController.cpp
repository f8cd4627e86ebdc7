#include "app/com/dravixapp/VersionController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/DevicePrefrence.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "app/contents/alert/Alert.h"
#include "platform/codec/Json.h"
#include "platform/codec/Xml.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/events/InputEvents.h"
#include "platform/core/FileRead.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/Application.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/Timer.h"
#include "platform/system/UrlOpener.h"
#include "platform/system/Workers.h"

using platform::String;
using platform::StringView;
using platform::trace;
using platform::warn;

namespace com::dravixapp {

namespace {

// The notice for a build that still carries the placeholder application id.
constexpr const char16_t* kTestIdNotice =
    u"This build uses the application id \"test\". Set the real id in the application descriptor "
    u"before publishing.";

using Answer = VersionController::Answer;

constexpr double kAnswerDeadlineMs = 20000;
constexpr double kAnswerLowSpeedWindowMs = 10000;

struct Check {
    std::shared_ptr<platform::HttpRequest> request;
    // The answer is read on a worker thread; a newer answer makes an older reading stale.
    std::shared_ptr<platform::Worker> reader;
    std::shared_ptr<platform::MessageChannel> readerReply;
    uint64_t generation = 0;
    platform::HttpRequestData data;
    VersionController::CurrentCallback current;
    VersionController::OldCallback old;
    String appVersion;
    platform::ListenerHandle activate, deactivate;
    bool away = false;  // the app was deactivated since the last request
};

struct ShellState {
    VersionController::Shell shell;
    // Weak, so this record does not keep the stage alive; it has to be locked before the click
    // listener can be removed.
    std::weak_ptr<platform::Stage> clickStage;
    platform::ListenerHandle click;
    // 0 means that no opening of the store page is due.
    platform::TimerId storeTimer = 0;
};

// Allocated once and never deleted, so callbacks that run late during exit still find it.
Check& check() {
    static Check* c = new Check();
    return *c;
}

ShellState& shellState() {
    static ShellState* s = new ShellState();
    return *s;
}

String cacheKey(const platform::HttpRequestData& data) {
    // Built from the address alone; the posted body plays no part in it.
    return u"version" + data.url;
}

std::shared_ptr<platform::PersistentObject> cache() {
    return platform::PersistentObject::getLocal(VersionController::cacheName,
                                                String(VersionController::cachePath));
}

// Dot-separated numbers; nullopt when a part is no finite number.
std::optional<std::vector<double>> versionParts(StringView version) {
    // "1.2.10" gives {1, 2, 10}, so 10 later ranks above 9, which a text comparison would get
    // wrong.
    std::vector<double> parts;
    for (const String& piece : platform::split(version, u".")) {
        const double v = platform::number::toNumber(piece);
        if (!std::isfinite(v)) return std::nullopt;
        parts.push_back(v);
    }
    return parts;
}

String childText(const pugi::xml_node& root, const char* name) {
    pugi::xml_node child = root.child(name);
    return child ? platform::xml::text(child) : String();
}

// Callbacks are copied first: one may start a new check that replaces them.
void callCurrent() {
    VersionController::CurrentCallback current = check().current;
    if (current) platform::runGuarded("version check", current);
}

// Turns a reading into a plain value for the worker's channel. An unreadable answer becomes an
// object without an id, which fromValue() turns back into none.
platform::Value toValue(const std::optional<Answer>& a) {
    platform::Value v = platform::Value::object();
    if (!a) return v;
    v[u"id"] = a->id;
    v[u"url_ios"] = a->urlIos;
    v[u"url_android"] = a->urlAndroid;
    v[u"text"] = a->text;
    return v;
}

std::optional<Answer> fromValue(const platform::Value& v) {
    if (!v.isObject() || !v.get(u"id").isString()) return std::nullopt;
    return Answer{v.get(u"id").asString(), v.get(u"url_ios").asString(), v.get(u"url_android").asString(),
                  v.get(u"text").asString()};
}

// A store address the answer chose is handed to the desktop: only https and store links.
bool storeAddressesAllowed(const Answer& a) {
    for (const String* address : {&a.urlIos, &a.urlAndroid})
        if (!platform::trim(*address).empty() && !platform::UrlOpener::isServerChosenAllowed(*address))
            return false;
    return true;
}

// Judges a fresh answer, or without one the cached answer.
void judge(std::optional<Answer> fresh = std::nullopt) {
    Check& c = check();
    std::optional<Answer> answer = std::move(fresh);
    if (!answer) {
        const platform::Value cached = cache()->data.get(cacheKey(c.data));
        if (cached.isString()) answer = VersionController::readAnswer(cached.asString());
        if (answer && !storeAddressesAllowed(*answer)) {
            warn(
                "The stored version answer names a store address that is not https or a store link; "
                "it counts as unreadable");
            answer.reset();
        }
    }
    if (!answer) {
        callCurrent();
        return;
    }
    const String required = answer->id;
    trace(u"Controll version : " + required + u" vs " + c.appVersion);
    if (VersionController::isCurrent(c.appVersion, required)) {
        callCurrent();
        return;
    }
    const String store = DevicePrefrence::isIOS() ? answer->urlIos : answer->urlAndroid;
    VersionController::hintText = answer->text;
    VersionController::appStoreURL = store;
    VersionController::OldCallback old = c.old;
    if (old) {
        const String message = VersionController::hintText;
        platform::runGuarded("version check", [&] { old(message, store); });
    }
}

// Back on the loop's thread with the reading of the answer `text`.
void answerRead(const String& text, std::optional<Answer> answer) {
    if (!answer) {
        trace("xml version controller is crash");
        callCurrent();
        return;
    }
    if (!storeAddressesAllowed(*answer)) {
        warn(
            "The version answer names a store address that is not https or a store link; "
            "it is neither used nor stored");
        callCurrent();
        return;
    }
    auto store = cache();
    store->data[cacheKey(check().data)] = text;
    store->flush();
    judge(std::move(answer));
}

void answered() {
    Check& c = check();
    trace("XML is receved");
    const String text = c.request->text();
    // The listener below captures this number by value. If answer 1 is still being read when
    // answer 2 raises the count to 2, the reading of 1 finds 1 != 2 and is dropped.
    const uint64_t generation = ++c.generation;
    if (!platform::Worker::isSupported()) {
        answerRead(text, VersionController::readAnswer(text));
        return;
    }
    // The answer is small (its size is capped), but reading XML is still kept off the frame loop.
    auto reply = platform::MessageChannel::create(platform::MessageChannel::Receiver::Loop);
    reply->addEventListener(platform::MessageChannel::CHANNEL_MESSAGE, [generation, text](platform::Event&) {
        Check& now = check();
        if (!now.readerReply) return;
        auto message = now.readerReply->receive();
        if (!message || generation != now.generation) return;
        answerRead(text, fromValue(message->value));
    });
    auto reader = platform::Worker::create([text, reply](platform::Worker&) { reply->send(toValue(VersionController::readAnswer(text))); });
    // A reader still busy with the previous answer is stopped. The new reader and its channel are
    // stored before start(), so even a quick reply finds readerReply set.
    if (c.reader) c.reader->terminate();
    c.reader = reader;
    c.readerReply = reply;
    reader->start();
}

void send() {
    Check& c = check();
    trace(u"Load this : " + c.data.url);
    c.request->load(c.data);
}

}  // namespace

std::optional<VersionController::Answer> VersionController::readAnswer(StringView text) {
    auto parsed = platform::xml::parse(text);
    // Text without a root element counts as unreadable. A root without an id still gives an
    // answer, whose empty id isCurrent() reads as 0.
    if (!parsed || !parsed->document_element()) return std::nullopt;
    const pugi::xml_node root = parsed->document_element();
    return Answer{childText(root, "id"), childText(root, "url_ios"), childText(root, "url_android"),
                  childText(root, "text")};
}

platform::HttpRequestData VersionController::versionRequest(const String& endpoint, const String& appId) {
    platform::Value body = platform::Value::object();
    body[u"AppId"] = appId;
    return platform::HttpRequestData::post(endpoint, platform::json::stringify(body).value_or(u"{}"),
                                           u"application/json");
}

void VersionController::controllVersion(CurrentCallback current, OldCallback old,
                                        platform::HttpRequestData request, std::optional<String> appVersion,
                                        bool recheckOnActivation) {
    Check& c = check();
    if (c.request) c.request->close();
    auto& app = platform::Application::instance();
    if (c.activate) app.removeEventListener(c.activate);
    if (c.deactivate) app.removeEventListener(c.deactivate);
    c.activate = c.deactivate = {};
    c.current = std::move(current);
    c.old = std::move(old);
    c.data = std::move(request);
    // A version answer is a few hundred bytes; a huge one must not fill memory nor the store.
    c.data.maxReplyBytes =
        std::min<size_t>(c.data.maxReplyBytes, platform::files::fileLimit(platform::files::FileKind::VersionAnswer).maxBytes);
    // The server chooses where a redirect leads; and a few hundred bytes that take long are no answer.
    c.data.redirectRule = platform::RedirectRule::Https;
    if (c.data.totalTimeoutMs <= 0 || c.data.totalTimeoutMs > kAnswerDeadlineMs)
        c.data.totalTimeoutMs = kAnswerDeadlineMs;
    c.data.lowSpeedWindowMs = std::min(c.data.lowSpeedWindowMs, kAnswerLowSpeedWindowMs);
    c.appVersion = appVersion ? *appVersion : DevicePrefrence::appVersion();
    if (!c.request) {
        c.request = platform::HttpRequest::create();
        c.request->addEventListener(platform::HttpRequest::COMPLETE, [](platform::Event&) { answered(); });
        c.request->addEventListener(platform::HttpRequest::IO_ERROR, [](platform::Event& e) {
            trace("No connection stablished");
            // An answer over the cap also ends here: it is neither read nor stored.
            if (auto* err = dynamic_cast<platform::ErrorEvent*>(&e); err && !err->text.empty())
                trace(u"Version check: " + err->text);
            ++check().generation;
            judge();
        });
    }
    if (recheckOnActivation) {
        // Asked again when the user comes back to the app. The desktop also tells the window's
        // first activation at start, while the app has been active all along: that asks nothing.
        c.away = false;
        c.deactivate =
            app.addEventListener(platform::Event::DEACTIVATE, [](platform::Event&) { check().away = true; });
        c.activate = app.addEventListener(platform::Event::ACTIVATE, [](platform::Event&) {
            if (!check().away) return;
            check().away = false;
            send();
        });
    }
    send();
}

// Compares from the left, and the first differing part decides. App "1.2" against "1.2.1" pads to
// 1.2.0, and 0 < 1 makes it old; "1.10" against "1.9" is current, since 10 > 9.
bool VersionController::isCurrent(StringView appVersion, StringView requiredVersion) {
    const auto required = versionParts(requiredVersion);
    if (!required) {
        warn(u"Controll version : the required version is not a number, the app counts as current: " +
              String(requiredVersion));
        return true;
    }
    const auto app = versionParts(appVersion);
    if (!app) {
        warn(u"Controll version : the app's version is not a number, the app counts as current: " +
              String(appVersion));
        return true;
    }
    const size_t n = std::max(app->size(), required->size());
    for (size_t i = 0; i < n; ++i) {
        const double a = i < app->size() ? (*app)[i] : 0;
        const double r = i < required->size() ? (*required)[i] : 0;
        if (a != r) return a > r;
    }
    // No part differed, so equal versions are current, also when written differently, such as "2"
    // and "2.0".
    return true;
}

// ---- the app's side

void VersionController::startChecking(Shell shell) {
    // Set before the check is posted, because both callbacks read the shell from here.
    shellState().shell = std::move(shell);
    // Contents::setUp() creates the config; before that the endpoint is empty.
    const String endpoint =
        contents::Contents::config ? contents::Contents::config->version_controll_url : String();
    trace(u"Version controll : " + endpoint);
    controllVersion(currentVersionIsOk, stopThisVersion, versionRequest(endpoint, DevicePrefrence::appID()),
                    DevicePrefrence::appVersion(), true);
}

// Takes back what an earlier old answer set up. That can happen within one run, since the check is
// repeated on every activation.
void VersionController::currentVersionIsOk() {
    ShellState& s = shellState();
    if (platform::toLower(DevicePrefrence::appID()) == u"test")
        contents::alert::Alert::show(String(kTestIdNotice));
    if (auto stage = s.clickStage.lock(); stage && s.click) stage->removeEventListener(s.click);
    s.click = {};
    s.clickStage.reset();
    // A store page still due from an earlier old answer no longer applies.
    platform::clearTimer(s.storeTimer);
    s.storeTimer = 0;
    trace("*** The versions are ok ***");
    // Once the intro has left the app, a check repeated on activation must not play it again.
    if (s.shell.introCoversApp && !s.shell.introCoversApp()) return;
    if (s.shell.playIntro) s.shell.playIntro();
}

void VersionController::stopThisVersion(const String& message, const String& storeURL) {
    ShellState& s = shellState();
    // This call also shows the message, so it runs even though the answer is already judged old.
    // False lets the app go on, with no listener or timer added.
    const bool expired =
        s.shell.isExpired ? s.shell.isExpired(message, storeURL) : isExpired(message, storeURL);
    if (!expired) return;
    trace("Switch to the download url instantly");
    if (s.shell.resetIntro) s.shell.resetIntro();
    // Each activation may bring another old answer; without this removal the click listeners would
    // pile up and one click would open the store page several times.
    if (auto old = s.clickStage.lock(); old && s.click) old->removeEventListener(s.click);
    s.click = {};
    s.clickStage.reset();
    if (const auto& stage = platform::FrameLoop::instance().stage()) {
        s.click = stage->addEventListener(platform::MouseEvent::CLICK,
                                          [](platform::Event&) { openDownloadLink(); });
        s.clickStage = stage;
    }
    // The delay starts afresh: a second old answer 2000 ms after the first moves the opening to
    // 5000 ms after the first.
    platform::clearTimer(s.storeTimer);
    s.storeTimer = platform::setTimeout(
        [] {
            // Cleared first, since the timer has fired and its id must not be passed to
            // clearTimer() later.
            shellState().storeTimer = 0;
            openDownloadLink();
        },
        storeDelayMs);
}

void VersionController::openDownloadLink() {
    if (appStoreURL.empty()) {
        trace("The version answer names no store address");
        return;
    }
    if (!platform::UrlOpener::isServerChosenAllowed(appStoreURL)) {
        warn("The version answer's store address is not https or a store link; it is not opened");
        return;
    }
    platform::UrlOpener::open(appStoreURL);
}

String VersionController::messageWithAppId(StringView message, StringView appId) {
    String text(message);
    // The search is case-sensitive, and the 2 below is the length of "ID". "Your ID is old" with
    // the id "abc" becomes "Your ID (abc) is old"; a message without "ID" stays as it is.
    const size_t at = text.find(u"ID");
    if (at != String::npos) text.replace(at, 2, u"ID (" + String(appId) + u")");
    return text;
}

bool VersionController::isExpired(const String& message, const String&) {
    contents::alert::Alert::show(messageWithAppId(message, DevicePrefrence::appID()));
    return true;
}

void VersionController::resetForTests() {
    Check& c = check();
    if (c.request) c.request->close();
    if (c.activate) platform::Application::instance().removeEventListener(c.activate);
    if (c.deactivate) platform::Application::instance().removeEventListener(c.deactivate);
    c = Check();
    ShellState& s = shellState();
    if (auto stage = s.clickStage.lock(); stage && s.click) stage->removeEventListener(s.click);
    platform::clearTimer(s.storeTimer);
    s = ShellState();
    hintText.clear();
    appStoreURL.clear();
}

}  // namespace com::dravixapp
