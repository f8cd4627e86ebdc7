/*
 * Fits a fixed design onto whatever screen it meets and keeps named objects anchored to the real
 * edges. A poll measures the stage in pixels, turns that into a visible area in design units, and
 * hands the differences to the anchored items when the size is new. On some screens it also draws
 * bars at the top and bottom, coloured like the content beside them, and fits the design into what
 * is left. Rules pair a name with an anchoring; they are matched against the display tree when
 * added and against each clip that joins later. setUp must come before add, because it clears the
 * rules.
 */
#include "app/stageManager/StageManager.h"

#include <cmath>
#include <limits>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/stageManager/StageItem.h"
#include "app/stageManager/StageOption.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Clip.h"
#include "platform/render/Renderer.h"
#include "platform/system/Clock.h"
#include "platform/system/Timer.h"

namespace stageManager {

using platform::Container;
using platform::Rect;
using platform::Stage;
using platform::String;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTopBand = StageManager::notchBarHeight / 3;  // 65 - 43.333...

// NaN marks a value not yet known. It equals nothing, so the first check cannot mistake the screen
// for one already measured. The deltas are visible size minus design size, in design units, and
// half of each lies on either side of the design.
struct State {
    std::shared_ptr<Stage> stage;
    double designWidth = kNaN, designHeight = kNaN;
    double debugWidth = 0, debugHeight = 0;
    double visibleWidth = 0, visibleHeight = 0;
    double widthDelta = 0, heightDelta = 0;
    double widthScale = kNaN, heightScale = kNaN;
    double scaleFactor = 0;
    double topMargin = 0;
    double lastScreenWidth = kNaN, lastScreenHeight = kNaN;
    double lastPixelWidth = kNaN, lastPixelHeight = kNaN;
    String lastFittedSize;
    double lastFittedWidth = -1, lastFittedHeight = -1;
    bool recheckPending = false;
    bool forcedChecking = true;
    bool rotationListening = false;
    double pollInterval = 0;
    std::shared_ptr<Container> topBar, bottomBar;
    double topBarFillHeight = 0;
    uint32_t lastTopColour = 0, lastBottomColour = 0;
    platform::ListenerHandle addedListener;
    std::vector<StageOption> rules;
    std::vector<std::shared_ptr<StageItem>> items;
    bool locked = false;
    platform::TimerId pollTimer = 0;
    uint64_t generation = 0;  // a poll queued for an earlier set-up does nothing
};

State& state() {
    static State s;
    return s;
}

// Halves go up for negative numbers too: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
double roundHalfUp(double v) {
    return std::floor(v + 0.5);
}

}  // namespace

StageEventDispatcher& StageManager::eventDispatcher() {
    static auto* dispatcher =
        new std::shared_ptr<StageEventDispatcher>(std::make_shared<StageEventDispatcher>());
    return **dispatcher;
}

void StageManager::setUp(std::shared_ptr<Stage> stage, double debugWidth, double debugHeight,
                         bool rotationListening, bool resolutionControll, platform::DisplayObject*) {
    auto& s = state();
    // A second set-up replaces the first one's poll and listener.
    if (s.pollTimer) platform::clearInterval(s.pollTimer);
    if (s.stage) s.stage->removeEventListener(s.addedListener);
    s.pollTimer = 0;
    s.addedListener = {};
    ++s.generation;

    s.pollInterval = (DevicePrefrence::isIOS() || DevicePrefrence::isItPC()) ? 30 : 1000;
    s.stage = std::move(stage);
    s.rules.clear();
    dropItems();
    if (resolutionControll) throw platform::TextError(u"activateResolutionControll is not working yet.");
    // With no stage the manager stays not set up, and no poll or listener is started.
    if (!s.stage) return;
    s.debugWidth = debugWidth;
    s.debugHeight = debugHeight;
    s.designWidth = s.stage->stageWidth();
    s.designHeight = s.stage->stageHeight();
    s.rotationListening = rotationListening;
    // The first fitting runs before the listener is attached, so clips added later are placed with
    // real numbers.
    check(true);
    s.addedListener = s.stage->addEventListener(
        platform::Event::ADDED, [](platform::Event& e) { onAdded(e); }, false, 1);
    uint64_t generation = s.generation;
    platform::callLater([generation] {
        if (state().generation == generation) poll();
    });
    s.pollTimer = platform::setInterval([] { poll(); }, s.pollInterval);
}

