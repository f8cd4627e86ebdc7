#pragma once
// XML through pugixml: parsing with positioned errors, text access as String, and a plain
// mapping between elements and Values for data that is easier to handle as a Value.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace platform::xml {

struct ParseError {
    std::string message;
    size_t offset = 0;  // bytes into the UTF-8 input
    int line = 0;       // from 1
    int column = 0;     // from 1, in bytes
};

// No DTDs are read and no entities beyond XML's five and character references are expanded.
// Ill-formed UTF-8 reads as U+FFFD; a character reference to a lone surrogate (as fromValue
// writes one) reads back as that surrogate through the readers below.
std::expected<pugi::xml_document, ParseError> parse(std::string_view utf8,
                                                    unsigned options = pugi::parse_default);
std::expected<pugi::xml_document, ParseError> parse(StringView text, unsigned options = pugi::parse_default);

String name(const pugi::xml_node& node);
// The attribute's value, or fallback when the attribute is missing.
String attribute(const pugi::xml_node& node, const char* attributeName, StringView fallback = {});
bool hasAttribute(const pugi::xml_node& node, const char* attributeName);
// Text of the node's direct text and CDATA children, joined.
String text(const pugi::xml_node& node);
// The node written as XML text (no declaration); indent "" gives one line.
std::string toText(const pugi::xml_node& node, const char* indent = "");

// Element -> Value:
//  - an element with no attributes and no child elements becomes its text (a String);
//  - otherwise an object: attributes under "@name", child elements under their name (a name
//    that repeats gives an array, in document order), and its text, when any, under "#text".
// A document node gives an object keyed by its root element's name.
std::expected<Value, std::string> toValue(const pugi::xml_node& node, size_t maxDepth = 256);

// Value -> XML text of one element named `elementName`, the inverse of toValue: strings,
// numbers and flags become text, null an empty element, arrays repeat the element.
std::expected<std::string, std::string> fromValue(const Value& value, StringView elementName,
                                                  size_t maxDepth = 256);

// Escapes & < > " ' and characters that would not survive a parse (CR, controls, lone
// surrogates) as references.
std::string escape(StringView text);

}  // namespace platform::xml
