/*
 * Shows a list of media one item at a time, picking a display box or a video player by the item's
 * type. onConstructed binds the artwork's parts and registers the instance, which the static
 * operations reach through ME(). show keeps the list and calls goTo, which clears the viewer, sets
 * the arrows and passes the item to loadItem; that goes to showItem directly, or by way of a
 * download whose end listenTo waits for. layout assigns the arrows their roles, so it has to run
 * before goTo. closeViewer ends a showing but keeps the instance for the next one.
 */
#include "app/darkBox/DarkBox.h"

#include <algorithm>

#include "app/AnimData.h"
#include "app/DeviceImage.h"
#include "app/DevicePrefrence.h"
#include "app/FileManager.h"
#include "app/MouseDrag.h"
#include "app/Obj.h"
#include "app/TextPutter.h"
#include "app/appManager/displayContentElemets/LightImage.h"
#include "app/appManager/displayContentElemets/TitleText.h"
#include "app/darkBox/BinaryFile.h"
#include "app/darkBox/FlatImage.h"
#include "app/darkBox/PanoramaImage.h"
#include "app/darkBox/SphereImage.h"
#include "app/netManager/urlSaver/URLSaverEvent.h"
#include "app/permissionControlManifestDiscriptor/PermissionControl.h"
#include "app/stageManager/StageManager.h"
#include "platform/codec/Image.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/system/Application.h"
#include "platform/system/ClassRegistry.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/Timer.h"

namespace darkBox {

using platform::DisplayObject;
using platform::Event;
using platform::MouseEvent;
using platform::Rect;
using platform::String;
using stageManager::StageManager;

namespace {

// The viewer's artwork classes, and the image element that pop-ups place in theirs (this
// file is always linked, so the registrations always run).
const bool registered = [] {
    // The video box has no entry in this list; findBoxes asks the registry for it by name instead
    // of by C++ type.
    auto& r = platform::ClassRegistry::instance();
    r.add<DarkBox>(u"darkBox.DarkBox");
    r.add<FlatImage>(u"darkBox.FlatImage");
    r.add<PanoramaImage>(u"darkBox.PanoramaImage");
    r.add<SphereImage>(u"darkBox.SphereImage");
    r.add<BinaryFile>(u"darkBox.BinaryFile");
    r.addAbstract<DefaultImage>(u"darkBox.DefaultImage");
    r.add<appManager::displayContentElemets::LightImage>(u"appManager.displayContentElemets.LightImage");
    r.add<appManager::displayContentElemets::Image>(u"appManager.displayContentElemets.Image");
    // The viewer's title line: a title element with no behaviour of its own.
    r.add<appManager::displayContentElemets::TitleText>(u"TitleTextDarkBox");
    return true;
}();

// Created at first use and not destroyed at exit, so the order in which statics are torn down does
// not matter.
platform::files::Path& savedFile() {
    static auto* p = new platform::files::Path();
    return *p;
}

// Independent of any one viewer: setUp fills them even when none exists yet, and layout, show and
// the click and swipe handlers read them later.
struct Settings {
    String noNetHintText = u"No Internet Connection Available";
    String noImageHereText;
    DarkBox::Callback downloadFunction;
    bool titleInFullLine = false;
    bool rightToLeft = true;
    uint32_t swipeId = 0;  // names no registration
    // Once set, it keeps a second setUp from adding another resize listener.
    platform::ListenerHandle resize;
};

Settings& settings() {
    static auto* s = new Settings();
    return *s;
}

// The weak pointer tells whether the viewer is alive, the raw one is what ME() hands out. Each
// constructed viewer overwrites both, so the newest is the one in use.
std::weak_ptr<DarkBox> gME;
DarkBox* gMERaw = nullptr;

void handCursor(const std::shared_ptr<DisplayObject>& o) {
    if (auto* box = dynamic_cast<platform::Container*>(o.get())) box->buttonMode = true;
}

// Both switches are needed: mouseEnabled covers the object itself, mouseChildren what lies inside
// it.
void setMouse(DisplayObject* o, bool on) {
    if (auto* io = dynamic_cast<platform::InteractiveObject*>(o)) io->mouseEnabled = on;
    if (auto* box = dynamic_cast<platform::Container*>(o)) box->mouseChildren = on;
}

// An object that is not interactive counts as taking the mouse. For the viewer this tells open
// from closing: closeViewer turns the mouse off at once, while visible() stays true until the fade
// has ended.
bool takesMouse(const DisplayObject* o) {
    auto* io = dynamic_cast<const platform::InteractiveObject*>(o);
    return !io || io->mouseEnabled;
}

}  // namespace

DarkBox::DarkBox() = default;

DarkBox::~DarkBox() {
    // The key listener captures this, so it must not outlive the viewer.
    platform::Application::instance().removeEventListener(keyHandle_);
    // A newer viewer may have taken the place already, and its registration has to stay.
    if (gMERaw == this) gMERaw = nullptr;
}

DarkBox* DarkBox::ME() {
    return gME.expired() ? nullptr : gMERaw;
}

void DarkBox::onConstructed() {
    // 1.
    gME = sharedAs<DarkBox>();
    gMERaw = this;
    banner_ = Obj::get(u"banner_mc", this);
    titleMC_ = Obj::get<platform::Container>(u"title_mc", this);
    close_ = Obj::get(u"close_mc", this);
    download_ = Obj::get(u"download_mc", this);
    next_ = Obj::get(u"next_mc", this);
    prev_ = Obj::get(u"prev_mc", this);
    back_ = Obj::get(u"back_mc", this);
    wait_ = Obj::get(u"wait_mc", this);
    percent_ = Obj::get(u"percent_mc", this);
    // The names are gathered so that one error lists every missing part.
    String missing;
    const std::pair<const char16_t*, bool> required[] = {
        {u"banner_mc", !!banner_},     {u"title_mc", !!titleMC_}, {u"close_mc", !!close_},
        {u"download_mc", !!download_}, {u"next_mc", !!next_},     {u"prev_mc", !!prev_},
        {u"back_mc", !!back_},         {u"wait_mc", !!wait_},     {u"percent_mc", !!percent_}};
    for (auto& [name, found] : required)
        if (!found) missing += String(missing.empty() ? u"" : u", ") + name;
    if (!missing.empty())
        throw platform::TextError(u"The media viewer (darkBox.DarkBox) needs these parts: " + missing +
                                  u"\n\n");
    // The field named text_txt wins, otherwise the first text field directly inside the title.
    // Having neither is no error; a title that is not a TitleText then stays blank.
    titleField_ = Obj::get<platform::TextField>(u"text_txt", titleMC_.get());
    if (!titleField_)
        for (auto& c : titleMC_->children())
            if ((titleField_ = std::dynamic_pointer_cast<platform::TextField>(c))) break;

    // 2.
    handCursor(download_);
    // The function is looked up at the click, so a later setUp can change it without a new
    // listener.
    download_->addEventListener(MouseEvent::CLICK, [](Event&) {
        if (auto f = settings().downloadFunction) f();
    });
    // 3.
    wait_->setVisible(false);
    percent_->setVisible(false);
    // The watermark is optional and lies in the artwork as decoration, so it must let presses
    // through to what is under it.
    if (auto mark = Obj::get(u"Watermarkdark_mc", this)) setMouse(mark.get(), false);
    // 4.
    for (const char16_t* name : {u"AutoQ_mc", u"HQ_mc", u"MQ_mc", u"LQ_mc"}) {
        auto q = Obj::get<platform::Clip>(name, this);
        // Each quality button is optional, so qualities_ holds from none to four clips.
        if (!q) continue;
        handCursor(q);
        q->stop();
        // The clip owns this listener, so a strong pointer inside it would keep the clip alive
        // through itself.
        std::weak_ptr<platform::Clip> weak = q;
        q->addEventListener(MouseEvent::CLICK, [this, weak](Event&) {
            if (auto b = weak.lock()) chooseQuality(b.get());
        });
        q->setVisible(false);
        qualities_.push_back(q);
    }
    resetQualities();
    // 5.
    handCursor(close_);
    close_->addEventListener(MouseEvent::CLICK, [this](Event&) { closeViewer(); });
    back_->addEventListener(MouseEvent::MOUSE_DOWN, [this](Event&) { pressTime_ = platform::Clock::now(); });
    back_->addEventListener(MouseEvent::MOUSE_UP, [this](Event&) {
        // Only a short tap on the backdrop closes the viewer. Each release sets the time to -1, so
        // a later release without a press of its own on the backdrop does not close it.
        if (pressTime_ >= 0 && platform::Clock::now() - pressTime_ < quickTapLimit) closeViewer();
        pressTime_ = -1;
    });
    // 6.
    findBoxes();
    makeWebBox();
    // 7. Hidden at once: the placement in the document may still set the alpha after this, and
    // a viewer that is fading out takes the back key.
    setAlpha(0);
    setVisible(false);
    closeViewer();
    // The viewer may be gone when the timer fires.
    std::weak_ptr<DarkBox> weak = sharedAs<DarkBox>();
    platform::setTimeout(
        [weak] {
            if (auto self = weak.lock()) self->closeViewer();
        },
        100);
    // 8. Before every other listener of the back key.
    keyHandle_ = platform::Application::instance().addEventListener(
        platform::KeyboardEvent::KEY_DOWN, [this](Event& e) { onKey(e); }, false, 100000);
}

// ---- static operations

void DarkBox::setUp(const Rect& newSize, String noNetHintText, String noImageHereText,
                    Callback downloadFunction, bool titleInFullLine, bool RightToLeft,
                    bool activateAutoSize) {
    // placement takes its rectangle from the StageManager, so that has to be ready before any
    // showing.
    if (!StageManager::isSatUp())
        throw platform::TextError(u"You should sat the StageManager to use DarkBox.\n\n\n");
    auto& s = settings();
    s.noNetHintText = std::move(noNetHintText);
    s.noImageHereText = std::move(noImageHereText);
    s.downloadFunction = std::move(downloadFunction);
    s.titleInFullLine = titleInFullLine;
    s.rightToLeft = RightToLeft;
    // newSize serves this one layout; show and the resize listener go through placement, which
    // uses the stage's rectangle instead.
    if (auto* me = ME()) me->layout(newSize);
    // Passing false later does not take an existing listener off.
    if (activateAutoSize && !s.resize) {
        s.resize = StageManager::eventDispatcher().addEventListener(
            stageManager::StageManagerEvent::STAGE_RESIZED, [](Event&) {
                if (auto* me = ME()) me->placement();
            });
    }
    permissionControlManifestDiscriptor::PermissionControl::VideoTagForStageWebView();
}

// A viewer that is already open is reused: the new callback and list replace the old ones, and the
// earlier callback is not called for it. An empty list opens the viewer with only the settings'
// text as its title.
void DarkBox::show(const std::vector<std::shared_ptr<ImageFile>>& Images, uint32_t currentIndex,
                   Callback onClosed) {
    DarkBox* me = ME();
    if (!me) {
        platform::warn("DarkBox.show: the media viewer is not in the project");
        return;
    }
    auto keep = me->sharedAs<DarkBox>();
    // 1.
    me->placement();
    // 2.
    me->onClosed_ = std::move(onClosed);
    me->items_ = Images;
    // 3.
    if (me->items_.empty()) me->setTitle(settings().noImageHereText);
    // 4.
    me->index_ = currentIndex;
    // 5.
    setMouse(me, true);
    me->setVisible(true);
    AnimData::fadeIn(keep);
    // 6.
    if (me->items_.empty()) {
        // goTo returns at once on an empty list, so the clearing and the hiding of both arrows
        // have to be done here.
        me->hideEverything();
        me->forward_->setVisible(false);
        me->backward_->setVisible(false);
        return;
    }
    // An index past the end opens the last item: 7 with three items becomes 2.
    me->goTo(std::min<int64_t>(currentIndex, static_cast<int64_t>(me->items_.size()) - 1));
}

void DarkBox::hide() {
    if (auto* me = ME()) me->closeViewer();
}

// Also true while the viewer fades out, since visible() is cleared only when the fade has ended.
bool DarkBox::isOpen() {
    auto* me = ME();
    return me && me->visible();
}

std::shared_ptr<ImageFile> DarkBox::currentMedia() {
    auto* me = ME();
    // The bounds are checked because show stores the caller's index before goTo limits it, and
    // because the list may be empty.
    if (!me || me->index_ >= me->items_.size()) return nullptr;
    return me->items_[me->index_];
}

uint32_t DarkBox::getCurrentImageIndex() {
    auto* me = ME();
    return me ? me->index_ : 0;
}

void DarkBox::resetForTests() {
    auto& s = settings();
    // Removed while the handle is still known; the assignment below discards it.
    if (s.resize) StageManager::eventDispatcher().removeEventListener(s.resize);
    s = Settings{};
}

// ---- layout

void DarkBox::layout(const Rect& R) {
    // Runs again on every set-up, showing and resize, so each step must bear repeating: click
    // listeners are removed before new ones are added, the backdrop is cleared before it is drawn
    // and the swipe registration is replaced. Forward means the next item of the list, and
    // rightToLeft decides which of the two arrows stands for it.
    auto& s = settings();
    // 1. Arrow roles.
    if (forward_) forward_->removeEventListener(forwardClick_);
    if (backward_) backward_->removeEventListener(backwardClick_);
    forward_ = s.rightToLeft ? next_ : prev_;
    backward_ = s.rightToLeft ? prev_ : next_;
    handCursor(forward_);
    handCursor(backward_);
    handCursor(close_);
    forwardClick_ =
        forward_->addEventListener(MouseEvent::CLICK, [this](Event&) { goTo(int64_t(index_) + 1); });
    // index_ is unsigned. The signed cast makes a step back from 0 arrive as -1, which goTo raises
    // to 0; unsigned it would wrap to a huge number and open the last item.
    backwardClick_ =
        backward_->addEventListener(MouseEvent::CLICK, [this](Event&) { goTo(int64_t(index_) - 1); });
    // 2.
    setX(R.x);
    setY(R.y);
    const double bannerH = banner_->height();
    // The part under the banner, in the viewer's own coordinates: 800 by 600 with a banner 50 high
    // leaves 800 by 550 starting at y = 50.
    area_ = Rect{0, bannerH, R.width, R.height - bannerH};
    // 3.
    banner_->setX(0);
    close_->setX(R.width - close_->width());
    // Placed against the close button, which therefore comes first. With a width of 800 and both
    // buttons 40 wide, they stand at 760 and 720.
    download_->setX(close_->x() - download_->width());
    download_->setVisible(static_cast<bool>(s.downloadFunction));
    // 4.
    titleMC_->setX(s.titleInFullLine
                       ? 0
                       : std::max(backward_->x() + backward_->width(), forward_->x() + forward_->width()));
    // 5.
    wait_->setX(area_.width / 2);
    wait_->setY(area_.y + area_.height / 2);
    percent_->setX(0);
    percent_->setY(R.height);
    // 6.
    back_->setWidth(R.width);
    back_->setHeight(R.height);
    // 7. The backdrop covers the screen round the viewer too.
    const double m = std::max(R.width, R.height);
    graphics().clear();
    graphics().beginFill(0x000000, 1);
    // For 800 by 600, m is 800 and the square runs from -800 to 1600, which leaves at least 800
    // beyond each edge.
    graphics().drawRect(-m, -m, 3 * m, 3 * m);
    graphics().endFill();
    // 8.
    titleWidth_ =
        s.titleInFullLine
            ? R.width
            : R.width - (close_->width() + backward_->x() + backward_->width() + download_->width());
    // Needs titleWidth_, which the step above has just worked out.
    layOutTitle();
    // 9.
    banner_->setWidth(R.width);
    // 10.
    for (auto* box : {&flat_, &panorama_, &binary_, &web_, &sphere_, &video_})
        if (*box) (*box)->setUp(area_);
    // 11. Swipes.
    platform::Stage* st = stage();
    // A viewer not yet on the stage borrows the frame loop's stage, so that swipes can be
    // registered already.
    if (!st) st = platform::FrameLoop::instance().stage().get();
    if (st) {
        MouseDrag::setUp(st);
        // Without this, a second layout would leave two registrations and one swipe would move two
        // items.
        MouseDrag::removeFunction(s.swipeId);
        // Swiping left brings in what lies to the right: the next item when reading left to right,
        // the previous one when rightToLeft is set. The setting is read at the swipe.
        auto leftward = [this] { swipe(!settings().rightToLeft); };
        auto rightward = [this] { swipe(settings().rightToLeft); };
        s.swipeId = MouseDrag::addFunctions(leftward, rightward, R);
    }
}

void DarkBox::placement() {
    layout(StageManager::stageRect());
    const Rect delta = StageManager::stageDelta();
    // Replaces the position layout has just set. The viewer moves back by half the stage's extra
    // size, so a delta 100 wide gives x = -50.
    setX(-delta.width / 2);
    setY(-delta.height / 2 + delta.y);
}

void DarkBox::setTitle(const String& text) {
    // Kept so that a later layout can fit the same text to a new width.
    titleText_ = text;
    layOutTitle();
}

void DarkBox::layOutTitle() {
    // One line, shaped, shortened to fit.
    if (auto title = std::dynamic_pointer_cast<appManager::displayContentElemets::TitleText>(titleMC_)) {
        // Zero or less means that the buttons leave no room; the element then keeps the width it
        // has.
        if (titleWidth_ > 0) title->setWidth(titleWidth_);
        title->setUp(titleText_, true, true);
        return;
    }
    if (!titleField_) return;
    if (titleWidth_ > 0) {
        titleField_->setScaleX(1);
        titleField_->setWidth(titleWidth_);
    }
    // One line, shaped, shortened to fit.
    TextPutter::OnButton(titleField_, titleText_, true, false, false, false, 0, true);
}

// ---- items

void DarkBox::findBoxes() {
    // Looks at direct children only and keeps the first box of each kind. A missing video box is
    // not reported below, unlike the other four; playVideo traces it when it is needed.
    for (const auto& child : children()) {
        auto box = std::dynamic_pointer_cast<DefaultImage>(child);
        if (!box) continue;
        if (!flat_ && std::dynamic_pointer_cast<FlatImage>(box))
            flat_ = box;
        else if (!panorama_ && std::dynamic_pointer_cast<PanoramaImage>(box))
            panorama_ = box;
        else if (!sphere_ && std::dynamic_pointer_cast<SphereImage>(box))
            sphere_ = box;
        else if (!binary_ && std::dynamic_pointer_cast<BinaryFile>(box))
            binary_ = box;
        else if (!video_ && platform::ClassRegistry::instance().instanceOf(box.get(), u"darkBox.VideoImage"))
            video_ = box;
    }
    String missing;
    const std::pair<const char16_t*, bool> required[] = {{u"FlatImage", !!flat_},
                                                         {u"PanoramaImage", !!panorama_},
                                                         {u"SphereImage", !!sphere_},
                                                         {u"BinaryFile", !!binary_}};
    for (auto& [name, found] : required)
        if (!found) missing += String(missing.empty() ? u"" : u", ") + name;
    // Without a box the viewer still runs; items of that type show nothing.
    if (!missing.empty())
        platform::trace("The media viewer (darkBox.DarkBox) lacks these display boxes: " +
                        platform::toUtf8(missing));
}

// This box comes from a factory that a build may leave unset, not from the artwork. No factory, or
// one that yields nothing, leaves web_ null, and PDF and web items are then only traced. The box
// starts hidden and gets its real area from the next layout.
void DarkBox::makeWebBox() {
    if (web_) return;
    if (!ViewerPlayers::pdfAndWebBox) return;
    platform::runGuarded("DarkBox: the PDF and web box", [&] { web_ = ViewerPlayers::pdfAndWebBox(); });
    if (!web_) return;
    addChild(web_);
    web_->setUp(area_);
    web_->hide();
}

void DarkBox::setBusy(bool on) {
    wait_->setVisible(on);
    percent_->setVisible(on);
}

void DarkBox::listenTo(const std::shared_ptr<ImageFile>& item) {
    using netManager::urlSaver::URLSaverEvent;
    // At most one item is listened to at a time; the handles in itemListeners_ belong to
    // listened_.
    stopListening();
    listened_ = item;
    // The item owns these listeners, so a strong pointer in one of them would keep the item alive
    // through itself.
    std::weak_ptr<ImageFile> weakItem = item;
    itemListeners_.push_back(item->addEventListener(URLSaverEvent::LOAD_COMPLETE, [this, weakItem](Event&) {
        auto it = weakItem.lock();
        if (!it) return;
        // The listeners go before the item is shown, so that a late progress or network event
        // cannot change the title or the bar again.
        stopListening();
        showItem(it);
    }));
    itemListeners_.push_back(item->addEventListener(URLSaverEvent::NO_INTERNET, [this](Event&) {
        // The indicator and the bar stay: the cache tries again.
        setTitle(settings().noNetHintText);
    }));
    itemListeners_.push_back(item->addEventListener(URLSaverEvent::LOADING, [this](Event& e) {
        auto* ev = e.as<URLSaverEvent>();
        if (!ev) return;
        // Progress that is not finite, such as 0 / 0 for an unknown total, counts as none. The
        // clamp keeps the bar inside the viewer: 0.25 of a width of 800 draws 200.
        const double fraction = std::isfinite(ev->precent) ? std::clamp(ev->precent, 0.0, 1.0) : 0;
        percent_->setWidth(fraction * back_->width());
    }));
}

void DarkBox::stopListening() {
    // If the item is gone, its listeners went with it and only the handles are left to drop.
    if (auto item = listened_.lock())
        for (auto& h : itemListeners_) item->removeEventListener(h);
    itemListeners_.clear();
    listened_.reset();
}

void DarkBox::dropPlayer(std::unique_ptr<ViewerPlayer>& player) {
    if (!player) return;
    platform::runGuarded("DarkBox: stopping a player", [&] { player->stop(); });
    if (auto view = player->view()) view->setVisible(false);
}

void DarkBox::hideEverything() {
    // Comes before the cancelling, so that nothing a cancelled item reports can reach the title or
    // bring its picture up.
    stopListening();
    // Every item is cancelled, not just the current one, since the whole list may have been paged
    // through.
    for (auto& item : items_)
        if (item) item->cansel();
    for (auto* box : {&flat_, &panorama_, &binary_, &web_, &sphere_})
        if (*box) (*box)->hide();
    // Closed and invisible, but kept until the next video of their kind.
    dropPlayer(native_);
    if (video_) video_->hide();
    dropPlayer(stageVideo_);
}

void DarkBox::goTo(int64_t index) {
    // An empty list would also give the clamp below an upper bound of -1, under its lower bound of
    // 0.
    if (items_.empty()) return;
    // With three items, -1 becomes 0 and 3 becomes 2. Landing on the same item still clears and
    // loads it again.
    index_ = static_cast<uint32_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(items_.size()) - 1));
    hideEverything();
    // The arrows' visibility is more than looks: swipe refuses to move in a direction whose arrow
    // is hidden. A list of one item hides both.
    forward_->setVisible(true);
    backward_->setVisible(true);
    if (index_ == 0) backward_->setVisible(false);
    if (index_ + 1 >= items_.size()) forward_->setVisible(false);
    loadItem(items_[index_]);
}

void DarkBox::loadItem(const std::shared_ptr<ImageFile>& item) {
    // A null entry leaves the viewer empty, while the arrows still lead past it.
    if (!item) return;
    setTitle(item->title);
    if (item->storeOffline) {
        // Busy marks, empty bar and listeners are all set before the download starts, because
        // showItem may run inside it and its setBusy(false) has to come last.
        setBusy(true);
        percent_->setWidth(0);
        listenTo(item);
        // A copy downloaded before completes inside this call.
        item->download();
    } else {
        setBusy(false);
        showItem(item);
    }
}

void DarkBox::showItem(const std::shared_ptr<ImageFile>& item) {
    // Hidden for each new item; only the video case brings them back.
    for (auto& q : qualities_) q->setVisible(false);
    setBusy(false);
    // Set again each time, because the video case hides the button and the next item may be a
    // picture.
    download_->setVisible(static_cast<bool>(settings().downloadFunction));
    auto showIn = [&](const std::shared_ptr<DefaultImage>& box, const char* what) {
        if (box)
            box->show(item->target);
        else
            platform::trace(std::string("DarkBox: this build has no ") + what + "; nothing is shown for " +
                            platform::toUtf8(item->target));
    };
    switch (item->type) {
        case ImageFile::TYPE_FLAT:
            showIn(flat_, "still-picture box");
            break;
        case ImageFile::TYPE_PANORAMA:
            showIn(panorama_, "panorama box");
            break;
        case ImageFile::TYPE_SPHERE:
            showIn(sphere_, "sphere box");
            break;
        case ImageFile::TYPE_VIDEO: {
            download_->setVisible(false);
            const uint32_t count = item->qualityCount();
            for (auto& q : qualities_) {
                const String& n = q->name();
                // Three or more qualities show each button the artwork has, two leave out LQ_mc,
                // and one or none leaves no choice to offer.
                q->setVisible(count >= 3 || (count == 2 && n != u"LQ_mc"));
            }
            playVideo(item);
            break;
        }
        case ImageFile::TYPE_PDF:
        case ImageFile::TYPE_WEB:
            showIn(web_, "PDF and web box");
            break;
        case ImageFile::TYPE_BINARY:
            showIn(binary_, "binary-file box");
            break;
        default:
            platform::trace("This image is unknown");
            break;
    }
}

