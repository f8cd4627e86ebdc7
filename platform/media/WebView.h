#pragma once
// The embedded web view: a browser view floating above the display list, placed over a
// rectangle in device pixels of the host surface (the pixels of Stage::surfaceWidth/Height).
//
//   auto view = WebView::create({.autoplayMedia = true});   // nullptr: it could not start
//   view->addEventListener(Event::COMPLETE, [&](Event&) { busy->setVisible(false); });
//   view->addEventListener(ErrorEvent::ERROR, [&](Event& e) {
//       auto& failure = *e.as<WebViewErrorEvent>();  // failure.location, .errorID, .text
//   });
//   view->setViewport({0, 175, 1080, 1500});   // every frame, from the host's stage bounds
//   view->attach();                            // in the host's overlay; detach() takes it out
//   view->loadUrl(u"https://example.org/");    // or loadHtml(page, baseUrl)
//   ...
//   view->dispose();                           // for good; later calls do nothing
//
// Notices (on the view, not bubbling) arrive on the frame loop's next step, never inside the
// call that caused them:
//   "locationChanging" (LocationChangeEvent)  a main-frame load began, with its address
//   "locationChange"   (LocationChangeEvent)  the view now shows a new address
//   "complete"                                the main-frame load finished
//   "error"            (WebViewErrorEvent)    the main-frame load failed: network, TLS or an
//                                             HTTP status of 400 and above. A load that was
//                                             stopped or superseded is no failure.
// History: every committed load adds an entry, except that loadHtml replaces the current one.
// Only http, https, file and about addresses are loaded; anything else is refused and logged.
//
// create() asks the factory the host installed (WebKitGTK on the desktop); without one it makes
// a ScriptedWebView, which tests drive by hand.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/String.h"
#include "platform/display/BitmapData.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ServiceEvents.h"
#include "platform/system/NativeView.h"

namespace platform {

struct WebViewOptions {
    // The system's own browser engine where there is a choice (the desktop always uses it).
    bool systemEngine = true;
    // Media may start without a tap.
    bool autoplayMedia = false;
    // Videos play inside the page, not only full screen.
    bool allowsInlineMediaPlayback = true;
    // The page is scaled to fit the view (phones' engines; on the desktop pages lay out at the
    // view's width already, and WebKitGTK has no such setting).
    bool scalesContentToView = false;
    // The page springs back past its scroll ends (phones' engines; WebKitGTK never does).
    bool bouncesAtScrollEnds = true;
    // Opaque background behind the page (0xRRGGBB); none: transparent.
    std::optional<uint32_t> background = 0xFFFFFF;
};

class LocationChangeEvent : public Event {
  public:
    LocationChangeEvent(String type, String location) : Event(std::move(type)), location(std::move(location)) {}
    String location;
    static constexpr const char16_t* LOCATION_CHANGING = u"locationChanging";
    static constexpr const char16_t* LOCATION_CHANGE = u"locationChange";
};

// ErrorEvent::ERROR with the address that failed; errorID is the engine's error code or the
// HTTP status, text its description.
class WebViewErrorEvent : public ErrorEvent {
  public:
    WebViewErrorEvent(String location, int code, String description)
        : ErrorEvent(ERROR, std::move(description), code), location(std::move(location)) {}
    String location;
};

class WebView : public NativeView, public EventDispatcher {
  public:
    using Factory = std::function<std::shared_ptr<WebView>(const WebViewOptions&)>;
    // nullptr (logged) when the view cannot start: the factory failed or the service is off.
    static std::shared_ptr<WebView> create(const WebViewOptions& options = {});
    // An empty factory brings back the scripted view.
    static void setFactory(Factory factory);
    static bool hasFactory();
    // Whether this platform has a web view at all (true unless a test says otherwise).
    static bool isSupported();
    static void setSupported(bool supported);
    // Local folders pages may read besides the application and storage folders; they must be
    // named before the first view starts (the desktop's engine fixes its sandbox then).
    static void addReadableFolder(const std::filesystem::path& folder);
    static std::vector<std::filesystem::path> readableFolders();
    // Scheme check for loadUrl.
    static bool isLoadable(StringView url);

    ~WebView() override;
    const WebViewOptions& options() const { return options_; }

    // ---- loading
    void loadUrl(StringView url);
    // The page text, read as if it came from baseUrl (empty: about:blank).
    void loadHtml(StringView html, StringView baseUrl = {});
    void stop();
    void reload();
    bool canGoBack() const { return !disposed_ && doCanGoBack(); }
    bool canGoForward() const { return !disposed_ && doCanGoForward(); }
    void goBack();
    void goForward();
    // The address and title of what the view shows (empty before the first load).
    String location() const { return disposed_ ? String() : doLocation(); }
    String title() const { return disposed_ ? String() : doTitle(); }

