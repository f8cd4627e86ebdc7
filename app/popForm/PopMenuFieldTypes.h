#pragma once
// The type codes of a pop-up form's fields. The form stores bare codes; a PopMenuFieldTypes
// value only carries one.
#include <cstdint>

namespace popForm {

class PopMenuFieldTypes {
  public:
    static constexpr unsigned STRING = 0;
    static constexpr unsigned DATE = 1;
    static constexpr unsigned TIME = 2;
    static constexpr unsigned CLICK = 3;
    static constexpr unsigned PHONE = 4;
    static constexpr unsigned RadioButton = 5;
    static constexpr unsigned BOOLEAN = 6;

    explicit PopMenuFieldTypes(unsigned Type = 0) : type(Type) {}
    unsigned type;

    static PopMenuFieldTypes stringType() { return PopMenuFieldTypes(STRING); }
    static PopMenuFieldTypes dateType() { return PopMenuFieldTypes(DATE); }
    static PopMenuFieldTypes timeType() { return PopMenuFieldTypes(TIME); }
};

}  // namespace popForm
