#pragma once
// The desktop's native text-input view: a GTK entry (a text view in a scrolled window for a
// multi-line view) that the window's overlay places over its rectangle. Typing is filtered
// by the restriction and the length limit as the text arrives; the user's changes, focus and
// key releases reach the app as the view's notices on the frame loop's next step.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/system/TextInputView.h"

namespace platform::host {

class GtkTextInput : public TextInputView {
  public:
    GtkTextInput();
    ~GtkTextInput() override;

    void* nativeHandle() const override { return box_; }
    void assignFocus() override;
    void clearFocus() override;

    // The widget that takes the typing (a GtkEntry or a GtkTextView), for tests.
    GtkWidget* editorWidget() const { return editor_; }
    // The style rules the view now uses, for tests.
    std::string css() const;

  protected:
    void apply(Property p) override;

  private:
    void build();
    void applyAll();
    void applyText();
    void applySelection();
    void applyInputPurpose();
    void applyStyle();
    String widgetText() const;
    void post(std::function<void(GtkTextInput&)> fn);

    static void onChanged(GtkEditable*, gpointer self);
    static void onBufferChanged(GtkTextBuffer*, gpointer self);
    static void onInsertText(GtkEditable* editable, const char* text, int length, int* position,
                             gpointer self);
    static void onBufferInsert(GtkTextBuffer* buffer, GtkTextIter* at, const char* text, int length,
                               gpointer self);
    static void onFocusEnter(GtkEventControllerFocus*, gpointer self);
    static void onFocusLeave(GtkEventControllerFocus*, gpointer self);
    static void onKeyReleased(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer self);
    static void onWindowPressed(GtkGestureClick*, int, double x, double y, gpointer self);
    // A press anywhere else in the window takes the focus away, as a tap beside a phone's text
    // box does (the app's own drawing area never takes the focus itself).
    void watchOutsidePresses();
    void unwatchOutsidePresses();

    GtkWidget* box_ = nullptr;     // the handle the overlay places; holds the editor
    GtkWidget* editor_ = nullptr;  // GtkEntry or GtkTextView
    GtkWidget* scroller_ = nullptr;
    GtkTextBuffer* buffer_ = nullptr;
    GtkCssProvider* provider_ = nullptr;
    GtkWidget* window_ = nullptr;  // weak: the window whose presses are watched
    GtkEventController* outsidePresses_ = nullptr;
    std::string cssClass_;
    std::string css_;
    bool builtMultiline_ = false;
    int guard_ = 0;  // > 0 while the app itself writes into the widget
};

// Makes GtkTextInput the native text-input view (the desktop host calls this once GTK is up),
// or takes it away again.
void installGtkTextInput();
void removeGtkTextInput();

}  // namespace platform::host
