#pragma once
// HTTP over libcurl's multi interface, driven from the frame loop: a poller registered with
// FrameLoop::addPoller advances every transfer without blocking, so answers reach their
// requests on the loop's thread. Redirects are followed here, hop by hop, each checked against
// the request's RedirectRule before it is asked; peers and host names are always verified. Each
// transfer holds the virtual clock until it ends (InFlight.h); waiting for it, the loop pumps
// the sockets here without telling the requests.
#include <map>
#include <memory>
#include <string>

#include "platform/net/HttpRequest.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/InFlight.h"

namespace platform {

class CurlTransport : public HttpTransport, private InFlight::Source {
  public:
    CurlTransport();
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    TransferId start(const HttpRequestData& request, HttpReplySink* sink) override;
    void cancel(TransferId id) override;

    // One round of work; the frame loop calls it in the input step of each frame.
    void poll();
    size_t activeCount() const { return transfers_.size(); }

    struct Transfer;

  private:
    bool pump(double waitMs) override;
    void wake() override;
    // Moves every transfer and marks the ended ones; tells no one.
    void advance();
    void ensurePoller();
    void finish(TransferId id, int curlCode);
    // Asks the next hop of a redirect the transfer may follow; false (with why, when it was
    // refused) when the reply is its answer.
    bool followRedirect(Transfer& t, long status, std::string& why);
    void drop(TransferId id);

    void* multi_ = nullptr;
    std::map<TransferId, std::unique_ptr<Transfer>> transfers_;
    TransferId nextId_ = 1;
    FrameLoop::PollId pollId_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform
