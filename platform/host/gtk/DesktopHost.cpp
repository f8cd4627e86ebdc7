/*
 * Shows the frame loop's stage in a GTK window and runs the main loop until the window closes or
 * the app asks to exit. runDesktop builds the window, connects the input controllers and attaches
 * a timer source whose stepFrames advances the FrameLoop; a redraw is queued only when the
 * renderer's image is out of date, and draw then paints it. Input handlers post closures to the
 * FrameLoop and run them at once. The callbacks share one Window through raw pointers, so the
 * timer source, the redraw hook and the GTK window must go before it does.
 */
#include "platform/host/gtk/DesktopHost.h"

#include "platform/host/gtk/GtkAlert.h"
#include "platform/host/gtk/GtkClipboard.h"
#include "platform/host/gtk/GtkFileChooser.h"
#include "platform/host/gtk/GtkOverlayLayer.h"
#include "platform/host/gtk/GtkTextInput.h"
#include "platform/host/gtk/GtkTouch.h"
#include "platform/host/gtk/GtkWebView.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/media/GstVideoStream.h"
#include "platform/render/Renderer.h"
#include "platform/system/Application.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/NativeView.h"
#include "platform/system/PlatformInfo.h"

namespace platform::host {

namespace {

struct Window;

// Held by a unique_ptr in runDesktop, so its address stays fixed while callbacks keep it as their
// user data.
struct Window {
    DesktopConfig config;
    GMainLoop* loop = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    std::unique_ptr<OverlayLayer> layer;
    Renderer renderer;
    GSource* frames = nullptr;  // steps the stage at its frame rate
    gint64 nextFrame = 0;       // monotonic time of the next step, in microseconds
    int framesRun = 0;
    // Set only when stepFrames sees an exit request; closing the window or reaching the frame
    // limit leaves it as it is.
    int exitCode = 0;
};

// Null while no stage is on the frame loop. Input closures call this when they run instead of
// capturing the pointer, so they act on the stage of that moment.
Stage* stageOf() { return FrameLoop::instance().stage().get(); }

void post(std::function<void()> fn) { FrameLoop::instance().post(std::move(fn)); }

void draw(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data) {
    auto* w = static_cast<Window*>(data);
    Stage* stage = stageOf();
    if (!stage) return;
    // The stage must have the widget's size before it is rendered, or the image would not fill the
    // area exactly.
    if (stage->surfaceWidth() != width || stage->surfaceHeight() != height) stage->setSurfaceSize(width, height);
    const BitmapData& img = w->renderer.render(*stage);
    // Cairo reads the renderer's pixels in place, without a copy, so the image must stay alive and
    // unchanged while it is painted. The const_cast is there because cairo's signature wants a
    // writable pointer; as a paint source the pixels are only read.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(img.data())), CAIRO_FORMAT_ARGB32, img.width(),
        img.height(), img.stride());
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(s);
}

// A ready time of -1 means the source never becomes due, so no further frame is stepped while the
// main loop winds down.
void quit(Window* w) {
    g_main_loop_quit(w->loop);
    g_source_set_ready_time(w->frames, -1);
}

// Frames are stepped from a timer at the stage rate, not from GTK's frame clock: a clock kept
// running costs a still window a frame of its own 60 times a second. The clock is asked for a
// frame only when what the window shows has changed.
gboolean stepFrames(GSource*, GSourceFunc, gpointer data) {
    auto* w = static_cast<Window*>(data);
    auto& loop = FrameLoop::instance();
    // Milliseconds to microseconds, the unit of the monotonic clock: 40 ms becomes 40000. The
    // minimum of 1 guarantees that the catch-up loop below moves forward and ends.
    const gint64 interval = std::max<gint64>(1, std::llround(loop.frameInterval() * 1000));
    const gint64 now = g_get_monotonic_time();
    // Zero marks the first call, which makes a frame due at once.
    if (w->nextFrame == 0) w->nextFrame = now;
    // Never run more than a few frames to catch up after a stall.
    w->nextFrame = std::max(w->nextFrame, now - 3 * interval);
    bool stepped = false;
    // Steps one frame for each interval that has passed. With a 40000 us interval and a stall of
    // one second, nextFrame is pulled up to now - 120000, so steps run for -120000, -80000, -40000
    // and 0: four frames, with the next due at now + 40000. Adding the interval, not setting it
    // from now, keeps the average rate free of drift.
    while (w->nextFrame <= now) {
        w->nextFrame += interval;
        loop.step();
        stepped = true;
        ++w->framesRun;
        if (w->config.onFrame) w->config.onFrame();
        // Checked after each frame, inside the catch-up loop, so the limit is met exactly even
        // when several frames are due.
        if (w->config.exitAfterFrames > 0 && w->framesRun >= w->config.exitAfterFrames) {
            quit(w);
            // The source is kept although the loop is ending, because runDesktop destroys and
            // releases it itself.
            return G_SOURCE_CONTINUE;
        }
    }
    // Also catches an exit requested by an input handler between two frames; it takes effect when
    // the timer next fires.
    if (Application::instance().exitRequested()) {
        w->exitCode = Application::instance().exitCode();
        quit(w);
        return G_SOURCE_CONTINUE;
    }
    if (stepped)
        if (Stage* stage = stageOf(); stage && !w->renderer.isCurrent(*stage)) gtk_widget_queue_draw(w->area);
    // Without a new ready time the old one would still be in the past, and GLib would dispatch the
    // source again without pause.
    g_source_set_ready_time(w->frames, w->nextFrame);
    return G_SOURCE_CONTINUE;
}

// With no prepare or check function, the source is dispatched by its ready time alone.
GSourceFuncs frameSourceFuncs = {nullptr, nullptr, stepFrames, nullptr, nullptr, nullptr};

// Input is handled as it arrives, so that a redraw its handlers ask for follows it at once.
void handleNow() { FrameLoop::instance().runPostedNow(); }

// Returns the key code and stores the character in charCode, which is set before the switch and so
// is valid on each path. Keys not listed fall through to their character, with a to z turned into
// capitals: "a" (97) gives 65, and "7" gives 55. A key without a character gives 0.
uint32_t mapKey(guint keyval, GdkModifierType state, uint32_t& charCode) {
    charCode = gdk_keyval_to_unicode(keyval);
    bool alt = state & GDK_ALT_MASK;
    switch (keyval) {
        case GDK_KEY_Escape: return Keyboard::BACK;
        case GDK_KEY_Left: return alt ? Keyboard::BACK : Keyboard::LEFT;
        case GDK_KEY_Right: return Keyboard::RIGHT;
        case GDK_KEY_Up: return Keyboard::UP;
        case GDK_KEY_Down: return Keyboard::DOWN;
        case GDK_KEY_Home: return Keyboard::HOME;
        case GDK_KEY_End: return Keyboard::END;
        case GDK_KEY_Page_Up: return Keyboard::PAGE_UP;
        case GDK_KEY_Page_Down: return Keyboard::PAGE_DOWN;
        case GDK_KEY_BackSpace: return Keyboard::BACKSPACE;
        case GDK_KEY_space: return Keyboard::SPACE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter: return Keyboard::ENTER;
        case GDK_KEY_Tab: return Keyboard::TAB;
        default: break;
    }
    if (charCode >= 'a' && charCode <= 'z') return charCode - 32;
    return charCode;
}

// Copies the type into a String so the closure owns all it needs, then runs the queue so the key
// is handled before GTK gets control back.
void sendKey(const char16_t* type, uint32_t code, uint32_t chr) {
    String t(type);
    // The application hands keys to the stage first, then to its own listeners.
    post([t, code, chr] { Application::instance().key(t, code, chr); });
    handleNow();
}

gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer) {
    uint32_t chr;
    uint32_t code = mapKey(keyval, state, chr);
    sendKey(KeyboardEvent::KEY_DOWN, code, chr);
    // TRUE tells GTK the key is handled, so it is not passed on to further handlers.
    return TRUE;
}

