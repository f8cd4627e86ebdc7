/*
 * Wraps a GTK entry or text view as an app text field and keeps the two in step. Settings flow
 * down through apply, which writes one property of the view into whichever editor build made. User
 * actions flow up: static signal handlers get the object as their data pointer and queue a notice
 * with post, so the app hears of them outside GTK's signal emission. guard_ separates the
 * directions by silencing the text handlers during applyText. The box stays the same for the
 * object's life, while the editor inside it is replaced when the multi-line setting changes.
 */
#include "platform/host/gtk/GtkTextInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/events/InputEvents.h"
#include "platform/system/FrameLoop.h"

namespace platform::host {

namespace {

// GTK counts characters (code points); the view counts 16-bit code units.
int charsBefore(const String& text, int units) {
    // An index past either end is clamped, so a stale selection cannot read outside the text.
    units = std::clamp(units, 0, static_cast<int>(text.size()));
    int chars = 0;
    // Only low surrogates are skipped, so a pair counts once, at its high half. For "a", an emoji
    // and "b" (4 units), units 3 gives 2 characters and units 4 gives 3; units 2, in the middle of
    // the pair, also gives 2.
    for (int i = 0; i < units; ++i)
        if (!(text[i] >= 0xDC00 && text[i] <= 0xDFFF)) ++chars;
    return chars;
}

// Line breaks are "\r" in the app and "\n" in GTK.
std::string toWidget(const String& text) {
    String t = text;
    std::replace(t.begin(), t.end(), u'\r', u'\n');
    return toUtf8(t);
}

// Makes a CSS string for the font-family rule. A quote or backslash left in the name would end the
// string early or start an escape, and so spoil the rest of the style sheet.
std::string quoted(const String& family) {
    std::string out = "\"";
    for (char c : toUtf8(family)) {
        if (c == '"' || c == '\\') continue;  // a family name never needs them
        out.push_back(c);
    }
    return out + "\"";
}

// Gives the key code as the result and the typed character through charCode. The named keys are
// matched first, so their codes do not depend on the character GDK gives for them.
uint32_t keyCodeOf(guint keyval, uint32_t& charCode) {
    charCode = gdk_keyval_to_unicode(keyval);
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            return Keyboard::ENTER;
        case GDK_KEY_BackSpace:
            return Keyboard::BACKSPACE;
        case GDK_KEY_Tab:
            return Keyboard::TAB;
        case GDK_KEY_Escape:
            return Keyboard::ESCAPE;
        default:
            break;
    }
    // Letters share one code in both cases: 'a' (97) becomes 65, the same as 'A', while charCode
    // keeps the case that was typed.
    if (charCode >= 'a' && charCode <= 'z') return charCode - 32;
    return charCode;
}

// Numbers the CSS classes. Each provider is added for the whole display, so without a class of its
// own one view's rules would also style the others.
int serial = 0;

}  // namespace

// The order matters: build puts cssClass_ on the editor and ends by loading rules into provider_,
// so both must exist before it runs.
GtkTextInput::GtkTextInput() {
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Turns the floating reference into one this object owns, so the box survives being taken out
    // of a parent. The destructor gives it back.
    g_object_ref_sink(box_);
    cssClass_ = "velandra-input-" + std::to_string(++serial);
    provider_ = gtk_css_provider_new();
    if (GdkDisplay* display = gdk_display_get_default())
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider_),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    build();
}

GtkTextInput::~GtkTextInput() {
    // Off the overlay while this object can still name its widget.
    setOnStage(false);
    unwatchOutsidePresses();
    if (editor_) g_signal_handlers_disconnect_by_data(editor_, this);
    // The "insert-text" handler sits on the entry's inner delegate, not on the entry, so
    // disconnecting from the entry alone would leave it with a pointer to a dead object.
    if (GTK_IS_ENTRY(editor_))
        g_signal_handlers_disconnect_by_data(gtk_editable_get_delegate(GTK_EDITABLE(editor_)), this);
    if (buffer_) g_signal_handlers_disconnect_by_data(buffer_, this);
    if (GdkDisplay* display = gdk_display_get_default())
        gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
    g_object_unref(box_);
}

// Replaces the editor inside box_, which itself stays, so the handle given out by nativeHandle
// remains valid. Nothing is carried over from the old widget: applyAll fills the new one from the
// view's own properties.
void GtkTextInput::build() {
    if (editor_) {
        g_signal_handlers_disconnect_by_data(editor_, this);
        if (GTK_IS_ENTRY(editor_))
            g_signal_handlers_disconnect_by_data(gtk_editable_get_delegate(GTK_EDITABLE(editor_)), this);
        if (buffer_) g_signal_handlers_disconnect_by_data(buffer_, this);
        // Only a direct child can be removed from the box: that is the scroller for a multi-line
        // view and the editor otherwise.
        gtk_box_remove(GTK_BOX(box_), scroller_ ? scroller_ : editor_);
    }
    editor_ = scroller_ = nullptr;
    buffer_ = nullptr;
    // Remembers which kind of editor exists, so that apply rebuilds only when the setting really
    // differs from it.
    builtMultiline_ = multiline();
    if (builtMultiline_) {
        editor_ = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(editor_), GTK_WRAP_WORD_CHAR);
        // The text view owns its buffer; this pointer is borrowed. It also serves as the mode flag
        // elsewhere: non-null means a text view, null means an entry.
        buffer_ = gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor_));
        scroller_ = gtk_scrolled_window_new();
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER,
                                       GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_), editor_);
        gtk_widget_set_hexpand(scroller_, TRUE);
        gtk_widget_set_vexpand(scroller_, TRUE);
        gtk_box_append(GTK_BOX(box_), scroller_);
        g_signal_connect(buffer_, "changed", G_CALLBACK(onBufferChanged), this);
        g_signal_connect(buffer_, "insert-text", G_CALLBACK(onBufferInsert), this);
    } else {
        editor_ = gtk_entry_new();
        // An entry asks for a fairly wide minimum by default; one character lets it shrink to a
        // narrow view.
        gtk_editable_set_width_chars(GTK_EDITABLE(editor_), 1);
        gtk_widget_set_hexpand(editor_, TRUE);
        gtk_widget_set_vexpand(editor_, TRUE);
        gtk_box_append(GTK_BOX(box_), editor_);
        g_signal_connect(editor_, "changed", G_CALLBACK(onChanged), this);
        // The entry hands its editing to an inner text widget, and "insert-text" is emitted there,
        // so a handler on the entry itself would not see the typing.
        g_signal_connect(gtk_editable_get_delegate(GTK_EDITABLE(editor_)), "insert-text",
                         G_CALLBACK(onInsertText), this);
    }
    gtk_widget_add_css_class(editor_, cssClass_.c_str());

    // The editor takes ownership of both controllers added below, so they go with it and each
    // build has to make new ones.
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(onFocusEnter), this);
    g_signal_connect(focus, "leave", G_CALLBACK(onFocusLeave), this);
    gtk_widget_add_controller(editor_, focus);
    // Capture phase: the key is seen before the text widget takes it for itself.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-released", G_CALLBACK(onKeyReleased), this);
    gtk_widget_add_controller(editor_, keys);
    applyAll();
}

void GtkTextInput::applyAll() {
    // Text comes before Selection because the selection offsets only make sense against the new
    // text. Color, AutoCorrect and AutoCapitalize need no entry, as Font and KeyboardType run the
    // same code for them. Multiline is absent because build has just settled it.
    for (Property p : {Property::Text, Property::Editable, Property::Password, Property::MaxChars,
                       Property::KeyboardType, Property::Font, Property::Align, Property::Selection})
        apply(p);
}

