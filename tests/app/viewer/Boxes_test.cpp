// The display boxes and the sphere view, on the viewer the app builds from its artwork.
#include "ViewerTestEnv.h"

#include <array>
#include <cmath>
#include <numbers>

#include "app/darkBox/BinaryFile.h"
#include "app/darkBox/BitmapSphere.h"
#include "app/darkBox/FlatImage.h"
#include "app/darkBox/PanoramaImage.h"
#include "app/darkBox/SphereImage.h"
#include "app/myMultiTouch/zoomer2.h"
#include "platform/core/Trace.h"
#include "platform/display/Multitouch.h"
#include "platform/render/BitmapTriangles.h"
#include "platform/render/Renderer.h"

using namespace darkBox;
using platform::Rect;

namespace {

// The placed picture of a box (the first display object below its container).
std::shared_ptr<platform::DisplayObject> picture(const DefaultImage& box) {
    auto c = box.pictureContainer();
    if (!c || c->numChildren() == 0) return nullptr;
    return c->getChildAt(0);
}

}  // namespace

class BoxTest : public ViewerTest {
  protected:
    void SetUp() override {
        ViewerTest::SetUp();
        startApp();
    }
    template <class Box>
    Box& box(const std::shared_ptr<DefaultImage>& b) {
        return *std::dynamic_pointer_cast<Box>(b);
    }
    bool loaded(const DefaultImage& b) {
        return waitFor([&] { return !b.pictureLoading(); });
    }
};

TEST_F(BoxTest, StillPictureIsFittedCentredAndReplaced) {
    auto& flat = *viewer().flatBox();
    flat.setUp(Rect{0, 0, 400, 600});
    flat.show(path(writePicture("wide.png", viewertest::plainPng(1000, 500))));
    ASSERT_TRUE(loaded(flat));
    auto pic = picture(flat);
    ASSERT_TRUE(pic);
    EXPECT_DOUBLE_EQ(pic->width(), 400);
    EXPECT_DOUBLE_EQ(pic->height(), 200);
    EXPECT_DOUBLE_EQ(pic->x(), 0);
    EXPECT_DOUBLE_EQ(pic->y(), 200);
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::Bitmap>(pic)->smoothing);
    EXPECT_FALSE(myMultiTouch::zoomer2::isRegistered(flat.pictureContainer().get())) << "no gestures here";

    // A second show holds only the second picture; a new area leaves it where it is.
    flat.show(path(writePicture("tall.png", viewertest::plainPng(100, 300))));
    ASSERT_TRUE(loaded(flat));
    ASSERT_EQ(flat.numChildren(), 1);
    ASSERT_EQ(flat.pictureContainer()->numChildren(), 1);
    pic = picture(flat);
    EXPECT_DOUBLE_EQ(pic->height(), 600);
    EXPECT_DOUBLE_EQ(pic->width(), 200);
    flat.setUp(Rect{10, 20, 800, 800});
    EXPECT_DOUBLE_EQ(flat.x(), 10);
    EXPECT_DOUBLE_EQ(pic->width(), 200);
    EXPECT_DOUBLE_EQ(pic->x(), 100);

    // Where the device has multi-touch gestures, the picture zooms and pans.
    platform::Multitouch::setFacts(true, true);
    flat.show(path(writePicture("z.png", viewertest::plainPng(10, 10))));
    ASSERT_TRUE(loaded(flat));
    EXPECT_TRUE(myMultiTouch::zoomer2::isRegistered(flat.pictureContainer().get()));
}

