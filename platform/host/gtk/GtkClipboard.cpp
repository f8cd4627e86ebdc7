#include "platform/host/gtk/GtkClipboard.h"

#include <gtk/gtk.h>

#include "platform/system/FrameLoop.h"

namespace platform::host {

struct GtkClipboard::Impl {
    GtkClipboard* owner = nullptr;
    GdkClipboard* clipboard = nullptr;
    gulong handler = 0;
    static void changed(GdkClipboard*, gpointer data) { static_cast<Impl*>(data)->owner->sourceChanged(); }
};

namespace {
struct ReadJob {
    CopyingClipboard::FetchCallback done;
};

void readFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<ReadJob*>(data);
    GError* error = nullptr;
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
    std::optional<String> value;
    if (text) {
        value = fromUtf8(text);
        g_free(text);
    }
    // No text on offer (an empty clipboard, an image) is an answer; a transfer that failed
    // (an owner that did not answer in time) is asked again at the next read.
    bool settled = !error || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
                   g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
    if (error) g_error_free(error);
    auto done = std::move(job->done);
    delete job;
    FrameLoop::instance().post([done = std::move(done), value, settled] { done(value, settled); });
}

}  // namespace

GtkClipboard::GtkClipboard() : impl_(new Impl) {
    impl_->owner = this;
    GdkDisplay* display = gdk_display_get_default();
    if (display) {
        impl_->clipboard = gdk_display_get_clipboard(display);
        // GDK runs on the loop's thread: the copy is stale from the moment the notice comes.
        impl_->handler = g_signal_connect(impl_->clipboard, "changed", G_CALLBACK(Impl::changed), impl_);
    }
}

GtkClipboard::~GtkClipboard() {
    if (impl_->clipboard && impl_->handler) g_signal_handler_disconnect(impl_->clipboard, impl_->handler);
    delete impl_;
}

void GtkClipboard::fetchText(FetchCallback done) {
    if (!impl_->clipboard) {
        FrameLoop::instance().post([done = std::move(done)] { done(std::nullopt, true); });
        return;
    }
    gdk_clipboard_read_text_async(impl_->clipboard, nullptr, readFinished, new ReadJob{std::move(done)});
}

void GtkClipboard::writeText(const String& text) {
    copyStale();
    if (impl_->clipboard) gdk_clipboard_set_text(impl_->clipboard, toUtf8(text).c_str());
}

void GtkClipboard::clear() {
    copyStale();
    if (impl_->clipboard) gdk_clipboard_set_content(impl_->clipboard, nullptr);
}

}  // namespace platform::host
