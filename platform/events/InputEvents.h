/*
 * Event classes for user input: a sender builds one with a type string and position or key data,
 * and may then fill in the remaining public fields before dispatch. The classes carry data only;
 * routing is left to the Event base, which receives the type and two flags, the first of them
 * saying whether the event bubbles. The Keyboard constants are the key codes the desktop host's
 * mapKey produces and listeners compare with.
 */
#pragma once
// Pointer, touch, key and focus events.
#include <cstdint>

#include "platform/events/Event.h"

namespace platform {

class MouseEvent : public Event {
public:
    // Inside the parentheses stageX and stageY name the parameters, outside them the members, so
    // the equal names are harmless.
    MouseEvent(String type, bool bubbles = true, double stageX = 0, double stageY = 0)
        : Event(std::move(type), bubbles, false), stageX(stageX), stageY(stageY) {}
    double stageX, stageY;
    double localX = 0, localY = 0;  // in the target's coordinates (filled by the stage)
    int delta = 0;                   // wheel lines, positive = away from the user
    bool buttonDown = false;
    bool altKey = false, ctrlKey = false, shiftKey = false;
    // A borrowed pointer: this class never frees it, and it stays null unless the sender sets it,
    // so listeners must check it.
    EventDispatcher* relatedObject = nullptr;

    static constexpr const char16_t* CLICK = u"click";
    static constexpr const char16_t* DOUBLE_CLICK = u"doubleClick";
    static constexpr const char16_t* MOUSE_DOWN = u"mouseDown";
    static constexpr const char16_t* MOUSE_UP = u"mouseUp";
    static constexpr const char16_t* MOUSE_MOVE = u"mouseMove";
    static constexpr const char16_t* MOUSE_OVER = u"mouseOver";
    static constexpr const char16_t* MOUSE_OUT = u"mouseOut";
    static constexpr const char16_t* ROLL_OVER = u"rollOver";
    static constexpr const char16_t* ROLL_OUT = u"rollOut";
    static constexpr const char16_t* MOUSE_WHEEL = u"mouseWheel";
    static constexpr const char16_t* RELEASE_OUTSIDE = u"releaseOutside";
};

class TouchEvent : public Event {
public:
    // Bubbling is fixed to true here, while MouseEvent lets the caller choose.
    TouchEvent(String type, int32_t touchPointID = 0, double stageX = 0, double stageY = 0)
        : Event(std::move(type), true, false), touchPointID(touchPointID), stageX(stageX), stageY(stageY) {}
    int32_t touchPointID;
    double stageX, stageY;
    double localX = 0, localY = 0;
    bool isPrimaryTouchPoint = false;
    double pressure = 1;

    static constexpr const char16_t* TOUCH_BEGIN = u"touchBegin";
    static constexpr const char16_t* TOUCH_MOVE = u"touchMove";
    static constexpr const char16_t* TOUCH_END = u"touchEnd";
    static constexpr const char16_t* TOUCH_TAP = u"touchTap";
    static constexpr const char16_t* TOUCH_OUT = u"touchOut";
    static constexpr const char16_t* TOUCH_ROLL_OUT = u"touchRollOut";
};

// Key codes of the hardware and desktop keys the app reacts to.
namespace Keyboard {
constexpr uint32_t BACKSPACE = 8;
constexpr uint32_t TAB = 9;
constexpr uint32_t ENTER = 13;
constexpr uint32_t ESCAPE = 27;
constexpr uint32_t SPACE = 32;
constexpr uint32_t PAGE_UP = 33;
constexpr uint32_t PAGE_DOWN = 34;
constexpr uint32_t END = 35;
constexpr uint32_t HOME = 36;
constexpr uint32_t LEFT = 37;
constexpr uint32_t UP = 38;
constexpr uint32_t RIGHT = 39;
constexpr uint32_t DOWN = 40;
// Phone keys have no desktop code; the desktop host maps Escape and Alt+Left to BACK.
constexpr uint32_t BACK = 0x01000016;
// These phone codes lie above 0x10FFFF, the end of Unicode, so they cannot clash with mapKey's
// fallback, which returns the character itself as the code.
constexpr uint32_t MENU = 0x01000012;
constexpr uint32_t SEARCH = 0x0100001F;
}  // namespace Keyboard

// Passes true for both of Event's flags, unlike the mouse, touch and focus events, which pass
// false for the second.
class KeyboardEvent : public Event {
public:
    KeyboardEvent(String type, uint32_t keyCode = 0, uint32_t charCode = 0)
        : Event(std::move(type), true, true), keyCode(keyCode), charCode(charCode) {}
    // The key and the character differ for letters: for a typed "a", mapKey gives key code 65 and
    // character code 97.
    uint32_t keyCode;
    uint32_t charCode;
    bool altKey = false, ctrlKey = false, shiftKey = false;

    static constexpr const char16_t* KEY_DOWN = u"keyDown";
    static constexpr const char16_t* KEY_UP = u"keyUp";
};

class FocusEvent : public Event {
public:
    explicit FocusEvent(String type, bool bubbles = true) : Event(std::move(type), bubbles, false) {}
    // Borrowed like MouseEvent's field of the same name, and null unless set.
    EventDispatcher* relatedObject = nullptr;

    static constexpr const char16_t* FOCUS_IN = u"focusIn";
    static constexpr const char16_t* FOCUS_OUT = u"focusOut";
};

}  // namespace platform
