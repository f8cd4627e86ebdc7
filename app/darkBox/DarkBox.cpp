#include "app/darkBox/DarkBox.h"

#include <algorithm>

#include "app/AnimData.h"
#include "app/MouseDrag.h"
#include "app/Obj.h"
#include "app/TextPutter.h"
#include "app/permissionControlManifestDiscriptor/PermissionControl.h"
#include "app/stageManager/StageManager.h"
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

const bool registered = [] {
    platform::ClassRegistry::instance().add<DarkBox>(u"darkBox.DarkBox");
    return true;
}();

struct Settings {
    String noNetHintText = u"No Internet Connection Available";
    String noImageHereText;
    DarkBox::Callback downloadFunction;
    bool titleInFullLine = false;
    bool rightToLeft = true;
    uint32_t swipeId = 0;  // names no registration
    platform::ListenerHandle resize;
};

Settings& settings() {
    static auto* s = new Settings();
    return *s;
}

std::weak_ptr<DarkBox> gME;
DarkBox* gMERaw = nullptr;

void handCursor(const std::shared_ptr<DisplayObject>& o) {
    if (auto* box = dynamic_cast<platform::Container*>(o.get())) box->buttonMode = true;
}

void setMouse(DisplayObject* o, bool on) {
    if (auto* io = dynamic_cast<platform::InteractiveObject*>(o)) io->mouseEnabled = on;
    if (auto* box = dynamic_cast<platform::Container*>(o)) box->mouseChildren = on;
}

bool takesMouse(const DisplayObject* o) {
    auto* io = dynamic_cast<const platform::InteractiveObject*>(o);
    return !io || io->mouseEnabled;
}

}  // namespace

DarkBox::DarkBox() = default;

DarkBox::~DarkBox() {
    platform::Application::instance().removeEventListener(keyHandle_);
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
    titleField_ = Obj::get<platform::TextField>(u"text_txt", titleMC_.get());
    if (!titleField_)
        for (auto& c : titleMC_->children())
            if ((titleField_ = std::dynamic_pointer_cast<platform::TextField>(c))) break;

    // 2.
    handCursor(download_);
    download_->addEventListener(MouseEvent::CLICK, [](Event&) {
        if (auto f = settings().downloadFunction) f();
    });
    // 3.
    wait_->setVisible(false);
    percent_->setVisible(false);
    if (auto mark = Obj::get(u"Watermarkdark_mc", this)) setMouse(mark.get(), false);
    // 4.
    for (const char16_t* name : {u"AutoQ_mc", u"HQ_mc", u"MQ_mc", u"LQ_mc"}) {
        auto q = Obj::get<platform::Clip>(name, this);
        if (!q) continue;
        handCursor(q);
        q->stop();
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
        if (pressTime_ >= 0 && platform::Clock::now() - pressTime_ < quickTapLimit) closeViewer();
        pressTime_ = -1;
    });
    // 7. Hidden at once: the placement in the document may still set the alpha after this, and
    // a viewer that is fading out takes the back key.
    setAlpha(0);
    setVisible(false);
    closeViewer();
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
    if (!StageManager::isSatUp())
        throw platform::TextError(u"You should sat the StageManager to use DarkBox.\n\n\n");
    auto& s = settings();
    s.noNetHintText = std::move(noNetHintText);
    s.noImageHereText = std::move(noImageHereText);
    s.downloadFunction = std::move(downloadFunction);
    s.titleInFullLine = titleInFullLine;
    s.rightToLeft = RightToLeft;
    if (auto* me = ME()) me->layout(newSize);
    if (activateAutoSize && !s.resize) {
        s.resize = StageManager::eventDispatcher().addEventListener(
            stageManager::StageManagerEvent::STAGE_RESIZED, [](Event&) {
                if (auto* me = ME()) me->placement();
            });
    }
    permissionControlManifestDiscriptor::PermissionControl::VideoTagForStageWebView();
}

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
        me->hideEverything();
        me->forward_->setVisible(false);
        me->backward_->setVisible(false);
        return;
    }
    me->goTo(std::min<int64_t>(currentIndex, static_cast<int64_t>(me->items_.size()) - 1));
}

void DarkBox::hide() {
    if (auto* me = ME()) me->closeViewer();
}

bool DarkBox::isOpen() {
    auto* me = ME();
    return me && me->visible();
}

std::shared_ptr<ImageFile> DarkBox::currentMedia() {
    auto* me = ME();
    if (!me || me->index_ >= me->items_.size()) return nullptr;
    return me->items_[me->index_];
}

uint32_t DarkBox::getCurrentImageIndex() {
    auto* me = ME();
    return me ? me->index_ : 0;
}

void DarkBox::resetForTests() {
    auto& s = settings();
    if (s.resize) StageManager::eventDispatcher().removeEventListener(s.resize);
    s = Settings{};
}

// ---- layout

