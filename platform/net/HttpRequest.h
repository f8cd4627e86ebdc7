#pragma once
// One HTTP request and its reply, heard as events on the frame loop's thread:
//   "open"        the transfer has started
//   "progress"    ProgressEvent: body bytes received so far and the announced total (0 = unknown)
//   "httpStatus"  HttpStatusEvent: the final status, once, before "complete" or "ioError"
//   "complete"    the whole body is in hand (status below 400)
//   "ioError"     ErrorEvent: no reply, a status of 400 or more, a timeout, a reply too slow, a
//                 refused redirect, a reply over the size cap; errorID carries the HTTP status
//                 (0 without a reply)
// close() may be called at any time, also from a listener; no event follows it.
// Only http and https are fetched, and a redirect only where the request's RedirectRule lets
// it lead; TLS peers are always verified.
#include "platform/core/Bytes.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/String.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ServiceEvents.h"

namespace platform {

using HttpHeaders = std::vector<std::pair<String, String>>;

enum class HttpMethod { Get, Post };
enum class HttpDataFormat { Text, Binary };

// Where a redirect may lead; every hop is checked before anything is asked of its address.
enum class RedirectRule {
    Web,    // http or https
    Https,  // https; plain http only from this machine to this machine (loopback)
};

struct HttpRequestData {
    String url;
    HttpMethod method = HttpMethod::Get;
    HttpHeaders headers;
    // Type of a POST body; empty means "application/x-www-form-urlencoded".
    String contentType;
    Bytes body;
    // How the caller means to read the reply (text() or bytes()); both stay available.
    HttpDataFormat dataFormat = HttpDataFormat::Text;
    double connectTimeoutMs = 15000;
    // No byte of the reply for this long fails the request.
    double idleTimeoutMs = 30000;
    // The whole transfer, redirects included; 0 means no limit beyond the others.
    double totalTimeoutMs = 0;
    // Fewer bytes a second than this, for lowSpeedWindowMs, fails the request: a reply that
    // trickles in would otherwise hold it for as long as the app runs. 0 turns it off.
    double lowSpeedBytesPerS = 100;
    double lowSpeedWindowMs = 30000;
    // Replies larger than this fail instead of filling memory.
    size_t maxReplyBytes = size_t(512) << 20;
    int maxRedirects = 10;
    RedirectRule redirectRule = RedirectRule::Web;

    static HttpRequestData get(String url) {
        HttpRequestData d;
        d.url = std::move(url);
        return d;
    }
    static HttpRequestData post(String url, StringView text, String contentType = {}) {
        HttpRequestData d;
        d.url = std::move(url);
        d.method = HttpMethod::Post;
        d.setBody(text);
        d.contentType = std::move(contentType);
        return d;
    }
    void setBody(StringView text);  // UTF-8 on the wire
};

// What a transport tells the request. Called on the loop's thread only.
class HttpReplySink {
  public:
    virtual ~HttpReplySink() = default;
    virtual void httpOpened() = 0;
    virtual void httpProgress(double loaded, double total) = 0;
    virtual void httpFinished(int status, HttpHeaders headers, String finalUrl, Bytes body) = 0;
    virtual void httpFailed(int status, HttpHeaders headers, String text) = 0;
};

// The face behind HttpRequest: libcurl for real, a scripted double in tests.
class HttpTransport {
  public:
    using TransferId = uint64_t;
    virtual ~HttpTransport() = default;
    // Starts a transfer; every answer reaches the sink later, never inside start().
    virtual TransferId start(const HttpRequestData& request, HttpReplySink* sink) = 0;
    // Stops a transfer; the sink hears nothing more of it. Unknown ids are ignored.
    virtual void cancel(TransferId id) = 0;
};

class HttpRequest : public EventDispatcher, private HttpReplySink {
  public:
    HttpRequest();
    ~HttpRequest() override;
    static std::shared_ptr<HttpRequest> create() { return std::make_shared<HttpRequest>(); }

    // Starts the request; a request still running is closed first.
    void load(HttpRequestData request);
    void close();
    bool isLoading() const { return transfer_ != 0; }

    const HttpRequestData& request() const { return request_; }
    int status() const { return status_; }
    const Bytes& bytes() const { return body_; }
    String text() const;  // the body read as UTF-8 (a leading byte-order mark dropped)
    const HttpHeaders& responseHeaders() const { return responseHeaders_; }
    String responseHeader(StringView name) const;  // case-insensitive; empty when absent
    const String& responseURL() const { return responseURL_; }
    double bytesLoaded() const { return bytesLoaded_; }
    double bytesTotal() const { return bytesTotal_; }

    // The process-wide transport (libcurl until a test sets a double).
    static HttpTransport& transport();
    static void setTransport(std::shared_ptr<HttpTransport> transport);
    static void resetTransport();

    // True for http:// and https:// addresses (any case).
    static bool isWebAddress(StringView url);
    // True for https addresses, and for plain http ones whose host is this machine
    // (localhost, 127.0.0.1, [::1]), where nothing between can change the reply.
    static bool isHttpsOrLoopback(StringView url);
    // Whether a redirect from one address to another keeps to the rule.
    static bool redirectAllowed(RedirectRule rule, StringView from, StringView to);

    static constexpr const char16_t* OPEN = u"open";
    static constexpr const char16_t* PROGRESS = u"progress";
    static constexpr const char16_t* HTTP_STATUS = u"httpStatus";
    static constexpr const char16_t* COMPLETE = u"complete";
    static constexpr const char16_t* IO_ERROR = u"ioError";

  private:
    void httpOpened() override;
    void httpProgress(double loaded, double total) override;
    void httpFinished(int status, HttpHeaders headers, String finalUrl, Bytes body) override;
    void httpFailed(int status, HttpHeaders headers, String text) override;
    void fail(int status, const String& text);

    HttpRequestData request_;
    std::shared_ptr<HttpTransport> transport_;  // the one that runs transfer_
    HttpTransport::TransferId transfer_ = 0;
    uint64_t generation_ = 0;  // grows on every load and close: stale answers are dropped
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    int status_ = 0;
    Bytes body_;
    HttpHeaders responseHeaders_;
    String responseURL_;
    double bytesLoaded_ = 0;
    double bytesTotal_ = 0;
};

}  // namespace platform
