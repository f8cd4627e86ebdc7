#pragma once
// One button of a pop-up request.
#include <optional>

#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace popForm {

class PopButtonData {
  public:
    // An absent or none Id leaves `id` unset (no value at all); 0 is an id.
    PopButtonData(std::optional<platform::String> Title, unsigned ButtonFrame = 1,
                  platform::Value Id = platform::Value(), bool Selectable = true,
                  bool addInSingleLine = false, bool ignoreButtonTypesForLining = true,
                  platform::String imageURL = platform::String(),
                  platform::Value DynamicData = platform::Value::null());

    // The label; also the name the back keys and the cancel names are compared with. Absent
    // when built from a missing language text.
    std::optional<platform::String> title;
    platform::Value id;
    bool selectable = true;
    bool singleLine = false;
    // 0 shows no button, yet the entry still takes part in the back search and cancel test.
    unsigned buttonFrame = 1;
    platform::String buttonImage;
    bool ignoreButtonFrameOnLining = true;
    platform::Value buttonDisplayObject;
    platform::Value dynamicData;
    // The language text an absent title stands for (the button's artwork may draw it).
    std::optional<platform::String> textKey;
};

}  // namespace popForm
