/*
 * Runs HTTP transfers on one curl multi handle and reports their results to reply sinks. start()
 * fills an easy handle and adds it; curl then calls onHeader and onBody from within advance(), and
 * these fill the Transfer record. Both pump() and poll() call advance(), but only poll() goes on
 * to tell the sinks. A transfer that has ended goes to finish(), which either sends the same
 * record on to its next redirect hop through followRedirect() or takes it out of the map and gives
 * the sink its last call. Sinks may start, cancel or destroy things while being told, so poll()
 * looks up its state again after calling them.
 */
#include "platform/net/CurlTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Trace.h"

namespace platform {

namespace {
using SteadyClock = std::chrono::steady_clock;

// curl's global setup has to run before other curl calls; call_once keeps it to a single run
// however many transports are made.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool hasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

std::string trimAscii(std::string s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
}  // namespace

// Curl keeps raw pointers to this record and to its errorText, postBody and headerList. It is
// therefore owned through a unique_ptr, so its address stays the same when the map changes, and it
// must leave the multi handle before it is destroyed.
struct CurlTransport::Transfer {
    TransferId id = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpReplySink* sink = nullptr;
    // CURLOPT_POSTFIELDS does not copy, so these bytes must stay untouched while the easy handle
    // may send them, including again after a 307 or 308.
    Bytes postBody;
    Bytes body;
    HttpHeaders headers;
    size_t maxBytes = 0;
    bool tooLarge = false;
    // Redirects are followed here, hop by hop, so each is checked before it is asked.
    std::string url;  // the address asked now
    RedirectRule redirectRule = RedirectRule::Web;
    int maxRedirects = 0;
    int hops = 0;
    bool post = false;
    bool headersDone = false;  // the current reply's header block has ended
    bool redirecting = false;  // the current reply is a redirect this transfer follows: no body kept
    // Bytes of a redirect's body read and thrown away, counted so that the size cap ends an
    // endless one too.
    size_t skipped = 0;
    // Set once in start() and kept across redirects, so all hops share one total limit.
    std::optional<SteadyClock::time_point> deadline;
    double totalMs = 0;
    double lowSpeedBytesPerS = 0, lowSpeedWindowMs = 0;
    bool opened = false;
    // -1 differs from any real count, so the first look in poll() is recognised as the first.
    double reportedLoaded = -1;
    double reportedTotal = -1;
    double idleMs = 0;
    curl_off_t uploaded = 0;
    // The idle limit counts from here; header lines, body bytes, upload progress and a new hop
    // move it forward.
    SteadyClock::time_point lastActivity;
    // While this is held, pump() counts the transfer as something to wait for.
    InFlight::Hold hold;
    bool done = false;
    int doneCode = 0;
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The easy handle goes first because it refers to the header list until it is cleaned up.
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }

    // Returning less than n makes curl end the transfer with a write error, and tooLarge lets
    // finish() name the real cause. With maxBytes 10 and 8 bytes stored, a piece of 2 is taken,
    // while a piece of 3 would make 11 and is refused whole.
    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        t->lastActivity = SteadyClock::now();
        t->hold.touch();
        if (t->redirecting) {
            t->skipped += n;
            if (t->skipped <= t->maxBytes) return n;
            t->tooLarge = true;
            return 0;
        }
        if (t->body.size() + n > t->maxBytes) {
            t->tooLarge = true;
            return 0;  // curl stops the transfer with a write error
        }
        t->body.insert(t->body.end(), data, data + n);
        return n;
    }

    // Curl hands over one complete header line per call, the status line and the closing blank
    // line included. The data has no terminating zero, hence the explicit length.
    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        t->lastActivity = SteadyClock::now();
        t->hold.touch();
        std::string line(data, n);
        if (line.rfind("HTTP/", 0) == 0) {
            t->headers.clear();  // a new response (after a 100 Continue)
            t->headersDone = false;
        } else if (line == "\r\n" || line == "\n") {
            // The blank line comes before the first body byte, so onBody already knows whether to
            // keep or skip the body.
            t->headersDone = true;
            // curl resolves the address only once the transfer is done; its body is not kept.
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            // With maxRedirects 0 a 302 is not marked: its body is kept and finish() delivers it
            // as an ordinary reply. A 304 without a Location header takes the same way.
            t->redirecting = t->maxRedirects > 0 && status >= 300 && status < 400 &&
                             std::any_of(t->headers.begin(), t->headers.end(), [](const auto& h) {
                                 return toLower(h.first) == u"location" && !h.second.empty();
                             });
        } else if (auto colon = line.find(':'); colon != std::string::npos) {
            t->headers.emplace_back(fromUtf8(trimAscii(line.substr(0, colon))),
                                    fromUtf8(trimAscii(line.substr(colon + 1))));
        }
        return n;
    }
};

CurlTransport::CurlTransport() {
    globalInit();
    multi_ = curl_multi_init();
    InFlight::addSource(this);
}

// Sinks are told nothing. Easy handles leave the multi handle first, clear() then frees them, and
// the multi handle goes last, the order curl asks for.
CurlTransport::~CurlTransport() {
    InFlight::removeSource(this);
    if (pollId_) FrameLoop::instance().removePoller(pollId_);
    for (auto& [id, t] : transfers_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    transfers_.clear();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlTransport::ensurePoller() {
    // Registered afresh whenever work starts from idle, so a frame loop that was reset
    // between runs still polls us.
    auto& loop = FrameLoop::instance();
    if (pollId_) loop.removePoller(pollId_);
    // The poller holds only a weak reference, so a call that comes after the transport is gone
    // does not touch it.
    std::weak_ptr<int> alive = alive_;
    pollId_ = loop.addPoller([this, alive] {
        if (!alive.expired()) poll();
    });
}

// Adding the handle moves no data yet; the transfer starts with the next advance(), and the sink
// first hears of it from poll().
HttpTransport::TransferId CurlTransport::start(const HttpRequestData& request, HttpReplySink* sink) {
    auto t = std::make_unique<Transfer>();
    t->id = nextId_++;
    t->sink = sink;
    t->maxBytes = request.maxReplyBytes;
    t->idleMs = request.idleTimeoutMs;
    t->lastActivity = SteadyClock::now();
    t->hold = InFlight::begin("an HTTP transfer", true);
    t->easy = curl_easy_init();
    CURL* e = t->easy;

    t->url = toUtf8(request.url);
    t->redirectRule = request.redirectRule;
    t->maxRedirects = std::max(0, request.maxRedirects);
    t->post = request.method == HttpMethod::Post;
    t->totalMs = request.totalTimeoutMs;
    if (request.totalTimeoutMs > 0)
        t->deadline = t->lastActivity + std::chrono::microseconds(int64_t(request.totalTimeoutMs * 1000));
    t->lowSpeedBytesPerS = request.lowSpeedBytesPerS;
    t->lowSpeedWindowMs = request.lowSpeedWindowMs;
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    // Curl carries the id, not a pointer, so advance() finds the record through the map and skips
    // an id that is no longer there.
    curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<char*>(static_cast<uintptr_t>(t->id)));
    // Keeps curl from using signals for its timeouts, which would affect the whole process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Velandra/1.0");
    // Only web addresses. curl follows no redirect itself: finish() checks each hop first.
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(e, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.connectTimeoutMs > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    // Rounded up because curl reads 0 as no limit: 0.4 ms becomes 1, and 1500.5 ms becomes 1501.
    if (request.totalTimeoutMs > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(std::ceil(request.totalTimeoutMs)));
    // Curl counts this window in whole seconds, so 1500 ms becomes 2 s and 200 ms becomes 1 s. If
    // either value is not positive, the check stays off.
    if (request.lowSpeedBytesPerS > 0 && request.lowSpeedWindowMs > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, long(std::ceil(request.lowSpeedBytesPerS)));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, long(std::ceil(request.lowSpeedWindowMs / 1000))));
    }
    // Lets curl refuse a reply by its announced length before reading it; onBody covers replies
    // that announce none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxReplyBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());

    for (const auto& [name, value] : request.headers) {
        std::string n = toUtf8(name), v = toUtf8(value);
        // A header may not smuggle further header lines in.
        if (n.empty() || hasLineBreak(n) || hasLineBreak(v) || n.find(':') != std::string::npos) {
            warn("HTTP header refused: " + n + "; the request goes without it");
            continue;
        }
        // Curl copies the string into the list, so the temporary may go.
        t->headerList = curl_slist_append(t->headerList, (n + ": " + v).c_str());
    }
    if (request.method == HttpMethod::Post) {
        std::string type = request.contentType.empty() ? std::string("application/x-www-form-urlencoded")
                                                       : toUtf8(request.contentType);
        // A type with a line break is left out, and curl then sends its own default for a POST,
        // the form type.
        if (!hasLineBreak(type))
            t->headerList = curl_slist_append(t->headerList, ("Content-Type: " + type).c_str());
        // A name with nothing after the colon removes curl's own header, so a large body is not
        // held back waiting for a 100 Continue.
        t->headerList = curl_slist_append(t->headerList, "Expect:");
        t->postBody = request.body;
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The size is given outright because the body may contain zero bytes, where curl would
        // otherwise stop measuring.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->postBody.size()));
        // An empty body passes "" because a null pointer would make curl ask a read callback for
        // the data.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                         t->postBody.empty() ? "" : reinterpret_cast<const char*>(t->postBody.data()));
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (t->headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    TransferId id = t->id;
    // Read before the new transfer goes in, since the map is not empty afterwards.
    bool wasIdle = transfers_.empty();
    curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
    transfers_.emplace(id, std::move(t));
    if (wasIdle || !pollId_) ensurePoller();
    return id;
}

// Removes the handle from the multi handle before erase() frees it.
void CurlTransport::drop(TransferId id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
    transfers_.erase(it);
}

void CurlTransport::cancel(TransferId id) {
    drop(id);
}

// Does not block. Ended transfers stay in the map, marked, until poll() passes them to finish(),
// so several pump() rounds may run before anyone is told.
void CurlTransport::advance() {
    auto* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        char* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        auto it = transfers_.find(static_cast<TransferId>(reinterpret_cast<uintptr_t>(priv)));
        if (it == transfers_.end()) continue;
        it->second->done = true;
        it->second->doneCode = msg->data.result;
        // Stops pump() from waiting for this transfer, although its sink has not been told yet.
        it->second->hold.release();
    }
    // Past its idle limit a transfer has ended too; the frame tells it.
    auto now = SteadyClock::now();
    // Only the hold is released here, and done stays false: poll() measures the idle time itself
    // and ends the transfer.
    for (auto& [id, t] : transfers_)
        if (t->hold && t->idleMs > 0 &&
            std::chrono::duration<double, std::milli>(now - t->lastActivity).count() > t->idleMs)
            t->hold.release();
}

