/*
 * Shows a text in a small modal window that closes by its button. The installed presenter finds
 * the app's window, builds the box over it and presents it without waiting. The label is stored on
 * the box under a key that serves twice: alertLabel finds the text widget by it, and appWindow
 * uses it to tell boxes from the app's own window.
 */
#include "platform/host/gtk/GtkAlert.h"

#include <string>

#include "platform/system/AlertBox.h"

namespace platform::host {

namespace {

constexpr const char* kLabelKey = "velandra-alert-label";

// The app's own window, if one is shown, so the box sits over it.
GtkWindow* appWindow() {
    GListModel* windows = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    // Stops at the first visible toplevel without the alert key, so a second alert opened over a
    // first still gets the app's window as its parent.
    for (guint i = 0, n = g_list_model_get_n_items(windows); i < n && !found; ++i) {
        auto* w = GTK_WINDOW(g_list_model_get_item(windows, i));
        if (gtk_widget_get_visible(GTK_WIDGET(w)) && !g_object_get_data(G_OBJECT(w), kLabelKey)) found = w;
        // Drops only the reference the list model gave out. The returned pointer is borrowed and
        // relies on GTK keeping the toplevel until it is destroyed.
        g_object_unref(w);
    }
    return found;
}

void closeClicked(GtkButton*, gpointer window) {
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace

GtkWidget* createAlertWindow(GtkWindow* parent, const String& text) {
    GtkWidget* window = gtk_window_new();
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_title(GTK_WINDOW(window), "");
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(window), parent);
        // Closing the app's window takes an open box with it, so none outlives the host.
        gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    }

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_margin_top(box, 20);
    gtk_widget_set_margin_bottom(box, 16);
    gtk_widget_set_margin_start(box, 24);
    gtk_widget_set_margin_end(box, 24);

    // Plain text: gtk_label_set_text reads no markup and no mnemonics.
    const std::string utf8 = toUtf8(text);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_use_markup(GTK_LABEL(label), FALSE);
    gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
    gtk_label_set_text(GTK_LABEL(label), utf8.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // Breaks between words where possible and inside a word that is too long for a line, such as a
    // long path.
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_box_append(GTK_BOX(box), label);

    GtkWidget* ok = gtk_button_new_with_label("\xD8\xAA\xD8\xA3\xDB\x8C\xDB\x8C\xD8\xAF");  // "تأیید"
    gtk_widget_set_halign(ok, GTK_ALIGN_CENTER);
    g_signal_connect(ok, "clicked", G_CALLBACK(closeClicked), window);
    gtk_box_append(GTK_BOX(box), ok);

    gtk_window_set_child(GTK_WINDOW(window), box);
    // Makes Enter press the button.
    gtk_window_set_default_widget(GTK_WINDOW(window), ok);
    g_object_set_data(G_OBJECT(window), kLabelKey, label);
    return window;
}

GtkLabel* alertLabel(GtkWidget* window) {
    // Gives null for a null window and also for one that createAlertWindow did not make, as it
    // lacks the key.
    return window ? GTK_LABEL(g_object_get_data(G_OBJECT(window), kLabelKey)) : nullptr;
}

void installGtkAlert() {
    // The parent is looked up at each showing and not captured, so the presenter never holds a
    // pointer to a window that is gone.
    AlertBox::setPresenter([](const String& text) {
        GtkWidget* window = createAlertWindow(appWindow(), text);
        gtk_window_present(GTK_WINDOW(window));
    });
}

void removeGtkAlert() {
    AlertBox::setPresenter(nullptr);
}

}  // namespace platform::host
