/*
 * Carries a pop-up button from setup to drawn content and turns key presses into taps.
 * Configuration selects a timeline frame, looks up that frame's label, icon and image, and stores
 * what is to be shown without drawing the text or picture yet. Drawing waits until the button is
 * on the stage and high enough, tested at once and then on every frame. Key watching starts with
 * the first arrival on the stage and ends on removal, so listeners on the application object must
 * be released along with the button.
 */
#include "app/popForm/PopButton.h"

#include <algorithm>

#include "app/Obj.h"
#include "app/TextPutter.h"
#include "app/appManager/displayContentElemets/Image.h"
#include "platform/core/Trace.h"
#include "platform/events/InputEvents.h"
#include "platform/system/Application.h"
#include "platform/system/ClassRegistry.h"

namespace popForm {

using platform::Event;
using platform::MouseEvent;
using platform::String;

namespace {
// Runs during static initialization, so the class name is known before main starts; the returned
// true only gives the constant something to hold.
const bool registered = [] {
    platform::ClassRegistry::instance().add<PopButton>(u"popForm.PopButton");
    return true;
}();
}  // namespace

PopButton::PopButton() {
    buttonMode = true;
    useHandCursor = true;
    mouseChildren = false;
}

// The key listener sits on the application object and captures this, so it has to go even when the
// button dies without having been removed from the stage.
PopButton::~PopButton() {
    platform::Application::instance().removeEventListener(keyHandle_);
}

void PopButton::onConstructed() {
    gotoAndStop(1);
    // Made with the defaults, as the body makes every button; setUp follows.
    platform::trace("It should be the default values for the button");
    sound_ = Obj::get<platform::Clip>(u"sound_mc", this);
    addEventListener(MouseEvent::CLICK, [this](Event&) {
        if (sound_) sound_->play();
    });
    auto startKeys = [this] {
        // The flag is never reset, so the key and removal listeners are registered once at most.
        if (keysStarted_) return;
        keysStarted_ = true;
        keyHandle_ = platform::Application::instance().addEventListener(platform::KeyboardEvent::KEY_DOWN,
                                                                        [this](Event& e) { onKey(e); });
        removedHandle_ = addEventListener(Event::REMOVED_FROM_STAGE, [this](Event&) {
            // Removal ends the key watching and the position testing for good.
            platform::Application::instance().removeEventListener(keyHandle_);
            keyHandle_ = {};
            stopTesting();
        });
    };
    if (stage()) {
        startKeys();
    } else {
        // The handle is known only after addEventListener returns, so the listener shares a
        // pointer to it and can remove itself on its first call.
        auto handle = std::make_shared<platform::ListenerHandle>();
        *handle = addEventListener(Event::ADDED_TO_STAGE, [this, handle, startKeys](Event&) {
            removeEventListener(*handle);
            startKeys();
        });
    }
}

void PopButton::setUp(const PopMenuEntry& str, platform::Value buttonID, unsigned type,
                      const PopMenuEntry& completeButtonObject, std::optional<String> buttonImage) {
    std::optional<String> newTitle = str.isText() ? std::optional<String>(str.text()) : std::nullopt;
    if (str.isRecord()) newTitle = str.record()->title;
    // A record here wins over the separate arguments: with type 1 passed and buttonFrame 3 in the
    // record, frame 3 is shown. Without a record, buttonData and mouseEnabled keep their earlier
    // values.
    if (completeButtonObject.isRecord()) {
        const auto& record = *completeButtonObject.record();
        type = record.buttonFrame;
        buttonID = record.id;
        newTitle = record.title;
        buttonData = record.dynamicData;
        mouseEnabled = record.selectable;
    }
    buttonImageURL = std::move(buttonImage);
    // Must precede the lookups below, since each frame may hold its own parts. Type 0 becomes
    // frame 1.
    gotoAndStop(static_cast<int>(std::max(1u, type)));
    toCreate_ = false;
    created_ = false;
    // An address, even the empty one, goes to the frame's first image element.
    image_.reset();
    if (buttonImageURL) {
        auto images = Obj::findAllClass<appManager::displayContentElemets::Image>(this);
        if (!images.empty()) image_ = images.front();
        toCreate_ = true;
    }
    label_.reset();
    if (auto holder = Obj::get<platform::Container>(u"txt_txt", this)) {
        label_ = Obj::get<platform::TextField>(u"txt_txt", holder.get());
        if (label_) {
            Event added(Event::ADDED, true);
            label_->dispatchEvent(added);
        }
    }
    ID = std::move(buttonID);
    title = std::move(newTitle);
    // Without a label, the drawing of the text it stands for.
    if (auto icon = Obj::get<platform::Clip>(u"icon_mc", this)) {
        std::optional<String> key = str.textKey();
        if (completeButtonObject.isRecord())
            key = completeButtonObject.record()->textKey;
        else if (str.isRecord())
            key = str.record()->textKey;
        // The icon leaves frame 1 only when the title is absent and a frame is labelled with the
        // text key; an empty title still counts as present.
        if (!title && key && icon->frameOfLabel(*key) > 0)
            icon->gotoAndStop(*key);
        else
            icon->gotoAndStop(1);
    }
    // Blanks the label until createElements writes the real text.
    if (label_) label_->setText(u"");
    // An absent title still requests creation, with empty text; a present but empty one does not,
    // leaving that to the image.
    if (!title || !title->empty()) {
        myTitle = title ? *title : String();
        toCreate_ = true;
    }
    if (toCreate_) {
        if (stage()) {
            positionTest();
        } else {
            // Drops a wait left by an earlier setUp, so a single arrival listener remains.
            stopTesting();
            addedTest_ = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
                removeEventListener(addedTest_);
                addedTest_ = {};
                positionTest();
            });
        }
    }
}

