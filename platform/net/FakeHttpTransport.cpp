/*
 * Answers HTTP requests from scripted replies instead of a network. start() records the request
 * and picks a reply, then either parks it in pending_ or posts deliver() to the frame loop;
 * release() later posts the parked ones. live_ holds the transfers that may still call their sink,
 * so removing an entry there silences it at any stage.
 */
#include "platform/net/FakeHttpTransport.h"

#include "platform/system/FrameLoop.h"

namespace platform {

FakeHttpReply FakeHttpReply::text(StringView body, int status) {
    FakeHttpReply r;
    r.status = status;
    std::string utf8 = toUtf8(body);
    r.body.assign(utf8.begin(), utf8.end());
    return r;
}

std::shared_ptr<FakeHttpTransport> FakeHttpTransport::install() {
    auto t = std::make_shared<FakeHttpTransport>();
    HttpRequest::setTransport(t);
    return t;
}

// A second call for the same address replaces the first. Replies are not used up: each later
// request for it gets the same one.
void FakeHttpTransport::respond(const String& url, FakeHttpReply reply) {
    replies_[url] = std::move(reply);
}

HttpTransport::TransferId FakeHttpTransport::start(const HttpRequestData& request, HttpReplySink* sink) {
    TransferId id = nextId_++;
    requests.push_back(request);
    live_[id] = {sink, request.url};
    std::optional<FakeHttpReply> reply;
    if (auto it = replies_.find(request.url); it != replies_.end()) {
        reply = it->second;
    } else if (handler_) {
        reply = handler_(request);
    }
    if (!reply) reply = FakeHttpReply::offline();
    if (reply->hold) {
        pending_[id] = Pending{request, sink};
        return id;
    }
    // Posting keeps the sink from being called inside start(). The task owns a copy of the reply,
    // so later changes to the script do not affect it.
    std::weak_ptr<int> alive = alive_;
    FrameLoop::instance().post([this, alive, id, r = *reply] {
        if (!alive.expired()) deliver(id, r);
    });
    return id;
}

// A held transfer is in both maps, but only live_ decides the count, so a repeated or late cancel
// adds nothing.
void FakeHttpTransport::cancel(TransferId id) {
    if (live_.erase(id)) ++cancelled;
    pending_.erase(id);
}

int FakeHttpTransport::release(const String& url, FakeHttpReply reply) {
    std::vector<TransferId> ids;
    for (const auto& [id, p] : pending_)
        if (url.empty() || p.request.url == url) ids.push_back(id);
    // The ids were gathered first because erasing during the walk would invalidate its iterator.
    // The entries stay in live_, so a cancel before delivery still works.
    for (TransferId id : ids) pending_.erase(id);
    reply.hold = false;
    std::weak_ptr<int> alive = alive_;
    for (TransferId id : ids)
        FrameLoop::instance().post([this, alive, id, reply] {
            if (!alive.expired()) deliver(id, reply);
        });
    return int(ids.size());
}

void FakeHttpTransport::deliver(TransferId id, FakeHttpReply reply) {
    // Each step looks the transfer up again: a listener may have closed it.
    auto sink = [&]() -> HttpReplySink* {
        auto it = live_.find(id);
        return it == live_.end() ? nullptr : it->second.first;
    };
    if (auto* s = sink()) s->httpOpened();
    if (reply.noConnection) {
        if (auto* s = sink()) {
            live_.erase(id);
            s->httpFailed(0, {}, u"Could not connect");
        }
        return;
    }
    if (!reply.body.empty())
        if (auto* s = sink()) s->httpProgress(double(reply.body.size()), double(reply.body.size()));
    auto* s = sink();
    if (!s) return;
    // The address is copied out before its entry goes. Erasing before the final call means a
    // cancel() from a listener is not counted as stopping a running transfer.
    String url = live_[id].second;
    live_.erase(id);
    if (reply.status >= 200 && reply.status < 400) {
        s->httpFinished(reply.status, std::move(reply.headers), std::move(url), std::move(reply.body));
    } else {
        s->httpFailed(reply.status, std::move(reply.headers),
                      u"HTTP status " + fromUtf8(std::to_string(reply.status)));
    }
}

}  // namespace platform