bool StageManager::isSatUp() {
    return state().stage != nullptr;
}

void StageManager::StopControllStageSize(bool status) {
    platform::trace("Stop controlling stage size");
    state().forcedChecking = !status;
}

void StageManager::deactiveRotationListening() {}

Rect StageManager::stageRect() {
    auto& s = state();
    return {0, s.topMargin, s.visibleWidth, s.visibleHeight};
}

// The design sits centred, so the visible area starts at a negative offset: a heightDelta of 178
// puts its top at -89, before the top margin is added.
Rect StageManager::stageVisibleArea() {
    auto& s = state();
    return {-s.widthDelta / 2, -s.heightDelta / 2 + s.topMargin, s.visibleWidth, s.visibleHeight};
}

Rect StageManager::stageOldRect() {
    auto& s = state();
    return {0, 0, s.designWidth, s.designHeight};
}

Rect StageManager::stageDelta() {
    auto& s = state();
    return {0, s.topMargin / 2, s.widthDelta, s.heightDelta};
}

double StageManager::stageScaleFactor() {
    return state().scaleFactor;
}

// True while a top bar exists, whether it was made for a notch or for a status bar.
bool StageManager::isIphoneX() {
    return state().topBar != nullptr;
}

double StageManager::iPhoneXExtra() {
    return state().topBar ? notchBarHeight : 0;
}

void StageManager::poll() {
    auto& s = state();
    if (!s.stage || !DevicePrefrence::isApplicationActive()) return;
    // An unforced check acts only on a changed screen size. With forcedChecking off the second
    // call is unforced as well, and on an unchanged screen it just refreshes the bars.
    if (s.rotationListening) check(false);
    check(s.forcedChecking);
}

void StageManager::check(bool forced) {
    auto& s = state();
    if (!s.stage || !DevicePrefrence::isApplicationActive()) return;
    Stage& stage = *s.stage;
    const double screenWidth = stage.fullScreenWidth, screenHeight = stage.fullScreenHeight;
    if (screenWidth == s.lastScreenWidth && screenHeight == s.lastScreenHeight && !forced) {
        refreshBars();
        return;
    }
    // Once a fitting has left a delta, a device past the starting window is no longer measured and
    // the last pixel size is used again.
    const bool mayMeasure = (s.widthDelta == 0 && s.heightDelta == 0) ||
                            platform::Clock::now() < remeasureWindowMs || DevicePrefrence::isItPC();
    double pixelWidth, pixelHeight;
    if (mayMeasure && (!DevicePrefrence::isFullScreen() || forced || s.recheckPending)) {
        sendNotice(StageManagerEvent::STAGE_RESIZING, {-s.widthDelta / 2, -s.heightDelta / 2, kNaN, kNaN});
        s.lastScreenWidth = screenWidth;
        s.lastScreenHeight = screenHeight;
        // The stage reports its size in pixels only while it does not scale, so the mode is
        // switched just for the two readings.
        stage.setScaleMode(platform::ScaleMode::NoScale);
        pixelWidth = stage.stageWidth();
        pixelHeight = stage.stageHeight();
        stage.setScaleMode(platform::ScaleMode::ShowAll);
        if (pixelWidth == 0 || pixelHeight == 0) {
            platform::trace(u"StageManager: the stage measures " + platform::number::toString(pixelWidth) +
                            u" x " + platform::number::toString(pixelHeight) + u" pixels; nothing is fitted");
            return;
        }
        if (forced && (pixelWidth != screenWidth || pixelHeight != screenHeight)) s.recheckPending = true;
    } else {
        pixelWidth = s.lastPixelWidth;
        pixelHeight = s.lastPixelHeight;
    }
    // Written as a negation so that NaN is caught as well as zero.
    if (!(pixelWidth > 0) || !(pixelHeight > 0)) return;  // never measured yet
    s.lastPixelWidth = pixelWidth;
    s.lastPixelHeight = pixelHeight;
    // A debug size replaces the measured one for the fitting, but the measured one still decides
    // below whether the size counts as new.
    if (s.debugWidth != 0 && s.debugHeight != 0) {
        fit(s.debugWidth, s.debugHeight);
    } else {
        fit(pixelWidth, pixelHeight);
    }
    // The same numbers write the same text: only new ones are written out to compare.
    if (pixelWidth == s.lastFittedWidth && pixelHeight == s.lastFittedHeight) return;
    s.lastFittedWidth = pixelWidth;
    s.lastFittedHeight = pixelHeight;
    String size = platform::number::toString(pixelWidth) + u"," + platform::number::toString(pixelHeight);
    if (size != s.lastFittedSize) {
        s.lastFittedSize = size;
        // Items move before the notice goes out, so its listeners find objects in their new
        // places.
        replaceAllItems();
        sendNotice(StageManagerEvent::STAGE_RESIZED,
                   {-s.widthDelta / 2, -s.heightDelta / 2, pixelWidth, pixelHeight});
    }
}

