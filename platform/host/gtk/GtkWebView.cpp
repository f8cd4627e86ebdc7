#include "platform/host/gtk/GtkWebView.h"

#include <malloc.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/core/Trace.h"
#include "platform/storage/Files.h"
#include "platform/system/PlatformInfo.h"

namespace platform::host {

namespace {

struct Sandbox {
    bool prepared = false;
    size_t requested = 0;  // readable folders known when it was prepared
    std::vector<std::filesystem::path> folders;
};

Sandbox& sandbox() {
    static Sandbox s;
    return s;
}

// The views alive, so that closing the window can dispose of them while GTK still runs.
std::vector<GtkWebView*>& liveViews() {
    static std::vector<GtkWebView*> views;
    return views;
}

// WebKit refuses the root, the home folders and the kernel's folders, and ignores paths that do
// not exist; a folder that is none of those is mounted.
bool mountable(const std::filesystem::path& p) {
    std::error_code ec;
    if (p.empty() || !p.is_absolute() || !std::filesystem::is_directory(p, ec)) return false;
    const std::filesystem::path canon = std::filesystem::weakly_canonical(p, ec);
    if (ec) return false;
    for (const char* bad : {"/", "/home", "/proc", "/sys", "/dev"})
        if (canon == bad) return false;
    for (const char* under : {"/proc/", "/sys/", "/dev/"})
        if (canon.string().starts_with(under)) return false;
    if (const char* home = g_get_home_dir(); home && canon == std::filesystem::weakly_canonical(home, ec)) return false;
    return true;
}

// The folders are fixed when the first view is made, as its owner names them; they reach the
// engine before its first web process starts.
void prepareSandbox() {
    auto& s = sandbox();
    auto requested = WebView::readableFolders();
    if (s.prepared) {
        if (requested.size() > s.requested)
            trace("WebView: a folder named after the first view started cannot be read by pages");
        s.requested = std::max(s.requested, requested.size());
        return;
    }
    s.prepared = true;
    s.requested = requested.size();
    std::vector<std::filesystem::path> wanted = {PlatformInfo::applicationDirectory(), files::applicationDirectory(),
                                                 files::dataDirectory()};
    wanted.insert(wanted.end(), requested.begin(), requested.end());
    for (const auto& folder : wanted) {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(folder, ec);
        if (ec || std::find(s.folders.begin(), s.folders.end(), p) != s.folders.end()) continue;
        if (!mountable(p)) {
            if (!p.empty()) trace("WebView: pages cannot be given the folder " + p.string());
            continue;
        }
        s.folders.push_back(p);
    }
}

// The engine's context, set up once, when the first engine view is made.
void prepareContext() {
    static bool done = false;
    if (done) return;
    done = true;
    WebKitWebContext* context = webkit_web_context_get_default();
    for (const auto& folder : sandbox().folders) webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
    // Views open and close with their pages, one web process serving them all for the app's
    // life: with the browser's cache model that process keeps every page's resources (and maps
    // the network cache's copies) and grows with each visit. A page that is left is gone.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Pages, and the engine's own viewers, in Persian where a site offers it (Accept-Language too).
    static const char* const languages[] = {"fa", "en", nullptr};
    webkit_web_context_set_preferred_languages(context, languages);
    if (WebKitNetworkSession* session = webkit_network_session_get_default())
        webkit_network_session_set_tls_errors_policy(session, WEBKIT_TLS_ERRORS_POLICY_FAIL);
}

// An engine's view leaves many megabytes freed across the allocator's per-thread arenas, which
// the allocator keeps: the pages go back to the system a moment after the last view went, once
// the page that held it has gone too.
void returnFreedMemory() {
    static guint pending = 0;
    if (pending) return;
    pending = g_timeout_add_seconds(1, [](gpointer) -> gboolean {
        pending = 0;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
    }, nullptr);
}

std::string utf8(const String& s) {
    return toUtf8(s);
}

String text(const char* s) {
    return s ? fromUtf8(s) : String();
}

bool isWebAddress(const char* uri) {
    if (!uri) return false;
    std::string lower = toUtf8(toLower(fromUtf8(std::string_view(uri).substr(0, 8))));
    return lower.starts_with("http:") || lower.starts_with("https:");
}

}  // namespace

std::vector<std::filesystem::path> GtkWebView::sandboxFolders() {
    return sandbox().folders;
}

GtkWebView::GtkWebView(const WebViewOptions& options) : WebView(options) {
    prepareSandbox();
    liveViews().push_back(this);
}

GtkWidget* GtkWebView::engine() const {
    if (widget_ || released_) return widget_;
    prepareContext();
    widget_ = webkit_web_view_new();
    g_object_ref_sink(widget_);
    WebKitWebView* view = WEBKIT_WEB_VIEW(widget_);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_media_playback_requires_user_gesture(settings, !options().autoplayMedia);
    webkit_settings_set_media_playback_allows_inline(settings, options().allowsInlineMediaPlayback);
    // scalesContentToView and bouncesAtScrollEnds have no meaning here: WebKitGTK lays pages out
    // at the view's width and never springs back at the scroll ends.
    GdkRGBA background{1, 1, 1, 0};
    if (options().background) {
        const uint32_t rgb = *options().background;
        background = {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1};
    }
    webkit_web_view_set_background_color(view, &background);
    auto* self = const_cast<GtkWebView*>(this);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), self);
    g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), self);
    return widget_;
}

GtkWebView::~GtkWebView() {
    std::erase(liveViews(), this);
    // Out of the overlay while this object can still name its widget.
    detach();
    release();
}