void GtkTextInput::apply(Property p) {
    if (!editor_) return;
    switch (p) {
        case Property::Multiline:
            if (multiline() != builtMultiline_) build();
            break;
        case Property::Text:
            applyText();
            break;
        case Property::Selection:
            applySelection();
            break;
        case Property::Editable:
            if (buffer_) {
                gtk_text_view_set_editable(GTK_TEXT_VIEW(editor_), editable());
                gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(editor_), editable());
            } else {
                gtk_editable_set_editable(GTK_EDITABLE(editor_), editable());
            }
            break;
        case Property::Password:
            if (!buffer_) gtk_entry_set_visibility(GTK_ENTRY(editor_), !displayAsPassword());
            // The purpose and the privacy hint both depend on the password flag, so they are
            // worked out again here.
            applyInputPurpose();
            break;
        case Property::MaxChars:
            // GTK's limit counts characters; the typing filter keeps the exact limit in code units.
            if (!buffer_) gtk_entry_set_max_length(GTK_ENTRY(editor_), maxChars());
            break;
        case Property::KeyboardType:
        case Property::AutoCorrect:
        case Property::AutoCapitalize:
            applyInputPurpose();
            break;
        case Property::Font:
        case Property::Color:
            // Font and colour share one style sheet, which is rewritten whole for a change to
            // either.
            applyStyle();
            break;
        case Property::Align: {
            const TextFormatAlign a = textAlign();
            if (buffer_) {
                gtk_text_view_set_justification(GTK_TEXT_VIEW(editor_),
                                                a == TextFormatAlign::Center    ? GTK_JUSTIFY_CENTER
                                                : a == TextFormatAlign::Right   ? GTK_JUSTIFY_RIGHT
                                                : a == TextFormatAlign::Justify ? GTK_JUSTIFY_FILL
                                                                                : GTK_JUSTIFY_LEFT);
            } else {
                // An entry takes a fraction of the free space instead of a justification: 0.5
                // centres, 1.0 puts the text at the right. It cannot justify, so Justify falls
                // back to 0.0 like the left.
                gtk_editable_set_alignment(GTK_EDITABLE(editor_), a == TextFormatAlign::Center  ? 0.5f
                                                                  : a == TextFormatAlign::Right ? 1.0f
                                                                                                : 0.0f);
            }
            break;
        }
        case Property::Restrict:
        case Property::ReturnLabel:
            // The restriction is applied as text arrives; a desktop keyboard has no return label.
            break;
    }
}

void GtkTextInput::applyText() {
    const std::string utf8 = toWidget(text());
    // Setting text replaces the whole content and disturbs the caret, so text the widget already
    // shows is left alone.
    if (widgetText() == text()) return;
    // GTK emits "insert-text" and "changed" during the set call itself. With the guard raised, the
    // handlers neither filter the app's own text nor report it back as a user's edit.
    ++guard_;
    if (buffer_) {
        gtk_text_buffer_set_text(buffer_, utf8.c_str(), static_cast<int>(utf8.size()));
    } else {
        gtk_editable_set_text(GTK_EDITABLE(editor_), utf8.c_str());
    }
    --guard_;
}

// The view's indices are in 16-bit units and GTK's offsets in characters, so both ends are
// converted first. Anchor and active stay apart because a selection may run backwards.
void GtkTextInput::applySelection() {
    const int anchor = charsBefore(text(), selectionAnchorIndex());
    const int active = charsBefore(text(), selectionActiveIndex());
    if (buffer_) {
        GtkTextIter a, b;
        gtk_text_buffer_get_iter_at_offset(buffer_, &a, anchor);
        gtk_text_buffer_get_iter_at_offset(buffer_, &b, active);
        // The first iterator gets the caret and the second the fixed end, hence b before a. With
        // anchor 5 and active 2 the caret stands at 2.
        gtk_text_buffer_select_range(buffer_, &b, &a);
    } else {
        gtk_editable_select_region(GTK_EDITABLE(editor_), anchor, active);
    }
}

// Purpose and hints only advise the input method; which characters get in is decided by the insert
// handlers. Password wins over any keyboard type, and a type not listed here stays free-form.
void GtkTextInput::applyInputPurpose() {
    const String& k = softKeyboardType();
    GtkInputPurpose purpose = GTK_INPUT_PURPOSE_FREE_FORM;
    if (displayAsPassword()) {
        purpose = GTK_INPUT_PURPOSE_PASSWORD;
    } else if (k == u"number") {
        purpose = GTK_INPUT_PURPOSE_DIGITS;
    } else if (k == u"decimal") {
        purpose = GTK_INPUT_PURPOSE_NUMBER;
    } else if (k == u"phone") {
        purpose = GTK_INPUT_PURPOSE_PHONE;
    } else if (k == u"email") {
        purpose = GTK_INPUT_PURPOSE_EMAIL;
    } else if (k == u"url") {
        purpose = GTK_INPUT_PURPOSE_URL;
    } else if (k == u"contact") {
        purpose = GTK_INPUT_PURPOSE_NAME;
    }
    // The hints are bit flags, so several can hold at once; an autoCapitalize value that matches
    // none of the three adds nothing.
    int hints = GTK_INPUT_HINT_NONE;
    if (!autoCorrect()) hints |= GTK_INPUT_HINT_NO_SPELLCHECK;
    if (displayAsPassword()) hints |= GTK_INPUT_HINT_PRIVATE;
    const String& caps = autoCapitalize();
    if (caps == u"word") hints |= GTK_INPUT_HINT_UPPERCASE_WORDS;
    if (caps == u"sentence") hints |= GTK_INPUT_HINT_UPPERCASE_SENTENCES;
    if (caps == u"all") hints |= GTK_INPUT_HINT_UPPERCASE_CHARS;
    if (buffer_) {
        gtk_text_view_set_input_purpose(GTK_TEXT_VIEW(editor_), purpose);
        gtk_text_view_set_input_hints(GTK_TEXT_VIEW(editor_), static_cast<GtkInputHints>(hints));
    } else {
        gtk_entry_set_input_purpose(GTK_ENTRY(editor_), purpose);
        gtk_entry_set_input_hints(GTK_ENTRY(editor_), static_cast<GtkInputHints>(hints));
    }
}

void GtkTextInput::applyStyle() {
    char colour[8];
    // The mask limits the value to six hex digits, which with '#' and the terminating zero fill
    // the 8 bytes exactly. 0x0000FF gives "#0000ff".
    std::snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(color() & 0xFFFFFF));
    const std::string sel = "." + cssClass_;
    // The size is cut to whole pixels and kept at 1 or more: 12.8 gives 12 and 0 gives 1. The zero
    // minimums and small padding override the theme, whose own sizes could make the editor larger
    // than the view's rectangle.
    std::string rules = "font-size: " + std::to_string(std::max(1, static_cast<int>(fontSize()))) +
                        "px; color: " + colour +
                        "; min-height: 0; min-width: 0; padding: 0 2px; border-radius: 0;";
    if (!fontFamily().empty()) rules += " font-family: " + quoted(fontFamily()) + ";";
    // The class sits on the editor, while the text is drawn by its inner "text" node, so both are
    // named.
    css_ = sel + ", " + sel + " text { " + rules + " }";
#if GTK_CHECK_VERSION(4, 12, 0)
    gtk_css_provider_load_from_string(provider_, css_.c_str());
#else
    gtk_css_provider_load_from_data(provider_, css_.c_str(), static_cast<gssize>(css_.size()));
#endif
}

std::string GtkTextInput::css() const {
    return css_;
}

// Returns the content in the app's form, with "\r" between the lines of a multi-line view, so that
// it can be compared directly with text().
String GtkTextInput::widgetText() const {
    if (buffer_) {
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buffer_, &a, &b);
        char* t = gtk_text_buffer_get_text(buffer_, &a, &b, FALSE);
        String out = fromUtf8(t ? t : "");
        // The buffer hands out a copy that the caller must free; the entry's string below belongs
        // to the widget and must not be freed.
        g_free(t);
        std::replace(out.begin(), out.end(), u'\n', u'\r');
        return out;
    }
    String out = fromUtf8(gtk_editable_get_text(GTK_EDITABLE(editor_)));
    return out;
}

