#pragma once
// What a caller asks the pop-up window to show: a message, an optional form, an optional inner
// display object and a list of entries that become buttons.
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/popForm/PopButtonData.h"
#include "platform/display/DisplayObject.h"

namespace popForm {

// The form between the message and the buttons; its widgets come with the form framework.
class PopMenuFields;

// One entry of a button list: a text (the empty text is a 20-unit gap, no button), a button
// record (frame 0: no button), or absent (a button without a label whose answers carry no
// title, as a missing language text gives).
class PopMenuEntry {
  public:
    PopMenuEntry() = default;
    PopMenuEntry(platform::String text) : v_(std::move(text)) {}
    PopMenuEntry(const char16_t* text) : v_(platform::String(text)) {}
    PopMenuEntry(std::optional<platform::String> text) {
        if (text) v_ = std::move(*text);
    }
    PopMenuEntry(std::shared_ptr<PopButtonData> record) {
        if (record) v_ = std::move(record);
    }

    // An absent text that stands for the language text `key` (the artwork may draw it).
    static PopMenuEntry absent(platform::String key) {
        PopMenuEntry e;
        e.textKey_ = std::move(key);
        return e;
    }
    // Where an absent text came from; none otherwise.
    const std::optional<platform::String>& textKey() const { return textKey_; }

    bool isAbsent() const { return std::holds_alternative<std::monostate>(v_); }
    bool isText() const { return std::holds_alternative<platform::String>(v_); }
    bool isRecord() const { return std::holds_alternative<std::shared_ptr<PopButtonData>>(v_); }
    const platform::String& text() const { return std::get<platform::String>(v_); }
    const std::shared_ptr<PopButtonData>& record() const {
        return std::get<std::shared_ptr<PopButtonData>>(v_);
    }

    // The name that back and cancel names are compared with: a record's title or the text.
    std::optional<platform::String> name() const;

  private:
    std::variant<std::monostate, platform::String, std::shared_ptr<PopButtonData>> v_;
    std::optional<platform::String> textKey_;
};

class PopMenuContent {
  public:
    PopMenuContent(platform::String MainText = platform::String(),
                   std::shared_ptr<PopMenuFields> HaveField = nullptr,
                   std::optional<std::vector<PopMenuEntry>> buttonsArray = std::nullopt,
                   std::shared_ptr<platform::DisplayObject> innerDisplayObject = nullptr,
                   std::optional<std::vector<unsigned>> buttonFrames_v = std::nullopt,
                   bool ResetYScroll = true, bool justifyTitle = false);

    bool resetScroll = true;
    platform::String mainTXT;
    std::vector<PopMenuEntry> buttonList;
    // The frame of each entry (a record uses its own buttonFrame).
    std::vector<unsigned> buttonsInterface;
    std::shared_ptr<PopMenuFields> fieldDatas;
    bool haveField = false;
    bool justify = false;
    std::shared_ptr<platform::DisplayObject> displayObject;
};

}  // namespace popForm
