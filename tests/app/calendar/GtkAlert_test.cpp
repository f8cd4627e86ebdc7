// The desktop alert box: the text reaches the dialog as plain text, never as markup or a format.
#include <gtest/gtest.h>

#include "platform/host/gtk/GtkAlert.h"
#include "platform/system/AlertBox.h"

using platform::AlertBox;
using platform::String;

namespace {

// Builds real GTK windows and checks what the alert's label holds, first on a window made directly
// and then on one opened through AlertBox. Without a display the test bodies are skipped. Teardown
// removes the installed alert, resets AlertBox and destroys whatever windows are left, so that the
// next test's search of the toplevel list finds only its own.
class GtkAlertTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gtk_init_check()) GTEST_SKIP() << "no display";
    }
    void TearDown() override {
        platform::host::removeGtkAlert();
        AlertBox::reset();
        // Close every window the test opened.
        GListModel* windows = gtk_window_get_toplevels();
        // Destroying a window takes it off this list, so item 0 is a new window each time. The
        // list hands out a reference that must be given back.
        while (g_list_model_get_n_items(windows) > 0) {
            auto* w = GTK_WINDOW(g_list_model_get_item(windows, 0));
            gtk_window_destroy(w);
            g_object_unref(w);
        }
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    }
};

const String kHostile = u"<b>bold</b> %s %n %% _x &amp; \"q\" <script>alert(1)</script> سلام";

}  // namespace

TEST_F(GtkAlertTest, TheLabelHoldsTheTextAsGiven) {
    GtkWidget* window = platform::host::createAlertWindow(nullptr, kHostile);
    GtkLabel* label = platform::host::alertLabel(window);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(gtk_label_get_text(label)), platform::toUtf8(kHostile));
    // The label property is the source text and the text property is what is displayed; both equal
    // the input only if no markup or mnemonic was parsed.
    EXPECT_EQ(std::string(gtk_label_get_label(label)), platform::toUtf8(kHostile));
    EXPECT_FALSE(gtk_label_get_use_markup(label));
    EXPECT_FALSE(gtk_label_get_use_underline(label));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window)));
    gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(GtkAlertTest, AlertBoxShowsTheDialogOverTheAppWindow) {
    GtkWidget* app = gtk_window_new();
    gtk_window_present(GTK_WINDOW(app));
    platform::host::installGtkAlert();
    // With recording off, the text goes to the installed dialog and the recorded list stays empty.
    AlertBox::setRecording(false);
    AlertBox::show(kHostile);
    EXPECT_TRUE(AlertBox::recorded().empty());

    GtkWidget* found = nullptr;
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* w = GTK_WIDGET(g_list_model_get_item(windows, i));
        // A label is what tells the alert from other toplevels.
        if (platform::host::alertLabel(w) && w != app) found = w;
        g_object_unref(w);
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(gtk_label_get_text(platform::host::alertLabel(found))), platform::toUtf8(kHostile));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(found)), GTK_WINDOW(app));
}
