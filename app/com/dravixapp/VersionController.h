#pragma once
// The version check: asks the version endpoint which version the app needs at least, at start
// and again whenever the app is activated after a deactivation, keeps the last readable answer for use offline, and tells the
// caller whether the app is current or old.
//
// The request is a POST of {"AppId":"<application id>"} as application/json. The answer is XML
// with the children id (the lowest version needed), url_ios, url_android and text (the message).
// Versions are compared part by part as numbers; a required version that is not a number
// counts as current. An answer whose store address is not https or a store link counts as
// unreadable, fresh or stored.
//
// The app's side (what the shell does with the answers) is here too, so the shell only hands in
// its intro: startChecking() posts the check; an old answer shows the message in the alert box,
// puts the intro back over the app and opens the store page after 3000 ms and on every click.
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/String.h"
#include "platform/net/HttpRequest.h"

namespace com::dravixapp {

class VersionController {
  public:
    using CurrentCallback = std::function<void()>;
    using OldCallback =
        std::function<void(const platform::String& message, const platform::String& storeURL)>;

    // The message and the store address of the last answer that found the app old.
    static inline platform::String hintText;
    static inline platform::String appStoreURL;

    static constexpr const char16_t* cacheName = u"versionControll";
    static constexpr const char16_t* cachePath = u"/";
    static constexpr double storeDelayMs = 3000;

    // The POST the endpoint expects.
    static platform::HttpRequestData versionRequest(const platform::String& endpoint,
                                                    const platform::String& appId);

    // Sends the request and answers through one callback. No app version means the
    // descriptor's. With recheckOnActivation, every activation that follows a deactivation sends
    // it again with the same callbacks. A new call replaces the check that runs.
    static void controllVersion(CurrentCallback current, OldCallback old, platform::HttpRequestData request,
                                std::optional<platform::String> appVersion = std::nullopt,
                                bool recheckOnActivation = false);

    // What judging needs of an answer: its child elements' texts (a missing one is empty).
    struct Answer {
        platform::String id, urlIos, urlAndroid, text;
    };
    // None when the text does not read as XML. Any thread.
    static std::optional<Answer> readAnswer(platform::StringView text);

    // The comparison: true when appVersion is at least requiredVersion, or when either cannot
    // be read as dot-separated numbers (logged). Missing parts count as 0; "" is 0.
    static bool isCurrent(platform::StringView appVersion, platform::StringView requiredVersion);

    // ---- the app's side

    // What the shell lends the check.
    struct Shell {
        // A current answer: plays the intro on (after an old answer it runs to its end and
        // starts the app again).
        std::function<void()> playIntro;
        // An old answer: puts the intro back over the app.
        std::function<void()> resetIntro;
        // Whether the intro still covers the app; a current answer plays it only then. Unset
        // means it always does.
        std::function<bool()> introCoversApp;
        // Shows the message and decides whether the app must stop; unset means isExpired().
        std::function<bool(const platform::String& message, const platform::String& storeURL)> isExpired;
    };

    // Posts the check to the configured endpoint (version_controll_url) with the app's id and
    // version, re-checking whenever the app comes back from a deactivation.
    static void startChecking(Shell shell);
    // The two answers as the app takes them.
    static void currentVersionIsOk();
    static void stopThisVersion(const platform::String& message, const platform::String& storeURL);
    // Opens appStoreURL (only https and store addresses: an answer naming another is not used).
    static void openDownloadLink();
    // Shows the message with its first "ID" followed by the application id in brackets; true.
    static bool isExpired(const platform::String& message, const platform::String& storeURL);
    static platform::String messageWithAppId(platform::StringView message, platform::StringView appId);

    // Stops the check, its listeners and timers (tests, and a shell that goes away).
    static void resetForTests();
};

}  // namespace com::dravixapp
