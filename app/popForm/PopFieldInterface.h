#pragma once
// The base of a pop-up form's field widgets (a clip of the artwork): a widget shows a value,
// names its field and gives its value back. Dates travel as a number of milliseconds since
// 1970 (UTC), none as null.
#include <optional>

#include "platform/core/String.h"
#include "platform/core/Value.h"
#include "platform/display/Clip.h"

namespace popForm {

class PopFieldInterface : public platform::Clip {
  public:
    virtual void update(const platform::Value& data) { (void)data; }
    virtual platform::String title() const { return platform::String(); }
    virtual platform::Value data() { return platform::Value::null(); }
    // What the body stacks by.
    virtual double fieldHeight() const { return platform::Clip::height(); }
    double height() const { return fieldHeight(); }

    // A strict decimal reading: optional sign, digits, an optional fraction; no blanks,
    // exponent or hexadecimal. None for anything else.
    static std::optional<double> readNumber(platform::StringView text);
    // The same, whole numbers only.
    static std::optional<double> readWholeNumber(platform::StringView text);
};

}  // namespace popForm