// Picks one of three ways to play. The native player is used on a device that is not a PC and
// reports support for it. Otherwise the web-view page takes every address on iOS and those without
// ".flv" elsewhere, and what remains goes to the video box. A way that the build lacks is only
// traced, without trying another.
void DarkBox::playVideo(const std::shared_ptr<ImageFile>& item) {
    // Starts as false, so an unset hook or a check that does not finish counts as no support.
    bool nativeOK = false;
    if (ViewerPlayers::nativeSupported && ViewerPlayers::nativePlayer)
        platform::runGuarded("DarkBox: native player support",
                             [&] { nativeOK = ViewerPlayers::nativeSupported(); });
    if (DevicePrefrence::isItPC() || !nativeOK) {
        // Found in any case and at any place in the address, so "clip.FLV?x=1" counts too.
        const bool flv = platform::toLower(item->target).find(u".flv") != String::npos;
        if (DevicePrefrence::isIOS() || !flv) {
            if (!ViewerPlayers::webVideoPage) {
                platform::trace("DarkBox: this build has no web-view video page; the video is not shown");
                return;
            }
            // dropPlayer only hid the last video's view. It is still a child and has to be removed
            // before its player is let go.
            if (stageVideo_)
                if (auto old = stageVideo_->view()) removeChild(old.get());
            stageVideo_.reset();
            platform::runGuarded("DarkBox: the web-view video page", [&] {
                stageVideo_ = ViewerPlayers::webVideoPage(area_.width, area_.height);
            });
            auto view = stageVideo_ ? stageVideo_->view() : nullptr;
            // A player without a view cannot be placed, so it is dropped and nothing plays.
            if (!view) {
                stageVideo_.reset();
                return;
            }
            view->setX(area_.x);
            view->setY(area_.y);
            view->setVisible(true);
            addChild(view);
            platform::runGuarded("DarkBox: web-view video", [&] { stageVideo_->play(item->target); });
        } else if (video_) {
            video_->setUp(area_);
            video_->show(item->target);
        } else {
            platform::trace("DarkBox: this build has no video box for " + platform::toUtf8(item->target));
        }
        return;
    }
    if (native_)
        if (auto old = native_->view()) {
            platform::runGuarded("DarkBox: closing the native player", [&] { native_->stop(); });
            removeChild(old.get());
        }
    // Let go before the next one is made, so that the old and the new player are not held
    // together.
    native_.reset();
    platform::runGuarded("DarkBox: the native player",
                         [&] { native_ = ViewerPlayers::nativePlayer(area_.width, area_.height); });
    auto view = native_ ? native_->view() : nullptr;
    if (!view) {
        native_.reset();
        return;
    }
    view->setX(area_.x);
    view->setY(area_.y);
    view->setVisible(true);
    // On the stage before it plays; every quality address goes with it.
    addChild(view);
    platform::runGuarded("DarkBox: native video", [&] { native_->play(item->target); });
}

