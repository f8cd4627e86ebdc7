#pragma once
// A scripted stand-in for the network, for tests and scripted headless runs. Every request is
// recorded; its answer comes from a handler or from replies set per address, delivered on the
// frame loop's thread in the order open, progress, status, complete/ioError. An address with
// no reply fails as if there were no connection.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace platform {

struct FakeHttpReply {
    int status = 200;
    Bytes body;
    HttpHeaders headers;
    bool noConnection = false;  // fail with status 0, like a closed port
    bool hold = false;          // keep the request pending until release()

    static FakeHttpReply text(StringView body, int status = 200);
    static FakeHttpReply offline() {
        FakeHttpReply r;
        r.noConnection = true;
        return r;
    }
};

class FakeHttpTransport : public HttpTransport {
  public:
    using Handler = std::function<std::optional<FakeHttpReply>(const HttpRequestData&)>;

    // Installs a new double as the process-wide transport and returns it.
    static std::shared_ptr<FakeHttpTransport> install();

    // The reply for an exact address (matched before the handler).
    void respond(const String& url, FakeHttpReply reply);
    // Asked when no address matches; nullopt means "no connection".
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    TransferId start(const HttpRequestData& request, HttpReplySink* sink) override;
    void cancel(TransferId id) override;

    // Delivers held requests for the address (all of them when empty) with the given reply.
    int release(const String& url, FakeHttpReply reply);
    size_t pendingCount() const { return pending_.size(); }

    std::vector<HttpRequestData> requests;  // every request started, in order
    int cancelled = 0;                      // how many transfers were cancelled while running

  private:
    struct Pending {
        HttpRequestData request;
        HttpReplySink* sink;
    };
    void deliver(TransferId id, FakeHttpReply reply);

    std::map<String, FakeHttpReply> replies_;
    Handler handler_;
    std::map<TransferId, Pending> pending_;                         // held
    std::map<TransferId, std::pair<HttpReplySink*, String>> live_;  // sink and address
    TransferId nextId_ = 1;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform
