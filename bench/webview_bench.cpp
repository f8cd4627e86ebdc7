// The cost per frame of keeping a web view over its host element: the host's bounds on the stage
// (through a page and an area clip, both moved and scaled), turned into device pixels by the
// stage's fitting, then the view's viewport and visibility set. Once against the headless double
// in a layer that records nothing, once against WebKitGTK in a window's overlay (needs a display;
// GTK only lays the view out at its next frame). The host slides one pixel a frame, so every
// frame really moves the view. Goal: under 0.05 ms a frame.
#include <benchmark/benchmark.h>

#include "platform/display/Container.h"
#include "platform/display/Stage.h"
#include "platform/media/WebView.h"

#ifdef VELANDRA_BENCH_GTK
#include <gtk/gtk.h>

#include "platform/host/gtk/GtkOverlayLayer.h"
#include "platform/host/gtk/GtkWebView.h"
#endif

using namespace platform;

namespace {

class QuietLayer : public NativeView::Layer {
  public:
    void attach(NativeView&) override {}
    void detach(NativeView&) override {}
    void update(NativeView& v) override { benchmark::DoNotOptimize(v.viewport()); }
};

struct Scene {
    std::shared_ptr<Stage> stage = Stage::create(768, 1024);
    std::shared_ptr<Container> page = Container::create();
    std::shared_ptr<Container> area = Container::create();
    Scene() {
        stage->setSurfaceSize(1080, 1920);
        page->setX(12);
        page->setY(175);
        page->setScaleX(0.98);
        page->setScaleY(0.98);
        area->graphics().beginFill(0xFFFFFF, 0);
        area->graphics().drawRect(0, 0, 768, 789);
        page->addChild(area);
        stage->addChild(page);
    }
};

// One frame's placement.
void place(Scene& scene, WebView& view, int frame) {
    scene.area->setX(frame % 64);
    const Rect onStage = scene.area->getBounds(scene.stage.get());
    const Rect device = scene.stage->stageToSurface().applyBounds(onStage);
    view.setViewport(device);
    view.setVisible(true);
}

void BM_PlaceOverHost_Double(benchmark::State& state) {
    QuietLayer layer;
    NativeView::setHost(&layer);
    Scene scene;
    auto view = WebView::create();
    view->attach();
    int frame = 0;
    for (auto _ : state) place(scene, *view, ++frame);
    view->dispose();
    NativeView::setHost(nullptr);
}
BENCHMARK(BM_PlaceOverHost_Double);

#ifdef VELANDRA_BENCH_GTK
void BM_PlaceOverHost_WebKitGTK(benchmark::State& state) {
    if (!gtk_init_check()) {
        state.SkipWithError("no display");
        return;
    }
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 540, 960);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), gtk_drawing_area_new());
    gtk_window_set_child(GTK_WINDOW(window), overlay);
    host::OverlayLayer layer(GTK_OVERLAY(overlay));
    NativeView::setHost(&layer);
    gtk_window_present(GTK_WINDOW(window));
    {
        Scene scene;
        host::GtkWebView view({});
        view.attach();
        int frame = 0;
        for (auto _ : state) place(scene, view, ++frame);
        view.dispose();
    }
    NativeView::setHost(nullptr);
    gtk_window_destroy(GTK_WINDOW(window));
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}
BENCHMARK(BM_PlaceOverHost_WebKitGTK);
#endif

}  // namespace

BENCHMARK_MAIN();