void GtkTextInput::assignFocus() {
    if (!onStage() || !visible() || !editor_) return;
    // When the grab succeeds, no notice is sent from here, since onFocusEnter posts it.
    if (!gtk_widget_grab_focus(editor_)) {
        // Not in a window yet: the view counts as focused for the app all the same.
        focusChanged(true);
    }
}

void GtkTextInput::clearFocus() {
    if (editor_) {
        GtkRoot* root = gtk_widget_get_root(editor_);
        // An entry's focus lies on its inner text widget.
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        // The window's focus is dropped only if it lies in this editor; otherwise another widget
        // would lose it.
        if (focus && (focus == editor_ || gtk_widget_is_ancestor(focus, editor_))) {
            gtk_root_set_focus(root, nullptr);
            return;  // "leave" reports it
        }
    }
    // The editor held no GTK focus, so no "leave" will come. This matches assignFocus, which can
    // mark the view focused without GTK.
    focusChanged(false);
}

// Runs fn on a later step of the frame loop. Only a weak pointer is queued, so a view destroyed in
// the meantime is skipped and not kept alive. The object must be owned by a shared_ptr for this;
// otherwise the pointer is empty and fn never runs.
void GtkTextInput::post(std::function<void(GtkTextInput&)> fn) {
    std::weak_ptr<EventDispatcher> weak = weak_from_this();
    FrameLoop::instance().post([weak, fn = std::move(fn)] {
        if (auto self = weak.lock()) fn(static_cast<GtkTextInput&>(*self));
    });
}

// ---- GTK signals

void GtkTextInput::onChanged(GtkEditable*, gpointer data) {
    auto* self = static_cast<GtkTextInput*>(data);
    if (self->guard_) return;
    // Read again when the app hears it: the app may have set the text in between.
    self->post([](GtkTextInput& v) {
        const String now = v.widgetText();
        if (now != v.text()) v.userEdited(now);
    });
}

void GtkTextInput::onBufferChanged(GtkTextBuffer*, gpointer data) {
    // The two signals differ in their first argument, which onChanged does not use.
    onChanged(nullptr, data);
}

// Runs before the entry inserts anything. If admit passes the text unchanged, GTK carries on by
// itself; if not, the emission is stopped and only the admitted part is inserted, or nothing but a
// bell when none is left.
void GtkTextInput::onInsertText(GtkEditable* editable, const char* text, int length, int* position,
                                gpointer data) {
    auto* self = static_cast<GtkTextInput*>(data);
    if (self->guard_) return;
    // A negative length means that the text ends at its zero byte.
    const std::string raw(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    const String typed = fromUtf8(raw);
    const String current = fromUtf8(gtk_editable_get_text(editable));
    const String admitted =
        admit(typed, self->restrict(), self->maxChars(), static_cast<int>(current.size()));
    if (admitted == typed) return;
    g_signal_stop_emission_by_name(editable, "insert-text");
    if (admitted.empty()) {
        gtk_widget_error_bell(GTK_WIDGET(editable));
        return;
    }
    const std::string utf8 = toUtf8(admitted);
    // The insertion below emits "insert-text" again; without the block this handler would filter
    // its own output. "changed" is not blocked, so the edit is still reported. Passing position on
    // lets GTK move it past what was really inserted.
    g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(onInsertText), data);
    gtk_editable_insert_text(editable, utf8.c_str(), static_cast<int>(utf8.size()), position);
    g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(onInsertText), data);
}