void DarkBox::chooseQuality(const DisplayObject* button) {
    // While the viewer fades out it is still visible but no longer takes the mouse, and the press
    // is ignored.
    if (!visible() || !takesMouse(this)) return;
    const String& n = button->name();
    // AutoQ_mc, like any other name, gives 0.
    quality_ = n == u"HQ_mc" ? 1 : n == u"MQ_mc" ? 2 : n == u"LQ_mc" ? 3 : 0;
    // Frame 2 is the chosen look and frame 1 the plain one, so exactly the pressed button is
    // marked.
    for (auto& q : qualities_) q->gotoAndStop(q.get() == button ? 2 : 1);
    // Only the native player is told; with the other two ways of playing the choice is just
    // remembered and marked.
    if (native_)
        platform::runGuarded("DarkBox: video quality", [&] { native_->loadVideoWithQuality(quality_); });
}

void DarkBox::resetQualities() {
    for (auto& q : qualities_) q->gotoAndStop(q->name() == u"AutoQ_mc" ? 2 : 1);
}

void DarkBox::swipe(bool forward) {
    if (!visible() || !takesMouse(this)) return;
    auto& arrow = forward ? forward_ : backward_;
    // The arrow is hidden at the end of the list, and missing before the first layout.
    if (!arrow || !arrow->visible()) return;
    // On these two types a sideways drag does not change the item; the arrows still do.
    if (auto item = currentMedia();
        item && (item->type == ImageFile::TYPE_PANORAMA || item->type == ImageFile::TYPE_SPHERE))
        return;
    // Sent through the arrow rather than to goTo, so that a swipe sets off whatever a click on the
    // arrow does.
    MouseEvent click(MouseEvent::CLICK, true);
    arrow->dispatchEvent(click);
}