void keyReleased(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer) {
    uint32_t chr;
    uint32_t code = mapKey(keyval, state, chr);
    sendKey(KeyboardEvent::KEY_UP, code, chr);
}

// Serves the primary button only, as runDesktop sets on the gesture. Touch is filtered out here
// because installTouchInput sends it separately; otherwise one finger would arrive as both mouse
// and touch.
void pressed(GtkGestureClick* g, int, double x, double y, gpointer) {
    if (handlingTouch(GTK_EVENT_CONTROLLER(g))) return;  // a finger: sent as a touch point
    post([x, y] {
        if (Stage* s = stageOf()) s->pointerDown(x, y);
    });
    handleNow();
}

void released(GtkGestureClick* g, int, double x, double y, gpointer) {
    if (handlingTouch(GTK_EVENT_CONTROLLER(g))) return;
    post([x, y] {
        if (Stage* s = stageOf()) s->pointerUp(x, y);
    });
    handleNow();
}

void motion(GtkEventControllerMotion* m, double x, double y, gpointer) {
    if (handlingTouch(GTK_EVENT_CONTROLLER(m))) return;
    post([x, y] {
        if (Stage* s = stageOf()) s->pointerMove(x, y);
    });
    handleNow();
}

// The last pointer position over the drawing area, kept because GTK's scroll signal carries no
// coordinates. motionTrack writes it and scrolled reads it.
struct PointerPos {
    double x = 0, y = 0;
} gPointer;