    // ---- place (the viewport and visibility come from NativeView)
    // In the host's overlay, shown while visible with a non-empty viewport.
    void attach();
    void detach();
    bool attached() const { return attached_; }
    bool shown() const { return attached_ && visible() && !viewport().isEmpty(); }

    // ---- pixels
    // Draws what the view shows of its viewport into `into`, scaled to the bitmap's size. The
    // engine answers in its own time, never inside this call: then done(true). done(false),
    // the bitmap as it was, when there is nothing to draw (not shown, disposed, the engine
    // failed). A bitmap its owner dropped meanwhile is left alone.
    using SnapshotDone = std::function<void(bool)>;
    void snapshot(const std::shared_ptr<BitmapData>& into, SnapshotDone done = {});

    // Detaches the view, stops it and frees its engine; notices still queued are dropped.
    void dispose();
    bool disposed() const { return disposed_; }

  protected:
    explicit WebView(WebViewOptions options);

    virtual void doLoadUrl(const String& url) = 0;
    virtual void doLoadHtml(const String& html, const String& baseUrl) = 0;
    virtual void doStop() = 0;
    virtual void doReload() = 0;
    virtual bool doCanGoBack() const = 0;
    virtual bool doCanGoForward() const = 0;
    virtual void doGoBack() = 0;
    virtual void doGoForward() = 0;
    virtual String doLocation() const = 0;
    virtual String doTitle() const = 0;
    virtual void doDispose() {}
    // Called only while shown; answers through finishSnapshot, later.
    virtual void doSnapshot(std::weak_ptr<BitmapData> into, SnapshotDone done) = 0;
    // Hands the answer on through the frame loop.
    void finishSnapshot(SnapshotDone done, bool drawn);

    // Queue a notice for the frame loop's next step.
    void postLocationChanging(String url);
    void postLocationChange(String url);
    void postComplete();
    void postFailure(String url, int code, String description);

    // Only an attached view is seen by the host.
    void changed() override;

  private:
    void post(std::function<void(WebView&)> fn);
    bool usable(const char* what) const;

    WebViewOptions options_;
    bool attached_ = false;
    bool disposed_ = false;
};

// The headless view: it shows nothing, records what it is asked and keeps a history; tests
// play the network and the user. Its notices go through the frame loop like the real view's.
class ScriptedWebView : public WebView {
  public:
    struct Call {
        String name;  // "loadUrl", "loadHtml", "stop", "reload", "goBack", "goForward", "dispose"
        String arg;   // the address, or the page text
        String base;  // loadHtml's base address
        bool operator==(const Call&) const = default;
    };

    explicit ScriptedWebView(WebViewOptions options = {}) : WebView(std::move(options)) {}

    // The views create() made while no factory was set, oldest first (a dropped view is gone).
    static std::vector<std::shared_ptr<ScriptedWebView>> made();
    static std::shared_ptr<ScriptedWebView> last();
    static void forgetMade();

    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

    // The load in progress, if any: its address.
    std::optional<String> pendingLoad() const;
    // The pending load arrives: the view shows it (history updated), then "locationChange" and
    // "complete". False when nothing is loading.
    bool completeLoad(StringView title = {});
    // The pending load fails (connection refused, HTTP error ...): "error" with its address;
    // the view keeps showing what it showed. False when nothing is loading.
    bool failLoad(int code, StringView description);
    // The page itself navigates (a link, a script): a load begins as for loadUrl.
    void followLink(StringView url);

    // The history: addresses, oldest first, and the index of the current entry (-1: none).
    std::vector<String> history() const;
    int historyIndex() const { return index_; }
    // What loadHtml last put in, and from which base address.
    const String& html() const { return html_; }

    // What a snapshot draws: the upper half of the bitmap in the one colour, the lower half in
    // the other (0xAARRGGBB), on the frame loop's next step.
    static constexpr uint32_t kSnapshotTop = 0xFF2B6CB0;
    static constexpr uint32_t kSnapshotBottom = 0xFFE0A030;
    int snapshots() const { return snapshots_; }

  protected:
    void doLoadUrl(const String& url) override;
    void doLoadHtml(const String& html, const String& baseUrl) override;
    void doStop() override;
    void doReload() override;
    bool doCanGoBack() const override { return index_ > 0; }
    bool doCanGoForward() const override { return index_ >= 0 && index_ + 1 < static_cast<int>(entries_.size()); }
    void doGoBack() override;
    void doGoForward() override;
    String doLocation() const override;
    String doTitle() const override;
    void doDispose() override;
    void doSnapshot(std::weak_ptr<BitmapData> into, SnapshotDone done) override;

  private:
    enum class Step { Push, Replace, Back, Forward, Reload };
    struct Entry {
        String url, title;
    };
    struct Pending {
        String url;
        Step step;
    };
    void begin(String url, Step step);

    std::vector<Call> calls_;
    std::vector<Entry> entries_;
    int index_ = -1;
    std::optional<Pending> pending_;
    String html_;
    int snapshots_ = 0;
};

}  // namespace platform
