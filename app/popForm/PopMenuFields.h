#pragma once
// The description of a pop-up form: one entry per field in sixteen parallel lists, in the
// order of the add calls (which is the order on screen). The answer's values are keyed by
// the tags.
#include <optional>
#include <vector>

#include "platform/core/Date.h"
#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace popForm {

class PopMenuFields {
  public:
    using OptText = std::optional<platform::String>;
    using OptDate = std::optional<platform::Date>;
    using Options = std::optional<std::vector<platform::String>>;

    PopMenuFields() = default;

    std::vector<platform::String> tagNames;
    std::vector<OptText> fieldDefaults;
    std::vector<OptDate> fieldDefaultDate;
    std::vector<Options> fieldDefaultBooleans;
    std::vector<bool> multiLineTag;
    std::vector<bool> justify;
    std::vector<OptText> keyBoards;
    std::vector<bool> isPassWorld;
    std::vector<bool> editable;
    std::vector<bool> isArabic;
    std::vector<bool> booleanValues;
    std::vector<unsigned> numLines;
    std::vector<unsigned> languageDirection;
    std::vector<unsigned> backColor;
    std::vector<unsigned> popFieldType;
    std::vector<unsigned> maxCharacters;

    size_t size() const { return tagNames.size(); }

    // A default of another type than text is stored as its text form; none and absent give
    // the empty text. A direction frame of 0 becomes 1, a missing keyboard "default".
    void addField(platform::String tagName, const platform::Value& fieldDefault = platform::Value(u""),
                  OptText keyBoardType = platform::String(u"default"), bool isPass = false,
                  bool Editable = true, bool isArabic_v = true, unsigned numLine = 1,
                  unsigned frameForDirection = 0, unsigned fieldColorFrame = 1, unsigned maxChar = 0,
                  bool MultiLineTag = false, bool Align = true);
    void addRadioListField(platform::String tagName, std::vector<platform::String> popFieldOptions,
                           const platform::Value& fieldDefault = platform::Value(u""), bool isArabic_v = true,
                           unsigned frameForDirection = 1, unsigned fieldColorFrame = 1, bool Align = true);
    // The default is stored as given, none included.
    void addPhoneField(platform::String tagName, OptText fieldDefault = platform::String(),
                       bool isArabic_v = true, unsigned frameForDirection = 1, unsigned fieldColorFrame = 1,
                       bool isEditable = true);
    void addClickField(platform::String tagName, OptText fieldDefault = platform::String(),
                       bool isArabic_v = true, unsigned numLine = 1, unsigned frameForDirection = 1,
                       unsigned fieldColorFrame = 1);
    // The editable flag is stored; date and time widgets can always be typed.
    void addDateField(platform::String tagName, OptDate fieldDefaultDates = std::nullopt,
                      bool Editable = true, bool isArabic_v = true, unsigned frameForDirection = 1,
                      unsigned fieldColorFrame = 1);
    void addTimeField(platform::String tagName, OptDate fieldDefaultDates = std::nullopt,
                      bool Editable = true, bool isArabic_v = true, unsigned frameForDirection = 1,
                      unsigned fieldColorFrame = 1);
    void addBooleanField(platform::String tagName, bool booleanValue, unsigned frameForDirection = 1,
                         unsigned fieldColorFrame = 1, bool Arabic = true);

  private:
    struct Row {
        platform::String tag;
        OptText def;
        OptDate date;
        Options options;
        bool multiLineTag = false, justify = true;
        OptText keyboard;
        bool pass = false, editable = true, arabic = true, boolean = false;
        unsigned lines = 1, direction = 1, color = 1, type = 0, maxChar = 0;
    };
    // A row of that type with the values every add takes; each add fills in the rest.
    static Row rowOf(platform::String tag, unsigned type, bool arabic, unsigned direction, unsigned color);
    void addDateRow(unsigned type, platform::String tagName, OptDate date, bool Editable, bool isArabic_v,
                    unsigned frameForDirection, unsigned fieldColorFrame);
    void append(Row row);
};

}  // namespace popForm