// The smaller ratio wins so that the whole design shows. A 640 x 960 design on 720 x 1280 has
// ratios 1.125 and 1.333; at 1.125 the visible area is 640 x 1138, giving deltas of 0 and 178 and
// a heightScale of about 1.185.
void StageManager::fit(double w, double h, bool inner, double topMargin) {
    auto& s = state();
    s.topMargin = topMargin;
    s.scaleFactor = std::min(w / s.designWidth, h / s.designHeight);
    s.visibleWidth = roundHalfUp(w / s.scaleFactor);
    s.visibleHeight = roundHalfUp(h / s.scaleFactor);
    s.widthDelta = s.visibleWidth - s.designWidth;
    s.heightDelta = s.visibleHeight - s.designHeight;
    s.widthScale = s.visibleWidth / s.designWidth;
    s.heightScale = s.visibleHeight / s.designHeight;

    // The inner call only recomputes the numbers for the space between the bars; this return keeps
    // it from making bars again.
    if (inner || !(DebugIPhoneX || DevicePrefrence::isIOS())) return;
    const double vw = s.visibleWidth, vh = s.visibleHeight;
    if (vw / vh > 2) return;  // a wide landscape keeps whatever bars it has
    // Taken now because the inner fit below changes the deltas, while the bars belong at the edges
    // of the full screen.
    const Rect visible = stageVisibleArea();
    if (vh / vw > 2) {
        // Tall screen: the notch at the top, the home indicator at the bottom.
        if (!s.topBar) s.topBar = Container::create();
        s.topBar->graphics().clear();
        s.lastTopColour = topColour(kTopBand);
        s.topBarFillHeight = notchBarHeight + barEdgeMargin + 2;
        fillBar(*s.topBar, s.lastTopColour, -barEdgeMargin, s.topBarFillHeight);
        s.topBar->setX(visible.x);
        s.topBar->setY(visible.y);
        if (!s.bottomBar) s.bottomBar = Container::create();
        s.bottomBar->graphics().clear();
        s.lastBottomColour = bottomColour();
        fillBar(*s.bottomBar, s.lastBottomColour, -2, bottomBarHeight + barEdgeMargin);
        s.bottomBar->setX(visible.x);
        s.bottomBar->setY(visible.bottom() - bottomBarHeight);
        s.stage->addChild(s.topBar);
        s.stage->addChild(s.bottomBar);
        // The sizes passed are already in design units. With a visible area of 640 x 1387 and a
        // notchBarHeight of 65, the height becomes 1387 - 130 + 21.67, about 1278.67, and the
        // content starts 21.67 lower.
        fit(vw, vh - 2 * notchBarHeight + kTopBand, true, kTopBand);
    } else if (DebugIPhoneX || (s.heightDelta > statusBarHeight && !DevicePrefrence::isFullScreen())) {
        // Status bar. It reaches the stage with the next addition to the display tree.
        if (s.bottomBar) {
            Obj::remove(s.bottomBar.get());
            s.bottomBar = nullptr;
        }
        if (!s.topBar) s.topBar = Container::create();
        s.topBar->graphics().clear();
        s.lastTopColour = topColour(statusBarHeight);
        s.topBarFillHeight = statusBarHeight + barEdgeMargin + 2;
        fillBar(*s.topBar, s.lastTopColour, -barEdgeMargin, s.topBarFillHeight);
        s.topBar->setX(visible.x);
        s.topBar->setY(visible.y);
        fit(vw, vh - statusBarHeight, true, statusBarHeight);
    } else {
        Obj::remove(s.topBar.get());
        Obj::remove(s.bottomBar.get());
        s.topBar = nullptr;
        s.bottomBar = nullptr;
    }
}

