#pragma once
// For tests on the desktop's real engines (WebKitGTK, GStreamer) under Xvfb: a window whose
// overlay holds the native views, as the desktop host lays it out but without the app; the GLib
// loop and the frame loop run together while a test waits; and a small PDF written at test time.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/gtk/GtkOverlayLayer.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/NativeView.h"

namespace testrun {

class DesktopWindow {
  public:
    // False without a display; the window is then not made.
    bool open(int width, int height) {
        if (!gtk_init_check()) return false;
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        GtkWidget* overlay = gtk_overlay_new();
        GtkWidget* area = gtk_drawing_area_new();
        gtk_widget_set_hexpand(area, TRUE);
        gtk_widget_set_vexpand(area, TRUE);
        gtk_overlay_set_child(GTK_OVERLAY(overlay), area);
        gtk_window_set_child(GTK_WINDOW(window), overlay);
        layer_ = std::make_unique<platform::host::OverlayLayer>(GTK_OVERLAY(overlay));
        platform::NativeView::setHost(layer_.get());
        gtk_window_present(GTK_WINDOW(window));
        return true;
    }
    // Views still attached must be gone (disposed or detached) before this.
    void close() {
        if (!window) return;
        platform::NativeView::setHost(nullptr);
        gtk_window_destroy(GTK_WINDOW(window));
        window = nullptr;
        pump();
        layer_.reset();
    }
    ~DesktopWindow() { close(); }

    static void pump() {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }
    // Runs GLib and the frame loop until done() holds; false when the time ran out.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        bool ok = false;
        while (!(ok = done()) && std::chrono::steady_clock::now() < deadline) {
            g_main_context_iteration(nullptr, TRUE);
            pump();
            platform::FrameLoop::instance().step();
        }
        g_source_remove(wake);
        return ok;
    }

    GtkWidget* window = nullptr;

  private:
    std::unique_ptr<platform::host::OverlayLayer> layer_;
};

// A one-page PDF of width x height points whose page draws `content` (PDF drawing operators in
// Helvetica as /F1), offsets computed as it is written.
inline std::string tinyPdf(const std::string& content, int width, int height) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
            "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace testrun