void motionTrack(GtkEventControllerMotion*, double x, double y, gpointer) {
    gPointer = {x, y};
}

gboolean scrolled(GtkEventControllerScroll*, double, double dy, gpointer) {
    double x = gPointer.x, y = gPointer.y;
    // GTK counts downward scrolling as positive and the stage counts away from the user as
    // positive, hence the minus. One wheel notch up, dy = -1, gives 3 lines.
    int lines = static_cast<int>(std::lround(-dy * 3));
    // Touchpads send fractions that round to nothing: dy = 0.1 gives -0.3, which rounds to 0, and
    // is sent as -1 so that slow scrolling still moves.
    if (lines == 0) lines = dy < 0 ? 1 : -1;
    post([x, y, lines] {
        if (Stage* s = stageOf()) s->wheel(x, y, lines);
    });
    handleNow();
    return TRUE;
}

// Reads the state now and posts the value, so the closure reports the change that caused it even
// if the window's state has changed again. Unlike input, it is left in the queue and not run at
// once.
void activeChanged(GObject* obj, GParamSpec*, gpointer) {
    bool active = gtk_window_is_active(GTK_WINDOW(obj));
    post([active] {
        if (active)
            Application::instance().activate();
        else
            Application::instance().deactivate();
    });
}

// TRUE keeps GTK from destroying the window in its default handler; runDesktop still needs it and
// destroys it after the main loop returns.
gboolean closeRequest(GtkWindow*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    Application::instance().exit(0);
    g_main_loop_quit(w->loop);
    return TRUE;
}

void resized(GtkDrawingArea*, int width, int height, gpointer) {
    // The drawing area fills the window's content, and native views are placed over it.
    PlatformInfo::setNativeWindowSize(width, height);
    if (Stage* s = stageOf()) s->setSurfaceSize(width, height);
}

}  // namespace

bool desktopAvailable() { return gtk_init_check(); }