// The bar runs past both sides of the visible area by barEdgeMargin; its own x of 0 lies on the
// left edge.
void StageManager::fillBar(Container& bar, uint32_t colour, double y, double height) {
    auto& g = bar.graphics();
    g.clear();
    g.beginFill(colour, 1);
    g.drawRect(-barEdgeMargin, y, state().visibleWidth + 2 * barEdgeMargin, height);
    g.endFill();
}

// Finds one colour for a strip of the stage by shrinking the strip into a single pixel: the matrix
// maps x to 0 and x + w to 1, and likewise for y. An empty strip gives the stage's background.
uint32_t StageManager::bandColour(double x, double y, double w, double h) {
    auto& s = state();
    const uint32_t background = s.stage->color & 0xFFFFFF;
    if (!(w > 0) || !(h > 0)) return background;
    platform::BitmapData pixel(1, 1, false, 0xFF000000 | background);
    // The bars are left out: they show the colour of what lies next to them, not their own.
    bool topShown = s.topBar && s.topBar->visible(), bottomShown = s.bottomBar && s.bottomBar->visible();
    if (s.topBar) s.topBar->setVisible(false);
    if (s.bottomBar) s.bottomBar->setVisible(false);
    platform::drawInto(pixel, *s.stage, platform::Matrix{1 / w, 0, 0, 1 / h, -x / w, -y / h});
    if (s.topBar) s.topBar->setVisible(topShown);
    if (s.bottomBar) s.bottomBar->setVisible(bottomShown);
    uint32_t colour = pixel.getPixel(0, 0) & 0xFFFFFF;
    const uint32_t r = colour >> 16, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    // Near-black is lifted only when all three channels are dark: 0x101010 becomes 0x323232, while
    // 0x100040 stays. No channel can carry into the next, as the largest sum is 0x32 + 0x22 =
    // 0x54.
    if (r < 0x33 && g < 0x33 && b < 0x33) colour += 0x222222;
    return colour;
}

uint32_t StageManager::topColour(double bandHeight) {
    auto& s = state();
    return bandColour(-s.widthDelta / 2, -s.heightDelta / 2 + bandHeight, s.visibleWidth, bandHeight);
}

// Samples the strip directly above the bottom bar, as tall as the bar itself.
uint32_t StageManager::bottomColour() {
    auto& s = state();
    return bandColour(-s.widthDelta / 2, s.designHeight + s.heightDelta / 2 - 2 * bottomBarHeight,
                      s.visibleWidth, bottomBarHeight);
}

void StageManager::refreshBars() {
    auto& s = state();
    if (s.topBar) {
        uint32_t colour = topColour(kTopBand);
        // Redrawn only when the colour changed, since the poll comes here often.
        if (colour != s.lastTopColour) fillBar(*s.topBar, colour, -barEdgeMargin, s.topBarFillHeight);
        s.lastTopColour = colour;
    }
    if (s.bottomBar) {
        uint32_t colour = bottomColour();
        if (colour != s.lastBottomColour) fillBar(*s.bottomBar, colour, -2, bottomBarHeight + barEdgeMargin);
        s.lastBottomColour = colour;
    }
}

