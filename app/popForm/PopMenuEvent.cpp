/*
 * Builds the pop-up's event and sees to it that the field value starts out as something other than
 * none.
 */
#include "app/popForm/PopMenuEvent.h"

namespace popForm {

PopMenuEvent::PopMenuEvent(platform::String type, platform::Value ButtonID, platform::Value enteredField,
                           std::optional<platform::String> ButtonTitle, bool bubble,
                           platform::Value ButtonData)
    : Event(std::move(type), bubble, false),
      buttonID(std::move(ButtonID)),
      buttonTitle(std::move(ButtonTitle)),
      buttonData(std::move(ButtonData)) {
    if (enteredField.isNullish()) {
        // This fresh object goes out without the marker.
        field = platform::Value::object();
        return;
    }
    field = std::move(enteredField);
    // Only an object can take the marker, and a value already under "0" stays.
    if (field.isObject() && field.get(u"0").isNullish())
        field[u"0"] = platform::Value(platform::String(FIELD_MARKER));
}

}  // namespace popForm
