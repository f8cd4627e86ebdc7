#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/render/LayerCache.h"
#include "platform/render/Renderer.h"
#include "tests/platform/text/TextTestFont.h"

using namespace platform;
using render::LayerCache;

namespace {

const std::string kFixtures = std::string(VELANDRA_SOURCE_DIR) + "/tests/fixtures/render/";

uint32_t px(const BitmapData& b, int x, int y) {
    return b.getPixel32(x, y);
}

int channelDiff(uint32_t p, uint32_t q) {
    int d = 0;
    for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF)));
    return d;
}

// Near a colour within antialiasing noise.
::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance = 3) {
    if (channelDiff(actual, expected) <= tolerance) return ::testing::AssertionSuccess();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%08X, expected %08X", actual, expected);
    return ::testing::AssertionFailure() << buf;
}

std::shared_ptr<Shape> rect(double x, double y, double w, double h, uint32_t colour, double alpha = 1) {
    auto s = Shape::create();
    s->graphics().beginFill(colour, alpha);
    s->graphics().drawRect(x, y, w, h);
    s->graphics().endFill();
    return s;
}

std::shared_ptr<Shape> circle(double x, double y, double r, uint32_t colour, double alpha = 1) {
    auto s = Shape::create();
    s->graphics().beginFill(colour, alpha);
    s->graphics().drawCircle(x, y, r);
    s->graphics().endFill();
    return s;
}

GradientFill gradientBox(bool radial, double x, double y, double w, double h, std::vector<uint32_t> colours,
                         std::vector<double> alphas) {
    GradientFill g;
    g.radial = radial;
    g.colors = std::move(colours);
    g.alphas = std::move(alphas);
    for (size_t i = 0; i < g.colors.size(); ++i) g.ratios.push_back(255.0 * i / (g.colors.size() - 1));
    g.matrix = {w / 1638.4, 0, 0, h / 1638.4, x + w / 2, y + h / 2};
    return g;
}

std::shared_ptr<BitmapData> checker(int n, uint32_t a, uint32_t b) {
    auto bmp = BitmapData::create(n, n, true, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) bmp->setPixel32(x, y, (x + y) % 2 ? a : b);
    return bmp;
}

// Every feature the renderer handles, on one small stage.
std::shared_ptr<Stage> referenceScene() {
    auto stage = Stage::create(200, 150);
    stage->setSurfaceSize(200, 150);
    stage->color = 0xF4F1EA;

    auto solid = rect(10, 10, 50, 36, 0xE05A47);
    solid->graphics().lineStyle(3, 0x2F4858);
    solid->graphics().drawRect(14, 14, 42, 28);  // stroked, unfilled outline
    stage->addChild(solid);

    auto linear = Shape::create();
    linear->graphics().beginGradientFill(gradientBox(false, 70, 10, 80, 36, {0x3366CC, 0xFFCC00}, {1, 0.4}));
    linear->graphics().drawRoundRect(70, 10, 80, 36, 16);
    linear->graphics().endFill();
    stage->addChild(linear);

    auto radial = Shape::create();
    radial->graphics().beginGradientFill(
        gradientBox(true, 160, 8, 36, 36, {0xFFFFFF, 0x7CC6A4, 0x2A7F62}, {1, 1, 1}));
    radial->graphics().drawCircle(178, 26, 18);
    radial->graphics().endFill();
    stage->addChild(radial);

    // Group alpha: the overlap of the two discs is no darker than the rest.
    auto faded = Container::create();
    faded->addChild(circle(25, 80, 16, 0x2A9D8F));
    faded->addChild(circle(45, 80, 16, 0x2A9D8F));
    faded->setAlpha(0.5);
    stage->addChild(faded);

    // Stripes masked by a disc (a clip) and by two discs (a coverage mask).
    for (int i = 0; i < 2; ++i) {
        auto stripes = Container::create();
        for (int k = 0; k < 6; ++k) stripes->addChild(rect(70 + i * 60 + k * 8, 58, 4, 44, 0x6D597A));
        auto mask = i == 0 ? circle(95, 80, 20, 0xFF00FF) : circle(150, 72, 12, 0xFF00FF);
        if (i == 1) {
            mask->graphics().beginFill(0xFF00FF);
            mask->graphics().drawCircle(162, 90, 12);
            mask->graphics().endFill();
        }
        stage->addChild(mask);
        stripes->setMask(mask);
        stage->addChild(stripes);
    }

    auto bmp = Bitmap::create(checker(4, 0xFF264653, 0xFFE9C46A));
    bmp->setX(10);
    bmp->setY(108);
    bmp->setScaleX(8);
    bmp->setScaleY(8);
    bmp->setRotation(0);
    stage->addChild(bmp);

    auto blurred = rect(60, 112, 28, 28, 0x264653);
    blurred->setFilters({BlurFilter{8, 8, 2}});
    stage->addChild(blurred);

    auto grey = rect(100, 112, 28, 28, 0xE76F51);
    grey->setFilters({ColorMatrixFilter{
        {0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0, 0.3, 0.59, 0.11, 0, 0, 0, 0, 0, 1, 0}}});
    stage->addChild(grey);

    auto turned = rect(-14, -14, 28, 28, 0xF4A261, 0.8);
    turned->setX(164);
    turned->setY(126);
    turned->setRotation(30);
    stage->addChild(turned);
    return stage;
}

}  // namespace

TEST(Renderer, MatchesReferenceScene) {
    auto stage = referenceScene();
    Renderer r;
    const BitmapData& img = r.render(*stage);
    ASSERT_EQ(img.width(), 200);
    ASSERT_EQ(img.height(), 150);

    const std::string ref = kFixtures + "scene.png";
    const char* update = std::getenv("VELANDRA_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(writePng(img, ref));
        GTEST_SKIP() << "reference rewritten: " << ref;
    }
    auto expected = readPng(ref);
    ASSERT_TRUE(expected) << "missing reference " << ref << " (VELANDRA_UPDATE_REFERENCES=1 writes it)";
    ASSERT_EQ(expected->width(), img.width());
    ASSERT_EQ(expected->height(), img.height());
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            int d = channelDiff(img.data()[y * img.width() + x], expected->data()[y * img.width() + x]);
            if (d > worst) worst = d, wx = x, wy = y;
        }
    if (worst > 4) writePng(img, ref + ".actual");
    EXPECT_LE(worst, 4) << "at " << wx << "," << wy << "; the frame is in " << ref << ".actual";
}

TEST(Renderer, FeaturesOfReferenceScene) {
    auto stage = referenceScene();
    Renderer r;
    const BitmapData& img = r.render(*stage);
    EXPECT_TRUE(near(px(img, 2, 2), 0xFFF4F1EA));            // background
    EXPECT_TRUE(near(px(img, 30, 30), 0xFFE05A47));          // solid fill
    EXPECT_TRUE(near(px(img, 14, 28), 0xFF2F4858));          // stroke over it
    EXPECT_TRUE(near(px(img, 35, 80), px(img, 20, 80), 1));  // group alpha: overlap = single
    EXPECT_TRUE(near(px(img, 20, 80), 0xFF8FC7BC, 4));       // half of 0x2A9D8F over the background
    // Mask: stripe inside the disc drawn, outside not, the mask itself never drawn.
    EXPECT_TRUE(near(px(img, 95, 80), 0xFF6D597A));
    EXPECT_TRUE(near(px(img, 71, 60), 0xFFF4F1EA));
    EXPECT_TRUE(near(px(img, 163, 90), 0xFF6D597A));   // second disc of the two-disc mask
    EXPECT_TRUE(near(px(img, 154, 100), 0xFFF4F1EA));  // stripe between the discs' reach
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_GT(channelDiff(px(img, x, y), 0xFFFF00FF), 40) << x << "," << y;
    // Bitmap scaled 8x without smoothing: hard cells.
    EXPECT_EQ(px(img, 13, 111), 0xFFE9C46Au);
    EXPECT_EQ(px(img, 21, 111), 0xFF264653u);
    // Blur softens the edge and reaches beyond it.
    EXPECT_TRUE(near(px(img, 74, 126), 0xFF264653, 6));
    uint32_t edge = px(img, 60, 126), outside = px(img, 57, 126);
    EXPECT_GT(channelDiff(edge, 0xFF264653), 30);
    EXPECT_GT(channelDiff(outside, 0xFFF4F1EA), 10);
    // Colour matrix: grey of 0xE76F51.
    uint32_t g = px(img, 114, 126);
    EXPECT_TRUE(near(g, 0xFF000000 | (0x90 << 16) | (0x90 << 8) | 0x90, 3));
}

TEST(Renderer, SpareRoomShowsStageColourAroundTheDesign) {
    auto stage = Stage::create(100, 100);
    stage->setSurfaceSize(300, 100);  // show-all: scale 1, 100 px spare on each side
    stage->color = 0x112233;
    stage->addChild(rect(-50, 0, 200, 100, 0xFF0000));  // reaches beyond the design edges
    stage->addChild(rect(0, 0, 100, 100, 0x00FF00));
    Renderer r;
    const BitmapData& img = r.render(*stage);
    ASSERT_EQ(img.width(), 300);
    Point c = stage->stageToSurface().apply({50, 50});
    EXPECT_EQ(px(img, int(c.x), int(c.y)), 0xFF00FF00u);
    EXPECT_EQ(px(img, 60, 50), 0xFFFF0000u);  // drawing beyond the design shows in the spare room
    EXPECT_EQ(px(img, 10, 50), 0xFF112233u);  // nothing drawn there: the stage colour
    EXPECT_EQ(px(img, 290, 50), 0xFF112233u);

    stage->setSurfaceSize(200, 400);  // scale 2, centred vertically
    const BitmapData& tall = r.render(*stage);
    ASSERT_EQ(tall.height(), 400);
    EXPECT_EQ(px(tall, 100, 40), 0xFF112233u);
    EXPECT_EQ(px(tall, 100, 200), 0xFF00FF00u);
}

