/*
 * Probes the app stores over HTTP, keeps what they reveal in one persistent record and builds the
 * download links from it. createDownloadLink starts four requests side by side; each reply handler
 * updates its own key, and the link getters read those keys without waiting for the network.
 * rankThisApp uses a fifth request, needed only on iOS while no usable App Store link is at hand,
 * and stores the id before the page is opened. The requests, the retry timer, the pending
 * callbacks and the cached values sit in a single State, which the handlers reach through state().
 */
#include "app/nativeClasses/StoreProbes.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/DevicePrefrence.h"
#include "app/contents/Config.h"
#include "app/contents/Contents.h"
#include "app/dataManager/GlobalStorage.h"
#include "platform/codec/Json.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/net/HttpRequest.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"
#include "platform/system/UrlOpener.h"

using platform::HttpRequest;
using platform::HttpRequestData;
using platform::String;
using platform::StringView;
using platform::Value;

namespace nativeClasses {

namespace {

const char16_t* const kIdCode = u"myIdCode";
const char16_t* const kRanked = u"ranked_id_2";
const char16_t* const kAppleId = u"id";
const char16_t* const kCafe = u"cafeid3";
const char16_t* const kMyket = u"myketid3";
const char16_t* const kPlay = u"playStoreid";

// A retry of 0 means that no timer is pending. An unset androidOtherId means the corrected id has
// not been worked out yet, which differs from an empty one: nothing to correct.
struct State {
    std::shared_ptr<platform::PersistentObject> idCode;
    // One request slot per probe and one for the rating lookup, each made once.
    std::shared_ptr<HttpRequest> ios, cafe, myket, play, rank;
    bool secondCheck_play = false;
    std::optional<String> androidOtherId;
    std::function<void()> onCanceled, onRedirected;
    platform::TimerId retry = 0;
    std::shared_ptr<const contents::Config> ownConfig;
};

State& state() {
    static State* s = new State();  // outlives exit handlers that may still flush
    return *s;
}

// Opens the local object on first use and returns a reference into it, so assigning to a key
// changes the record itself and not a copy.
Value& idCode() {
    auto& s = state();
    if (!s.idCode) s.idCode = platform::PersistentObject::getLocal(kIdCode, String(u"/"));
    return s.idCode->data;
}

void flushIdCode() {
    // Called for its side effect: the object has to be open before it can be flushed, also after
    // resetForTests has dropped it.
    idCode();
    state().idCode->flush();
}

bool present(const Value& v) {
    return !v.isNullish();
}

bool contains(StringView text, StringView part) {
    return text.find(part) != StringView::npos;
}

// The text must have 1 to 20 characters, all of them ASCII digits; an empty text is no id.
bool isDigits(StringView t) {
    if (t.empty() || t.size() > 20) return false;
    for (char16_t c : t)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// A store id is a whole number; anything else from a reply (or a damaged record) is refused.
std::optional<String> storeIdText(const Value& v) {
    // Both forms are accepted because storeAppleId writes either a number or a text. Below 2^53 a
    // double holds every whole number exactly, so 1234567890 becomes "1234567890", while 12.5, a
    // negative number or NaN gives nothing.
    if (v.isNumber()) {
        double d = v.asNumber();
        if (std::isfinite(d) && d >= 0 && d == std::floor(d) && d < 9007199254740992.0)
            return platform::number::toString(d);
        return std::nullopt;
    }
    if (v.isString() && isDigits(v.asString())) return v.asString();
    return std::nullopt;
}

Value setting(StringView key) {
    // The configuration of Contents wins as soon as it exists; until then the copy in ownConfig,
    // loaded at the first question, answers.
    if (contents::Contents::config) return contents::Contents::config->get(key);
    auto& s = state();
    if (!s.ownConfig) s.ownConfig = contents::Config::shared("Data/config.xml");
    return s.ownConfig->get(key);
}

// A value that is missing, no text or blank after trimming leaves the fallback in force, so an
// empty entry cannot wipe out a store's host.
String textSetting(StringView key, const String& fallback) {
    Value v = setting(key);
    if (!v.isString()) return fallback;
    String t = platform::trim(v.asString());
    return t.empty() ? fallback : t;
}

bool isTestRun() {
    // The mere presence of the variable counts, even with an empty value.
    return std::getenv("VELANDRA_TEST") != nullptr;
}

// Like the page builders below, gives an empty address when storeAddress refuses the host. get()
// then skips the probe, and the link getters hand the empty text on as "no link".
String appleLookup() {
    String base = StoreProbes::storeAddress(StoreProbes::settings().appleLookupHost);
    return base.empty() ? base : base + u"/lookup?bundleId=" + DevicePrefrence::appID();
}
String cafePage() {
    String base = StoreProbes::storeAddress(StoreProbes::settings().cafeBazarHost);
    return base.empty() ? base : base + u"/app/air." + DevicePrefrence::appID();
}
String myketPage() {
    String base = StoreProbes::storeAddress(StoreProbes::settings().myketHost);
    return base.empty() ? base : base + u"/app/air." + DevicePrefrence::appID();
}
String playPage(const String& id) {
    String base = StoreProbes::storeAddress(StoreProbes::settings().playHost);
    return base.empty() ? base : base + u"/store/apps/details?id=air." + id;
}
String applePage(const String& numericId) {
    String base = StoreProbes::storeAddress(StoreProbes::settings().appleHost);
    return base.empty() ? base : base + u"/app/id" + numericId;
}

// Reuses a slot for a new address. The slot is closed before the address is checked, so an empty
// address still ends a running request and leaves the slot idle.
void get(HttpRequest& request, const String& url, const char* what) {
    // Closing may fail on a request that already ended; that is of no concern here.
    try {
        request.close();
    } catch (...) {
    }
    if (url.empty()) {
        platform::warn(std::string(what) + ": the store's host is no https address; not probed");
        return;
    }
    request.load(HttpRequestData::get(url));
}

// The callback is moved out and the slot cleared before the call, so it cannot run twice, and a
// callback that calls rankThisApp again can fill the slot without having its new entry wiped
// afterwards. The explicit nullptr is needed because a moved-from std::function may still hold
// something.
void fire(std::function<void()>& slot) {
    auto fn = std::move(slot);
    slot = nullptr;
    if (fn) fn();
}

// The lookup reply's numeric id, or why there is none.
struct Lookup {
    // False when the text could not be parsed; the other two fields then keep their defaults and
    // say nothing about the app.
    bool json = false;
    bool none = false;  // resultCount 0
    std::optional<String> id;
};

Lookup readLookup(const String& text) {
    Lookup out;
    auto parsed = platform::json::parse(text);
    if (!parsed) return out;
    out.json = true;
    const Value& reply = *parsed;
    // The count is looked at first because without results there is no first entry to take an id
    // from.
    if (reply.get(u"resultCount").toNumber() == 0) {
        out.none = true;
        return out;
    }
    out.id = storeIdText(reply.get(u"results").at(0).get(u"trackId"));
    return out;
}

void storeAppleId(const String& id) {
    // Kept as a number, as the lookup service writes it, unless it is too long to be one.
    double n = platform::number::toNumber(id);
    // For example "1234567890" is kept as a number, but "12345678901234567" lies above 2^53 and
    // would be rounded to ...568 as a double, so it stays a text. storeIdText reads both back.
    idCode()[kAppleId] = (n < 9007199254740992.0) ? Value(n) : Value(id);
    flushIdCode();
}

// The address comes from the stored id, so the id must be in the record before this runs; both
// callers see to that.
void openApplePage() {
    fire(state().onRedirected);
    platform::UrlOpener::open(StoreProbes::downloadLink_iOS());
    dataManager::GlobalStorage::save(kRanked, Value(true));
}

std::shared_ptr<HttpRequest> makeSlot(void (*onComplete)(HttpRequest&), void (*onError)(HttpRequest&)) {
    auto r = HttpRequest::create();
    // The listeners belong to the request, so capturing the shared_ptr would make the request keep
    // itself alive. The plain pointer is valid for as long as the request can call them.
    HttpRequest* raw = r.get();
    r->addEventListener(HttpRequest::COMPLETE, [raw, onComplete](platform::Event&) { onComplete(*raw); });
    r->addEventListener(HttpRequest::IO_ERROR, [raw, onError](platform::Event&) { onError(*raw); });
    return r;
}

// ---- answers

void iosLoaded(HttpRequest& r) {
    Lookup l = readLookup(r.text());
    if (!l.json) {
        platform::trace("App Store lookup: the reply is no JSON; nothing stored");
        return;
    }
    if (l.none) {
        platform::trace(u"App Store lookup: no app with the bundle id " + DevicePrefrence::appID());
        return;
    }
    if (!l.id) {
        platform::trace("App Store lookup: the reply holds no numeric trackId; nothing stored");
        return;
    }
    storeAppleId(*l.id);
}

void iosFailed(HttpRequest&) {
    auto& s = state();
    platform::trace("App Store lookup failed; the store probes start again in 10 s");
    // Clearing first keeps at most one restart pending, however many failures come in.
    platform::clearTimer(s.retry);
    s.retry = platform::setTimeout(
        [] {
            state().retry = 0;
            StoreProbes::createDownloadLink();
        },
        StoreProbes::relodDelay);
}

void cafeLoaded(HttpRequest& r) {
    String page = r.text();
    String corrected = StoreProbes::appCorrectedID();
    String id = DevicePrefrence::appID();
    // With the id com.my.app the page has to contain "com.my.app0.jpg". The tests for empty ids
    // matter: without them an empty id would search for "0.jpg" alone, which an unrelated picture
    // can match.
    bool published = (!corrected.empty() && contains(page, corrected + u"0.jpg")) ||
                     (!id.empty() && contains(page, id + u"0.jpg"));
    if (published) {
        idCode()[kCafe] = true;
    } else {
        // A page that loaded without the app withdraws an earlier finding. A load that failed goes
        // to cafeFailed instead, which leaves the record as it was.
        idCode().remove(kCafe);
    }
    flushIdCode();
}

void cafeFailed(HttpRequest& r) {
    platform::trace(u"Cafe Bazaar probe failed: " + r.request().url);
}

void myketLoaded(HttpRequest& r) {
    String page = r.text();
    String id = DevicePrefrence::appID();
    int found = 0;
    // An empty id would be found at position 0 twice and make the page count as published.
    if (!id.empty()) {
        // Counts up to two separate occurrences; each search resumes behind the last hit, so hits
        // never overlap. One occurrence alone is not taken as proof.
        for (size_t at = page.find(id); at != String::npos && found < 2; at = page.find(id, at + id.size()))
            ++found;
    }
    if (found >= 2) {
        idCode()[kMyket] = true;
    } else {
        idCode().remove(kMyket);
    }
}

void myketFailed(HttpRequest& r) {
    platform::trace(u"Myket probe failed: " + r.request().url);
}

void playLoaded(HttpRequest&) {
    // Two facts in one value: the key's presence says that a page was found, the flag says which
    // id found it, true for the corrected one. A stored false is therefore still a hit.
    idCode()[kPlay] = state().secondCheck_play;
}

void playFailed(HttpRequest& r) {
    auto& s = state();
    String corrected = StoreProbes::appCorrectedID();
    if (!corrected.empty() && !s.secondCheck_play) {
        // Set before the second request starts, so that its failure falls through to the trace
        // below instead of asking for the corrected page again and again.
        s.secondCheck_play = true;
        get(r, playPage(corrected), "Google Play probe");
        return;
    }
    platform::trace(u"Google Play probe failed: " + r.request().url);
}

void rankLoaded(HttpRequest& r) {
    String text = r.text();
    platform::trace(u"App Store lookup for rating: " + text);
    Lookup l = readLookup(text);
    if (!l.json) return;
    if (l.none || !l.id) {
        fire(state().onCanceled);
        return;
    }
    // Must come before openApplePage, which builds its link from the stored id.
    storeAppleId(*l.id);
    openApplePage();
}

void rankFailed(HttpRequest&) {
    platform::trace("App Store lookup for rating failed");
    fire(state().onCanceled);
}

void ensureSlots() {
    auto& s = state();
    // One test stands for all five slots, because they are made together here and dropped together
    // in resetForTests.
    if (s.ios) return;
    s.ios = makeSlot(iosLoaded, iosFailed);
    s.cafe = makeSlot(cafeLoaded, cafeFailed);
    s.myket = makeSlot(myketLoaded, myketFailed);
    s.play = makeSlot(playLoaded, playFailed);
    s.rank = makeSlot(rankLoaded, rankFailed);
}

}  // namespace

StoreProbes::Settings StoreProbes::settings() {
    Settings out;
    Value on = setting(u"storeProbes");
    // A real flag is taken as it is, an absent one falls back to the platform's default, and a
    // value of another kind is converted to a flag.
    if (on.isBool()) {
        out.enabled = on.asBool();
    } else if (on.isNullish()) {
        out.enabled = !platform::PlatformInfo::isDesktop() && !isTestRun();
    } else {
        out.enabled = on.toBoolean();
    }
    out.appleLookupHost = textSetting(u"storeHostAppleLookup", out.appleLookupHost);
    out.appleHost = textSetting(u"storeHostApple", out.appleHost);
    out.cafeBazarHost = textSetting(u"storeHostCafeBazar", out.cafeBazarHost);
    out.myketHost = textSetting(u"storeHostMyket", out.myketHost);
    out.playHost = textSetting(u"storeHostPlay", out.playHost);
    out.appleDeveloperPage = textSetting(u"storeDeveloperPageApple", out.appleDeveloperPage);
    return out;
}

String StoreProbes::storeAddress(StringView host) {
    String h = platform::trim(host);
    size_t scheme = h.find(u"://");
    String rest = scheme == String::npos ? h : h.substr(scheme + 3);
    while (!rest.empty() && rest.back() == u'/') rest.pop_back();
    // In a web address the text before an "@" is user information and the real host follows it, so
    // "localhost:80@other" would lead to "other". Such settings are refused before the scheme is
    // looked at.
    if (rest.empty() || contains(rest, u"@")) return {};
    if (scheme == String::npos)
        return contains(rest, u"/") || contains(rest, u"?") ? String() : u"https://" + rest;
    String prefix = h.substr(0, scheme + 3);
    String lower = platform::toLower(prefix);
    if (lower == u"https://") return prefix + rest;
    if (lower == u"http://") {
        // Plain http only to this machine, where a stand-in for the stores may run.
        String lowerRest = platform::toLower(rest);
        for (const char16_t* local : {u"127.0.0.1", u"localhost", u"[::1]"}) {
            String l(local);
            if (platform::startsWith(lowerRest, l) &&
                (lowerRest.size() == l.size() || lowerRest[l.size()] == u':' || lowerRest[l.size()] == u'/'))
                return prefix + rest;
        }
    }
    return {};
}

void StoreProbes::createDownloadLink() {
    auto& s = state();
    // A pending restart is dropped first, otherwise it would close and repeat the probes that
    // start below.
    platform::clearTimer(s.retry);
    s.retry = 0;
    ensureSlots();
    if (!settings().enabled) {
        for (auto* r : {&s.ios, &s.cafe, &s.myket, &s.play}) (*r)->close();
        platform::trace("Store probes are switched off");
        return;
    }
    idCode();
    get(*s.ios, appleLookup(), "App Store lookup");
    get(*s.cafe, cafePage(), "Cafe Bazaar probe");
    get(*s.myket, myketPage(), "Myket probe");
    // Must precede the Google Play request, since playFailed tries the corrected id only while
    // this is false.
    s.secondCheck_play = false;
    get(*s.play, playPage(DevicePrefrence::appID()), "Google Play probe");
}

String StoreProbes::downloadLink_iOS() {
    Value v = idCode().get(kAppleId);
    if (!present(v)) return {};
    auto id = storeIdText(v);
    return id ? applePage(*id) : String();
}

String StoreProbes::downloadLink_Android() {
    return u"market://details?id=air." + DevicePrefrence::appID();
}

String StoreProbes::downloadLink_cafeBazar() {
    return present(idCode().get(kCafe)) ? cafePage() : String();
}

String StoreProbes::downloadLink_myketStore() {
    return present(idCode().get(kMyket)) ? myketPage() : String();
}

String StoreProbes::downloadLink_playStore() {
    Value v = idCode().get(kPlay);
    // Tests for presence, not truth: false is a valid entry and means that the page of the
    // uncorrected id was found.
    if (!present(v)) return {};
    String corrected = appCorrectedID();
    return playPage(v.toBoolean() && !corrected.empty() ? corrected : DevicePrefrence::appID());
}

String StoreProbes::appCorrectedID() {
    auto& s = state();
    // Worked out once and then kept, empty result included. For example "com.my-app.2go" becomes
    // "com.my_app.A2go", while "com.my.app" needs no change and gives an empty text.
    if (!s.androidOtherId) {
        String id = DevicePrefrence::appID();
        bool corrected = false;
        if (contains(id, u"-")) {
            id = platform::replaceAll(id, u"-", u"_");
            corrected = true;
        }
        auto parts = platform::split(id, u".");
        for (String& part : parts) {
            if (!part.empty() && part[0] >= u'0' && part[0] <= u'9') {
                part = u"A" + part;
                corrected = true;
            }
        }
        s.androidOtherId = corrected ? platform::join(parts, u".") : String();
    }
    platform::trace(u"Corrected application id : " + *s.androidOtherId);
    return *s.androidOtherId;
}

void StoreProbes::rankThisApp(std::function<void()> onCanceled, std::function<void()> onRedirected) {
    auto& s = state();
    s.onCanceled = std::move(onCanceled);
    s.onRedirected = std::move(onRedirected);
    if (DevicePrefrence::isIOS()) {
        // With a usable stored link the page opens at once; otherwise the lookup runs first and
        // rankLoaded or rankFailed carries on from its answer.
        if (!downloadLink_iOS().empty()) {
            openApplePage();
            return;
        }
        ensureSlots();
        get(*s.rank, appleLookup(), "App Store lookup for rating");
        return;
    }
    fire(s.onRedirected);
    platform::UrlOpener::open(downloadLink_Android());
    dataManager::GlobalStorage::save(kRanked, Value(true));
}

bool StoreProbes::isRankedBefor() {
    // Any stored value counts, whatever it holds; only a missing one means "not yet".
    return !dataManager::GlobalStorage::load(kRanked).isNullish();
}

void StoreProbes::openDeveloperPageForIOS() {
    if (!DevicePrefrence::isIOS()) return;
    String page = settings().appleDeveloperPage;
    if (storeAddress(page).empty()) {
        platform::warn("The developer page of the App Store is not set to an https address");
        return;
    }
    platform::UrlOpener::open(page);
}

bool StoreProbes::secondCheck_play() {
    return state().secondCheck_play;
}

void StoreProbes::resetForTests() {
    auto& s = state();
    // Requests and timer are stopped before their slots are dropped, so that no late answer or
    // restart reaches the next test. The entries in the local object are not removed, only the
    // handle to it.
    for (auto* r : {&s.ios, &s.cafe, &s.myket, &s.play, &s.rank})
        if (*r) (*r)->close();
    platform::clearTimer(s.retry);
    s.retry = 0;
    s.ios = s.cafe = s.myket = s.play = s.rank = nullptr;
    s.idCode = nullptr;
    s.secondCheck_play = false;
    s.androidOtherId.reset();
    s.onCanceled = s.onRedirected = nullptr;
    s.ownConfig = nullptr;
}

}  // namespace nativeClasses
