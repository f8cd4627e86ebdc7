// The desktop's native text-input view on a real GTK entry (skipped without a display): the
// app's writes stay quiet, typing is filtered by the restriction, the user's changes arrive on
// the frame loop, the password, multi-line and style settings reach the widget, and a press
// elsewhere in the window ends the typing.
#include "platform/host/gtk/GtkTextInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events/InputEvents.h"

#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"

using platform::String;
using platform::TextInputView;
using platform::host::GtkTextInput;

namespace {

// Each test gets its own view, a virtual clock and an emptied frame loop, while changes counts the
// CHANGE events the view has dispatched. The tests act either as the app, through the view's
// setters, or as the user, through the GTK widget beneath it, then call settle() and compare the
// two sides.
class GtkTextInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here leaves view null. The test body is not run, but TearDown still is, and
        // resetting an empty pointer does nothing.
        if (!gtk_init_check()) GTEST_SKIP() << "no display";
        platform::Clock::useVirtual(true);
        platform::FrameLoop::instance().reset();
        view = std::make_shared<GtkTextInput>();
        view->addEventListener(platform::Event::CHANGE, [this](platform::Event&) { ++changes; });
    }
    void TearDown() override {
        view.reset();
        platform::FrameLoop::instance().reset();
    }
    // The order matters: GTK's pending work is drained first, without blocking, so that whatever
    // it leaves for the frame loop is there when the single step runs.
    void settle() {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
        platform::FrameLoop::instance().step();
    }
    std::string entryText() const { return gtk_editable_get_text(GTK_EDITABLE(view->editorWidget())); }

    std::shared_ptr<GtkTextInput> view;
    int changes = 0;
};

TEST_F(GtkTextInputTest, TypingIsFilteredAndReported) {
    ASSERT_TRUE(GTK_IS_ENTRY(view->editorWidget()));
    view->setText(u"\u0633");
    // The two bytes are U+0633 in UTF-8, the encoding GTK uses, while the view takes UTF-16.
    EXPECT_EQ(entryText(), "\xD8\xB3");
    settle();
    EXPECT_EQ(changes, 0);

    view->setText(u"");
    view->setRestrict(u"0-9\u06F0-\u06F9");
    view->setMaxChars(3);
    int position = 0;
    // Of a, 1, U+06F2, b, 3, 4 the restriction drops both letters, and the limit of three then
    // drops the 4. The literal is split because a hex escape would otherwise swallow the following
    // b as another digit.
    gtk_editable_insert_text(GTK_EDITABLE(view->editorWidget()),
                             "a1\xDB\xB2"
                             "b34",
                             -1, &position);
    // Read before settle(), so the filtering has to happen during the insertion itself; only the
    // report to the app waits for the loop.
    EXPECT_EQ(entryText(),
              "1\xDB\xB2"
              "3");
    settle();
    EXPECT_EQ(view->text(), u"1\u06F23");
    EXPECT_EQ(changes, 1);
}

TEST_F(GtkTextInputTest, PasswordMultiLineAndStyle) {
    view->setDisplayAsPassword(true);
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(view->editorWidget())));
    EXPECT_EQ(gtk_entry_get_input_purpose(GTK_ENTRY(view->editorWidget())), GTK_INPUT_PURPOSE_PASSWORD);
    // The entry has a single input purpose, so password mode is switched off before the keyboard
    // type is checked through the same property.
    view->setDisplayAsPassword(false);
    view->setSoftKeyboardType(u"number");
    EXPECT_EQ(gtk_entry_get_input_purpose(GTK_ENTRY(view->editorWidget())), GTK_INPUT_PURPOSE_DIGITS);

    view->setFontFamily(u"Nazli");
    view->setFontSize(36);
    view->setColor(0x336699);
    EXPECT_NE(view->css().find("font-size: 36px"), std::string::npos);
    EXPECT_NE(view->css().find("color: #336699"), std::string::npos);
    EXPECT_NE(view->css().find("font-family: \"Nazli\""), std::string::npos);

    // A multi-line view is a text view in the same handle; line breaks are "\r" for the app.
    void* handle = view->nativeHandle();
    view->setText(u"a\rb");
    view->setMultiline(true);
    // A parent that holds the handle can keep it, but the editor inside is a different widget now,
    // so editorWidget() has to be asked again after the switch.
    EXPECT_EQ(view->nativeHandle(), handle);
    ASSERT_TRUE(GTK_IS_TEXT_VIEW(view->editorWidget()));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view->editorWidget()));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    char* text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
    EXPECT_STREQ(text, "a\nb");
    g_free(text);
    // The restriction applies to what is typed: the 9 is dropped from c9d, while the line break
    // already in the text stays although a-z does not cover it.
    view->setRestrict(u"a-z");
    gtk_text_buffer_get_end_iter(buffer, &b);
    gtk_text_buffer_insert(buffer, &b, "c9d", -1);
    settle();
    EXPECT_EQ(view->text(), u"a\rbcd");
}

