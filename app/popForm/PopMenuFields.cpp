/*
 * Collects the fields of a pop-up form. Each public add call fills one Row, starting from rowOf
 * and setting what is special to its type, and hands it to append, which spreads it over the
 * parallel lists. Nothing is checked for duplicates, so two fields with the same tag both stay in
 * the lists.
 */
#include "app/popForm/PopMenuFields.h"

#include "app/popForm/PopMenuFieldTypes.h"

namespace popForm {

using platform::String;
using platform::Value;

// The lists grow only here, and each call pushes once to every one of them, so an index means the
// same field in all sixteen. A new list needs its push here too, or its indexes would no longer
// match the others.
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
// None and absent are caught before the conversion, so a field default built here is always a
// text.
String textOf(const Value& v) {
    return v.isNullish() ? String() : v.toString();
}
}  // namespace

// What is not set here keeps the defaults of Row: editable, justified, one line, no keyboard, no
// options and a maxChar of 0.
PopMenuFields::Row PopMenuFields::rowOf(String tag, unsigned type, bool arabic, unsigned direction,
                                        unsigned color) {
    Row r;
    r.tag = std::move(tag);
    r.type = type;
    r.arabic = arabic;
    r.direction = direction;
    r.color = color;
    return r;
}

void PopMenuFields::addField(String tagName, const Value& fieldDefault, OptText keyBoardType, bool isPass,
                             bool Editable, bool isArabic_v, unsigned numLine, unsigned frameForDirection,
                             unsigned fieldColorFrame, unsigned maxChar, bool MultiLineTag, bool Align) {
    // Only this add turns a direction frame of 0 into 1; the others store the frame they are
    // given.
    Row r = rowOf(std::move(tagName), PopMenuFieldTypes::STRING, isArabic_v,
                  frameForDirection == 0 ? 1 : frameForDirection, fieldColorFrame);
    r.def = textOf(fieldDefault);
    r.multiLineTag = MultiLineTag;
    r.justify = Align;
    r.keyboard = keyBoardType ? std::move(keyBoardType) : String(u"default");
    r.pass = isPass;
    r.editable = Editable;
    r.lines = numLine;
    r.maxChar = maxChar;
    append(std::move(r));
}

void PopMenuFields::addRadioListField(String tagName, std::vector<String> popFieldOptions,
                                      const Value& fieldDefault, bool isArabic_v, unsigned frameForDirection,
                                      unsigned fieldColorFrame, bool Align) {
    Row r = rowOf(std::move(tagName), PopMenuFieldTypes::RadioButton, isArabic_v, frameForDirection,
                  fieldColorFrame);
    r.def = textOf(fieldDefault);
    // The choices go into fieldDefaultBooleans, while the default stays a text in fieldDefaults.
    // It is not checked against the choices.
    r.options = std::move(popFieldOptions);
    r.justify = Align;
    append(std::move(r));
}

void PopMenuFields::addPhoneField(String tagName, OptText fieldDefault, bool isArabic_v,
                                  unsigned frameForDirection, unsigned fieldColorFrame, bool isEditable) {
    Row r = rowOf(std::move(tagName), PopMenuFieldTypes::PHONE, isArabic_v, frameForDirection, fieldColorFrame);
    r.def = std::move(fieldDefault);
    // Keyboard and maximum length are fixed for phone fields; a caller can set neither.
    r.keyboard = String(u"number");
    r.editable = isEditable;
    r.maxChar = 50;
    append(std::move(r));
}

void PopMenuFields::addClickField(String tagName, OptText fieldDefault, bool isArabic_v, unsigned numLine,
                                  unsigned frameForDirection, unsigned fieldColorFrame) {
    // The keyboard stays absent, and editable keeps the row's default of true.
    Row r = rowOf(std::move(tagName), PopMenuFieldTypes::CLICK, isArabic_v, frameForDirection, fieldColorFrame);
    r.def = std::move(fieldDefault);
    r.lines = numLine;
    append(std::move(r));
}

void PopMenuFields::addDateField(String tagName, OptDate fieldDefaultDates, bool Editable, bool isArabic_v,
                                 unsigned frameForDirection, unsigned fieldColorFrame) {
    addDateRow(PopMenuFieldTypes::DATE, std::move(tagName), fieldDefaultDates, Editable, isArabic_v,
               frameForDirection, fieldColorFrame);
}

void PopMenuFields::addTimeField(String tagName, OptDate fieldDefaultDates, bool Editable, bool isArabic_v,
                                 unsigned frameForDirection, unsigned fieldColorFrame) {
    addDateRow(PopMenuFieldTypes::TIME, std::move(tagName), fieldDefaultDates, Editable, isArabic_v,
               frameForDirection, fieldColorFrame);
}

// Date and time rows differ only in their type code. The start value goes into fieldDefaultDate,
// where none stays none, and the text default is the empty text.
void PopMenuFields::addDateRow(unsigned type, String tagName, OptDate date, bool Editable, bool isArabic_v,
                               unsigned frameForDirection, unsigned fieldColorFrame) {
    Row r = rowOf(std::move(tagName), type, isArabic_v, frameForDirection, fieldColorFrame);
    r.def = String();
    r.date = date;
    r.editable = Editable;
    append(std::move(r));
}

void PopMenuFields::addBooleanField(String tagName, bool booleanValue, unsigned frameForDirection,
                                    unsigned fieldColorFrame, bool Arabic) {
    Row r = rowOf(std::move(tagName), PopMenuFieldTypes::BOOLEAN, Arabic, frameForDirection, fieldColorFrame);
    // The start value travels in booleanValues, so the text default is absent here, unlike the
    // empty text of a date row.
    r.def = std::nullopt;
    r.boolean = booleanValue;
    append(std::move(r));
}

}  // namespace popForm