// Also runs during construction, so it has to work without items and without a callback.
void DarkBox::closeViewer() {
    // Holds the viewer to the end of the call, even if the callback releases its last other owner.
    auto keep = sharedAs<DarkBox>();
    // 1. It stays registered until the next show.
    if (onClosed_) {
        // A copy is called, because the callback may itself call show, which replaces onClosed_
        // while it runs.
        auto callback = onClosed_;
        callback();
    }
    // 2.
    hideEverything();
    // 3.
    if (auto item = currentMedia()) item->cansel();
    // 4.
    setMouse(this, false);
    // 5.
    std::weak_ptr<DarkBox> weak = keep;
    AnimData::fadeOut(keep, [weak] {
        if (auto self = weak.lock()) self->setVisible(false);
    });
    // 6.
    resetQualities();
}

void DarkBox::checkBandWidth(bool value) {
    if (ViewerPlayers::checkBandWidth)
        ViewerPlayers::checkBandWidth(value);
    else
        platform::trace("DarkBox: this build has no native media player to check the bandwidth");
}

// Names the last target chosen on a PC. It is set before the writing, so the file may be absent if
// that failed, and a save to a device's gallery leaves it unchanged.
const platform::files::Path& DarkBox::lastSavedFile() {
    return savedFile();
}