void GtkTextInput::onBufferInsert(GtkTextBuffer* buffer, GtkTextIter* at, const char* text, int length,
                                  gpointer data) {
    auto* self = static_cast<GtkTextInput*>(data);
    if (self->guard_) return;
    const std::string raw(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    const String typed = fromUtf8(raw);
    // The length is taken in 16-bit units, before the insertion. Swapping the line-break character
    // does not alter it.
    const String current = self->widgetText();
    const String admitted =
        admit(typed, self->restrict(), self->maxChars(), static_cast<int>(current.size()));
    if (admitted == typed) return;
    g_signal_stop_emission_by_name(buffer, "insert-text");
    if (admitted.empty()) return;
    const std::string utf8 = toUtf8(admitted);
    g_signal_handlers_block_by_func(buffer, reinterpret_cast<gpointer>(onBufferInsert), data);
    // GTK updates the iterator to the end of the inserted text, so it is still valid for whoever
    // started the stopped insertion.
    gtk_text_buffer_insert(buffer, at, utf8.c_str(), static_cast<int>(utf8.size()));
    g_signal_handlers_unblock_by_func(buffer, reinterpret_cast<gpointer>(onBufferInsert), data);
}

void GtkTextInput::onFocusEnter(GtkEventControllerFocus*, gpointer data) {
    auto* self = static_cast<GtkTextInput*>(data);
    // Done at once and not posted: the editor is sure to be in a window now, and a press may come
    // before the next step.
    self->watchOutsidePresses();
    self->post([](GtkTextInput& v) { v.focusChanged(true); });
}

void GtkTextInput::watchOutsidePresses() {
    GtkRoot* root = editor_ ? gtk_widget_get_root(editor_) : nullptr;
    GtkWidget* window = root ? GTK_WIDGET(root) : nullptr;
    // Every focus gain comes through here, so the same window must not get a second gesture. A
    // different one first loses the old gesture.
    if (window == window_) return;
    unwatchOutsidePresses();
    if (!window) return;
    GtkGesture* press = gtk_gesture_click_new();
    // Button 0 stands for any button; by default only the primary one would count.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
    // Capture phase and never claimed: the press still reaches whatever lies under it.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed", G_CALLBACK(onWindowPressed), this);
    gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(press));
    window_ = window;
    outsidePresses_ = GTK_EVENT_CONTROLLER(press);
    // GTK clears window_ if the window goes first, and unwatchOutsidePresses then leaves the dead
    // window alone. The gesture belongs to the window, so outsidePresses_ is valid only as long as
    // window_ is set.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

void GtkTextInput::unwatchOutsidePresses() {
    if (window_) {
        // Must come before window_ changes or this object dies, or GObject would later write null
        // into a field that has moved on.
        g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
        gtk_widget_remove_controller(window_, outsidePresses_);
    }
    window_ = nullptr;
    outsidePresses_ = nullptr;
}

void GtkTextInput::onWindowPressed(GtkGestureClick*, int, double x, double y, gpointer data) {
    auto* self = static_cast<GtkTextInput*>(data);
    if (!self->window_) return;
    // The coordinates are the window's own, as the gesture is attached to it. A press on the box
    // or anything inside it keeps the focus.
    GtkWidget* hit = gtk_widget_pick(self->window_, x, y, GTK_PICK_DEFAULT);
    if (hit && (hit == self->box_ || gtk_widget_is_ancestor(hit, self->box_))) return;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(self->window_));
    if (focus && (focus == self->editor_ || gtk_widget_is_ancestor(focus, self->editor_)))
        gtk_root_set_focus(GTK_ROOT(self->window_), nullptr);
}

void GtkTextInput::onFocusLeave(GtkEventControllerFocus*, gpointer data) {
    // The press gesture stays on the window after the focus has gone; the next "enter" there finds
    // it and reuses it.
    static_cast<GtkTextInput*>(data)->post([](GtkTextInput& v) { v.focusChanged(false); });
}

void GtkTextInput::onKeyReleased(GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                                 gpointer data) {
    uint32_t charCode = 0;
    const uint32_t code = keyCodeOf(keyval, charCode);
    // Both codes are copied into the closure, since the GTK event is over by the time it runs.
    static_cast<GtkTextInput*>(data)->post(
        [code, charCode](GtkTextInput& v) { v.keyReleased(code, charCode); });
}

void installGtkTextInput() {
    // make_shared matters here: post relies on weak_from_this, which needs a shared owner.
    TextInputView::setFactory([] { return std::make_shared<GtkTextInput>(); });
}

void removeGtkTextInput() {
    TextInputView::setFactory(nullptr);
}

}  // namespace platform::host
