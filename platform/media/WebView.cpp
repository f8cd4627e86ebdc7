/*
 * Checks what a caller asks of a web view, passes accepted requests to the do* methods of the
 * implementation, and returns the results as events through the frame loop. create() picks the
 * installed factory or a scripted view, both kept in one process-wide registry. In the scripted
 * view a load has two stages: begin() stores it as pending and queues "locationChanging", then
 * completeLoad() or failLoad() settles it. History moves in completeLoad() alone, so a load that
 * is stopped, failed or superseded leaves the current entry as it was.
 */
#include "platform/media/WebView.h"

#include <algorithm>

#include "platform/core/Trace.h"
#include "platform/system/FrameLoop.h"

namespace platform {

namespace {

struct Registry {
    WebView::Factory factory;
    bool supported = true;
    // Weak, so that being listed here does not keep a dropped view alive.
    std::vector<std::weak_ptr<ScriptedWebView>> made;
    std::vector<std::filesystem::path> folders;
};

Registry& registry() {
    static auto* r = new Registry();  // views may still be made by exit handlers
    return *r;
}

constexpr StringView kSchemes[] = {u"http:", u"https:", u"file:", u"about:"};

// Only the scheme of a refused address is logged: the rest may be anything.
String schemeOf(StringView url) {
    // Without a colon, find() gives npos and the cut falls at 16 characters; "javascript:x" gives
    // "javascript".
    size_t colon = url.find(u':');
    return String(url.substr(0, std::min<size_t>(colon, 16)));
}

}  // namespace

// ---- class-wide

std::shared_ptr<WebView> WebView::create(const WebViewOptions& options) {
    auto& r = registry();
    if (!r.supported) {
        trace("WebView: this platform has no web view");
        return nullptr;
    }
    // An installed factory that returns null or throws a std::exception ends in nullptr; there is
    // no fall back to a scripted view, which would show nothing while seeming to work.
    if (r.factory) {
        try {
            if (auto view = r.factory(options)) return view;
            warn("WebView: the web view could not start");
        } catch (const std::exception& e) {
            warn(std::string("WebView: the web view could not start: ") + e.what());
        }
        return nullptr;
    }
    auto view = std::make_shared<ScriptedWebView>(options);
    std::erase_if(r.made, [](const std::weak_ptr<ScriptedWebView>& w) { return w.expired(); });
    r.made.push_back(view);
    return view;
}

void WebView::setFactory(Factory factory) {
    registry().factory = std::move(factory);
}
bool WebView::hasFactory() {
    return static_cast<bool>(registry().factory);
}
bool WebView::isSupported() {
    return registry().supported;
}
void WebView::setSupported(bool supported) {
    registry().supported = supported;
}

void WebView::addReadableFolder(const std::filesystem::path& folder) {
    auto& folders = registry().folders;
    // Paths are compared as written, not resolved on disk: "a/b" and "a/./b" make two entries.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}
std::vector<std::filesystem::path> WebView::readableFolders() {
    return registry().folders;
}

bool WebView::isLoadable(StringView url) {
    for (char16_t c : url)
        if (c < 0x20 || c == 0x7F) return false;
    // Eight characters are enough for the longest scheme in the list, "https:" with six, and
    // lowering them makes the test ignore case. The size test then refuses a bare scheme: "about:"
    // fails, "about:blank" passes.
    String lower = toLower(url.substr(0, 8));
    for (StringView scheme : kSchemes)
        if (startsWith(lower, scheme)) return url.size() > scheme.size();
    return false;
}

// ---- one view

WebView::WebView(WebViewOptions options) : options_(std::move(options)) {
    // Shown as soon as it is attached with a viewport; visibility is the owner's to change.
    setVisible(true);
}

WebView::~WebView() {
    if (attached_) {
        if (auto* h = host()) h->detach(*this);
    }
}

bool WebView::usable(const char* what) const {
    if (!disposed_) return true;
    trace(std::string("WebView: ") + what + " on a disposed view ignored");
    return false;
}

void WebView::loadUrl(StringView url) {
    if (!usable("loadUrl")) return;
    String address = trim(url);
    if (address.empty()) {
        warn("WebView: no address to load; the view keeps its page");
        return;
    }
    if (!isLoadable(address)) {
        warn(u"WebView: refused to load an address of scheme \"" + schemeOf(address) + u"\"; the view keeps its page");
        return;
    }
    doLoadUrl(address);
}

void WebView::loadHtml(StringView html, StringView baseUrl) {
    if (!usable("loadHtml")) return;
    String base = trim(baseUrl);
    if (!base.empty() && !isLoadable(base)) {
        warn(u"WebView: a page's base address of scheme \"" + schemeOf(base) + u"\" replaced by about:blank");
        // An unusable base address does not stop the page from loading; it goes on as if no base
        // had been given.
        base.clear();
    }
    doLoadHtml(String(html), base);
}

void WebView::stop() {
    if (usable("stop")) doStop();
}
void WebView::reload() {
    if (usable("reload")) doReload();
}
void WebView::goBack() {
    // The doCanGoBack() test is what lets an implementation step back without checking its own
    // history again.
    if (usable("goBack") && doCanGoBack()) doGoBack();
}
void WebView::goForward() {
    if (usable("goForward") && doCanGoForward()) doGoForward();
}

void WebView::attach() {
    if (disposed_ || attached_) return;
    // Set before the host is called, so that attached() and shown() already answer for the new
    // state if the host asks; update() follows once the host has the view.
    attached_ = true;
    if (auto* h = host()) {
        h->attach(*this);
        h->update(*this);
    }
}

void WebView::detach() {
    if (!attached_) return;
    attached_ = false;
    if (auto* h = host()) h->detach(*this);
}

void WebView::changed() {
    if (!attached_) return;
    if (auto* h = host()) h->update(*this);
}

void WebView::dispose() {
    if (disposed_) return;
    // The order matters: detach() and doStop() run while the view still counts as live, and
    // doDispose() comes last. Setting disposed_ then drops the notices still queued, as post()
    // tests it when they run.
    detach();
    doStop();
    disposed_ = true;
    doDispose();
}

void WebView::snapshot(const std::shared_ptr<BitmapData>& into, SnapshotDone done) {
    // The refusal also goes through finishSnapshot(), so the caller's done is not run inside this
    // call in either case. A null bitmap is refused without a log line.
    if (!into || disposed_ || !shown()) {
        if (into) trace("WebView: a snapshot of a view that shows nothing draws nothing");
        finishSnapshot(std::move(done), false);
        return;
    }
    doSnapshot(into, std::move(done));
}

void WebView::finishSnapshot(SnapshotDone done, bool drawn) {
    if (!done) return;
    FrameLoop::instance().post([done = std::move(done), drawn] { done(drawn); });
}

void WebView::post(std::function<void(WebView&)> fn) {
    // Holds the view weakly and looks again when the task runs: a view dropped or disposed in
    // between hears nothing.
    std::weak_ptr<EventDispatcher> weak = weak_from_this();
    FrameLoop::instance().post([weak, fn = std::move(fn)] {
        auto self = weak.lock();
        if (!self) return;
        auto& view = static_cast<WebView&>(*self);
        if (!view.disposed_) fn(view);
    });
}

void WebView::postLocationChanging(String url) {
    post([url = std::move(url)](WebView& v) {
        LocationChangeEvent e(LocationChangeEvent::LOCATION_CHANGING, url);
        v.dispatchEvent(e);
    });
}

void WebView::postLocationChange(String url) {
    post([url = std::move(url)](WebView& v) {
        LocationChangeEvent e(LocationChangeEvent::LOCATION_CHANGE, url);
        v.dispatchEvent(e);
    });
}

void WebView::postComplete() {
    post([](WebView& v) {
        Event e(Event::COMPLETE);
        v.dispatchEvent(e);
    });
}

void WebView::postFailure(String url, int code, String description) {
    post([url = std::move(url), code, description = std::move(description)](WebView& v) {
        WebViewErrorEvent e(url, code, description);
        v.dispatchEvent(e);
    });
}

// ---- the scripted view

std::vector<std::shared_ptr<ScriptedWebView>> ScriptedWebView::made() {
    std::vector<std::shared_ptr<ScriptedWebView>> out;
    for (auto& w : registry().made)
        if (auto v = w.lock()) out.push_back(v);
    return out;
}
std::shared_ptr<ScriptedWebView> ScriptedWebView::last() {
    auto all = made();
    return all.empty() ? nullptr : all.back();
}
void ScriptedWebView::forgetMade() {
    registry().made.clear();
}

std::optional<String> ScriptedWebView::pendingLoad() const {
    if (!pending_) return std::nullopt;
    return pending_->url;
}

void ScriptedWebView::begin(String url, Step step) {
    // A load in progress is superseded without a notice, as the engine cancels it.
    pending_ = Pending{url, step};
    // The address was copied into pending_ above, so it can be moved away here.
    postLocationChanging(std::move(url));
}

void ScriptedWebView::doLoadUrl(const String& url) {
    calls_.push_back({u"loadUrl", url, {}});
    begin(url, Step::Push);
}

void ScriptedWebView::doLoadHtml(const String& html, const String& baseUrl) {
    calls_.push_back({u"loadHtml", html, baseUrl});
    html_ = html;
    begin(baseUrl.empty() ? String(u"about:blank") : baseUrl, Step::Replace);
}

void ScriptedWebView::doStop() {
    calls_.push_back({u"stop", {}, {}});
    pending_.reset();
}

void ScriptedWebView::doReload() {
    calls_.push_back({u"reload", {}, {}});
    // Before the first completed load there is no entry to reload; the call is recorded and
    // nothing begins.
    if (index_ >= 0) begin(entries_[index_].url, Step::Reload);
}

void ScriptedWebView::doGoBack() {
    calls_.push_back({u"goBack", {}, {}});
    // goBack() has made sure that index_ is above 0. The index itself stays put until
    // completeLoad(), so a failed step back leaves the current page in place.
    begin(entries_[index_ - 1].url, Step::Back);
}

void ScriptedWebView::doGoForward() {
    calls_.push_back({u"goForward", {}, {}});
    begin(entries_[index_ + 1].url, Step::Forward);
}

void ScriptedWebView::followLink(StringView url) {
    // Tests disposed() itself because it does not pass through usable(). It leaves no entry in
    // calls_, since the page navigates here and not the owner.
    if (disposed()) return;
    begin(String(url), Step::Push);
}

bool ScriptedWebView::completeLoad(StringView title) {
    if (!pending_ || disposed()) return false;
    Pending p = std::move(*pending_);
    pending_.reset();
    Entry entry{p.url, String(title)};
    switch (p.step) {
        case Step::Push:
            // A new page drops the entries ahead of the current one: with A, B, C at index 1,
            // loading D leaves A, B, D at index 2. With no history, index_ is -1 and resize(0) is
            // harmless.
            entries_.resize(index_ + 1);
            entries_.push_back(entry);
            ++index_;
            break;
        case Step::Replace:
            if (index_ < 0) {
                entries_.push_back(entry);
                index_ = 0;
            } else {
                entries_[index_] = entry;
            }
            break;
        case Step::Back:
            // The entry stepped to is rewritten with the title given now: from A, B at index 1,
            // the index becomes 0 and A takes the new title.
            entries_[--index_] = entry;
            break;
        case Step::Forward:
            entries_[++index_] = entry;
            break;
        case Step::Reload:
            entries_[index_] = entry;
            break;
    }
    // The history is already updated when these queued notices arrive, so a listener reading
    // location() gets the new address unless another load has completed since.
    postLocationChange(p.url);
    postComplete();
    return true;
}

bool ScriptedWebView::failLoad(int code, StringView description) {
    if (!pending_ || disposed()) return false;
    String url = pending_->url;
    // Just the pending load is cleared; entries_ and index_ stay, so location() and title() answer
    // as before.
    pending_.reset();
    postFailure(std::move(url), code, String(description));
    return true;
}

std::vector<String> ScriptedWebView::history() const {
    std::vector<String> out;
    for (const auto& e : entries_) out.push_back(e.url);
    return out;
}

String ScriptedWebView::doLocation() const {
    return index_ >= 0 ? entries_[index_].url : String();
}
String ScriptedWebView::doTitle() const {
    return index_ >= 0 ? entries_[index_].title : String();
}

void ScriptedWebView::doSnapshot(std::weak_ptr<BitmapData> into, SnapshotDone done) {
    ++snapshots_;
    // The task captures the bitmap weakly and not the view, so done is still answered if the view
    // goes away first; a dropped bitmap gives done(false).
    FrameLoop::instance().post([into = std::move(into), done = std::move(done)] {
        auto bitmap = into.lock();
        if (bitmap) {
            // With an odd height the lower part takes the extra row: 5 rows split into 2 and 3.
            const int half = bitmap->height() / 2;
            const double w = bitmap->width();
            bitmap->fillRect({0, 0, w, double(half)}, kSnapshotTop);
            bitmap->fillRect({0, double(half), w, double(bitmap->height() - half)}, kSnapshotBottom);
        }
        if (done) done(bool(bitmap));
    });
}

void ScriptedWebView::doDispose() {
    // dispose() has called doStop() by now, so the record ends with "stop" and then "dispose".
    calls_.push_back({u"dispose", {}, {}});
    pending_.reset();
}

}  // namespace platform
