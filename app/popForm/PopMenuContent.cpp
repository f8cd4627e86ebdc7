/*
 * Turns a caller's arguments into the lists a pop-up is laid out from, with a frame for each
 * button entry, and works out an entry's name.
 */
#include "app/popForm/PopMenuContent.h"

namespace popForm {

// An absent entry has no name at all, which is not the same as the empty name of an empty text.
std::optional<platform::String> PopMenuEntry::name() const {
    if (isText()) return text();
    if (isRecord()) return record()->title;
    return std::nullopt;
}

PopMenuContent::PopMenuContent(platform::String MainText, std::shared_ptr<PopMenuFields> HaveField,
                               std::optional<std::vector<PopMenuEntry>> buttonsArray,
                               std::shared_ptr<platform::DisplayObject> innerDisplayObject,
                               std::optional<std::vector<unsigned>> buttonFrames_v, bool ResetYScroll,
                               bool justifyTitle)
    : resetScroll(ResetYScroll),
      mainTXT(std::move(MainText)),
      justify(justifyTitle),
      displayObject(std::move(innerDisplayObject)) {
    if (buttonsArray) buttonList = *buttonsArray;
    if (!buttonFrames_v) {
        buttonsInterface.assign(buttonList.size(), 1);
    } else {
        // With three entries, the frames 2 and 5 become 2, 5, 5. An empty list counts like none
        // given, so each entry gets frame 1.
        buttonsInterface = *buttonFrames_v;
        // Padded with its last frame; a longer list keeps its extra frames.
        if (!buttonsInterface.empty())
            while (buttonsInterface.size() < buttonList.size())
                buttonsInterface.push_back(buttonsInterface.back());
        else
            buttonsInterface.assign(buttonList.size(), 1);
    }
    // A null form leaves haveField false, so the flag and the pointer agree.
    if (HaveField) {
        fieldDatas = std::move(HaveField);
        haveField = true;
    }
}

}  // namespace popForm
