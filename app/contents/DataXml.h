#pragma once
// Reading and writing the small XML vocabulary of the page table and the settings file:
// texts of elements and attributes, and numbers by the runtime's rules with a log line
// for values that are not numbers.
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "platform/core/String.h"

namespace contents::dataXml {

using platform::String;
using platform::StringView;

// Character content of an element (entities decoded); an absent element gives "".
String textOf(const pugi::xml_node& node);
// Text of an attribute; an absent one gives "".
String attrOf(const pugi::xml_node& node, const char* name);
bool hasAttr(const pugi::xml_node& node, const char* name);

// The runtime's numeric value of a text (empty is 0). A text that is not a number gives NaN
// and a log line naming `what`, except the literal "NaN" that our own writer produces.
double numberOf(StringView text, std::string_view what);

// Parses UTF-8 XML text; comments and whitespace-only text are dropped. On failure logs
// "<source> is not well-formed XML: <reason> at line L; <fallback>": as a warning when the
// caller says what it does instead, else as a debug line (the caller reports it).
bool parse(pugi::xml_document& doc, const std::string& utf8, std::string_view source,
           std::string_view fallback = {});
// Parses a sequence of elements without a common root.
bool parseFragment(pugi::xml_document& doc, const std::string& utf8, std::string_view source);

void setText(pugi::xml_node node, StringView text);
void setAttr(pugi::xml_node node, const char* name, StringView text);
void setNumberAttr(pugi::xml_node node, const char* name, double number);
void setFlagAttr(pugi::xml_node node, const char* name, bool flag);

// XML text of one node, without declaration, indented with tabs.
String toText(const pugi::xml_node& node);

}  // namespace contents::dataXml