void DarkBox::saveCurrentImageToGallery() {
    DarkBox* me = ME();
    auto item = currentMedia();
    if (!me || !item) {
        platform::trace("DarkBox: there is no picture to save");
        return;
    }
    auto keep = me->sharedAs<DarkBox>();
    FileManager::ByteArray bytes = item->targetBytes;
    // Bytes already in memory are preferred; the local copy is read only when there are none.
    if (!bytes) bytes = FileManager::loadFile(PictureLoader::localPath(item->target));
    if (!bytes || bytes->empty()) {
        platform::trace("DarkBox: the file of " + platform::toUtf8(item->target) +
                        " could not be read; nothing is saved");
        return;
    }
    std::weak_ptr<DarkBox> weak = keep;
    // Handed to both ways of saving as their callback: the download button fades out and in again.
    // It may run after the viewer has gone, so it holds only weak pointers.
    auto blink = [weak] {
        auto self = weak.lock();
        if (!self) return;
        std::weak_ptr<DisplayObject> button = self->download_;
        AnimData::fadeOut(
            self->download_,
            [button] {
                if (auto b = button.lock()) AnimData::fadeIn(b, {}, 0.2);
            },
            0.334);
    };
    if (DevicePrefrence::isItPC()) {
        // Never over an earlier save; the extension says what the bytes are.
        namespace files = platform::files;
        files::Path folder = files::userDirectory() / "Desktop";
        // Not every user directory has a Desktop folder.
        if (!files::isDirectory(folder)) folder = files::userDirectory();
        std::string ext;
        switch (platform::codec::sniffImageFormat(*bytes)) {
            case platform::codec::ImageFormat::Jpeg:
                ext = ".jpg";
                break;
            case platform::codec::ImageFormat::Png:
                ext = ".png";
                break;
            case platform::codec::ImageFormat::Gif:
                ext = ".gif";
                break;
            default:
                // Bytes of another kind keep the extension of the local copy, which may be empty.
                ext = PictureLoader::localPath(item->target).extension().string();
                break;
        }
        const std::string base = "SavedFileFrom" + platform::toUtf8(DevicePrefrence::appName());
        files::Path target = folder / (base + ext);
        // If "SavedFileFromApp.jpg" is taken, "SavedFileFromApp (2).jpg" is tried, then "(3)",
        // until a name is free or the bound ends the search.
        for (int n = 2; files::exists(target) && n < 100000; ++n)
            target = folder / (base + " (" + std::to_string(n) + ")" + ext);
        savedFile() = target;
        const String error = FileManager::seveFile(target, bytes, false, blink);
        if (!error.empty())
            platform::trace("DarkBox: the picture could not be saved: " + platform::toUtf8(error));
    } else {
        DeviceImage::saveImageToGallery(*bytes, blink);
    }
}

void DarkBox::onKey(Event& e) {
    auto* key = e.as<platform::KeyboardEvent>();
    if (!key || !visible()) return;
    if (key->keyCode != platform::Keyboard::BACK && key->keyCode != platform::Keyboard::HOME) return;
    // The first call keeps the platform from acting on the key itself, the second keeps the
    // listeners after this one from seeing it. The high priority given at registration is what
    // puts this handler ahead of them.
    e.preventDefault();
    e.stopImmediatePropagation();
    closeViewer();
}

}  // namespace darkBox