TEST_F(BoxTest, PanoramaFillsTheHeightAndDragsWithinItsRange) {
    auto& pano = box<PanoramaImage>(viewer().panoramaBox());
    pano.setUp(Rect{0, 96, 40, 60});
    pano.show(path(writePicture("pano.png", viewertest::plainPng(300, 50))));
    ASSERT_TRUE(loaded(pano));
    ASSERT_TRUE(pano.inner());
    EXPECT_DOUBLE_EQ(pano.inner()->width(), 360);
    EXPECT_DOUBLE_EQ(pano.inner()->height(), 60);
    EXPECT_DOUBLE_EQ(pano.minX(), -320);
    EXPECT_DOUBLE_EQ(pano.maxX(), 0);

    // Drags move it sideways only, never past its range.
    platform::MouseEvent down(platform::MouseEvent::MOUSE_DOWN);
    pano.inner()->dispatchEvent(down);
    ASSERT_TRUE(pano.dragging());
    for (double x : {-100.0, -1000.0, 500.0}) {
        host->pointerMove(20 + x, 130);
        host->step();
        EXPECT_GE(pano.inner()->x(), -320);
        EXPECT_LE(pano.inner()->x(), 0);
        EXPECT_DOUBLE_EQ(pano.inner()->y(), 0);
    }
    host->pointerUp(20, 130);
    host->step();
    EXPECT_FALSE(pano.dragging());

    // A picture narrower than its area moves within the spare room.
    pano.setUp(Rect{0, 96, 400, 60});
    pano.show(path(writePicture("narrow.png", viewertest::plainPng(100, 50))));
    ASSERT_TRUE(loaded(pano));
    EXPECT_DOUBLE_EQ(pano.minX(), 0);
    EXPECT_DOUBLE_EQ(pano.maxX(), 280);
}

TEST_F(BoxTest, SphereBoxBuildsItsViewFromAStretchedMirroredPicture) {
    auto& sphere = box<SphereImage>(viewer().sphereBox());
    sphere.setUp(Rect{0, 96, 40, 60});
    // Left half red, right half blue: mirrored, the left half of the source is blue.
    auto pic = platform::BitmapData::create(20, 10, false, 0xFFFF0000);
    pic->fillRect(Rect{10, 0, 10, 10}, 0xFF0000FF);
    sphere.show(path(writePicture("s.png", viewertest::png(*pic))));
    ASSERT_TRUE(loaded(sphere));
    ASSERT_TRUE(sphere.sphere());
    EXPECT_EQ(sphere.sourceWidth(), 240);
    EXPECT_EQ(sphere.sourceHeight(), 120);
    EXPECT_DOUBLE_EQ(sphere.sphere()->x(), 20);
    EXPECT_DOUBLE_EQ(sphere.sphere()->y(), 30);
    auto mirrored = SphereImage::sphereSource(*pic, 240);
    EXPECT_EQ(mirrored->getPixel(5, 60), 0x0000FFu);
    EXPECT_EQ(mirrored->getPixel(234, 60), 0xFF0000u);

    // The side is capped, so a huge area never asks for a huge bitmap.
    sphere.setUp(Rect{0, 0, 5000, 3000});
    EXPECT_EQ(sphere.sphereSide(), SphereImage::maxSide);
}

TEST_F(BoxTest, BinaryBoxShowsItsHintCentredWhateverTheTarget) {
    auto& binary = box<BinaryFile>(viewer().binaryBox());
    binary.setUp(Rect{0, 96, 600, 800});
    binary.show(u"/not/there.zip");
    ASSERT_TRUE(binary.hint());
    EXPECT_TRUE(binary.visible());
    EXPECT_DOUBLE_EQ(binary.hint()->x(), (600 - binary.hint()->width()) / 2);
    EXPECT_DOUBLE_EQ(binary.hint()->y(), (800 - binary.hint()->height()) / 2);
    binary.setUp(Rect{0, 96, 1000, 500});
    EXPECT_DOUBLE_EQ(binary.hint()->x(), (1000 - binary.hint()->width()) / 2);
    EXPECT_DOUBLE_EQ(binary.hint()->y(), (500 - binary.hint()->height()) / 2);
}

TEST_F(BoxTest, ANonPictureIsLoggedAndAHiddenLoadPlacesNothing) {
    auto& flat = *viewer().flatBox();
    flat.setUp(Rect{0, 0, 400, 600});
    {
        platform::TraceCapture log;
        flat.show(path(writePicture("fake.jpg", platform::Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'})));
        ASSERT_TRUE(waitFor([&] { return log.contains("Image type is unknown"); }));
        EXPECT_TRUE(flat.visible());
        EXPECT_FALSE(picture(flat));
    }
    {
        platform::TraceCapture log;
        flat.show(u"/no/such/picture.png");
        ASSERT_TRUE(waitFor([&] { return log.contains("Image type is unknown"); }));
    }
    // Hidden while loading: nothing is placed afterwards.
    flat.show(path(writePicture("late.png", viewertest::plainPng(50, 50))));
    flat.hide();
    frames(20);
    EXPECT_FALSE(flat.visible());
    EXPECT_FALSE(picture(flat));
}

TEST_F(BoxTest, SphereDrawsTheFarCellsFarthestFirst) {
    // Each piece of a 240 x 120 source in a colour of its own: 0xFF0000ij.
    auto source = platform::BitmapData::create(240, 120, false, 0xFF000000);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            source->fillRect(Rect{i * 24.0, j * 12.0, 24, 12}, 0xFF000000u | uint32_t(i << 4 | j));
    auto view = BitmapSphere::create(*source);
    const double F = BitmapSphere::focalLength, r = 38, pi = std::numbers::pi;

    // The cells the eye should see, worked out here from the sphere's geometry.
    struct Cell {
        double d;
        int i, j;
        platform::Point tl, tr, bl;
    };
    auto expected = [&](double thetaDeg, double phiDeg) {
        const double t = thetaDeg * pi / 180, p = phiDeg * pi / 180;
        auto turned = [&](int i, int j) {
            const double a = 2 * pi * i / 10, b = pi * j / 10;
            const double x = r * std::cos(a) * std::sin(b), y = r * std::sin(a) * std::sin(b), z = r * std::cos(b);
            return std::array<double, 3>{x * std::cos(t) * std::sin(p) + y * std::sin(t) * std::sin(p) + z * std::cos(p),
                                         -x * std::sin(t) + y * std::cos(t),
                                         -x * std::cos(t) * std::cos(p) - y * std::sin(t) * std::cos(p) + z * std::sin(p)};
        };
        auto project = [&](int i, int j) {
            auto v = turned(i, j);
            return platform::Point{F / (F - v[0]) * v[1], -F / (F - v[0]) * v[2]};
        };
        std::vector<Cell> cells;
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                std::array<double, 3> c{};
                for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
                    for (int k = 0; k < 3; ++k) c[k] += turned(i + di, j + dj)[k] / 4;
                const double d = std::sqrt((F - c[0]) * (F - c[0]) + c[1] * c[1] + c[2] * c[2]);
                if (d >= F) cells.push_back({d, i, j, project(i, j), project(i + 1, j), project(i, j + 1)});
            }
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.d > b.d; });
        return cells;
    };
    for (auto [theta, phi] : {std::pair{180.0, 60.0}, {95.0, 130.0}, {-40.0, 0.0}}) {
        SCOPED_TRACE(std::to_string(theta) + ", " + std::to_string(phi));
        view->render(theta, phi);
        const auto cells = expected(theta, phi);
        const auto& drawn = view->ball()->triangles();
        ASSERT_GT(cells.size(), 20u);
        ASSERT_LT(cells.size(), 80u) << "about the far half";
        ASSERT_EQ(drawn.size(), 2 * cells.size());
        for (size_t n = 0; n < cells.size(); ++n) {
            const auto& c = cells[n];
            const auto& first = drawn[2 * n];
            EXPECT_EQ(first.bitmap->getPixel(0, 0), uint32_t(c.i << 4 | c.j)) << "cell " << n << " is (" << c.i
                                                                              << ", " << c.j << ")";
            EXPECT_EQ(drawn[2 * n + 1].bitmap, first.bitmap);
            // The first triangle: top-left, bottom-left, top-right.
            EXPECT_NEAR(first.corner[0].x, c.tl.x, 1e-9);
            EXPECT_NEAR(first.corner[0].y, c.tl.y, 1e-9);
            EXPECT_NEAR(first.corner[1].x, c.bl.x, 1e-9);
            EXPECT_NEAR(first.corner[2].y, c.tr.y, 1e-9);
        }
    }
}

