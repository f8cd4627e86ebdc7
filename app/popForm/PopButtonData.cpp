/*
 * Builds one button entry from the constructor's arguments; textKey and buttonDisplayObject keep
 * their defaults.
 */
#include "app/popForm/PopButtonData.h"

namespace popForm {

PopButtonData::PopButtonData(std::optional<platform::String> Title, unsigned ButtonFrame, platform::Value Id,
                             bool Selectable, bool addInSingleLine, bool ignoreButtonTypesForLining,
                             platform::String imageURL, platform::Value DynamicData)
    : title(std::move(Title)),
      selectable(Selectable),
      singleLine(addInSingleLine),
      buttonFrame(ButtonFrame),
      buttonImage(std::move(imageURL)),
      ignoreButtonFrameOnLining(ignoreButtonTypesForLining),
      dynamicData(std::move(DynamicData)) {
    // A nullish Id is skipped, so id keeps its default value, while Value(0) is stored as a real
    // id.
    if (!Id.isNullish()) id = std::move(Id);
}

}  // namespace popForm
