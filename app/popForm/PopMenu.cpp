/*
 * Runs the pop-up window: a request fills title, icon, body and card, the timeline plays it open,
 * and an answer plays it closed. Requests come through the class-level calls, which go to the
 * window constructed last, or straight to popUp2. Body buttons, the cancel clip and the back keys
 * end in answer, which closes the window, calls the request's callback and then notifies
 * popDispatcher. timelineStep follows show_ frame by frame, so the clip can remain on screen for a
 * few frames after closeWindow. The back name and the cancel names are shared by all windows.
 */
#include "app/popForm/PopMenu.h"

#include <algorithm>
#include <cmath>

#include "app/Obj.h"
#include "app/TextPutter.h"
#include "app/popForm/PopMenuContenDisplay.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/render/Filters.h"
#include "platform/render/Renderer.h"
#include "platform/system/Application.h"
#include "platform/system/ClassRegistry.h"
#include "platform/system/FrameLoop.h"

namespace popForm {

using platform::DisplayObject;
using platform::Event;
using platform::MouseEvent;
using platform::String;
using platform::Value;
using stageManager::StageManager;

namespace {

const bool registered = [] {
    platform::ClassRegistry::instance().add<PopMenu>(u"popForm.PopMenu");
    return true;
}();

// State shared by all windows. last tells whether the newest window still lives, and lastRaw
// reaches it without taking a share in it.
struct ClassState {
    std::weak_ptr<PopMenu> last;
    PopMenu* lastRaw = nullptr;
    Value backName;                   // a text, a list of texts, or nothing
    std::vector<String> cancelNames;  // texts
};

ClassState& cls() {
    // Created once and never deleted, so a window destroyed while the program exits still finds
    // it.
    static auto* s = new ClassState();
    return *s;
}

// The entry's id as text: a record's id or the text itself; nothing for an unset id, which
// the back search and the cancel clip answer as none.
std::optional<String> idText(const PopMenuEntry& entry) {
    if (entry.isText()) return entry.text();
    if (entry.isRecord()) {
        const Value& id = entry.record()->id;
        if (id.isUndefined()) return std::nullopt;
        return id.toString();
    }
    return std::nullopt;
}

// Compares as text, and idText has already turned ids into text, so a record id 3 matches the back
// name "3". A back name that is neither a text nor a list matches nothing.
bool backNameMatches(const std::optional<String>& text) {
    if (!text) return false;
    const Value& back = cls().backName;
    if (back.isString()) return back.asString() == *text;
    if (back.isArray()) {
        for (const Value& v : back.asArray())
            if (v.isString() && v.asString() == *text) return true;
    }
    return false;
}

std::shared_ptr<DisplayObject> firstNamed(platform::StringView name, const DisplayObject* in) {
    auto found = Obj::getAllChilds(name, in, true);
    return found.empty() ? nullptr : found.front();
}

// Multiplies the scales from the object up to the root: 0.5 inside a parent of 2 gives 1.
// backdropStep divides by it to cancel the scaling.
double overallScale(const DisplayObject* o, bool horizontal) {
    double s = 1;
    for (; o; o = o->parent()) s *= horizontal ? o->scaleX() : o->scaleY();
    return s;
}

}  // namespace

// Looks the state up at each use, so the constant isOpen stays current. It turns false as soon as
// closing begins, while the closing frames still play.
PopMenu::OpenState::operator bool() const {
    auto* w = lastWindow();
    return w && w->show_;
}

const PopMenu::OpenState PopMenu::isOpen{};

PopMenu::PopMenu() : popDispatcher_(std::make_shared<PopMenuDispatcher>()) {}

// The timer, the key listener and the resize listener are held outside the window, and the
// listeners capture this; left in place they would call into a destroyed window.
PopMenu::~PopMenu() {
    platform::clearTimer(timer_);
    platform::Application::instance().removeEventListener(keyHandle_);
    if (resizeHandle_) StageManager::eventDispatcher().removeEventListener(resizeHandle_);
    // A newer window may have taken the place already, and its entry must stay.
    if (cls().lastRaw == this) cls().lastRaw = nullptr;
}

void PopMenu::onConstructed() {
    // 1.
    cls().last = sharedAs<PopMenu>();
    cls().lastRaw = this;

    // 2. The global cancel button.
    cancelMC_ = firstNamed(u"cancel_mc", this);
    if (cancelMC_) {
        cancelMC_->addEventListener(MouseEvent::CLICK, [this](Event&) { cancelTapped(); });
        if (auto* box = dynamic_cast<platform::Container*>(cancelMC_.get())) box->buttonMode = true;
        platform::trace("cancelButton is defined");
    } else {
        platform::trace("No global cancel button here");
    }

    // 3. The timeline step; closed on frame 1.
    addEventListener(Event::ENTER_FRAME, [this](Event&) { timelineStep(); });
    gotoAndStop(1);
    setVisible(false);

    // 4. The title.
    auto titleContainer = Obj::get<platform::Container>(u"title_container", this);
    auto titleBack = Obj::get(u"title_cont", this);
    titleField_ =
        titleContainer ? Obj::get<platform::TextField>(u"title_txt", titleContainer.get()) : nullptr;
    // Title and body are required parts. If either is missing the throw leaves constructed_ false,
    // so popUp2 ignores requests.
    if (!titleContainer || !titleBack || !titleField_)
        throw platform::TextError(
            u"The pop-up window needs title_container (holding the text field title_txt) and "
            u"title_cont.\n\n");
    titleContainer_ = titleContainer;
    // Neither the title nor its backing takes taps, so they do not get in the way of what lies
    // beneath.
    titleContainer->mouseEnabled = false;
    titleContainer->mouseChildren = false;
    if (auto* back = dynamic_cast<platform::InteractiveObject*>(titleBack.get())) back->mouseEnabled = false;
    if (auto* back = dynamic_cast<platform::Container*>(titleBack.get())) back->mouseChildren = false;
    titleContainerMC_ = platform::Container::create();
    // The field is wrapped in a container without moving it: a field at (20, 8) ends at (0, 0)
    // inside a container at (20, 8). Position and child index must be read before the field
    // changes parent, so that the wrapper takes over its place and depth.
    titleContainerMC_->setX(titleField_->x());
    titleContainerMC_->setY(titleField_->y());
    titleContainerMC_->mouseEnabled = false;
    titleContainerMC_->mouseChildren = false;
    auto* fieldParent = titleField_->parent();
    fieldParent->addChildAt(titleContainerMC_, std::max(0, fieldParent->getChildIndex(titleField_.get())));
    titleContainerMC_->addChild(titleField_);
    titleField_->setX(0);
    titleField_->setY(0);

    // 5. The body.
    auto bodies = Obj::findAllClass<PopMenuContenDisplay>(this);
    myContent_ = bodies.empty() ? nullptr : bodies.front();
    if (!myContent_)
        throw platform::TextError(u"The pop-up window needs its body, a popForm.PopMenuContenDisplay.\n\n");
    myContent_->addEventListener(PopMenuEvent::POP_BUTTON_SELECTED, [this](Event& e) {
        if (auto* answerEvent = e.as<PopMenuEvent>()) answer(*answerEvent);
    });

    // 6. The backdrop.
    backGround_ = Obj::get<platform::Container>(u"backGround_mc", this);
    if (backGround_) {
        if (activateBlurForBackground) {
            backBitmap_ = platform::Bitmap::create(nullptr, true);
            backGround_->addChildAt(backBitmap_, 0);
        }
        // The low priority runs this after timelineStep in the same frame, so it sees the
        // visibility that step has left.
        addEventListener(
            Event::ENTER_FRAME, [this](Event&) { backdropStep(); }, false, -190);
        resizeHandle_ = StageManager::eventDispatcher().addEventListener(
            stageManager::StageManagerEvent::STAGE_RESIZED, [this](Event&) { backdropStep(); });
        backdropStep();
        panel_ = Obj::get(u"backGround_mc", backGround_.get());
        // The artwork's own height is measured before a request resizes the card and is the lower
        // limit in popUp2. A column of 300 asks for 350; with an artwork height of 400 the card
        // stays at 400.
        if (panel_) backMinH_ = panel_->height();
    }

    // 7.
    if (auto mainBack = firstNamed(u"main_back_mc", this)) {
        mainBack->addEventListener(MouseEvent::CLICK, [this](Event& e) { backClicked(&e); });
    } else {
        platform::trace("main_back_mc is not definds");
    }

    // 8. Before the shell's own back handler, at the default priority.
    keyHandle_ = platform::Application::instance().addEventListener(platform::KeyboardEvent::KEY_DOWN,
                                                                    [this](Event& e) { onKey(e); });
    // 9.
    iconMC_ = Obj::get<platform::Clip>(u"icon_mc", this);
    if (iconMC_) iconMC_->stop();
    // Set last, since popUp2 relies on the parts found above.
    constructed_ = true;
}

// ---- class-level

PopMenu* PopMenu::lastWindow() {
    auto& c = cls();
    // The weak pointer expires when the last owner lets go, before the destructor clears lastRaw,
    // so a window being destroyed is no longer handed out.
    if (c.last.expired()) return nullptr;
    return c.lastRaw;
}

void PopMenu::backEnable(Value backString) {
    // Read when back is pressed, so a change also affects a window that is already open.
    cls().backName = std::move(backString);
}

void PopMenu::staticCanselEnabled(const std::vector<Value>& CancelNames) {
    // Replaces the earlier list. The names are compared while popUp2 runs, so they must be set
    // before the request they are meant for.
    auto& names = cls().cancelNames;
    names.clear();
    // An unset value becomes the text "undefined", the same name popUp2 gives a record without a
    // title, so the two match.
    for (const Value& v : CancelNames) names.push_back(v.isUndefined() ? String(u"undefined") : v.toString());
}

std::shared_ptr<PopMenuDispatcher> PopMenu::popDispatcher() {
    // The dispatcher belongs to one window: listeners added to it hear nothing from a window
    // constructed later.
    auto* w = lastWindow();
    return w ? w->popDispatcher_ : nullptr;
}

bool PopMenu::isAvailable() {
    return lastWindow() != nullptr;
}

void PopMenu::popUp(String title, std::shared_ptr<PopMenuTypes> type, std::shared_ptr<PopMenuContent> content,
                    uint32_t closeOnTime) {
    // Without a window the request is dropped silently, whereas close leaves a warning.
    if (auto* w = lastWindow()) w->popUp2(std::move(title), std::move(type), std::move(content), closeOnTime);
}

void PopMenu::close() {
    if (auto* w = lastWindow())
        w->closeWindow();
    else
        platform::warn("PopMenu.close: no pop-up window is in the project");
}

void PopMenu::resetForTests() {
    // Forgets the last window and the shared names; the window itself is neither closed nor
    // destroyed.
    cls() = ClassState{};
}

// ---- the window

void PopMenu::placeTitle(const String& title) {
    TextPutter::OnButton(titleField_, title, true, true, false, false);
    if (titleField_->height() > maxPanelHeight) titleField_->setHeight(maxPanelHeight);
}

void PopMenu::popUp2(String title, std::shared_ptr<PopMenuTypes> type,
                     std::shared_ptr<PopMenuContent> content, uint32_t closeOnTime,
                     AnswerCallback onButtonSelects, TimeOutCallback onClosedByTimer,
                     std::function<void()> onClose) {
    if (!constructed_) return;
    auto keep = sharedAs<PopMenu>();
    // 1.
    sliderMenu::SliderManager::hide();
    // 2. The earlier request's callbacks are dropped without a call.
    content_ = std::move(content);
    onButtonSelects_ = std::move(onButtonSelects);
    onClosedByTimer_ = std::move(onClosedByTimer);
    onClose_ = std::move(onClose);
    // 3.
    platform::clearTimer(timer_);
    // The earlier request's timer is gone by now, so it cannot close this one. A closeOnTime of 0
    // leaves the window open until it is answered or closed.
    timer_ = 0;
    if (closeOnTime != 0) {
        // A weak reference, so a waiting timer does not keep the window alive.
        std::weak_ptr<PopMenu> weak = keep;
        timer_ = platform::setTimeout(
            [weak] {
                auto self = weak.lock();
                if (!self) return;
                self->timer_ = 0;
                // Copied before closing, because the close callback may issue a new request that
                // replaces it. On a time-out the close callback thus runs first and the time-out
                // callback second.
                auto callback = self->onClosedByTimer_;
                self->closeWindow();
                if (callback) callback();
            },
            closeOnTime);
    }
    // 4.
    if (!type) type = PopMenuTypes::DEFAULT();
    // 5.
    show_ = true;
    setVisible(true);
    // 6.
    placeTitle(title);
    // 7.
    if (iconMC_) iconMC_->gotoAndStop(static_cast<int>(std::max(1u, type->frame)));
    // 8.
    myContent_->setUp(content_, false);
    // 9.
    // The card follows the column, not the area clip that only measures the scroll window.
    if (panel_)
        panel_->setHeight(std::max(std::min(myContent_->columnHeight() + 50, maxPanelHeight), backMinH_));
    // 10. The cancel clip.
    if (cancelMC_) {
        // Clears what the previous request left, so the clip stays hidden unless a button of this
        // content matches.
        cancelAnswer_.reset();
        cancelMC_->setVisible(false);
        if (content_) {
            const auto& names = cls().cancelNames;
            for (const PopMenuEntry& entry : content_->buttonList) {
                String name = entry.isRecord() ? entry.record()->title.value_or(u"undefined")
                                               : (entry.isText() ? entry.text() : String(u"undefined"));
                std::optional<String> id = entry.isRecord() ? idText(entry) : std::optional<String>(name);
                Value data = entry.isRecord() ? entry.record()->dynamicData : Value::null();
                // Matching goes by title, not by id. The loop runs on after a hit, so with several
                // matching buttons the last one supplies the answer.
                if (std::find(names.begin(), names.end(), name) == names.end()) continue;
                cancelMC_->setVisible(true);
                // The answer is prepared here and sent by cancelTapped. It carries null for the
                // field values, and null for the id when the record has none.
                cancelAnswer_ = std::make_shared<PopMenuEvent>(PopMenuEvent::POP_BUTTON_SELECTED,
                                                               id ? Value(*id) : Value::null(), Value::null(),
                                                               name, false, data);
            }
        }
    }
}

void PopMenu::closeWindow() {
    // Whatever closes the window ends its time-out, and the close callback runs once per
    // request: a late timer never closes a newer state nor calls back a second time.
    platform::clearTimer(timer_);
    timer_ = 0;
    show_ = false;
    // timelineStep finishes a closing on frame 2, so a window closed before it left frame 1 is
    // moved there; otherwise it would stay visible and POP_CLOSED would not be sent.
    if (currentFrame() == 1) gotoAndStop(2);
    if (onClose_) {
        // Taken out of the member before the call, so a callback that issues a new request can
        // store its own close callback without losing it.
        auto callback = std::move(onClose_);
        onClose_ = nullptr;
        callback();
    }
}

double PopMenu::getContentWidth() const {
    return myContent_ ? myContent_->contentWidth() : 0;
}

double PopMenu::getContentHeight() const {
    return myContent_ ? myContent_->contentHeight() : 0;
}

// The order is fixed: the window closes first, running the close callback, then the request's
// button callback runs, then the dispatcher's listeners. As show_ is already false by then, a
// callback can open the window again and it stays open.
void PopMenu::answer(const PopMenuEvent& received) {
    auto keep = sharedAs<PopMenu>();
    closeWindow();
    PopMenuEvent copy(received.type(), received.buttonID, received.field, received.buttonTitle, false,
                      received.buttonData);
    if (onButtonSelects_) {
        // Emptied before the call, so one request gets at most one button answer.
        auto callback = std::move(onButtonSelects_);
        onButtonSelects_ = nullptr;
        callback(copy);
    }
    popDispatcher_->dispatchEvent(copy);
}

// Answers with the first button whose name or id matches the back name, and returns whether one
// did. With no match the window stays open.
bool PopMenu::backClicked(Event*) {
    if (!show_) {
        platform::trace("Pop menu is lock");
        return false;
    }
    if (cls().backName.isNullish()) platform::trace("back button dose not work");
    if (content_) {
        for (const PopMenuEntry& entry : content_->buttonList) {
            std::optional<String> name = entry.name();
            std::optional<String> id = idText(entry);
            if (entry.isAbsent() || !(backNameMatches(name) || backNameMatches(id))) continue;
            PopMenuEvent back(PopMenuEvent::POP_BUTTON_SELECTED, id ? Value(*id) : Value::null(),
                              Value::null(), name);
            answer(back);
            return true;
        }
    }
    platform::trace("no back button avaliable");
    return false;
}

void PopMenu::onKey(Event& e) {
    auto* key = e.as<platform::KeyboardEvent>();
    if (!key) return;
    using namespace platform::Keyboard;
    if (key->keyCode != BACK && key->keyCode != BACKSPACE && key->keyCode != PAGE_UP) return;
    // While the window is open the key is swallowed even if no button matches, so later handlers
    // do not act on it. This must come before backClicked, which may clear show_.
    if (show_) {
        e.preventDefault();
        e.stopImmediatePropagation();
    }
    backClicked(&e);
}

void PopMenu::cancelTapped() {
    if (!cancelAnswer_) return;
    // Holds the event during the answer, since a callback may issue a new request that resets
    // cancelAnswer_.
    auto pending = cancelAnswer_;
    answer(*pending);
}

void PopMenu::timelineStep() {
    if (show_) {
        // POP_SHOWS goes out on the last frame but one: of 10 frames, on frame 9. The step to
        // frame 10 follows at once, so resting there does not repeat it.
        if (currentFrame() == totalFrames() - 1) {
            PopMenuEvent shows(PopMenuEvent::POP_SHOWS);
            popDispatcher_->dispatchEvent(shows);
        }
        // show_ is tested again because a listener may have closed the window.
        if (show_ && currentFrame() < totalFrames()) nextFrame();
        return;
    }
    // Closing runs three times as fast as opening.
    for (int i = 0; i < 3 && !show_; ++i) {
        // The end of closing is noticed on frame 2, before the step back to 1, so it happens once.
        // From frame 10 the steps reach 7, 4 and then 1, passing frame 2 within the third. A
        // listener that reopens the window ends the loop through show_.
        if (currentFrame() == 2) {
            setVisible(false);
            PopMenuEvent closed(PopMenuEvent::POP_CLOSED);
            popDispatcher_->dispatchEvent(closed);
            if (myContent_) myContent_->setUp();
        }
        if (currentFrame() > 1) prevFrame();
    }
}

void PopMenu::backdropStep() {
    // Without the blur option there is no bitmap, and a hidden window needs no backdrop.
    if (!visible() || !backBitmap_ || !backBitmap_->parent()) return;
    if (!StageManager::isSatUp()) return;
    platform::Stage* st = stage();
    if (!st) st = platform::FrameLoop::instance().stage().get();
    if (!st) return;
    auto* container = backBitmap_->parent();
    const platform::Rect area = StageManager::stageVisibleArea();
    const platform::Rect delta = StageManager::stageDelta();
    const platform::Point p = container->globalToLocal({area.x, area.y});
    // Drawing the stage is costly, so the picture is renewed on every fifth call, or at once when
    // the container has moved against the visible area. Other calls just place the existing
    // picture.
    if (backFrameCounter_ % 5 == 0 || !lastBackPose_ || !(p == *lastBackPose_)) {
        // The picture is taken at a tenth of the size, 800 by 600 becoming 80 by 60, which saves
        // drawing and blurring work. At least one pixel is kept for a tiny area.
        const int w = std::max(1, static_cast<int>(area.width * 0.1));
        const int h = std::max(1, static_cast<int>(area.height * 0.1));
        auto bitmap = platform::BitmapData::create(w, h, false, 0xFFFFFFFF);
        // Never in its own backdrop.
        setVisible(false);
        // Shrinks the stage to a tenth and shifts it by half the stage delta at the same scale: a
        // delta width of 100 gives 5 pixels.
        platform::Matrix m{0.1, 0, 0, 0.1, delta.width / 2 * 0.1, delta.height / 2 * 0.1};
        platform::drawInto(*bitmap, *st, m, 1, nullptr, true);
        // Restoring to visible is right because a hidden window already returned at the top.
        setVisible(true);
        platform::applyFilter(*bitmap, platform::BlurFilter{5, 5, 2});
        backBitmap_->bitmapData = bitmap;
    }
    lastBackPose_ = p;
    ++backFrameCounter_;
    backBitmap_->setX(p.x);
    backBitmap_->setY(p.y);
    // Enlarges the picture tenfold again and cancels the parents' scaling: with an overall scale
    // of 0.5 the height factor is 1 / 0.5 / 0.1 = 20. The width gets one per cent more, here 20.2.
    backBitmap_->setScaleX(1.01 / overallScale(container, true) / 0.1);
    backBitmap_->setScaleY(1 / overallScale(container, false) / 0.1);
}

}  // namespace popForm
