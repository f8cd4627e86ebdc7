#pragma once
// The kind of a pop-up, shown as the frame of the window's icon clip.
#include <memory>

namespace popForm {

class PopMenuTypes {
  public:
    explicit PopMenuTypes(unsigned Type) : type(Type), frame(Type), soundID(Type) {}
    unsigned type;
    unsigned frame;
    unsigned soundID;

    // Every read makes a fresh record.
    static std::shared_ptr<PopMenuTypes> DEFAULT() { return std::make_shared<PopMenuTypes>(1); }
    static std::shared_ptr<PopMenuTypes> CAUTION() { return std::make_shared<PopMenuTypes>(2); }
};

}  // namespace popForm
