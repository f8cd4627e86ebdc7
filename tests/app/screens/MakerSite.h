/*
 * Runs a small HTTP server on its own thread and answers GET requests from a table of canned
 * replies keyed by path. The constructor loads the default pages, binds a port, starts the thread
 * and waits for the server, so an address can be handed to the app straight after construction.
 * The server thread reads the table and appends to the request log while the test thread changes
 * and reads them, so both sit behind one mutex.
 */
#pragma once
// A stand-in for the maker's site on 127.0.0.1: a few small Persian pages, a video page whose
// script writes a clipboard command, the version file and the banner picture. Replies can be
// replaced per path; every request's path and query is recorded.
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace screenstest {

class MakerSite {
  public:
    struct Reply {
        int status = 200;
        std::string type = "text/html; charset=utf-8";
        std::string body;
    };

    MakerSite() {
        set("/vevezevov/app/Controller/newversion.xml",
            {200, "text/xml", R"(<?xml version="1.0" encoding="utf-8"?><root><q question="1.0.0" Android="market://details?id=ir.velandra" IOS="https://apps.apple.com/app/id1"/></root>)"});
        set("/pages/a.html", {200, "text/html; charset=utf-8", page("صفحه اول", "<a id=\"next\" href=\"/pages/b.html\">صفحه دوم</a>")});
        set("/pages/b.html", {200, "text/html; charset=utf-8", page("صفحه دوم", "<a id=\"next\" href=\"/pages/c.html\">صفحه سوم</a>")});
        set("/pages/c.html", {200, "text/html; charset=utf-8", page("صفحه سوم", "<p>پایان</p>")});
        // httplib calls this for statuses of 400 and above, so a canned reply set with 404 keeps
        // its status but is sent with this body.
        server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>نیست</body></html>", "text/html; charset=utf-8");
        });
        server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // The query is rebuilt from the parsed parameters, so the log holds them in the map's
            // key order, not as sent: "?b=2&a=1" is logged as "?a=1&b=2", and a bare "?5" stays
            // "?5".
            std::string query;
            for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + (v.empty() ? "" : "=" + v);
            seen_.push_back(req.path + (query.empty() ? "" : "?" + query));
            // Only the path selects the reply, so a changing query still finds it.
            auto it = replies_.find(req.path);
            if (it == replies_.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.status;
            res.set_content(it->second.body, it->second.type);
        });
        // One request per connection, so stopping never waits for an idle client.
        server_.set_keep_alive_max_count(1);
        // Binding before the thread starts means the port is known at once.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits at most 500 times 2 ms, about a second, then goes on regardless.
        for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~MakerSite() {
        // The listen call returns only after the stop, so joining first would hang.
        server_.stop();
        thread_.join();
    }

    static std::string page(const std::string& title, const std::string& body) {
        return "<!doctype html><html dir=\"rtl\" lang=\"fa\"><head><meta charset=\"utf-8\"><title>" + title +
               "</title></head><body><h1>" + title + "</h1>" + body + "</body></html>";
    }

    void set(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }
    std::vector<std::string> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Requests whose path is this one.
    std::vector<std::string> seen(const std::string& path) const {
        // No lock here: seen() takes the mutex itself, and locking this non-recursive mutex twice
        // would deadlock. "/a" matches "/a" and "/a?x" but not "/ab".
        std::vector<std::string> out;
        for (auto& s : seen())
            if (s.compare(0, path.size(), path) == 0 && (s.size() == path.size() || s[path.size()] == '?'))
                out.push_back(s);
        return out;
    }
    std::string host() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> seen_;
};

}  // namespace screenstest