// Returns 1 when there is no display or no stage, and otherwise the exit code kept in Window. The
// GTK check must come first, since the clipboard, monitor and window calls below need an open
// display.
int runDesktop(const DesktopConfig& config) {
    if (!gtk_init_check()) {
        error("velandra: no display to open a window on; use --headless");
        return 1;
    }
    Stage* stage = stageOf();
    if (!stage) {
        error("velandra: nothing to show");
        return 1;
    }
    Clock::useVirtual(false);
    Clipboard::setInstance(std::make_shared<GtkClipboard>());
    installGtkFileChooser();
    installGtkAlert();
    // Video is decoded by GStreamer, in software (the stage hears so once a stream plays).
    media::useGstreamerVideo();
    watchTouchFacts(gdk_display_get_default());
    auto w = std::make_unique<Window>();
    w->config = config;
    w->loop = g_main_loop_new(nullptr, FALSE);

    int width = config.width, height = config.height;
    // Either dimension missing means both are computed. For a screen height of 900 and a design of
    // 340 by 510, the scale is 765 / 510 = 1.5 and the window 510 by 765.
    if (width <= 0 || height <= 0) {
        // Fit the design into most of the screen height.
        int screenH = 900;
        GdkDisplay* display = gdk_display_get_default();
        GListModel* monitors = display ? gdk_display_get_monitors(display) : nullptr;
        if (monitors && g_list_model_get_n_items(monitors) > 0) {
            auto* mon = GDK_MONITOR(g_list_model_get_item(monitors, 0));
            GdkRectangle geo;
            gdk_monitor_get_geometry(mon, &geo);
            screenH = geo.height;
            stage->fullScreenWidth = geo.width;
            stage->fullScreenHeight = geo.height;
            // The list model handed out its own reference to the monitor, which must be given
            // back.
            g_object_unref(mon);
        }
        double scale = (screenH * 0.85) / stage->designHeight();
        width = static_cast<int>(stage->designWidth() * scale);
        height = static_cast<int>(stage->designHeight() * scale);
    }
    // Reached with 0 when the window size was configured or no monitor was found; the window's
    // size then stands in for the screen's.
    if (stage->fullScreenWidth == 0) {
        stage->fullScreenWidth = width;
        stage->fullScreenHeight = height;
    }

    w->window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(w->window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w->window), width, height);
    GtkWidget* overlay = gtk_overlay_new();
    w->area = gtk_drawing_area_new();
    gtk_widget_set_hexpand(w->area, TRUE);
    gtk_widget_set_vexpand(w->area, TRUE);
    gtk_widget_set_focusable(w->area, TRUE);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(w->area), draw, w.get(), nullptr);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), w->area);
    gtk_window_set_child(GTK_WINDOW(w->window), overlay);
    // The layer places native views over the drawing area in the same overlay, so they share its
    // coordinates. It must exist before it is made the host.
    w->layer = std::make_unique<OverlayLayer>(GTK_OVERLAY(overlay));
    NativeView::setHost(w->layer.get());
    installGtkTextInput();
    installGtkWebView();

    installTouchInput(w->area);
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
    g_signal_connect(click, "pressed", G_CALLBACK(pressed), nullptr);
    g_signal_connect(click, "released", G_CALLBACK(released), nullptr);
    // The widget takes ownership of the controller, here and for those below, so none is released
    // by hand.
    gtk_widget_add_controller(w->area, GTK_EVENT_CONTROLLER(click));

    GtkEventController* mot = gtk_event_controller_motion_new();
    g_signal_connect(mot, "motion", G_CALLBACK(motion), nullptr);
    g_signal_connect(mot, "motion", G_CALLBACK(motionTrack), nullptr);
    gtk_widget_add_controller(w->area, mot);

    GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
    g_signal_connect(scroll, "scroll", G_CALLBACK(scrolled), nullptr);
    gtk_widget_add_controller(w->area, scroll);

    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), nullptr);
    g_signal_connect(keys, "key-released", G_CALLBACK(keyReleased), nullptr);
    // Set on the window and not on the area, so keys also arrive when another widget inside the
    // window has the focus and leaves them unhandled.
    gtk_widget_add_controller(w->window, keys);

    g_signal_connect(w->window, "notify::is-active", G_CALLBACK(activeChanged), nullptr);
    g_signal_connect(w->window, "close-request", G_CALLBACK(closeRequest), w.get());
    g_signal_connect(w->area, "resize", G_CALLBACK(resized), nullptr);

    auto& frameLoop = FrameLoop::instance();
    // Lets input show its effect without waiting for the next frame step. It captures the raw
    // Window pointer and so is cleared right after the main loop ends.
    frameLoop.onRedrawAfterEvent = [win = w.get()](Stage& s) {
        if (!win->renderer.isCurrent(s)) gtk_widget_queue_draw(win->area);
    };
    w->frames = g_source_new(&frameSourceFuncs, sizeof(GSource));
    g_source_set_callback(w->frames, nullptr, w.get(), nullptr);
    g_source_set_priority(w->frames, G_PRIORITY_DEFAULT);
    g_source_set_name(w->frames, "velandra frames");
    // Zero is already in the past, so the first frame is stepped as soon as the main loop runs.
    g_source_set_ready_time(w->frames, 0);
    g_source_attach(w->frames, nullptr);

    gtk_window_present(GTK_WINDOW(w->window));
    g_main_loop_run(w->loop);

    frameLoop.onRedrawAfterEvent = nullptr;
    // Destroying detaches the source from the main context, and the unref then drops the reference
    // held since g_source_new.
    g_source_destroy(w->frames);
    g_source_unref(w->frames);
    w->frames = nullptr;

    removeGtkWebView();
    removeGtkTextInput();
    // The layer dies with the Window at the end of this function, so the host pointer is cleared
    // while it is still valid.
    NativeView::setHost(nullptr);
    PlatformInfo::setNativeWindowSize(0, 0);
    Clipboard::reset();
    removeGtkAlert();
    VideoStream::setFactory(nullptr);
    int code = w->exitCode;
    // The window goes while the Window struct is still alive, and the events left over from
    // closing are then run, since callbacks may still use the struct.
    gtk_window_destroy(GTK_WINDOW(w->window));
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    g_main_loop_unref(w->loop);
    return code;
}

}  // namespace platform::host
