#pragma once
// The pop-up window's answer, and its open and closed notices.
#include <optional>

#include "platform/core/Value.h"
#include "platform/events/Event.h"

namespace popForm {

class PopMenuEvent : public platform::Event {
  public:
    static constexpr const char16_t* POP_SHOWS = u"popMenuShows";
    static constexpr const char16_t* POP_CLOSED = u"popClosed";
    static constexpr const char16_t* POP_BUTTON_SELECTED = u"buttonSelecte";
    static constexpr const char16_t* FIELD_SELECTED = u"FIELD_SELECTED";
    // What every answer's field object holds under the key "0".
    static constexpr const char16_t* FIELD_MARKER = u"PopMenuFields on PopMenuEvents are no longer an Array";

    // enteredField none gives a new empty object; an object is kept as it is (not copied) and
    // gets the marker under "0" when it has nothing there.
    PopMenuEvent(platform::String type, platform::Value ButtonID = platform::Value(0),
                 platform::Value enteredField = platform::Value::null(),
                 std::optional<platform::String> ButtonTitle = platform::String(), bool bubble = false,
                 platform::Value ButtonData = platform::Value::null());

    platform::Value buttonID;
    // Absent for an entry made from a missing text.
    std::optional<platform::String> buttonTitle;
    platform::Value buttonData;
    platform::Value field;
};

}  // namespace popForm