TEST_F(BoxTest, SphereViewCutsPiecesTurnsClampsAndLocks) {
    auto source = platform::BitmapData::create(240, 120, false, 0xFF336699);
    auto view = BitmapSphere::create(*source);
    EXPECT_EQ(view->radius(), 38);
    EXPECT_EQ(view->pieceWidth(), 24);
    EXPECT_EQ(view->pieceHeight(), 12);
    EXPECT_DOUBLE_EQ(view->backSize(), 164);
    EXPECT_DOUBLE_EQ(view->theta(), 180);
    EXPECT_DOUBLE_EQ(view->phi(), 60);
    // Only the far half is drawn: at most 100 cells, two triangles each.
    const size_t drawn = view->ball()->triangles().size();
    EXPECT_GT(drawn, 0u);
    EXPECT_LE(drawn, 200u);
    EXPECT_EQ(drawn % 2, 0u);
    view->changeBackSize(400);
    EXPECT_DOUBLE_EQ(view->ball()->x(), 200);
    EXPECT_DOUBLE_EQ(view->ball()->y(), 200);
    view->changeBackSize(0);

    // A large view on the stage at the centre of the design, turned by drags.
    view = BitmapSphere::create(*platform::BitmapData::create(2400, 1200, false, 0xFF336699));
    ASSERT_EQ(view->radius(), 381);
    auto holder = platform::Container::create();
    holder->setX(384);
    holder->setY(683);
    holder->addChild(view);
    host->stage().addChild(holder);
    auto at = [&](double dx, double dy) { return std::pair{384 + dx, 683 + dy}; };
    auto press = [&](double dx, double dy) {
        auto [x, y] = at(dx, dy);
        host->pointerDown(x, y);
        host->step();
    };
    auto move = [&](double dx, double dy) {
        auto [x, y] = at(dx, dy);
        host->pointerMove(x, y);
        host->step();
    };
    auto release = [&] {
        host->pointerUp(384, 683);
        host->step();
    };
    press(0, 0);
    ASSERT_TRUE(view->turning());
    move(10, 4);
    EXPECT_DOUBLE_EQ(view->theta(), 185);
    EXPECT_DOUBLE_EQ(view->phi(), 62);
    // Far down stops at 180, further down changes nothing, sideways still turns.
    move(10, 300);
    EXPECT_DOUBLE_EQ(view->phi(), 180);
    move(10, 320);
    EXPECT_DOUBLE_EQ(view->phi(), 180);
    move(50, 320);
    EXPECT_DOUBLE_EQ(view->theta(), 205);
    release();
    // Far up stops at 0.
    press(0, 300);
    move(0, -300);
    EXPECT_DOUBLE_EQ(view->phi(), 0);
    move(0, -320);
    EXPECT_DOUBLE_EQ(view->phi(), 0);
    // Off the drawn sphere the turn ends at once, with the button still down.
    move(0, 900);
    EXPECT_FALSE(view->turning());
    EXPECT_DOUBLE_EQ(view->phi(), 0);
    release();

    // A lock during a drag lets it go on; the next press does not turn.
    press(0, 0);
    view->lock();
    move(4, 0);
    EXPECT_TRUE(view->turning());
    EXPECT_DOUBLE_EQ(view->theta(), 207);
    release();
    EXPECT_FALSE(view->turning());
    press(0, 0);
    EXPECT_FALSE(view->turning());
    release();
    view->destroy();
    EXPECT_TRUE(view->ball()->triangles().empty());
    host->stage().removeChild(holder);
}