void PopButton::stopTesting() {
    removeEventListener(frameTest_);
    removeEventListener(addedTest_);
    frameTest_ = {};
    addedTest_ = {};
}

void PopButton::positionTest() {
    auto test = [this] {
        if (!stage()) return false;
        // The comparison is strict: an origin at stage y 1399 passes, one at 1400 keeps waiting.
        return localToGlobal({0, 0}).y < showLimit;
    };
    if (test()) {
        createElements();
        return;
    }
    removeEventListener(frameTest_);
    frameTest_ = addEventListener(Event::ENTER_FRAME, [this, test](Event&) {
        if (!test()) return;
        // Removed before creating, so the elements are made once per wait.
        removeEventListener(frameTest_);
        frameTest_ = {};
        createElements();
    });
}

void PopButton::createElements() {
    created_ = true;
    // The cast gives null when the frame has no image element, and the picture is then skipped.
    if (auto* image = dynamic_cast<appManager::displayContentElemets::Image*>(image_.get()))
        image->setUp(buttonImageURL.value_or(String()), true);
    if (!label_) return;
    if (label_->multiline())
        TextPutter::onTextArea(label_, myTitle, true, true, false);
    else
        TextPutter::OnButton(label_, myTitle, true, true, false);
}

void PopButton::onKey(Event& e) {
    auto* key = e.as<platform::KeyboardEvent>();
    if (!key || !title) return;
    const bool wanted = key->keyCode == platform::Keyboard::BACK ||
                        (spaceKeyPressesButtons && key->keyCode == platform::Keyboard::SPACE);
    if (!wanted || !stage() || !Obj::getVisible(this)) return;
    // Compares the whole title exactly; without a match the key event keeps its default action.
    if (std::find(backTitles.begin(), backTitles.end(), *title) == backTitles.end()) return;
    // A click listener may release the last outside reference to this button; this one keeps it
    // alive through the remaining dispatches.
    auto keep = sharedAs<PopButton>();
    MouseEvent click(MouseEvent::CLICK, true);
    dispatchEvent(click);
    MouseEvent down(MouseEvent::MOUSE_DOWN, true);
    dispatchEvent(down);
    MouseEvent up(MouseEvent::MOUSE_UP, true);
    dispatchEvent(up);
    e.preventDefault();
}

}  // namespace popForm
