#include "platform/host/gtk/GtkTouch.h"

#include <map>

#include "platform/display/Multitouch.h"
#include "platform/display/Stage.h"
#include "platform/system/FrameLoop.h"

namespace platform::host {

namespace {

void readFacts(GdkSeat* seat) {
    bool touch = seat && (gdk_seat_get_capabilities(seat) & GDK_SEAT_CAPABILITY_TOUCH);
    Multitouch::setFacts(touch, touch, touch ? 10 : 0);
}

void seatChanged(GdkSeat* seat, GdkDevice*, gpointer) {
    readFacts(seat);
}

// GDK names a finger by its sequence pointer; the stage wants small whole numbers.
std::map<GdkEventSequence*, int>& ids() {
    static std::map<GdkEventSequence*, int> m;
    return m;
}
int nextId = 1;

gboolean onEvent(GtkEventControllerLegacy* legacy, GdkEvent* event, gpointer) {
    GdkEventType type = gdk_event_get_event_type(event);
    if (type != GDK_TOUCH_BEGIN && type != GDK_TOUCH_UPDATE && type != GDK_TOUCH_END &&
        type != GDK_TOUCH_CANCEL)
        return FALSE;
    GdkEventSequence* seq = gdk_event_get_event_sequence(event);
    double sx = 0, sy = 0;
    if (!gdk_event_get_position(event, &sx, &sy)) return FALSE;
    // Event positions are on the window's surface; the stage's pixels are the area's.
    GtkWidget* area = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(legacy));
    GtkNative* native = gtk_widget_get_native(area);
    double nx = 0, ny = 0;
    gtk_native_get_surface_transform(native, &nx, &ny);
    double x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(native), area, sx - nx, sy - ny, &x, &y)) return FALSE;

    int id;
    if (type == GDK_TOUCH_BEGIN) {
        id = nextId++;
        if (nextId > 1 << 30) nextId = 1;
        ids()[seq] = id;
    } else {
        auto it = ids().find(seq);
        if (it == ids().end()) return FALSE;
        id = it->second;
        if (type == GDK_TOUCH_END || type == GDK_TOUCH_CANCEL) ids().erase(it);
    }
    FrameLoop::instance().post([type, id, x, y] {
        Stage* s = FrameLoop::instance().stage().get();
        if (!s) return;
        if (type == GDK_TOUCH_BEGIN)
            s->pointerDown(x, y, id);
        else if (type == GDK_TOUCH_UPDATE)
            s->pointerMove(x, y, id);
        else
            s->pointerUp(x, y, id);
    });
    // Handled at once, like the pointer: a redraw its handlers ask for shows before the next frame.
    FrameLoop::instance().runPostedNow();
    return FALSE;  // the area's gestures still see it; they leave touches to us (handlingTouch)
}

}  // namespace

void watchTouchFacts(GdkDisplay* display) {
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    readFacts(seat);
    if (!seat) return;
    // Once per seat, however many windows a process opens.
    g_signal_handlers_disconnect_by_func(seat, reinterpret_cast<gpointer>(seatChanged), nullptr);
    g_signal_connect(seat, "device-added", G_CALLBACK(seatChanged), nullptr);
    g_signal_connect(seat, "device-removed", G_CALLBACK(seatChanged), nullptr);
}

void installTouchInput(GtkWidget* area) {
    GtkEventController* legacy = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
    g_signal_connect(legacy, "event", G_CALLBACK(onEvent), nullptr);
    gtk_widget_add_controller(area, legacy);
}

bool handlingTouch(GtkEventController* controller) {
    GdkEvent* e = controller ? gtk_event_controller_get_current_event(controller) : nullptr;
    if (!e) return false;
    GdkEventType type = gdk_event_get_event_type(e);
    return type == GDK_TOUCH_BEGIN || type == GDK_TOUCH_UPDATE || type == GDK_TOUCH_END ||
           type == GDK_TOUCH_CANCEL || gdk_event_get_pointer_emulated(e);
}

}  // namespace platform::host