void DarkBox::layout(const Rect& R) {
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
    backwardClick_ =
        backward_->addEventListener(MouseEvent::CLICK, [this](Event&) { goTo(int64_t(index_) - 1); });
    // 2.
    setX(R.x);
    setY(R.y);
    const double bannerH = banner_->height();
    area_ = Rect{0, bannerH, R.width, R.height - bannerH};
    // 3.
    banner_->setX(0);
    close_->setX(R.width - close_->width());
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
    graphics().drawRect(-m, -m, 3 * m, 3 * m);
    graphics().endFill();
    // 8.
    titleWidth_ =
        s.titleInFullLine
            ? R.width
            : R.width - (close_->width() + backward_->x() + backward_->width() + download_->width());
    layOutTitle();
    // 9.
    banner_->setWidth(R.width);
    // 10. (The display boxes are set up here once the viewer shows items.)
    // 11. Swipes.
    platform::Stage* st = stage();
    if (!st) st = platform::FrameLoop::instance().stage().get();
    if (st) {
        MouseDrag::setUp(st);
        MouseDrag::removeFunction(s.swipeId);
        auto leftward = [this] { swipe(!settings().rightToLeft); };
        auto rightward = [this] { swipe(settings().rightToLeft); };
        s.swipeId = MouseDrag::addFunctions(leftward, rightward, R);
    }
}

void DarkBox::placement() {
    layout(StageManager::stageRect());
    const Rect delta = StageManager::stageDelta();
    setX(-delta.width / 2);
    setY(-delta.height / 2 + delta.y);
}

void DarkBox::setTitle(const String& text) {
    titleText_ = text;
    layOutTitle();
}

void DarkBox::layOutTitle() {
    if (!titleField_) return;
    if (titleWidth_ > 0) {
        titleField_->setScaleX(1);
        titleField_->setWidth(titleWidth_);
    }
    // One line, shaped, shortened to fit.
    TextPutter::OnButton(titleField_, titleText_, true, false, false, false, 0, true);
}

// ---- items

void DarkBox::hideEverything() {
    for (auto& item : items_)
        if (item) item->cansel();
    // (Display boxes and players are hidden here once they exist.)
}

void DarkBox::goTo(int64_t index) {
    if (items_.empty()) return;
    index_ = static_cast<uint32_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(items_.size()) - 1));
    hideEverything();
    forward_->setVisible(true);
    backward_->setVisible(true);
    if (index_ == 0) backward_->setVisible(false);
    if (index_ + 1 >= items_.size()) forward_->setVisible(false);
    loadItem(items_[index_]);
}

void DarkBox::loadItem(const std::shared_ptr<ImageFile>& item) {
    if (!item) return;
    setTitle(item->title);
    if (item->storeOffline) {
        wait_->setVisible(true);
        percent_->setVisible(true);
        percent_->setWidth(0);
        item->download();
    } else {
        wait_->setVisible(false);
        percent_->setVisible(false);
        showItem(item);
    }
}

void DarkBox::showItem(const std::shared_ptr<ImageFile>& item) {
    for (auto& q : qualities_) q->setVisible(false);
    wait_->setVisible(false);
    percent_->setVisible(false);
    download_->setVisible(static_cast<bool>(settings().downloadFunction));
    if (item->type < ImageFile::TYPE_FLAT || item->type > ImageFile::TYPE_WEB) {
        platform::trace("This image is unknown");
        return;
    }
    if (item->type == ImageFile::TYPE_VIDEO) {
        download_->setVisible(false);
        const uint32_t count = item->qualityCount();
        for (auto& q : qualities_) {
            const String& n = q->name();
            bool shown = count >= 3 || (count == 2 && n != u"LQ_mc");
            q->setVisible(shown);
        }
    }
    platform::trace("DarkBox: this build has no display box for " + platform::toUtf8(item->target));
}

void DarkBox::chooseQuality(const DisplayObject* button) {
    if (!visible() || !takesMouse(this)) return;
    const String& n = button->name();
    quality_ = n == u"HQ_mc" ? 1 : n == u"MQ_mc" ? 2 : n == u"LQ_mc" ? 3 : 0;
    for (auto& q : qualities_) q->gotoAndStop(q.get() == button ? 2 : 1);
    // (The choice reaches the native media player once it exists.)
}

void DarkBox::resetQualities() {
    for (auto& q : qualities_) q->gotoAndStop(q->name() == u"AutoQ_mc" ? 2 : 1);
}

void DarkBox::swipe(bool forward) {
    if (!visible() || !takesMouse(this)) return;
    auto& arrow = forward ? forward_ : backward_;
    if (!arrow || !arrow->visible()) return;
    if (auto item = currentMedia();
        item && (item->type == ImageFile::TYPE_PANORAMA || item->type == ImageFile::TYPE_SPHERE))
        return;
    MouseEvent click(MouseEvent::CLICK, true);
    arrow->dispatchEvent(click);
}

void DarkBox::closeViewer() {
    auto keep = sharedAs<DarkBox>();
    // 1. It stays registered until the next show.
    if (onClosed_) {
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

void DarkBox::onKey(Event& e) {
    auto* key = e.as<platform::KeyboardEvent>();
    if (!key || !visible()) return;
    if (key->keyCode != platform::Keyboard::BACK && key->keyCode != platform::Keyboard::HOME) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    closeViewer();
}

}  // namespace darkBox
