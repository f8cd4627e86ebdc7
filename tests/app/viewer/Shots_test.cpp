// Screenshots of the viewer for docs/screenshots, or the folder VELANDRA_SHOTS names (run by hand:
//   test_app_viewer --gtest_also_run_disabled_tests --gtest_filter='*Shots*').
#include "ViewerTestEnv.h"

#include <cstdlib>

#include "app/darkBox/DefaultImage.h"
#include "tests/app/viewer/LocalServer.h"

using darkBox::DarkBox;
using darkBox::ImageFile;

namespace {

struct Size {
    int w, h;
    // Goes into each screenshot's file name, so the two sizes don't overwrite each other:
    // "viewer-flat-768x1366.png".
    std::string name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
const Size kSizes[] = {{768, 1366}, {1080, 1920}};

// A variable that is set but empty counts as unset, so the path then falls back to the source
// folder.
std::string shotPath(const std::string& name) {
    const char* dir = std::getenv("VELANDRA_SHOTS");
    return (dir && *dir ? std::string(dir) : std::string(VELANDRA_SOURCE_DIR) + "/docs/screenshots") + "/" + name +
           ".png";
}

}  // namespace

TEST_F(ViewerTest, DISABLED_Shots) {
    for (const Size& size : kSizes) {
        startApp(true, size.w, size.h);
        const auto flat = writePicture("flat.jpg", viewertest::jpeg(*viewertest::landscape(1600, 1100)));
        // At 4200 x 900 landscape() draws 4200 / 1800 = 2 scenes side by side; the flat picture
        // gives 1600 / 2200 = 0, raised to 1.
        const auto wide = writePicture("wide.jpg", viewertest::jpeg(*viewertest::landscape(4200, 900)));
        const auto map = writePicture("map.jpg", viewertest::jpeg(*viewertest::sphereMap(2048, 1024)));
        struct Shot {
            std::string name;
            Item item;
        } shots[] = {
            {"viewer-flat", item(path(flat), ImageFile::TYPE_FLAT, false, u"نقاشی روستای ما")},
            {"viewer-panorama",
             item(path(wide), ImageFile::TYPE_PANORAMA, false, u"دشت و خانه‌ها")},
            {"viewer-sphere",
             item(path(map), ImageFile::TYPE_SPHERE, false, u"بادکنک‌ها دور تا دور")},
            {"viewer-binary",
             item(u"/nowhere/worksheet.zip", ImageFile::TYPE_BINARY, false, u"کاربرگ تمرین")},
        };
        for (auto& shot : shots) {
            DarkBox::show({item(u"/a.png"), shot.item, item(u"/b.png")}, 1);
            // The condition holds for every kind of item because it asks all three boxes,
            // whichever one shows the picture.
            ASSERT_TRUE(waitFor([&] {
                auto* v = &viewer();
                return !v->flatBox()->pictureLoading() && !v->panoramaBox()->pictureLoading() &&
                       !v->sphereBox()->pictureLoading();
            }));
            // waitFor() may return without stepping a frame, so these frames let the viewer draw
            // and settle first.
            frames(30);
            ASSERT_TRUE(host->writePng(shotPath(shot.name + "-" + size.name())));
        }
        // A download in progress: half of the file has come.
        viewertest::LocalServer server;
        server.put("/big.jpg", viewertest::jpeg(*viewertest::landscape(2400, 1600), 95));
        // Set before the viewer asks for the file, or the whole reply could arrive before the
        // shot.
        server.holdHalfway("/big.jpg");
        DarkBox::show({item(server.url("/big.jpg"), ImageFile::TYPE_FLAT, true, u"عکس کلاس")});
        ASSERT_TRUE(waitFor([&] { return viewer().progressBar()->width() > 0; }));
        frames(30);
        ASSERT_TRUE(host->writePng(shotPath("viewer-download-" + size.name())));
        DarkBox::hide();
        // Lets the held reply go while the app still runs, with frames to finish that work.
        server.release();
        frames(30);
        // The next size starts the app again within the same test, so what TearDown() would clear
        // between tests is cleared here, app before host as there.
        app.reset();
        host.reset();
        resetRun();
        resetViewer();
    }
}
