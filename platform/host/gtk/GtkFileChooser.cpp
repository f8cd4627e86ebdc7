/*
 * Shows a modal native GTK dialog for a file request and hands the answer to a callback. choose
 * returns as soon as the dialog is up; the callback waits in a heap Pending that travels as the
 * signal's user data. On the response, responded takes the Pending over, copies the path out,
 * takes the dialog down and only then runs the callback.
 */
#include "platform/host/gtk/GtkFileChooser.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/core/Error.h"
#include "platform/core/Trace.h"

namespace platform::host {

namespace {

struct Pending {
    FileChooser::Done done;
};

GtkWindow* appWindow() {
    GListModel* windows = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint i = 0, n = g_list_model_get_n_items(windows); i < n && !found; ++i) {
        auto* w = GTK_WINDOW(g_list_model_get_item(windows, i));
        if (gtk_widget_get_visible(GTK_WIDGET(w))) found = w;
        // The list hands out a reference, dropped here, so the result is borrowed from GTK's own
        // list. With no visible window it is null and the dialog gets no parent.
        g_object_unref(w);
    }
    return found;
}

// "*.jpg" also matches "PHOTO.JPG": a plain extension pattern becomes a suffix, which GTK
// compares without regard to case; other patterns are passed as they are.
void addPattern(GtkFileFilter* filter, const std::string& pattern) {
    // "*.tar.gz" becomes the suffix "tar.gz"; "*.*" has a wildcard after the dot and stays a
    // pattern.
    if (pattern.size() > 2 && pattern.starts_with("*.") &&
        pattern.find_first_of("*?[", 2) == std::string::npos)
        gtk_file_filter_add_suffix(filter, pattern.c_str() + 2);
    else
        gtk_file_filter_add_pattern(filter, pattern.c_str());
}

void responded(GtkNativeDialog* dialog, int response, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    std::optional<std::filesystem::path> chosen;
    // Any other response, or a file without a local path, leaves chosen empty; the callback still
    // runs.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            if (char* path = g_file_get_path(file)) {
                chosen = std::filesystem::path(path);
                g_free(path);
            }
            g_object_unref(file);
        }
    }
    gtk_native_dialog_destroy(dialog);
    // Destroying the dialog does not release the reference choose got on creating it; this does.
    g_object_unref(dialog);
    runGuarded("file chooser answer", [&] { pending->done(chosen); });
}

}  // namespace

void DesktopFileChooser::choose(const Request& request, Done done) {
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    if (request.kind == Request::Kind::Save) action = GTK_FILE_CHOOSER_ACTION_SAVE;
    if (request.kind == Request::Kind::Folder) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    const std::string title = toUtf8(request.title);
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), appWindow(), action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    for (const auto& f : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, toUtf8(f.description).c_str());
        for (const auto& p : f.patterns) addPattern(filter, toUtf8(p));
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
        g_object_unref(filter);
    }
    auto* pending = new Pending{std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(responded), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void installGtkFileChooser() {
    FileChooser::setInstance(std::make_shared<DesktopFileChooser>());
}

}  // namespace platform::host