TEST_F(BoxTest, LargeJpegsAreDecodedReducedButNeverBelowWhatTheBoxNeeds) {
    const auto big = viewertest::jpeg(*platform::BitmapData::create(1600, 1200, false, 0xFF808080), 80);
    struct Case {
        double need;
        int width;
    } cases[] = {{1, 1600}, {0.6, 1000}, {0.5, 800}, {0.3, 600}, {0.01, 200}};
    for (const auto& c : cases) {
        auto b = PictureLoader::decode(big, [&](int, int) { return c.need; });
        ASSERT_TRUE(b);
        EXPECT_EQ(b->width(), c.width) << c.need;
        EXPECT_GE(b->width(), 1600 * c.need - 1e-9);
    }
    // Other formats come whole.
    auto png = PictureLoader::decode(viewertest::plainPng(400, 300), [](int, int) { return 0.1; });
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width(), 400);
    // The still-picture box asks for its fitted size on the screen.
    auto& flat = *viewer().flatBox();
    flat.setUp(Rect{0, 0, 400, 600});
    flat.show(path(writePicture("big.jpg", big)));
    ASSERT_TRUE(loaded(flat));
    auto bitmap = std::dynamic_pointer_cast<platform::Bitmap>(picture(flat));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->bitmapData->width(), 400);
    EXPECT_DOUBLE_EQ(bitmap->width(), 400);
    EXPECT_DOUBLE_EQ(bitmap->height(), 300);
}

TEST_F(BoxTest, BitmapQuadsFillTheirAreaWithTheMappedPicture) {
    // Left half red, right half blue, mapped onto a quadrilateral in two triangles. (A bitmap
    // with alpha goes through the rasteriser's own path, an opaque one straight to the pixels.)
    for (bool transparent : {false, true}) {
        auto piece = platform::BitmapData::create(20, 10, transparent, 0xFFFF0000);
        piece->fillRect(Rect{10, 0, 10, 10}, 0xFF0000FF);
        auto mesh = platform::BitmapTriangles::create();
        mesh->drawBitmapQuad(piece, {10, 10}, {90, 10}, {90, 50}, {10, 50});
        ASSERT_EQ(mesh->triangles().size(), 2u);
        EXPECT_TRUE(mesh->hitContent(50, 30));
        EXPECT_FALSE(mesh->hitContent(5, 30));
        auto holder = platform::Container::create();
        holder->addChild(mesh);
        for (double scale : {1.0, 0.2}) {  // 0.2: read from a reduced copy
            auto target = platform::BitmapData::create(100, 60, false, 0xFF000000);
            platform::drawInto(*target, *holder, platform::Matrix{scale, 0, 0, scale, 0, 0});
            auto at = [&](double x, double y) { return target->getPixel(int(x * scale), int(y * scale)); };
            EXPECT_EQ(at(20, 30), 0xFF0000u) << scale;
            EXPECT_EQ(at(80, 30), 0x0000FFu) << scale;
            EXPECT_EQ(at(5, 30), 0x000000u) << scale;
            EXPECT_EQ(at(95, 55), 0x000000u) << scale;
            // No seam along the cut between the triangles.
            for (int x = 12; x < 88; x += 4) EXPECT_NE(at(x, 10 + (90 - x) * 0.5) & 0xFFFFFF, 0u) << x;
        }
        if (!transparent) continue;
        // A triangle without area draws nothing and hits nothing.
        mesh->clear();
        mesh->drawBitmapQuad(piece, {10, 10}, {10, 10}, {10, 10}, {10, 10});
        auto target = platform::BitmapData::create(20, 20, false, 0xFF000000);
        platform::drawInto(*target, *holder, platform::Matrix{});
        EXPECT_EQ(target->getPixel(10, 10), 0u);
    }
}
