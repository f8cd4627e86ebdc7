#include "platform/host/gtk/GtkClipboard.h"

#include <gtk/gtk.h>

#include "platform/system/FrameLoop.h"

namespace platform::host {

struct GtkClipboard::Impl {
    GdkClipboard* clipboard = nullptr;
    gulong handler = 0;
    std::weak_ptr<EventDispatcher> self;
};

namespace {
struct ReadJob {
    Clipboard::TextCallback done;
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
    if (error) g_error_free(error);
    auto done = std::move(job->done);
    delete job;
    FrameLoop::instance().post([done = std::move(done), value] { done(value); });
}

void contentsChanged(GdkClipboard*, gpointer data) {
    auto* impl = static_cast<GtkClipboard::Impl*>(data);
    auto self = impl->self;
    FrameLoop::instance().post([self] {
        if (auto s = self.lock()) {
            Event e(Event::CHANGE);
            s->dispatchEvent(e);
        }
    });
}
}  // namespace

GtkClipboard::GtkClipboard() : impl_(new Impl) {
    GdkDisplay* display = gdk_display_get_default();
    if (display) {
        impl_->clipboard = gdk_display_get_clipboard(display);
        impl_->handler = g_signal_connect(impl_->clipboard, "changed", G_CALLBACK(contentsChanged), impl_);
    }
}

GtkClipboard::~GtkClipboard() {
    if (impl_->clipboard && impl_->handler) g_signal_handler_disconnect(impl_->clipboard, impl_->handler);
    delete impl_;
}

void GtkClipboard::readText(TextCallback done) {
    impl_->self = weak_from_this();
    if (!impl_->clipboard) {
        FrameLoop::instance().post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    gdk_clipboard_read_text_async(impl_->clipboard, nullptr, readFinished, new ReadJob{std::move(done)});
}

void GtkClipboard::writeText(const String& text) {
    impl_->self = weak_from_this();
    if (impl_->clipboard) gdk_clipboard_set_text(impl_->clipboard, toUtf8(text).c_str());
}

void GtkClipboard::clear() {
    if (impl_->clipboard) gdk_clipboard_set_content(impl_->clipboard, nullptr);
}

}  // namespace platform::host
