#include "main/DemoScene.h"

#include "platform/display/Clip.h"
#include "platform/events/InputEvents.h"

namespace velandra {

using namespace platform;

namespace {

// Calm palette: pale sky, soft greens, warm sun, mint and peach for the button.
constexpr uint32_t kBackground = 0xFFF8EE;
constexpr uint32_t kSkyTop = 0xCFE8F7;
constexpr uint32_t kSkyBottom = 0xFFF8EE;
constexpr uint32_t kHillBack = 0xCDEBC5;
constexpr uint32_t kHillFront = 0xA8D8A0;
constexpr uint32_t kSun = 0xFFD66B;
constexpr uint32_t kSunGlow = 0xFFF1C2;
constexpr uint32_t kCloud = 0xFFFFFF;
constexpr uint32_t kButtonColours[] = {0x7CC6A4, 0xF7A98B, 0x8DB8E8};
constexpr double kButtonW = 420, kButtonH = 128;

GradientFill verticalGradient(double x, double y, double w, double h, uint32_t top, uint32_t bottom) {
    GradientFill g;
    g.colors = {top, bottom};
    g.alphas = {1, 1};
    g.ratios = {0, 255};
    // The unit box spans 1638.4 units; rotate it to run top to bottom over the rectangle.
    Matrix m;
    m.scale(h / 1638.4, w / 1638.4);
    m.rotate(M_PI / 2);
    m.translate(x + w / 2, y + h / 2);
    g.matrix = m;
    return g;
}

std::shared_ptr<Shape> sun() {
    auto s = Shape::create();
    auto& g = s->graphics();
    g.beginFill(kSunGlow, 0.55);
    g.drawCircle(0, 0, 92);
    g.endFill();
    g.beginFill(kSun);
    g.drawCircle(0, 0, 70);
    g.endFill();
    return s;
}

std::shared_ptr<Shape> cloud() {
    auto s = Shape::create();
    auto& g = s->graphics();
    g.beginFill(kCloud, 0.95);
    g.drawRoundRect(-110, -20, 220, 60, 60);
    g.endFill();
    g.beginFill(kCloud, 0.95);
    g.drawCircle(-40, -22, 42);
    g.endFill();
    g.beginFill(kCloud, 0.95);
    g.drawCircle(30, -30, 52);
    g.endFill();
    return s;
}

// A looping timeline of one placed child with two tweened keyframe spans.
std::shared_ptr<Clip> tweenClip(std::function<std::shared_ptr<DisplayObject>()> make, const String& name,
                                KeyFrame a, KeyFrame b, int frames) {
    auto t = std::make_shared<Timeline>();
    t->totalFrames = frames;
    Placement p;
    p.depth = 1;
    p.firstFrame = 1;
    p.lastFrame = frames;
    p.name = name;
    p.make = std::move(make);
    KeyFrame back = a;
    a.frame = 1;
    a.tween = true;
    b.frame = frames / 2 + 1;
    b.tween = true;
    back.frame = frames;
    p.keys = {a, b, back};
    t->placements.push_back(std::move(p));
    auto clip = Clip::create();
    clip->setTimeline(t);
    return clip;
}

void paintButton(Container& button, int colourIndex) {
    auto& g = button.graphics();
    g.clear();
    g.beginFill(0x000000, 0.08);  // soft shadow
    g.drawRoundRect(-kButtonW / 2, -kButtonH / 2 + 8, kButtonW, kButtonH, kButtonH);
    g.endFill();
    g.beginFill(kButtonColours[colourIndex % 3]);
    g.drawRoundRect(-kButtonW / 2, -kButtonH / 2, kButtonW, kButtonH, kButtonH);
    g.endFill();
    g.beginFill(0xFFFFFF);  // a play mark
    g.moveTo(-18, -30);
    g.lineTo(34, 0);
    g.lineTo(-18, 30);
    g.lineTo(-18, -30);
    g.endFill();
}

}  // namespace

std::shared_ptr<DemoScene> buildDemoScene(Stage& stage) {
    stage.color = kBackground;
    stage.frameRate = 30;
    auto scene = std::make_shared<DemoScene>();
    scene->root = Container::create();
    scene->root->setName(u"demo");
    stage.addChild(scene->root);

    // Sky, hills and ground reach well past the design edges, so a wider or taller surface
    // shows more of the same landscape in its spare room.
    constexpr double kBleed = 750;
    auto sky = Shape::create();
    sky->graphics().beginGradientFill(
        verticalGradient(-kBleed, 0, kDesignWidth + 2 * kBleed, 900, kSkyTop, kSkyBottom));
    sky->graphics().drawRect(-kBleed, -kBleed, kDesignWidth + 2 * kBleed, 900 + kBleed);
    sky->graphics().endFill();
    scene->root->addChild(sky);

    auto sunClip = tweenClip(sun, u"sunDisc", {1, 560, 260, 1, 1, 0, 1, true},
                             {1, 560, 230, 1.08, 1.08, 0, 1, true}, 60);
    sunClip->setName(u"sun");
    scene->root->addChild(sunClip);

    auto cloudClip = tweenClip(cloud, u"cloudPuff", {1, 170, 330, 1, 1, 0, 1, true},
                               {1, 300, 320, 1, 1, 0, 0.85, true}, 120);
    cloudClip->setName(u"cloud");
    scene->root->addChild(cloudClip);

    auto hills = Shape::create();
    for (double x : {-1300.0, -200.0, 900.0}) {
        hills->graphics().beginFill(kHillBack);
        hills->graphics().drawEllipse(x, 760, 800, 420);
        hills->graphics().endFill();
    }
    for (double x : {-850.0, 300.0, 1350.0}) {
        hills->graphics().beginFill(kHillBack);
        hills->graphics().drawEllipse(x, 800, 700, 380);
        hills->graphics().endFill();
    }
    for (double x : {-1350.0, -150.0, 1050.0}) {
        hills->graphics().beginFill(kHillFront);
        hills->graphics().drawEllipse(x, 900, 1050, 400);
        hills->graphics().endFill();
    }
    scene->root->addChild(hills);

    auto ground = Shape::create();
    ground->graphics().beginFill(kBackground);
    ground->graphics().drawRect(-kBleed, 1060, kDesignWidth + 2 * kBleed, kDesignHeight - 1060 + kBleed);
    ground->graphics().endFill();
    scene->root->addChild(ground);

    scene->button = Container::create();
    scene->button->setName(u"button");
    scene->button->buttonMode = true;
    scene->button->setX(kDesignWidth / 2);
    scene->button->setY(1180);
    paintButton(*scene->button, 0);
    std::weak_ptr<DemoScene> weak = scene;
    scene->button->addEventListener(MouseEvent::CLICK, [weak](Event&) {
        if (auto s = weak.lock()) paintButton(*s->button, ++s->taps);
    });
    scene->root->addChild(scene->button);
    return scene;
}

}  // namespace velandra
