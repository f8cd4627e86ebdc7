/*
 * Runs an HTTP server on its own thread and answers requests from maps the test fills, even while
 * it is running. One mutex guards those maps, the held path and the release flag, because the test
 * thread and the server's threads both use them. serve() copies what it needs under the lock, then
 * sends the body in pieces, and a held reply waits between two pieces. holdHalfway() and delay()
 * must come before the request, since serve() reads them once as it arrives.
 */
#pragma once
// A file server on 127.0.0.1 for the viewer's tests: serves what put() gave it, counts hits,
// and can hold a reply after its first half (until release()) or refuse with a status.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/Bytes.h"
#include "platform/core/String.h"

namespace viewertest {

class LocalServer {
  public:
    LocalServer() {
        server_.set_keep_alive_max_count(1);
        server_.Get(R"(/(.*))",
                    [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
        // Binding before the thread starts means the port is known, and url() is right, once the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits at most 1000 * 2 ms, about two seconds, and then goes on either way.
        for (int i = 0; i < 1000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~LocalServer() {
        // Must come first: a held reply would otherwise keep its thread waiting, and the join
        // below would not return.
        release();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    void put(const std::string& path, const platform::Bytes& body) {
        std::lock_guard lock(mutex_);
        files_[path] = std::string(body.begin(), body.end());
    }
    void put(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(body);
    }
    // Replies to this path send their first half and then wait for release().
    void holdHalfway(const std::string& path) {
        std::lock_guard lock(mutex_);
        // Only one path is held at a time; a second call replaces the first.
        held_ = path;
        released_ = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }
    // Replies to this path only start after `ms`.
    void delay(const std::string& path, int ms) {
        std::lock_guard lock(mutex_);
        delays_[path] = ms;
    }
    platform::String url(const std::string& path) const {
        return platform::fromUtf8("http://127.0.0.1:" + std::to_string(port_) + path);
    }
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        // Reading a path that was not asked for adds it with a count of 0, so this cannot be
        // const.
        return hits_[path];
    }
    int port() const { return port_; }

  private:
    void serve(const httplib::Request& req, httplib::Response& res) {
        std::string body;
        bool hold = false;
        int wait = 0;
        {
            std::lock_guard lock(mutex_);
            // Counted before the lookup, so a 404 is a hit too. The path excludes the query, so
            // "/p.png?2" counts as "/p.png".
            ++hits_[req.path];
            auto it = files_.find(req.path);
            if (it == files_.end()) {
                res.status = 404;
                res.set_content("not here", "text/plain");
                return;
            }
            body = it->second;
            hold = req.path == held_;
            if (auto d = delays_.find(req.path); d != delays_.end()) wait = d->second;
        }
        // Sleeping outside the lock keeps put() and hits() usable meanwhile.
        if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        // The provider runs after serve() has returned, so it shares ownership of the body; a
        // later put() does not change a reply already under way.
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(shared->size(), "application/octet-stream",
                                 [this, shared, hold](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t half = shared->size() / 2;
                                     if (hold && offset >= half) {
                                         std::unique_lock lock(mutex_);
                                         cv_.wait(lock, [this] { return released_; });
                                     }
                                     size_t n = std::min<size_t>(length, 8 * 1024);
                                     // Cuts the piece so that it ends exactly at the half. For
                                     // 20000 bytes the pieces are 8192 and 1808, and the next one,
                                     // at offset 10000, waits for release().
                                     if (hold && offset < half) n = std::min(n, half - offset);
                                     return sink.write(shared->data() + offset, n);
                                 });
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> hits_;
    std::map<std::string, int> delays_;
    std::string held_;
    bool released_ = true;
};

}  // namespace viewertest
