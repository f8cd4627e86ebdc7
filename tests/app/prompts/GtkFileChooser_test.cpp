// The desktop's file chooser: GTK's chooser dialog with the request's title and filters,
// answering the chosen path, or nothing when cancelled, on the main loop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "platform/host/gtk/GtkFileChooser.h"

using platform::FileChooser;

namespace {

class GtkFileChooserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gtk_init_check()) GTEST_SKIP() << "no display";
        char tmpl[] = "/tmp/velandra-chooser-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        FileChooser::reset();
        pump();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // Runs the main loop for a while: the dialog loads its folder in the background.
    static void pump(int ms = 50) {
        const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
        do {
            while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
            g_usleep(2000);
        } while (g_get_monotonic_time() < end);
    }
    // The chooser dialog GTK shows where no portal runs.
    static GtkWidget* openDialog() {
        pump();
        GListModel* windows = gtk_window_get_toplevels();
        GtkWidget* found = nullptr;
        for (guint i = 0; i < g_list_model_get_n_items(windows) && !found; ++i) {
            auto* w = GTK_WIDGET(g_list_model_get_item(windows, i));
            if (GTK_IS_FILE_CHOOSER_DIALOG(w) && gtk_widget_get_visible(w)) found = w;
            g_object_unref(w);
        }
        return found;
    }
    // Asks the installed chooser; each answer is kept and counted.
    void ask(const FileChooser::Request& request) {
        FileChooser::instance()->choose(request, [this](std::optional<std::filesystem::path> p) {
            answer = std::move(p);
            ++answers;
        });
    }
    // Selects the path in the dialog and accepts: the dialog answers only once the path shows
    // selected in the loaded folder.
    void accept(GtkWidget* dialog, const std::filesystem::path& path) {
        GFile* file = g_file_new_for_path(path.c_str());
        const bool set = gtk_file_chooser_set_file(GTK_FILE_CHOOSER(dialog), file, nullptr);
        g_object_unref(file);
        ASSERT_TRUE(set);
        const int before = answers;
        for (int i = 0; i < 100 && answers == before; ++i) {
            pump(20);
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        }
        pump();
    }
    std::filesystem::path dir;
    std::optional<std::filesystem::path> answer;
    int answers = 0;
};

}  // namespace

TEST_F(GtkFileChooserTest, ShowsTheRequestAndAnswersTheChosenFile) {
    platform::host::installGtkFileChooser();
    ASSERT_NE(FileChooser::instance(), nullptr);
    const auto photo = dir / "PHOTO.JPG";
    std::ofstream(photo) << "x";

    FileChooser::Request request;
    request.title = u"Select an image";
    request.filters.push_back({u"Images", {u"*.jpg", u"*.png"}});
    ask(request);
    GtkWidget* dialog = openDialog();
    if (!dialog) GTEST_SKIP() << "the chooser went to a desktop portal";
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Select an image");
    GListModel* filters = gtk_file_chooser_get_filters(GTK_FILE_CHOOSER(dialog));
    ASSERT_EQ(g_list_model_get_n_items(filters), 1u);
    auto* filter = GTK_FILE_FILTER(g_list_model_get_item(filters, 0));
    EXPECT_STREQ(gtk_file_filter_get_name(filter), "Images");
    auto matches = [filter](const char* name) {
        GFileInfo* info = g_file_info_new();
        g_file_info_set_display_name(info, name);
        g_file_info_set_name(info, name);
        const bool m = gtk_filter_match(GTK_FILTER(filter), info);
        g_object_unref(info);
        return m;
    };
    EXPECT_TRUE(matches("PHOTO.JPG")) << "extensions in any case";
    EXPECT_TRUE(matches("a.png"));
    EXPECT_FALSE(matches("notes.txt"));
    g_object_unref(filter);
    g_object_unref(filters);

    accept(dialog, photo);
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::filesystem::weakly_canonical(*answer), std::filesystem::weakly_canonical(photo));

    // Cancelled: answered once, with nothing.
    ask(request);
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    pump();
    EXPECT_EQ(answers, 2);
    EXPECT_FALSE(answer);
}

TEST_F(GtkFileChooserTest, AFolderRequestOpensTheFolderChooser) {
    platform::host::installGtkFileChooser();
    const auto folder = dir / "pictures";
    std::filesystem::create_directories(folder);
    FileChooser::Request request;
    request.kind = FileChooser::Request::Kind::Folder;
    request.title = u"Select a directory";
    ask(request);
    GtkWidget* dialog = openDialog();
    if (!dialog) GTEST_SKIP() << "the chooser went to a desktop portal";
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Select a directory");
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    accept(dialog, folder);
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::filesystem::weakly_canonical(*answer), std::filesystem::weakly_canonical(folder));
}