void StageManager::onAdded(platform::Event& e) {
    auto& s = state();
    if (!s.stage) return;
    if (auto* clip = dynamic_cast<platform::Clip*>(e.target())) {
        // Only the added clip itself is tested here, not its children, and this happens even while
        // the manager is locked.
        testObject(clip->sharedAs<platform::DisplayObject>());
        replaceAllItems();
    }
    // The bars stay in front of everything added.
    auto top = s.topBar, bottom = s.bottomBar;
    if (top) s.stage->addChild(top);
    if (bottom) s.stage->addChild(bottom);
}

void StageManager::add(const String& name, int32_t XPose, int32_t YPose, bool resizeX, bool resizeY) {
    auto& s = state();
    s.rules.emplace_back(name, XPose, YPose, resizeX, resizeY);
    // The rule is kept while locked, so many rules can be added and then served by the single scan
    // in unLock.
    if (s.locked) return;
    scan(s.stage);
    replaceAllItems();
}

void StageManager::lock() {
    state().locked = true;
}

void StageManager::unLock() {
    auto& s = state();
    s.locked = false;
    scan(s.stage);
    replaceAllItems();
}

void StageManager::scan(const std::shared_ptr<platform::DisplayObject>& object) {
    auto* container = dynamic_cast<Container*>(object.get());
    if (!container) return;  // only containers anchor
    testObject(object);
    const auto children = container->children();
    for (const auto& child : children) scan(child);
}

void StageManager::testObject(const std::shared_ptr<platform::DisplayObject>& object) {
    auto& s = state();
    if (!object) return;
    const String& name = object->name();
    // The runtime's automatic instance names begin with "insta".
    if (name.empty() || name.starts_with(u"insta")) return;
    // Asked once, before the loop, so two rules with the same name each give the object an item.
    if (!StageItem::isNew(object.get())) return;
    const auto rules = s.rules;
    for (const auto& rule : rules) {
        if (rule.name != name) continue;
        auto item = std::make_shared<StageItem>(object, rule);
        // The item holds this listener, so a shared pointer would make it keep itself alive.
        std::weak_ptr<StageItem> weak = item;
        item->addEventListener(platform::Event::REMOVED_FROM_STAGE, [weak](platform::Event&) {
            auto gone = weak.lock();
            if (!gone) return;
            // Forgetting the object lets it be anchored afresh if it returns to the stage. The
            // locked pointer keeps the item alive while the list lets go of it.
            StageItem::remove(*gone);
            std::erase(state().items, gone);
        });
        s.items.push_back(std::move(item));
    }
}

void StageManager::replaceAllItems() {
    auto& s = state();
    // Nothing is fitted yet: the design positions stand until the first fitting.
    if (!std::isfinite(s.widthScale) || !std::isfinite(s.heightScale)) return;
    // Walks a copy, because moving an object may lead to an item being dropped from the list.
    const auto items = s.items;
    for (const auto& item : items)
        item->resetPose(s.widthDelta, s.heightDelta, s.widthScale, s.heightScale, s.topMargin);
}

void StageManager::dropItems() {
    auto& s = state();
    // Clearing the list alone would leave the objects known to StageItem, and isNew would then
    // refuse them.
    for (const auto& item : s.items) StageItem::remove(*item);
    s.items.clear();
}

void StageManager::sendNotice(const char16_t* type, Rect r) {
    // The poll sends its notice every turn; an event no one listens for is not made.
    if (!eventDispatcher().willTrigger(type)) return;
    StageManagerEvent e(type, r);
    eventDispatcher().dispatchEvent(e);
}

void StageManager::resetForTests() {
    auto& s = state();
    if (s.pollTimer) platform::clearInterval(s.pollTimer);
    if (s.stage) s.stage->removeEventListener(s.addedListener);
    Obj::remove(s.topBar.get());
    Obj::remove(s.bottomBar.get());
    // The count carries over the reset. Starting again at 0, the next setUp would reach 1 and a
    // poll still queued from the first set-up would take itself for current.
    uint64_t generation = s.generation + 1;
    dropItems();
    StageItem::forgetAll();
    s = State{};
    s.generation = generation;
    DebugIPhoneX = false;
    eventDispatcher().removeAllEventListeners();
}

}  // namespace stageManager
