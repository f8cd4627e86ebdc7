#pragma once
// The desktop's web view: a WebKitGTK view that the window's overlay places over its viewport.
// The web process stays sandboxed; the application folder, the storage folder and the folders
// named through WebView::addReadableFolder are mounted into it read-only before the first view
// starts. Certificates are always verified. Main-frame loads report through the face's
// notices: a stopped or superseded load is no failure and no completion; a navigation that became
// a download and a document a built-in viewer took over complete; an HTTP status of 400 and
// above is a failure. Pages are asked for in Persian, then English. The engine caches nothing
// between views (its document-viewer cache model), so its web process stays near its size.
// The engine's view is made when it is first needed (a page to load, a place in the window):
// a view that never shows anything costs the window no web process and no engine timers.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/media/WebView.h"

namespace platform::host {

class GtkWebView : public WebView {
  public:
    explicit GtkWebView(const WebViewOptions& options);
    ~GtkWebView() override;

    void* nativeHandle() const override { return engine(); }
    // The engine's view (nullptr once disposed), for tests.
    WebKitWebView* webView() const {
        GtkWidget* w = engine();
        return w ? WEBKIT_WEB_VIEW(w) : nullptr;
    }
    // The engine's view made so far, without making it.
    bool hasEngine() const { return widget_ != nullptr; }

    // The folders the web process may read, as mounted at the first view.
    static std::vector<std::filesystem::path> sandboxFolders();

  protected:
    void doLoadUrl(const String& url) override;
    void doLoadHtml(const String& html, const String& baseUrl) override;
    void doStop() override;
    void doReload() override;
    bool doCanGoBack() const override;
    bool doCanGoForward() const override;
    void doGoBack() override;
    void doGoForward() override;
    String doLocation() const override;
    String doTitle() const override;
    bool doLoading() const override;
    void doDispose() override;
    void doSnapshot(std::weak_ptr<BitmapData> into, SnapshotDone done) override;

  private:
    // The engine's view, made on first use; nullptr once disposed.
    GtkWidget* engine() const;
    void release();
    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, const char* uri, GError* error,
                                 gpointer self);

    mutable GtkWidget* widget_ = nullptr;
    bool released_ = false;  // disposed: no engine is made any more
    GCancellable* snapshots_ = nullptr;  // cancelled with the engine: no answer outlives it
    bool failed_ = false;  // this load already reported, or was cancelled
};

// Makes GtkWebView the platform's web view (the desktop host calls this once GTK is up), or
// takes it away again, disposing of the views still open (the host does so as its window goes).
void installGtkWebView();
void removeGtkWebView();

}  // namespace platform::host
