/*
 * Turns one request at a time into events: load() hands it to the process-wide transport, whose
 * answers come back through the sink methods, which store the reply and then dispatch. Each
 * request keeps a reference to the transport that runs it, so replacing the shared one does not
 * misdirect a later cancel. generation_ is compared after a dispatch or a posted call to see
 * whether a listener has closed or reloaded the request meanwhile. The address checks decide what
 * may be loaded and where a redirect may lead.
 */
#include "platform/net/HttpRequest.h"

#include <curl/curl.h>

#include <cctype>
#include <optional>

#include "platform/core/Trace.h"
#include "platform/net/CurlTransport.h"
#include "platform/system/FrameLoop.h"

namespace platform {

namespace {
std::shared_ptr<HttpTransport>& currentTransport() {
    // The loop is made first so it outlives the transport, which unregisters from it.
    FrameLoop::instance();
    static std::shared_ptr<HttpTransport> t;
    return t;
}
}  // namespace

void HttpRequestData::setBody(StringView text) {
    std::string utf8 = toUtf8(text);
    body.assign(utf8.begin(), utf8.end());
}

HttpTransport& HttpRequest::transport() {
    auto& t = currentTransport();
    if (!t) t = std::make_shared<CurlTransport>();
    return *t;
}

void HttpRequest::setTransport(std::shared_ptr<HttpTransport> transport) {
    currentTransport() = std::move(transport);
}

void HttpRequest::resetTransport() {
    currentTransport().reset();
}

bool HttpRequest::isWebAddress(StringView url) {
    String lower = toLower(url.substr(0, 8));
    return startsWith(lower, u"http://") || startsWith(lower, u"https://");
}

namespace {
struct UrlParts {
    std::string scheme, host;
};

// The scheme and host as libcurl reads them (the host after any user name), lower case.
std::optional<UrlParts> urlParts(StringView url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<UrlParts> parts;
    // Both start as null so that they can be freed below even when an earlier step failed.
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_set(u, CURLUPART_URL, toUtf8(url).c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        parts = UrlParts{scheme, host};
        for (std::string* part : {&parts->scheme, &parts->host})
            for (char& c : *part) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    return parts;
}

bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}
}  // namespace

bool HttpRequest::isHttpsOrLoopback(StringView url) {
    auto parts = urlParts(url);
    return parts && (parts->scheme == "https" || (parts->scheme == "http" && isLoopbackHost(parts->host)));
}

bool HttpRequest::redirectAllowed(RedirectRule rule, StringView from, StringView to) {
    auto target = urlParts(to);
    if (!target || (target->scheme != "http" && target->scheme != "https")) return false;
    if (rule == RedirectRule::Web || target->scheme == "https") return true;
    auto origin = urlParts(from);
    return isLoopbackHost(target->host) && origin && isLoopbackHost(origin->host);
}

HttpRequest::HttpRequest() = default;

HttpRequest::~HttpRequest() {
    // The transport holds a plain pointer to this object, so a running transfer must be stopped
    // before it goes.
    if (transfer_ && transport_) transport_->cancel(transfer_);
}

void HttpRequest::load(HttpRequestData request) {
    close();
    request_ = std::move(request);
    status_ = 0;
    body_.clear();
    responseHeaders_.clear();
    responseURL_.clear();
    bytesLoaded_ = bytesTotal_ = 0;
    ++generation_;
    if (!isWebAddress(request_.url)) {
        // Answered later like any other failure, so callers see one order of events.
        std::weak_ptr<int> alive = alive_;
        uint64_t gen = generation_;
        FrameLoop::instance().post([this, alive, gen] {
            if (alive.expired() || gen != generation_) return;
            fail(0, u"Only http and https addresses can be loaded");
        });
        return;
    }
    transport();  // makes the default one when none is set
    transport_ = currentTransport();
    // start() does not call the sink, so transfer_ is set before any answer comes.
    transfer_ = transport_->start(request_, this);
}

void HttpRequest::close() {
    // Grows even when no transfer runs, which also drops a failure that load() has posted but not
    // yet delivered.
    ++generation_;
    if (transfer_ && transport_) transport_->cancel(transfer_);
    transfer_ = 0;
}

String HttpRequest::text() const {
    std::string_view raw(reinterpret_cast<const char*>(body_.data()), body_.size());
    if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    return fromUtf8(raw);
}

// When a name is repeated, the first entry wins.
String HttpRequest::responseHeader(StringView name) const {
    String want = toLower(name);
    for (const auto& [k, v] : responseHeaders_)
        if (toLower(k) == want) return v;
    return {};
}

void HttpRequest::httpOpened() {
    // A listener may let go of the last reference to this request; this one keeps it alive until
    // the dispatch returns.
    auto keep = weak_from_this().lock();
    dispatchEvent(Event(OPEN));
}

void HttpRequest::httpProgress(double loaded, double total) {
    auto keep = weak_from_this().lock();
    bytesLoaded_ = loaded;
    bytesTotal_ = total;
    dispatchEvent(ProgressEvent(PROGRESS, loaded, total));
}

void HttpRequest::httpFinished(int status, HttpHeaders headers, String finalUrl, Bytes body) {
    auto keep = weak_from_this().lock();
    // Cleared before listeners run, so isLoading() is false for them and a load() from a listener
    // can set a new id that is not overwritten.
    transfer_ = 0;
    uint64_t gen = generation_;
    status_ = status;
    responseHeaders_ = std::move(headers);
    responseURL_ = std::move(finalUrl);
    body_ = std::move(body);
    dispatchEvent(HttpStatusEvent(HTTP_STATUS, status));
    if (gen != generation_) return;  // a listener closed or restarted the request
    dispatchEvent(Event(COMPLETE));
}

// Without a reply the status is 0, and the status event is skipped.
void HttpRequest::httpFailed(int status, HttpHeaders headers, String text) {
    auto keep = weak_from_this().lock();
    transfer_ = 0;
    status_ = status;
    responseHeaders_ = std::move(headers);
    uint64_t gen = generation_;
    if (status != 0) {
        dispatchEvent(HttpStatusEvent(HTTP_STATUS, status));
        if (gen != generation_) return;
    }
    fail(status, text);
}

void HttpRequest::fail(int status, const String& text) {
    transfer_ = 0;
    // The query may carry tokens; the log gets the address without it.
    String where = request_.url.substr(0, request_.url.find(u'?'));
    trace(u"HTTP request failed: " + text + u" (" + where + u")");
    dispatchEvent(ErrorEvent(IO_ERROR, text, status));
}

}  // namespace platform
