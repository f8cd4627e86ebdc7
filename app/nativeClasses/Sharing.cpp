/*
 * Passes sharing, file opening, app launches and intents to native extensions found by class name.
 * setUp comes first: it looks up the extension objects, hooks the share notices to the log and
 * stores whether sharing is supported, and the other calls that reach an extension return early
 * when what they need from it is absent. Listener handles are kept so that forget can detach them,
 * both on a repeated setUp and at destruction.
 */
#include "app/nativeClasses/Sharing.h"

#include <string>

#include "app/DevicePrefrence.h"
#include "app/nativeClasses/StoreProbes.h"
#include "platform/codec/Digest.h"
#include "platform/codec/Image.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/system/NativeExtensions.h"

using platform::NativeExtensions;
using platform::String;
using platform::Value;
using platform::ValueArray;
using platform::ValueObject;

namespace nativeClasses {

namespace {

Value options(const char16_t* title) {
    return Value(ValueObject{{u"title", title}, {u"showOpenIn", true}});
}

// Gives the image as a PNG data URI. A missing or unencodable image becomes null, so the text can
// still be shared.
Value imageValue(const std::shared_ptr<platform::BitmapData>& image) {
    if (!image) return Value::null();
    auto png = platform::codec::encodePng(*image);
    if (!png) {
        platform::warn("Sharing: the image could not be encoded; the text is shared without it");
        return Value::null();
    }
    return Value(String(u"data:image/png;base64,") + platform::fromUtf8(platform::codec::base64Encode(*png)));
}

}  // namespace

// Result listeners capture this, so they must be gone before the object is.
Sharing::~Sharing() {
    forget();
}

void Sharing::forget() {
    if (share)
        for (auto h : shareListeners) share->removeEventListener(h);
    if (application)
        for (auto h : resultListeners) application->removeEventListener(h);
    shareListeners.clear();
    resultListeners.clear();
}

void Sharing::setUp() {
    StoreProbes::createDownloadLink();

    // Must precede the lookups: the handles belong to the extension objects held so far, and those
    // pointers are about to be replaced.
    forget();
    share = NativeExtensions::find(shareClass);
    shareOptions = NativeExtensions::find(shareOptionsClass);
    shareEvent = NativeExtensions::find(shareEventClass);
    intent = NativeExtensions::find(intentClass);
    application = NativeExtensions::find(applicationClass);
    applicationOptions = NativeExtensions::find(applicationOptionsClass);
    applicationEvent = NativeExtensions::find(applicationEventClass);
    classesLoaded = share != nullptr;
    if (!share || !shareOptions || !shareEvent || !intent || !application || !applicationOptions ||
        !applicationEvent) {
        platform::trace(String(u"The share extension is missing: list ") + shareExtensionID + u" and " +
                        coreExtensionID + u" as extensionID elements in the application descriptor");
    }

    // Stays false when the extension is absent or its answer throws, which keeps shareText,
    // openFile and openApp from calling it.
    supported = false;
    if (!share) return;
    for (const char16_t* type :
         {ShareNotice::COMPLETED, ShareNotice::CANCELLED, ShareNotice::FAILED, ShareNotice::CLOSED}) {
        shareListeners.push_back(share->addEventListener(type, [](platform::Event& e) {
            auto* n = e.as<ShareNotice>();
            platform::trace(e.type() + u"::" + (n ? n->activityType : String()) + u"::" +
                            (n ? n->error : String()));
        }));
    }
    try {
        supported = share->call(u"isSupported").toBoolean();
    } catch (...) {
        platform::trace("Sharing: the share extension gave no support answer: " +
                        platform::describeCurrentException());
        supported = false;
    }
}

// With addStoreLinks off, "Hi" and "Get it" give Hi, a blank line and Get it. Otherwise the app
// name comes before the label and the store links follow in the order listed.
String Sharing::sharedText(const String& text, const String& downloadLable) const {
    if (!addStoreLinks) return text + u"\n\n" + downloadLable;
    String out = text + u"\n\n" + DevicePrefrence::appName() + u"\n" + downloadLable + u"\n";
    const std::pair<const char16_t*, String> links[] = {
        {u"Apple Store: ", StoreProbes::downloadLink_iOS()},
        {u"Android Play Store: ", StoreProbes::downloadLink_playStore()},
        {u"کافه بازار: ", StoreProbes::downloadLink_cafeBazar()},
        {u"مایکت: ", StoreProbes::downloadLink_myketStore()},
    };
    for (size_t i = 0; i < std::size(links); ++i) {
        if (links[i].second.empty()) continue;
        out += links[i].first + links[i].second;
        if (i + 1 < std::size(links)) out += u"\n\n";
    }
    return out;
}

void Sharing::shareText(const String& text, const String& downloadLable,
                        const std::shared_ptr<platform::BitmapData>& image) {
    String shared = sharedText(text, downloadLable);
    platform::trace(u"Shared text : " + shared);
    if (!supported) {
        platform::trace("Sharing is not supported on this device");
        return;
    }
    platform::runGuarded("Sharing.shareText", [&] {
        share->call(u"share", ValueArray{shared, imageValue(image), String(), options(u"Share with ...")});
    });
}

String Sharing::openFile(const std::filesystem::path& file, const String& fileName) {
    if (!supported) return u"Open file not support";
    // Without a given name the file's own is used: docs/a.pdf gives a.pdf.
    String name = fileName.empty() ? platform::fromUtf8(file.filename().string()) : fileName;
    String nativePath = platform::fromUtf8(std::filesystem::absolute(file).string());
    bool shown = platform::runGuarded("Sharing.openFile", [&] {
        share->call(u"showOpenIn", ValueArray{nativePath, name, options(u"Open with ...")});
    });
    // Tells only whether the call went through the guard; what showOpenIn returned is not looked
    // at.
    return shown ? u"Open done" : u"Open file not support";
}

void Sharing::openApp(const String& packageName, const String& type, const Value& extras) {
    if (!share || !supported || !application) return;
    platform::runGuarded("Sharing.openApp", [&] {
        Value app(ValueObject{{u"packageName", packageName}, {u"name", String()}});
        // An app that is not installed ends the request quietly, before any launch is tried.
        if (!application->call(u"isInstalled", ValueArray{app}).toBoolean()) return;
        // The literal is the fallback for an extension that offers no ACTION_MAIN.
        Value action(u"android.intent.action.MAIN");
        if (applicationOptions && applicationOptions->hasCall(u"ACTION_MAIN"))
            action = applicationOptions->call(u"ACTION_MAIN");
        Value launch(ValueObject{{u"action", action}, {u"data", extras}, {u"type", type}});
        application->call(u"launch", ValueArray{app, launch});
    });
}

Value Sharing::openIntent(const String& address, const Value& extras,
                          std::function<void(const Value&)> onResult) {
    // Needs no sharing support, only these two extension objects.
    if (!intent || !application) {
        platform::trace("********************\nopenIntent Error!!!\n You should call the setUp method first");
        return Value(false);
    }
    Value request(ValueObject{{u"action", address}, {u"extras", extras}});
    if (onResult) {
        // A result names no call, so each registration serves the first result with data.
        auto handle = std::make_shared<platform::ListenerHandle>();
        // The handle exists only after addEventListener returns, so the listener reads it through
        // a shared slot. The application is held weakly, as a strong pointer inside its own
        // listener would keep it alive.
        std::weak_ptr<platform::NativeExtension> app = application;
        *handle = application->addEventListener(
            ShareNotice::ACTIVITY_RESULT, [this, handle, app, onResult](platform::Event& e) {
                auto* n = e.as<ShareNotice>();
                if (!n || n->data.isNullish()) return;
                // Detached before onResult runs, so a further openIntent made there does not reach
                // this callback again.
                if (auto a = app.lock()) a->removeEventListener(*handle);
                std::erase_if(resultListeners,
                              [&](const platform::ListenerHandle& h) { return h.id == handle->id; });
                onResult(n->data);
            });
        resultListeners.push_back(*handle);
    }
    Value answer(false);
    // The listener is in place before the activity starts, so an early result is not missed. If
    // the call throws, answer stays false.
    platform::runGuarded("Sharing.openIntent",
                         [&] { answer = application->call(u"startActivity", ValueArray{request}); });
    return answer;
}

}  // namespace nativeClasses