void GtkWebView::release() {
    released_ = true;
    if (snapshots_) {
        g_cancellable_cancel(snapshots_);
        g_object_unref(snapshots_);
        snapshots_ = nullptr;
    }
    if (!widget_) return;
    g_signal_handlers_disconnect_by_data(widget_, this);
    webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(widget_));
    g_object_unref(widget_);
    widget_ = nullptr;
    returnFreedMemory();
}

void GtkWebView::doLoadUrl(const String& url) {
    if (GtkWidget* w = engine()) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(w), utf8(url).c_str());
}

void GtkWebView::doLoadHtml(const String& html, const String& baseUrl) {
    GtkWidget* w = engine();
    if (!w) return;
    std::string base = utf8(baseUrl);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(w), utf8(html).c_str(), base.empty() ? nullptr : base.c_str());
}

void GtkWebView::doStop() {
    if (widget_) webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(widget_));
}
void GtkWebView::doReload() {
    if (widget_) webkit_web_view_reload(WEBKIT_WEB_VIEW(widget_));
}
bool GtkWebView::doCanGoBack() const {
    return widget_ && webkit_web_view_can_go_back(WEBKIT_WEB_VIEW(widget_));
}
bool GtkWebView::doCanGoForward() const {
    return widget_ && webkit_web_view_can_go_forward(WEBKIT_WEB_VIEW(widget_));
}
void GtkWebView::doGoBack() {
    if (widget_) webkit_web_view_go_back(WEBKIT_WEB_VIEW(widget_));
}
void GtkWebView::doGoForward() {
    if (widget_) webkit_web_view_go_forward(WEBKIT_WEB_VIEW(widget_));
}
String GtkWebView::doLocation() const {
    return widget_ ? text(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget_))) : String();
}
bool GtkWebView::doLoading() const {
    return widget_ && webkit_web_view_is_loading(WEBKIT_WEB_VIEW(widget_));
}
String GtkWebView::doTitle() const {
    return widget_ ? text(webkit_web_view_get_title(WEBKIT_WEB_VIEW(widget_))) : String();
}
void GtkWebView::doDispose() {
    release();
}

void GtkWebView::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            self->failed_ = false;
            self->postLocationChanging(text(uri));
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
        case WEBKIT_LOAD_COMMITTED: {
            const String shown = text(uri);
            self->postLocationChange(shown);
            // The server's answer is the page's: an error status is a failed load even though
            // the server sent a page with it.
            WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
            WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
            const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
            if (isWebAddress(uri) && status >= 400) {
                self->failed_ = true;
                self->postFailure(shown, static_cast<int>(status), u"HTTP status " + fromUtf8(std::to_string(status)));
            }
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            if (!self->failed_) self->postComplete();
            self->failed_ = false;
            break;
    }
}

gboolean GtkWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    // Stopped or superseded: no notice; whoever stopped it, or the next load, says what follows.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        self->failed_ = true;
        return TRUE;
    }
    // A navigation turned into a download or refused by the response policy leaves the page as
    // it was, and a document handed to a built-in viewer (a video, a PDF) is now shown: the load
    // has ended without a failure, and completes as the engine finishes it.
    if ((error && error->domain == WEBKIT_POLICY_ERROR) ||
        g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD))
        return TRUE;
    self->failed_ = true;
    self->postFailure(text(uri), error ? error->code : -1, error ? text(error->message) : String(u"load failed"));
    // The app shows its own page for a failure, never the engine's.
    return TRUE;
}

namespace {

// One snapshot on its way: where it goes and who hears of it.
struct SnapshotAsk {
    std::weak_ptr<BitmapData> into;
    WebView::SnapshotDone done;
};

// The engine's picture of the visible part, scaled into the bitmap.
bool drawTexture(GdkTexture* texture, BitmapData& bitmap) {
    const int tw = gdk_texture_get_width(texture), th = gdk_texture_get_height(texture);
    if (tw <= 0 || th <= 0 || bitmap.width() <= 0 || bitmap.height() <= 0) return false;
    // Premultiplied B, G, R, A bytes: Cairo's ARGB32 on this machine, as BitmapData keeps it.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return false;
    }
    cairo_surface_flush(picture);
    gdk_texture_download(texture, cairo_image_surface_get_data(picture),
                         size_t(cairo_image_surface_get_stride(picture)));
    cairo_surface_mark_dirty(picture);
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(bitmap.data()), CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height(),
        bitmap.stride());
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, double(bitmap.width()) / tw, double(bitmap.height()) / th);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_set_operator(cr, bitmap.transparent() ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(picture);
    return true;
}

}  // namespace

void GtkWebView::doSnapshot(std::weak_ptr<BitmapData> into, SnapshotDone done) {
    if (!engine()) {
        finishSnapshot(std::move(done), false);
        return;
    }
    if (!snapshots_) snapshots_ = g_cancellable_new();
    auto* ask = new SnapshotAsk{std::move(into), std::move(done)};
    webkit_web_view_get_snapshot(
        WEBKIT_WEB_VIEW(widget_), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, snapshots_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<SnapshotAsk> ask(static_cast<SnapshotAsk*>(data));
            GError* error = nullptr;
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
            bool drawn = false;
            if (texture) {
                if (auto bitmap = ask->into.lock()) drawn = drawTexture(texture, *bitmap);
                g_object_unref(texture);
            } else if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                trace(std::string("WebView: no snapshot: ") + error->message);
            }
            if (error) g_error_free(error);
            if (ask->done) ask->done(drawn);
        },
        ask);
}

void installGtkWebView() {
    WebView::setFactory([](const WebViewOptions& options) -> std::shared_ptr<WebView> {
        return std::make_shared<GtkWebView>(options);
    });
}

void removeGtkWebView() {
    WebView::setFactory(nullptr);
    // The window goes: views the app still holds are disposed of with it.
    for (GtkWebView* view : std::vector<GtkWebView*>(liveViews())) view->dispose();
}

}  // namespace platform::host
