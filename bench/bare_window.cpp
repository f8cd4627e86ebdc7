// The yardsticks scripts/idle-cpu measures the app against: what a plain GTK 4 window costs
// when nothing moves, one that wakes as often as a stage at 30 frames a second does, one whose
// label changes once a second, and one holding a WebKitGTK view on a page.
//   bare_window                 an empty window
//   bare_window --wake          an empty window whose main loop wakes every 33 ms for nothing
//   bare_window --label         a label showing a count, updated once a second
//   bare_window --web URL       a web view showing URL
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstring>
#include <string>

namespace {

gboolean countUp(gpointer data) {
    static int seconds = 0;
    ++seconds;
    std::string text = std::to_string(seconds / 3600) + ":" + std::to_string(seconds / 60 % 60) + ":" +
                       std::to_string(seconds % 60);
    gtk_label_set_text(GTK_LABEL(data), text.c_str());
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (!gtk_init_check()) return 1;
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), 384, 683);
    if (std::strcmp(mode, "--label") == 0) {
        GtkWidget* label = gtk_label_new("0:0:0");
        gtk_window_set_child(GTK_WINDOW(window), label);
        g_timeout_add(1000, countUp, label);
    } else if (std::strcmp(mode, "--wake") == 0) {
        g_timeout_add(
            33, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    } else if (std::strcmp(mode, "--web") == 0 && argc > 2) {
        GtkWidget* view = webkit_web_view_new();
        gtk_window_set_child(GTK_WINDOW(window), view);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[2]);
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect_swapped(window, "close-request", G_CALLBACK(g_main_loop_quit), loop);
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