TEST(Renderer, SkipsHiddenAndDegenerateObjectsAndKeepsDrawing) {
    auto stage = Stage::create(40, 10);
    stage->setSurfaceSize(40, 10);
    stage->color = 0xFFFFFF;
    auto hidden = rect(0, 0, 10, 10, 0xFF0000);
    hidden->setVisible(false);
    auto clear = rect(10, 0, 10, 10, 0xFF0000, 1);
    clear->setAlpha(0);
    auto flat = rect(20, 0, 10, 10, 0xFF0000);
    flat->setScaleX(0);  // a singular matrix must not break the context
    auto bad = Shape::create();
    GradientFill g = gradientBox(false, 0, 0, 10, 10, {0xFF0000, 0x0000FF}, {1, 1});
    g.matrix = {0, 0, 0, 0, 0, 0};
    bad->graphics().beginGradientFill(g);
    bad->graphics().drawRect(20, 0, 1, 1);
    bad->graphics().endFill();
    for (auto& s : {hidden, clear, flat, bad}) stage->addChild(s);
    stage->addChild(rect(30, 0, 10, 10, 0x0000FF));
    Renderer r;
    const BitmapData& img = r.render(*stage);
    EXPECT_EQ(px(img, 5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(px(img, 15, 5), 0xFFFFFFFFu);
    EXPECT_EQ(px(img, 25, 5), 0xFFFFFFFFu);
    EXPECT_EQ(px(img, 35, 5), 0xFF0000FFu);
    // A second frame draws too (the context is still sound).
    EXPECT_EQ(px(r.render(*stage), 35, 5), 0xFF0000FFu);
}

TEST(Renderer, MaskFollowsItsOwnTransformAndLeavesNothingOnItsOwn) {
    auto stage = Stage::create(60, 20);
    stage->setSurfaceSize(60, 20);
    stage->color = 0xFFFFFF;
    auto holder = Container::create();
    holder->setX(20);
    stage->addChild(holder);
    auto content = rect(-20, 0, 60, 20, 0x000000);
    holder->addChild(content);
    auto mask = rect(0, 0, 10, 20, 0xFF0000);
    mask->setX(30);  // in stage space: 30..40; content is in holder space
    stage->addChild(mask);
    content->setMask(mask);
    Renderer r;
    const BitmapData& img = r.render(*stage);
    EXPECT_EQ(px(img, 25, 10), 0xFFFFFFFFu);
    EXPECT_EQ(px(img, 35, 10), 0xFF000000u);
    EXPECT_EQ(px(img, 45, 10), 0xFFFFFFFFu);
    content->setMask(nullptr);  // released: the former mask draws again
    EXPECT_EQ(px(r.render(*stage), 35, 10), 0xFFFF0000u);
}

TEST(Renderer, BitmapSmoothingFlag) {
    auto data = BitmapData::create(2, 1, true, 0);
    data->setPixel32(0, 0, 0xFF000000);
    data->setPixel32(1, 0, 0xFFFFFFFF);
    auto stage = Stage::create(20, 2);
    stage->setSurfaceSize(20, 2);
    auto bmp = Bitmap::create(data, false);
    bmp->setScaleX(10);
    bmp->setScaleY(2);
    stage->addChild(bmp);
    Renderer r;
    EXPECT_EQ(px(r.render(*stage), 9, 0), 0xFF000000u);
    bmp->smoothing = true;
    uint32_t mid = px(r.render(*stage), 9, 0) & 0xFF;
    EXPECT_GT(mid, 0x10u);
    EXPECT_LT(mid, 0xF0u);
    // Pixels changed after a frame show in the next one (the cached surface is refreshed).
    bmp->smoothing = false;
    data->setPixel32(0, 0, 0xFF00FF00);
    EXPECT_EQ(px(r.render(*stage), 2, 0), 0xFF00FF00u);
}

namespace {
class Badge : public DisplayObject {
  public:
    static std::shared_ptr<Badge> create() { return std::shared_ptr<Badge>(new Badge); }
    bool drawsItself() const override { return true; }
    void drawSelf(cairo_t* cr) const override {
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 0, 0, 4, 4);
        cairo_fill(cr);
    }
    Rect contentBounds() const override { return {0, 0, 4, 4}; }
};
}  // namespace

TEST(Renderer, ObjectsThatDrawThemselvesGetTheirTransform) {
    auto stage = Stage::create(20, 20);
    stage->setSurfaceSize(40, 40);  // design scaled 2x
    stage->color = 0xFFFFFF;
    auto b = Badge::create();
    b->setX(5);
    b->setY(5);
    stage->addChild(b);
    Renderer r;
    const BitmapData& img = r.render(*stage);
    EXPECT_EQ(px(img, 9, 9), 0xFFFFFFFFu);
    EXPECT_EQ(px(img, 11, 11), 0xFF0000FFu);
    EXPECT_EQ(px(img, 17, 17), 0xFF0000FFu);
    EXPECT_EQ(px(img, 19, 19), 0xFFFFFFFFu);
    b->setAlpha(0.5);
    EXPECT_TRUE(near(px(r.render(*stage), 12, 12), 0xFF7F7FFF, 2));
}

TEST(DrawInto, UsesTheGivenMatrixInsteadOfTheSourceTransform) {
    auto holder = Container::create();
    holder->setX(100);  // ignored: the matrix is the whole transform
    holder->setAlpha(0.1);
    holder->setVisible(false);
    auto child = rect(0, 0, 4, 4, 0xFF0000);
    child->setX(2);  // a descendant keeps its own
    holder->addChild(child);
    BitmapData target(20, 20, true, 0);
    drawInto(target, *holder, Matrix{2, 0, 0, 2, 1, 1});
    EXPECT_EQ(target.getPixel32(4, 4), 0u);
    EXPECT_EQ(target.getPixel32(6, 6), 0xFFFF0000u);
    EXPECT_EQ(target.getPixel32(12, 8), 0xFFFF0000u);
    EXPECT_EQ(target.getPixel32(14, 4), 0u);
    EXPECT_EQ(target.getPixel32(6, 10), 0u);

    BitmapData clipped(20, 20, true, 0);
    Rect clip{0, 0, 8, 20};
    drawInto(clipped, *holder, Matrix{2, 0, 0, 2, 1, 1}, 0.5, &clip);
    EXPECT_EQ(clipped.getPixel32(10, 10), 0u);
    EXPECT_NEAR(double(clipped.getPixel32(6, 6) >> 24), 128, 2);
}

TEST(DrawInto, OpaqueTargetStaysOpaque) {
    BitmapData target(10, 10, false, 0xFF000000);
    auto s = rect(0, 0, 10, 10, 0xFFFFFF, 0.5);
    drawInto(target, *s, Matrix{});
    uint32_t p = target.getPixel32(5, 5);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(double(p & 0xFF), 128, 2);
}

TEST(DrawBitmapInto, ScalesWithOrWithoutSmoothingAndReadsItselfSafely) {
    auto src = checker(2, 0xFF000000, 0xFFFFFFFF);
    BitmapData hard(8, 8, true, 0), soft(8, 8, true, 0);
    drawBitmapInto(hard, *src, Matrix{4, 0, 0, 4, 0, 0});
    drawBitmapInto(soft, *src, Matrix{4, 0, 0, 4, 0, 0}, 1, nullptr, true);
    EXPECT_EQ(hard.getPixel32(3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(hard.getPixel32(4, 0), 0xFF000000u);
    uint32_t m = soft.getPixel32(4, 0) & 0xFF;
    EXPECT_GT(m, 0x10u);
    EXPECT_LT(m, 0xF0u);

    BitmapData self(4, 1, true, 0);
    self.setPixel32(0, 0, 0xFFFF0000);
    drawBitmapInto(self, self, Matrix{1, 0, 0, 1, 2, 0});
    EXPECT_EQ(self.getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(self.getPixel32(2, 0), 0xFFFF0000u);
}

TEST(Png, RoundTripAndFailureIsReported) {
    auto bmp = checker(3, 0x80FF0000, 0xFF00FF00);
    std::string path = ::testing::TempDir() + "render_roundtrip.png";
    ASSERT_TRUE(writePng(*bmp, path));
    auto back = readPng(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_TRUE(near(back->getPixel32(x, y), bmp->getPixel32(x, y), 2));

    TraceCapture cap;
    EXPECT_FALSE(writePng(*bmp, ::testing::TempDir() + "no/such/folder/x.png"));
    EXPECT_TRUE(cap.contains("png: cannot write"));
    std::string junk = ::testing::TempDir() + "render_junk.png";
    {
        FILE* f = std::fopen(junk.c_str(), "wb");
        std::fputs("not a png", f);
        std::fclose(f);
    }
    EXPECT_EQ(readPng(junk), nullptr);
    EXPECT_TRUE(cap.contains("png: cannot read"));
}

// ---- kept pixels, culling and the covered stage colour: what a frame shows must not change.
namespace {

int worstDiff(const BitmapData& a, const BitmapData& b) {
    if (a.width() != b.width() || a.height() != b.height()) return 256;
    int worst = 0;
    for (int i = 0; i < a.width() * a.height(); ++i)
        worst = std::max(worst, channelDiff(a.data()[i], b.data()[i]));
    return worst;
}

// One change to a scene, and what to call it.
struct Step {
    const char* what;
    std::function<void()> change;
};

std::shared_ptr<Bitmap> pictureAt(std::shared_ptr<BitmapData> pixels, double x, double y) {
    auto b = Bitmap::create(std::move(pixels));
    b->setX(x);
    b->setY(y);
    return b;
}

std::shared_ptr<BitmapData> directFrame(const Stage& stage) {
    Renderer r;
    r.setPixelCache(false);
    r.setLayerCache(false);
    return r.render(stage).clone();
}

// Turned and scaled curves, gradient fills under strokes, faded and masked drawings, a
// drawing in a container with children and one that reaches beyond the surface.
std::shared_ptr<Stage> busyScene() {
    auto stage = Stage::create(160, 120);
    stage->setSurfaceSize(226, 170);  // 1.4125: nothing lands on whole pixels
    stage->color = 0xFFF8EE;
    for (int i = 0; i < 24; ++i) {
        auto s = Shape::create();
        auto& g = s->graphics();
        double w = 14 + (i * 7) % 30, h = 10 + (i * 5) % 20;
        if (i % 3 == 0)
            g.beginGradientFill(gradientBox(i % 2, 0, 0, w, h, {0x3366CC, 0xFFCC00}, {1, 0.5}));
        else
            g.beginFill(0x2A9D8F + i * 0x050301, i % 4 == 0 ? 0.6 : 1);
        if (i % 3 == 1)
            g.drawRoundRect(0, 0, w, h, 8);
        else
            g.drawEllipse(0, 0, w, h);
        g.endFill();
        if (i % 2 == 0) g.lineStyle(i % 4 == 0 ? 0 : 2.5, 0x2F4858, 0.8);
        g.drawRect(0, 0, w, h);
        s->setX((i * 37) % 170 - 10);
        s->setY((i * 23) % 130 - 8);
        s->setRotation(i * 17);
        if (i % 5 == 0) s->setAlpha(0.7);
        stage->addChild(s);
    }
    auto box = Container::create();
    box->graphics().beginFill(0xE76F51);
    box->graphics().drawCircle(20, 20, 18);
    box->graphics().endFill();
    box->addChild(circle(30, 30, 10, 0x264653));
    box->setX(100);
    box->setY(60);
    box->setAlpha(0.8);
    auto mask = circle(120, 80, 16, 0);
    stage->addChild(mask);
    box->setMask(mask);
    stage->addChild(box);
    return stage;
}

}  // namespace

// A frame in which something elsewhere changed, so the renderer draws the stage again.
static const BitmapData& drawnFrame(Renderer& r, const Stage& stage) {
    displayChanged();
    return r.render(stage);
}

TEST(RendererCache, KeptPixelsShowWhatDrawingAnewShows) {
    for (auto& stage : {referenceScene(), busyScene()}) {
        auto want = directFrame(*stage);
        Renderer r;
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_LE(worstDiff(drawnFrame(r, *stage), *want), 2) << "frame " << frame;
        }
        EXPECT_GT(r.pixelCacheBytes(), 0u);
    }
}

TEST(RendererCache, ChangedMovedAndFadedDrawingsShowTheirNewState) {
    // At scale 1 whole-unit moves are whole-pixel moves; at 1.4125 nothing is.
    for (int scaled = 0; scaled < 2; ++scaled) {
        auto stage = busyScene();
        if (!scaled) stage->setSurfaceSize(160, 120);
        auto s = std::dynamic_pointer_cast<Shape>(stage->getChildAt(3));
        ASSERT_TRUE(s);
        s->setX(50);
        s->setY(40);
        Renderer r;
        struct Step {
            const char* what;
            std::function<void()> change;
        };
        const Step steps[] = {
            {"still", [] {}},
            {"moved by whole units", [&] { s->setX(s->x() + 10); }},
            {"partly off the surface", [&] { s->setX(-12); }},
            {"back on it", [&] { s->setX(40); }},
            {"moved by a fraction", [&] { s->setX(s->x() + 0.3); }},
            {"faded", [&] { s->setAlpha(0.4); }},
            {"turned", [&] { s->setRotation(5); }},
            {"redrawn",
             [&] {
                 s->graphics().clear();
                 s->graphics().beginFill(0xFF00FF);
                 s->graphics().drawCircle(10, 10, 12);
                 s->graphics().endFill();
             }},
            {"grown", [&] { s->graphics().drawCircle(30, 10, 12); }},
        };
        for (const Step& step : steps) {
            step.change();
            auto want = directFrame(*stage);
            for (int frame = 0; frame < 3; ++frame) {
                EXPECT_LE(worstDiff(drawnFrame(r, *stage), *want), 2)
                    << step.what << ", frame " << frame << ", scaled " << scaled;
            }
        }
        // Drawings that leave the stage let their pixels go.
        stage->removeChildren();
        for (int i = 0; i < 40; ++i) drawnFrame(r, *stage);
        EXPECT_EQ(r.pixelCacheBytes(), 0u);
    }
}

TEST(RendererCulling, WhatReachesIntoTheSurfaceFromOutsideStillShows) {
    auto stage = Stage::create(40, 40);
    stage->setSurfaceSize(40, 40);
    stage->color = 0xFFFFFF;
    // A blur of a shape that sits mostly beyond the right edge.
    auto blurred = rect(38, 10, 10, 10, 0x000000);
    blurred->setFilters({BlurFilter{12, 12, 1}});
    stage->addChild(blurred);
    // A thick stroke of a line beyond the left edge reaches in.
    auto line = Shape::create();
    line->graphics().lineStyle(14, 0x0000FF);
    line->graphics().moveTo(-5, 0);
    line->graphics().lineTo(-5, 40);
    stage->addChild(line);
    // A container beyond the top whose child is inside.
    auto holder = Container::create();
    holder->graphics().beginFill(0xFF0000);
    holder->graphics().drawRect(0, -30, 5, 5);
    holder->graphics().endFill();
    holder->addChild(rect(20, 30, 5, 5, 0x00FF00));
    stage->addChild(holder);
    // Content inside whose mask lies wholly outside shows nothing.
    auto hidden = rect(20, 20, 5, 5, 0xFF0000);
    auto mask = rect(100, 100, 5, 5, 0);
    stage->addChild(mask);
    hidden->setMask(mask);
    stage->addChild(hidden);

    Renderer r;
    const BitmapData& img = r.render(*stage);
    EXPECT_GT(channelDiff(px(img, 34, 15), 0xFFFFFFFF), 8) << "the blur's reach";
    EXPECT_TRUE(near(px(img, 0, 20), 0xFF0000FF)) << "the stroke's reach";
    EXPECT_EQ(px(img, 22, 32), 0xFF00FF00u);
    EXPECT_EQ(px(img, 22, 22), 0xFFFFFFFFu);
}

TEST(Renderer, OpaqueBackgroundLeavesTheStageColourExactlyWhereItShows) {
    // 100x100 on 141x150: scale 1.41, the design's top and bottom edges fall mid-pixel.
    auto covered = Stage::create(100, 100);
    auto plain = Stage::create(100, 100);
    for (auto& stage : {covered, plain}) {
        stage->setSurfaceSize(141, 150);
        stage->color = 0xCC3300;
    }
    // An invisible first drawing: the stage colour is painted everywhere, as without the cover.
    plain->addChild(rect(0, 0, 1, 1, 0x000000, 0));
    for (auto& stage : {covered, plain}) {
        auto page = Container::create();
        stage->addChild(page);
        page->addChild(rect(0, 0, 100, 100, 0x336699));
        page->addChild(circle(50, 50, 20, 0xFFCC00));
    }
    Renderer a, b;
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(worstDiff(a.render(*covered), b.render(*plain)), 0) << frame;
        // The background moves: what it uncovers shows the stage colour, not the last frame.
        for (auto& stage : {covered, plain}) stage->getChildAt(stage->numChildren() - 1)->setX(10.25);
    }
    EXPECT_TRUE(near(px(a.image(), 5, 75), 0xFFCC3300));
}

TEST(Renderer, WhatAnOpaqueFullCoverHidesIsSkippedAndNothingElse) {
    // The same scene twice; in `plain` the rectangles' alpha is a hair below 1, which Cairo
    // draws as opaque (within a level where an edge cuts a pixel) but which is not read as an
    // opaque cover, so everything is drawn.
    auto build = [](bool plain) {
        auto stage = Stage::create(100, 100);
        stage->setSurfaceSize(141, 150);  // the design's top and bottom edges fall mid-pixel
        stage->color = 0xCC3300;
        auto box = [plain](double x, double y, double w, double h, uint32_t colour) {
            auto s = Shape::create();
            s->graphics().beginFill(colour, plain ? 1 - 1e-7 : 1);
            s->graphics().drawRect(x, y, w, h);
            s->graphics().endFill();
            return s;
        };
        stage->addChild(circle(50, 50, 30, 0x00FF00));
        auto page = Container::create();
        page->addChild(circle(20, 20, 10, 0x0000FF));
        page->addChild(box(-10, -10, 120, 120, 0x336699));  // hides the stage colour and both discs
        auto faded = box(-10, -10, 120, 120, 0x000000);
        faded->setAlpha(0.5);  // not opaque: hides nothing
        page->addChild(faded);
        page->addChild(circle(50, 50, 20, 0xFFCC00));
        stage->addChild(page);
        auto clipped = Container::create();
        clipped->addChild(box(-10, -10, 120, 120, 0xFFFFFF));
        auto mask = rect(0, 0, 50, 50, 0);
        stage->addChild(mask);
        clipped->setMask(mask);  // masked: hides nothing beyond its mask
        stage->addChild(clipped);
        stage->addChild(box(0.5, -10, 110, 120, 0x808080));  // leaves column 0 partly uncovered
        return stage;
    };
    auto covered = build(false), plain = build(true);
    Renderer a, b;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_LE(worstDiff(a.render(*covered), b.render(*plain)), 1) << frame;
    EXPECT_TRUE(near(px(a.image(), 120, 120), 0xFF808080));
}

TEST(RendererCache, WhatLaterOpaqueDrawingsHideIsLeftOutUnseen) {
    // Cards over their shadows, a blurred badge and a bar under them, a rectangle over a faded
    // disc. In `plain` the opaque rectangle's alpha is a hair below 1 and nothing is kept, so
    // nothing counts as hiding anything.
    auto build = [](bool plain) {
        auto stage = Stage::create(300, 300);
        stage->setSurfaceSize(423, 423);  // 1.41
        stage->color = 0xF4F1EA;
        auto page = Container::create();
        for (int i = 0; i < 2; ++i) {
            double x = 10 + i * 150, y = 20;
            auto shadow = Shape::create();
            shadow->graphics().beginFill(0x3D4B5C, 0.1);
            shadow->graphics().drawRoundRect(x - 3, y - 3, 136, 206, 30);
            shadow->graphics().endFill();
            page->addChild(shadow);
            auto badge = circle(x + 60, y + 100, 20, 0xE76F51);  // wholly under the card
            if (i == 1) badge->setFilters({BlurFilter{16, 16, 1}});
            page->addChild(badge);
            auto card = Container::create();
            auto& g = card->graphics();
            g.beginGradientFill(gradientBox(false, x, y, 130, 200, {0xFFFFFF, 0xE9C46A}, {1, 1}));
            g.drawRoundRect(x, y, 130, 200, 24);
            g.endFill();
            card->addChild(circle(x + 65, y + 60, 12, 0x264653));
            page->addChild(card);
        }
        page->addChild(circle(150, 260, 30, 0x2A9D8F, 0.5));
        auto bar = Shape::create();
        bar->graphics().beginFill(0x6D597A, plain ? 1 - 1e-7 : 1);
        bar->graphics().drawRect(100, 240, 150, 50);
        bar->graphics().endFill();
        page->addChild(bar);
        stage->addChild(page);
        return stage;
    };
    auto stage = build(false);
    auto want = directFrame(*build(true));
    Renderer r;
    for (int frame = 0; frame < 3; ++frame) EXPECT_LE(worstDiff(r.render(*stage), *want), 2) << frame;
    // The first card moves: what it uncovered shows again.
    auto moveCard = [](Stage& st) {
        std::dynamic_pointer_cast<Container>(st.getChildAt(0))->getChildAt(2)->setX(40);
    };
    moveCard(*stage);
    auto movedPlain = build(true);
    moveCard(*movedPlain);
    auto moved = directFrame(*movedPlain);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_LE(worstDiff(r.render(*stage), *moved), 2) << "moved " << frame;
}

// A narrow linear gradient over a tall shape: the gradient box is small across its axis, and
// the shape reaches far along it.
TEST(Renderer, NarrowGradientsDrawOverTallShapes) {
    auto stage = Stage::create(100, 1400);
    stage->setSurfaceSize(100, 1400);
    stage->color = 0xFFFFFF;
    auto s = Shape::create();
    s->graphics().beginGradientFill(gradientBox(false, 20, 0, 28, 1400, {0xFF0000, 0x0000FF}, {1, 1}));
    s->graphics().drawRect(20, -800, 28, 3000);
    s->graphics().endFill();
    // Horizontal only: the box's height must not matter.
    s->graphics().beginGradientFill(gradientBox(false, 60, 0, 28, 28, {0xFF0000, 0x0000FF}, {1, 1}));
    s->graphics().drawRect(60, 0, 28, 1400);
    s->graphics().endFill();
    stage->addChild(s);
    Renderer r;
    const BitmapData& img = r.render(*stage);
    auto red = [](uint32_t p) { return int((p >> 16) & 0xFF); };
    auto blue = [](uint32_t p) { return int(p & 0xFF); };
    for (int x : {22, 62}) {
        for (int y : {5, 700, 1390}) {
            EXPECT_GT(red(px(img, x, y)), 200) << x << "," << y;
            EXPECT_LT(blue(px(img, x, y)), 60) << x << "," << y;
            EXPECT_GT(blue(px(img, x + 24, y)), 200) << x + 24 << "," << y;
        }
    }
}

// ---- long pages and kept layers: a frame drawn from what is kept equals one drawn afresh.

TEST(RendererCulling, ALongPageShowsTheRowsOnTheScreenAsDrawnAfresh) {
    auto stage = Stage::create(100, 100);
    stage->setSurfaceSize(141, 141);
    stage->color = 0xFFFFFF;
    auto page = Container::create();
    for (int i = 0; i < 500; ++i) {
        auto row = Container::create();
        row->graphics().beginFill(0x2A9D8F + uint32_t(i) * 0x010203);
        row->graphics().drawRoundRect(4, 2, 92, 16, 6);
        row->graphics().endFill();
        row->addChild(circle(12, 10, 5, 0xE76F51));
        if (i % 7 == 0) row->setFilters({BlurFilter{6, 6, 1}});  // reaches beyond its bounds
        row->setY(i * 20);
        page->addChild(row);
    }
    stage->addChild(page);
    Renderer r;
    for (double y : {0.0, -3000.3, -3010.0, -9950.5, 30.0}) {
        page->setY(y);
        EXPECT_LE(worstDiff(r.render(*stage), *directFrame(*stage)), 2) << "page at " << y;
    }
}

TEST(RendererLayers, MovingSubtreesShowAFreshFrameOffByUnderHalfAPixelAndAtRestAFreshFrame) {
    // A kept layer is painted at the nearest whole device pixel: a frame in motion equals a
    // fresh frame with the page shifted by what rounding its offset from where its pixels were
    // drawn gives (under half a pixel each way), within 2 in any channel (a layer is blended
    // once where drawing afresh blends each drawing). Once nothing changes, the frame drawn at
    // rest equals a fresh one.
    constexpr int kTolerance = 2;
    for (int scaled = 0; scaled < 2; ++scaled) {
        auto stage = Stage::create(160, 120);
        stage->setSurfaceSize(scaled ? 226 : 160, scaled ? 170 : 120);
        stage->color = 0xFFF8EE;
        stage->addChild(rect(0, 0, 160, 120, 0xF4F1EA));
        auto page = Container::create();
        page->graphics().beginFill(0xFFFFFF);
        page->graphics().drawRoundRect(10, 10, 120, 90, 12);
        page->graphics().endFill();
        auto inner = Container::create();
        auto deepShape = circle(40, 40, 14, 0x2A9D8F);
        inner->addChild(deepShape);
        inner->addChild(rect(60, 30, 30, 20, 0xE76F51, 0.7));
        page->addChild(inner);
        // A masked child: its mask lives inside the page too.
        auto stripes = Container::create();
        for (int k = 0; k < 5; ++k) stripes->addChild(rect(20 + k * 8, 60, 4, 30, 0x6D597A));
        auto mask = circle(36, 75, 14, 0);
        page->addChild(mask);
        stripes->setMask(mask);
        page->addChild(stripes);
        auto pixels = checker(6, 0xFF264653, 0xFFE9C46A);
        page->addChild(pictureAt(pixels, 100, 70));
        stage->addChild(page);
        // A filtered subtree beside it is drawn afresh as it fades.
        auto blurred = Container::create();
        blurred->addChild(rect(130, 90, 20, 20, 0x264653));
        blurred->addChild(rect(135, 95, 10, 10, 0xFFCC00));
        blurred->addChild(rect(140, 100, 5, 5, 0x000000));
        blurred->setFilters({BlurFilter{4, 4, 1}});
        stage->addChild(blurred);

        const Matrix base = stage->stageToSurface();
        auto deviceAt = [&] { return Point{base.a * page->x() + base.tx, base.d * page->y() + base.ty}; };
        // A fresh frame with the page shifted by (dx, dy) device pixels.
        auto shifted = [&](double dx, double dy) {
            const double x = page->x(), y = page->y();
            page->setX(x + dx / base.a);
            page->setY(y + dy / base.d);
            auto frame = directFrame(*stage);
            page->setX(x);
            page->setY(y);
            return frame;
        };
        // The best match among the shifts the page's places so far allow.
        std::vector<Point> places;
        auto offFresh = [&](const BitmapData& frame) {
            const Point now = deviceAt();
            int best = worstDiff(frame, *directFrame(*stage));
            for (const Point& was : places) {
                const double fx = now.x - was.x, fy = now.y - was.y;
                const double dx = std::nearbyint(fx) - fx, dy = std::nearbyint(fy) - fy;
                if (dx != 0 || dy != 0) best = std::min(best, worstDiff(frame, *shifted(dx, dy)));
            }
            places.push_back(now);
            return best;
        };

        Renderer r;
        size_t kept = 0;
        const Step steps[] = {
            {"still", [] {}},
            {"fading", [&] { page->setAlpha(page->alpha() - 0.1); }},
            {"fading on", [&] { page->setAlpha(page->alpha() - 0.1); }},
            {"fading with its neighbour",
             [&] {
                 page->setAlpha(page->alpha() - 0.1);
                 blurred->setAlpha(0.5);
             }},
            {"a deep drawing redrawn while fading",
             [&] {
                 page->setAlpha(page->alpha() - 0.05);
                 deepShape->graphics().clear();
                 deepShape->graphics().beginFill(0xFF00FF);
                 deepShape->graphics().drawCircle(45, 45, 10);
             }},
            {"fading after the change", [&] { page->setAlpha(page->alpha() - 0.05); }},
            {"a deep child moved while fading",
             [&] {
                 page->setAlpha(page->alpha() - 0.05);
                 inner->setX(inner->x() + 3);
             }},
            {"a deep mask moved while fading",
             [&] {
                 page->setAlpha(page->alpha() - 0.05);
                 mask->setX(mask->x() + 4);
             }},
            {"a deep bitmap written while fading",
             [&] {
                 page->setAlpha(page->alpha() - 0.05);
                 pixels->fillRect({0, 0, 3, 3}, 0xFFFF0000);
             }},
            {"a deep child hidden while fading",
             [&] {
                 page->setAlpha(page->alpha() - 0.05);
                 stripes->setVisible(false);
             }},
            {"a deep child added while fading",
             [&] {
                 page->setAlpha(page->alpha() - 0.05);
                 inner->addChild(rect(20, 20, 12, 12, 0x264653));
             }},
            {"a deep child taken out while fading",
             [&] {
                 page->setAlpha(page->alpha() - 0.05);
                 inner->removeChild(deepShape);
             }},
            {"moved by whole units", [&] { page->setX(page->x() + 5); }},
            {"moved on", [&] { page->setX(page->x() + 5); }},
            {"moved by a fraction", [&] { page->setY(page->y() + 0.37); }},
            {"moved by a fraction again", [&] { page->setY(page->y() + 0.37); }},
            {"moved while fading",
             [&] {
                 page->setY(page->y() - 1.3);
                 page->setAlpha(0.8);
             }},
            {"faded back in", [&] { page->setAlpha(1); }},
            {"standing still while its neighbour moves", [&] { blurred->setX(blurred->x() + 1); }},
        };
        for (const Step& step : steps) {
            step.change();
            EXPECT_LE(offFresh(r.render(*stage)), kTolerance) << step.what << ", scaled " << scaled;
            kept = std::max(kept, r.layerCacheBytes());
        }
        EXPECT_GT(kept, 0u) << "the fading page was drawn from kept pixels";
        r.render(*stage);  // the shifted fresh frames moved the page and back
        EXPECT_FALSE(r.isCurrent(*stage)) << "a frame that painted kept layers is drawn again at rest";
        EXPECT_LE(worstDiff(r.render(*stage), *directFrame(*stage)), kTolerance)
            << "at rest, scaled " << scaled;
        EXPECT_TRUE(r.isCurrent(*stage));
        // What is kept is bounded by what shows and what may slide into view.
        const size_t margin = 2 * LayerCache::kMargin;
        EXPECT_LE(kept, (stage->surfaceWidth() + margin) * (stage->surfaceHeight() + margin) * 4);
    }
}

TEST(RendererLayers, ASubtreeMadeAnewTakesOverThePixelsOfAnEqualOneLetGoMendedWhereItDiffers) {
    // A home screen fades out and goes; a page moves for longer than kept drawings live; a home
    // screen made anew fades in, a third of a device pixel off the old one's place. Its first
    // frame shows the old one's pixels at their place, drawn again where the new one differs:
    // it equals a fresh frame with the new home at the old place.
    enum Change { None, Colour, Moved, Pixel, Text, TextColour, Hidden, Added };
    auto makeHome = [](Change change) {
        auto home = Container::create();
        home->addChild(rect(8, 8, 70, 50, 0x3D4B5C, 0.15));  // a translucent shadow
        auto card = Container::create();
        card->graphics().beginFill(change == Colour ? 0xE9C46A : 0xFFFFFF);
        card->graphics().drawRoundRect(10, 10, 66, 46, 10);
        card->graphics().endFill();
        auto dot = circle(24, 24, 6, 0x2A9D8F);
        if (change == Moved) dot->setX(5);
        if (change == Hidden) dot->setVisible(false);
        card->addChild(dot);
        if (change == Added) card->addChild(circle(60, 24, 5, 0xE76F51));
        auto pixels = checker(6, 0xFF264653, 0xFFE9C46A);  // new pixels for every home
        if (change == Pixel) pixels->setPixel32(2, 3, 0xFFFF0000);
        card->addChild(pictureAt(pixels, 60, 40));
        home->addChild(card);
        auto name = texttest::monoField(140, 30);
        name->setText(change == Text ? u"hom" : u"home");  // the test font draws every letter alike
        if (change == TextColour) name->setTextColor(0xE76F51);
        name->setY(70);
        home->addChild(name);
        home->addChild(rect(100, 20, 40, 40, 0x6D597A));
        return home;
    };
    const std::pair<Change, const char*> rows[] = {
        {None, "the same"},          {Colour, "a drawing's colour"}, {Moved, "a child moved"},
        {Pixel, "a bitmap's pixel"}, {Text, "a text"},               {TextColour, "a text's colour"},
        {Hidden, "a child hidden"},  {Added, "a child added"},
    };
    for (const auto& [change, what] : rows) {
        auto stage = Stage::create(160, 120);
        stage->setSurfaceSize(226, 170);
        stage->color = 0xFFF8EE;
        stage->addChild(rect(0, 0, 160, 120, 0xF4F1EA));
        auto old = makeHome(None);
        stage->addChild(old);
        Renderer r;
        r.render(*stage);
        for (double a : {0.8, 0.6, 0.4}) {
            old->setAlpha(a);
            r.render(*stage);
        }
        stage->removeChild(old);
        old.reset();
        auto page = Container::create();
        page->addChild(rect(0, 0, 100, 100, 0x264653));
        page->addChild(circle(50, 50, 20, 0xFFCC00));
        page->addChild(circle(50, 50, 10, 0x000000));
        stage->addChild(page);
        for (int frame = 0; frame < 40; ++frame) {
            page->setX(frame);
            r.render(*stage);
        }
        stage->removeChild(page);
        auto home = makeHome(change);
        home->setAlpha(0.25);
        stage->addChild(home);
        auto atOldPlace = directFrame(*stage);
        home->setX(0.33 / stage->stageToSurface().a);
        EXPECT_LE(worstDiff(r.render(*stage), *atOldPlace), 2) << what;
        if (change == None) {
            EXPECT_GT(worstDiff(*atOldPlace, *directFrame(*stage)), 2) << "the places must tell apart";
        }
        r.render(*stage);
        EXPECT_LE(worstDiff(r.image(), *directFrame(*stage)), 2) << what << ", at rest";
    }
}

TEST(RendererBackdrop, AFrameFromTheKeptBackdropShowsWhatDrawingAnewShows) {
    // The part of the frame before its first change is copied from the target as it was kept;
    // whatever changes before, at or after that place, the frame is the fresh one.
    auto stage = Stage::create(160, 120);
    stage->setSurfaceSize(226, 170);
    stage->color = 0xFFF8EE;
    auto chrome = Container::create();
    chrome->addChild(rect(0, 0, 160, 20, 0x2A9D8F));
    chrome->addChild(circle(20, 60, 12, 0xE76F51, 0.6));
    chrome->addChild(circle(60, 60, 12, 0x264653));
    auto drawn = circle(100, 60, 12, 0x6D597A);
    chrome->addChild(drawn);
    auto pixels = checker(4, 0xFF264653, 0xFFE9C46A);
    chrome->addChild(pictureAt(pixels, 120, 90));
    stage->addChild(chrome);
    auto band = Container::create();
    band->addChild(rect(0, 100, 160, 20, 0xF4F1EA));
    band->addChild(rect(10, 104, 30, 12, 0x2A9D8F));
    stage->addChild(band);
    auto mover = rect(0, 30, 20, 20, 0x000000, 0.5);
    stage->addChild(mover);
    stage->addChild(rect(140, 0, 20, 120, 0xFFFFFF, 0.3));

    Renderer r;
    size_t kept = 0;
    const Step steps[] = {
        {"first", [] {}},
        {"moving", [&] { mover->setX(mover->x() + 3); }},
        {"moving on", [&] { mover->setX(mover->x() + 3); }},
        {"moving on again", [&] { mover->setX(mover->x() + 3); }},
        {"a drawing before it redrawn",
         [&] {
             mover->setX(mover->x() + 3);
             drawn->graphics().clear();
             drawn->graphics().beginFill(0xFF00FF);
             drawn->graphics().drawCircle(100, 60, 8);
         }},
        {"moving after that", [&] { mover->setX(mover->x() + 3); }},
        {"a bitmap before it written",
         [&] {
             mover->setX(mover->x() + 3);
             pixels->fillRect({0, 0, 2, 2}, 0xFFFF0000);
         }},
        {"moving after the bitmap", [&] { mover->setX(mover->x() + 3); }},
        {"a child before it taken out",
         [&] {
             mover->setX(mover->x() + 3);
             chrome->removeChild(drawn.get());
         }},
        {"moving once more", [&] { mover->setX(mover->x() + 3); }},
        {"children before it restacked",
         [&] {
             mover->setX(mover->x() + 3);
             chrome->swapChildrenAt(0, 1);
         }},
        {"moving after the restack", [&] { mover->setX(mover->x() + 3); }},
        {"what changes taken out: the next one takes its place", [&] { stage->removeChild(mover.get()); }},
        {"something after it changed", [&] { stage->getChildAt(stage->numChildren() - 1)->setAlpha(0.6); }},
        {"and again", [&] { stage->getChildAt(stage->numChildren() - 1)->setAlpha(0.7); }},
        {"the stage colour", [&] { stage->color = 0x000000u; }},
        {"the surface resized", [&] { stage->setSurfaceSize(200, 150); }},
        {"still", [] {}},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_LE(worstDiff(r.render(*stage), *directFrame(*stage)), 2) << step.what;
        kept = std::max(kept, r.backdropBytes());
    }
    EXPECT_GT(kept, 0u) << "frames started from the kept backdrop";
    EXPECT_LE(kept, size_t(226) * 170 * 4);
}