TEST_F(GtkTextInputTest, TheFactoryMakesGtkViews) {
    platform::host::installGtkTextInput();
    auto made = TextInputView::create();
    EXPECT_TRUE(std::dynamic_pointer_cast<GtkTextInput>(made));
    // The factory is shared by the whole process, so it is taken out again before the test ends.
    platform::host::removeGtkTextInput();
    EXPECT_FALSE(std::dynamic_pointer_cast<GtkTextInput>(TextInputView::create()));
}

}  // namespace

namespace {

TEST_F(GtkTextInputTest, FocusReachesTheAppThroughTheLoop) {
    int ins = 0, outs = 0;
    view->addEventListener(platform::FocusEvent::FOCUS_IN, [&](platform::Event&) { ++ins; });
    view->addEventListener(platform::FocusEvent::FOCUS_OUT, [&](platform::Event&) { ++outs; });
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), static_cast<GtkWidget*>(view->nativeHandle()));
    gtk_window_present(GTK_WINDOW(window));
    view->setOnStage(true);
    view->setVisible(true);
    settle();
    // Presenting the window may already have focused the entry. Clearing the focus and noting both
    // counters gives a known start, so the later checks expect exactly one more event each.
    view->clearFocus();
    settle();
    EXPECT_FALSE(view->hasFocus());
    EXPECT_FALSE(gtk_root_get_focus(gtk_widget_get_root(view->editorWidget())));
    const int insBefore = ins, outsBefore = outs;
    view->assignFocus();
    settle();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(ins, insBefore + 1);
    view->clearFocus();
    settle();
    EXPECT_FALSE(view->hasFocus());
    EXPECT_EQ(outs, outsBefore + 1);
    gtk_window_destroy(GTK_WINDOW(window));
    settle();
}

}  // namespace

namespace {

TEST_F(GtkTextInputTest, APressElsewhereInTheWindowTakesTheFocus) {
    GtkWidget* window = gtk_window_new();
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* elsewhere = gtk_label_new("elsewhere");
    gtk_box_append(GTK_BOX(row), static_cast<GtkWidget*>(view->nativeHandle()));
    gtk_box_append(GTK_BOX(row), elsewhere);
    gtk_window_set_child(GTK_WINDOW(window), row);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
    gtk_window_present(GTK_WINDOW(window));
    view->setOnStage(true);
    view->setVisible(true);
    settle();
    view->assignFocus();
    settle();
    ASSERT_TRUE(view->hasFocus());

    // The window's press watchers hear a press on the label, as GTK would deliver it.
    auto pressAt = [window](GtkWidget* target) {
        graphene_point_t inside = GRAPHENE_POINT_INIT(2, 2), at;
        ASSERT_TRUE(gtk_widget_compute_point(target, window, &inside, &at));
        GListModel* controllers = gtk_widget_observe_controllers(window);
        for (guint i = 0, n = g_list_model_get_n_items(controllers); i < n; ++i) {
            // The list model hands out a new reference for each item, hence the unref at the end
            // of every pass.
            auto* c = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
            if (GTK_IS_GESTURE_CLICK(c) && gtk_event_controller_get_propagation_phase(c) == GTK_PHASE_CAPTURE)
                g_signal_emit_by_name(c, "pressed", 1, static_cast<double>(at.x), static_cast<double>(at.y));
            g_object_unref(c);
        }
        g_object_unref(controllers);
    };
    // The press on the editor comes first, as it can only show that the focus is kept while the
    // view still has it.
    pressAt(view->editorWidget());
    settle();
    EXPECT_TRUE(view->hasFocus());
    pressAt(elsewhere);
    settle();
    EXPECT_FALSE(view->hasFocus());
    gtk_window_destroy(GTK_WINDOW(window));
    settle();
}

}  // namespace
