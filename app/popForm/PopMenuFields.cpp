#include "app/popForm/PopMenuFields.h"

#include "app/popForm/PopMenuFieldTypes.h"

namespace popForm {

using platform::String;
using platform::Value;

void PopMenuFields::append(Row r) {
    tagNames.push_back(std::move(r.tag));
    fieldDefaults.push_back(std::move(r.def));
    fieldDefaultDate.push_back(r.date);
    fieldDefaultBooleans.push_back(std::move(r.options));
    multiLineTag.push_back(r.multiLineTag);
    justify.push_back(r.justify);
    keyBoards.push_back(std::move(r.keyboard));
    isPassWorld.push_back(r.pass);
    editable.push_back(r.editable);
    isArabic.push_back(r.arabic);
    booleanValues.push_back(r.boolean);
    numLines.push_back(r.lines);
    languageDirection.push_back(r.direction);
    backColor.push_back(r.color);
    popFieldType.push_back(r.type);
    maxCharacters.push_back(r.maxChar);
}

namespace {
String textOf(const Value& v) {
    return v.isNullish() ? String() : v.toString();
}
}  // namespace

void PopMenuFields::addField(String tagName, const Value& fieldDefault, OptText keyBoardType, bool isPass,
                             bool Editable, bool isArabic_v, unsigned numLine, unsigned frameForDirection,
                             unsigned fieldColorFrame, unsigned maxChar, bool MultiLineTag, bool Align) {
    Row r;
    r.tag = std::move(tagName);
    r.def = textOf(fieldDefault);
    r.multiLineTag = MultiLineTag;
    r.justify = Align;
    r.keyboard = keyBoardType ? std::move(keyBoardType) : String(u"default");
    r.pass = isPass;
    r.editable = Editable;
    r.arabic = isArabic_v;
    r.lines = numLine;
    r.direction = frameForDirection == 0 ? 1 : frameForDirection;
    r.color = fieldColorFrame;
    r.type = PopMenuFieldTypes::STRING;
    r.maxChar = maxChar;
    append(std::move(r));
}

void PopMenuFields::addRadioListField(String tagName, std::vector<String> popFieldOptions,
                                      const Value& fieldDefault, bool isArabic_v, unsigned frameForDirection,
                                      unsigned fieldColorFrame, bool Align) {
    Row r;
    r.tag = std::move(tagName);
    r.def = textOf(fieldDefault);
    r.options = std::move(popFieldOptions);
    r.justify = Align;
    r.arabic = isArabic_v;
    r.direction = frameForDirection;
    r.color = fieldColorFrame;
    r.type = PopMenuFieldTypes::RadioButton;
    append(std::move(r));
}

void PopMenuFields::addPhoneField(String tagName, OptText fieldDefault, bool isArabic_v,
                                  unsigned frameForDirection, unsigned fieldColorFrame, bool isEditable) {
    Row r;
    r.tag = std::move(tagName);
    r.def = std::move(fieldDefault);
    r.keyboard = String(u"number");
    r.editable = isEditable;
    r.arabic = isArabic_v;
    r.direction = frameForDirection;
    r.color = fieldColorFrame;
    r.type = PopMenuFieldTypes::PHONE;
    r.maxChar = 50;
    append(std::move(r));
}

void PopMenuFields::addClickField(String tagName, OptText fieldDefault, bool isArabic_v, unsigned numLine,
                                  unsigned frameForDirection, unsigned fieldColorFrame) {
    Row r;
    r.tag = std::move(tagName);
    r.def = std::move(fieldDefault);
    r.arabic = isArabic_v;
    r.lines = numLine;
    r.direction = frameForDirection;
    r.color = fieldColorFrame;
    r.type = PopMenuFieldTypes::CLICK;
    append(std::move(r));
}

void PopMenuFields::addDateField(String tagName, OptDate fieldDefaultDates, bool Editable, bool isArabic_v,
                                 unsigned frameForDirection, unsigned fieldColorFrame) {
    Row r;
    r.tag = std::move(tagName);
    r.def = String();
    r.date = fieldDefaultDates;
    r.editable = Editable;
    r.arabic = isArabic_v;
    r.direction = frameForDirection;
    r.color = fieldColorFrame;
    r.type = PopMenuFieldTypes::DATE;
    append(std::move(r));
}

void PopMenuFields::addTimeField(String tagName, OptDate fieldDefaultDates, bool Editable, bool isArabic_v,
                                 unsigned frameForDirection, unsigned fieldColorFrame) {
    addDateField(std::move(tagName), fieldDefaultDates, Editable, isArabic_v, frameForDirection,
                 fieldColorFrame);
    popFieldType.back() = PopMenuFieldTypes::TIME;
}

void PopMenuFields::addBooleanField(String tagName, bool booleanValue, unsigned frameForDirection,
                                    unsigned fieldColorFrame, bool Arabic) {
    Row r;
    r.tag = std::move(tagName);
    r.def = std::nullopt;
    r.arabic = Arabic;
    r.boolean = booleanValue;
    r.direction = frameForDirection;
    r.color = fieldColorFrame;
    r.type = PopMenuFieldTypes::BOOLEAN;
    append(std::move(r));
}

}  // namespace popForm