// Returns false when no transfer is held, so there is nothing to wait for. The wait is cut to the
// nearest idle limit: with a limit of 30000 ms and the last activity 29990 ms ago, 10 ms are left
// and it waits at most 11. The extra millisecond carries it past the limit, which advance() tests
// with a strict comparison.
bool CurlTransport::pump(double waitMs) {
    auto now = SteadyClock::now();
    bool holding = false;
    for (auto& [id, t] : transfers_) {
        if (!t->hold) continue;
        holding = true;
        if (t->idleMs > 0) {
            double left = t->idleMs - std::chrono::duration<double, std::milli>(now - t->lastActivity).count();
            waitMs = std::min(waitMs, std::max(0.0, left) + 1);
        }
    }
    if (!holding) return false;
    // Rounded up so that a wait of 0.4 ms does not become 0 and spin.
    curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, int(std::ceil(std::max(0.0, waitMs))), nullptr);
    advance();
    return true;
}

// Makes a curl_multi_poll() that is waiting in pump() return early; curl allows this call from
// another thread.
void CurlTransport::wake() {
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlTransport::poll() {
    if (transfers_.empty()) return;
    advance();

    // Listeners may close or start requests while we report, so walk a snapshot of ids
    // and look each one up again before touching it.
    std::vector<TransferId> ids;
    ids.reserve(transfers_.size());
    // The map is ordered by id and ids grow, so transfers are reported in the order they were
    // started.
    for (const auto& [id, t] : transfers_) ids.push_back(id);
    auto now = SteadyClock::now();
    std::weak_ptr<int> alive = alive_;
    for (TransferId id : ids) {
        // Checks alive first, because a listener may have destroyed the transport, and transfers_
        // with it.
        auto find = [&]() -> Transfer* {
            if (alive.expired()) return nullptr;
            auto it = transfers_.find(id);
            return it == transfers_.end() ? nullptr : it->second.get();
        };
        Transfer* t = find();
        if (!t) continue;
        if (!t->opened) {
            // Set before the call and not reset by a redirect, so the sink hears it once per
            // transfer.
            t->opened = true;
            t->sink->httpOpened();
            if (!(t = find())) continue;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        double loaded = double(t->body.size());
        // Curl gives -1 for an unknown length, which is passed on as 0.
        double total = length > 0 ? double(length) : 0;
        if (loaded != t->reportedLoaded || total != t->reportedTotal) {
            bool first = t->reportedLoaded < 0;
            t->reportedLoaded = loaded;
            t->reportedTotal = total;
            // Nothing to tell before the first byte.
            if (!(first && loaded == 0)) {
                t->sink->httpProgress(loaded, total);
                if (!(t = find())) continue;
            }
        }
        curl_off_t sent = 0;
        curl_easy_getinfo(t->easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        if (sent != t->uploaded) {
            t->uploaded = sent;  // a long upload is not idle
            t->lastActivity = now;
        }
        // Tested before the idle limit, so a transfer that has ended is not reported as timed out.
        // finish() may free the record, so t must not be used after it.
        if (t->done) {
            finish(id, t->doneCode);
        } else if (t->idleMs > 0 &&
                   std::chrono::duration<double, std::milli>(now - t->lastActivity).count() > t->idleMs) {
            finish(id, CURLE_OPERATION_TIMEDOUT);
        }
        if (alive.expired()) return;
    }
}

namespace {
// 30000 gives "30 s", 1500 gives "1500 ms", and 999.2 rounds up to 1000 and gives "1 s".
std::string seconds(double ms) {
    const auto whole = int64_t(std::ceil(ms));
    return whole % 1000 ? std::to_string(whole) + " ms" : std::to_string(whole / 1000) + " s";
}
}  // namespace

// Has three outcomes: true means the same record is running again under its id; false with why
// empty means the reply stands as the answer; false with why set means the redirect was refused
// and finish() reports a failure.
bool CurlTransport::followRedirect(Transfer& t, long status, std::string& why) {
    char* location = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
    if (!t.redirecting) return false;
    if (!location || !*location) {
        why = "A redirect to an address that cannot be read";
        return false;
    }
    // Copied because the string belongs to the easy handle, which is about to be changed.
    const std::string to = location;
    // With a limit of 10, hops 0 to 9 pass and the eleventh redirect is refused.
    if (t.hops >= t.maxRedirects) {
        why = "More than " + std::to_string(t.maxRedirects) + " redirects";
        return false;
    }
    // t.url is the address just asked, so each step is judged from the hop before it, not from the
    // first address.
    if (!HttpRequest::redirectAllowed(t.redirectRule, fromUtf8(t.url), fromUtf8(to))) {
        why = t.redirectRule == RedirectRule::Web
                  ? "Redirect to an address that is not http or https refused"
                  : "Redirect to an address that is not https refused (plain http only within this machine)";
        return false;
    }
    auto* multi = static_cast<CURLM*>(multi_);
    // An ended handle runs again only after it is removed from the multi handle and added back.
    curl_multi_remove_handle(multi, t.easy);
    ++t.hops;
    t.url = to;
    curl_easy_setopt(t.easy, CURLOPT_URL, t.url.c_str());
    if (t.post && status != 307 && status != 308) {
        // As browsers and curl do: the next hop asks with GET, without the body.
        t.post = false;
        curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);
    }
    const auto now = SteadyClock::now();
    if (t.deadline) {
        const double left = std::chrono::duration<double, std::milli>(*t.deadline - now).count();
        // At least 1, because time already used up would give 0 or less, and 0 would lift the
        // limit.
        curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, std::max(1L, long(std::ceil(left))));
    }
    t.body.clear();
    t.headers.clear();
    // Left set, done would make poll() end the new hop with the old result.
    t.headersDone = t.redirecting = t.tooLarge = t.done = false;
    t.skipped = 0;
    t.lastActivity = now;
    t.errorText[0] = 0;
    // advance() released the previous hold when the last hop ended.
    t.hold = InFlight::begin("an HTTP transfer", true);
    curl_multi_add_handle(multi, t.easy);
    return true;
}

void CurlTransport::finish(TransferId id, int curlCode) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    long status = 0;
    curl_easy_getinfo(it->second->easy, CURLINFO_RESPONSE_CODE, &status);
    std::string why;
    if (curlCode == CURLE_OK && followRedirect(*it->second, status, why)) return;

    // Taken out of the map before the sink is called, so a listener that starts, cancels or
    // destroys finds the map in order. The local pointer keeps the record alive, and nothing after
    // the sink call touches the transport.
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers_.erase(it);
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);

    char* effective = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
    String finalUrl = effective ? fromUtf8(effective) : String();
    HttpReplySink* sink = t->sink;

    if (why.empty() && curlCode == CURLE_OK && status >= 200 && status < 400) {
        sink->httpFinished(int(status), std::move(t->headers), std::move(finalUrl), std::move(t->body));
        return;
    }
    // The error buffer has the more exact text; curl's general message stands in when it is empty.
    const std::string curlText =
        t->errorText[0] ? t->errorText : curl_easy_strerror(static_cast<CURLcode>(curlCode));
    // The order matters: a body stopped by onBody comes back as a plain write error, so the size
    // test must come before the fallback to curl's text.
    if (!why.empty()) {
        // a redirect refused
    } else if (curlCode == CURLE_OK) {
        why = "HTTP status " + std::to_string(status);
    } else if (t->tooLarge || curlCode == CURLE_FILESIZE_EXCEEDED) {
        why = "The reply is larger than " + std::to_string(t->maxBytes) + " bytes";
    } else if (curlCode == CURLE_OPERATION_TIMEDOUT && t->deadline &&
               SteadyClock::now() + std::chrono::milliseconds(50) >= *t->deadline) {
        // curl's clock may end the transfer a moment before ours says the deadline has come.
        why = "The request took longer than " + seconds(t->totalMs);
    } else if (curlCode == CURLE_OPERATION_TIMEDOUT && curlText.starts_with("Operation too slow")) {
        why = "The reply came too slowly (less than " +
              std::to_string(int64_t(std::ceil(t->lowSpeedBytesPerS))) + " bytes a second for " +
              seconds(t->lowSpeedWindowMs) + ")";
    } else if (curlCode == CURLE_OPERATION_TIMEDOUT) {
        why = "The request timed out";
    } else if (!t->headersDone &&
               (curlCode == CURLE_OUT_OF_MEMORY || curlText.starts_with("Too large response headers"))) {
        // curl refuses a header line over 100 kB as if out of memory, and 300 kB of lines as such.
        why = "The reply's headers are too large";
    } else if (curlCode == CURLE_UNSUPPORTED_PROTOCOL) {
        why = "The reply is not HTTP (" + curlText + ")";
    } else {
        why = curlText;
    }
    // Only an error status is an answer; a redirect not followed is none.
    const bool answered = curlCode == CURLE_OK && status >= 400;
    // A 404 arrives as 404, while a connection lost after a 200 header arrives as 0. The headers
    // received so far go along, the body does not.
    sink->httpFailed(answered ? int(status) : 0, std::move(t->headers), fromUtf8(why));
}

}  // namespace platform
