/*
 * Turns pugixml nodes into the program's strings and numbers and back again. XML text is parsed
 * into a document the caller owns, whose nodes are then read through the text, attribute and
 * number helpers; the setters fill nodes for writing, and toText prints one as a string. Nothing
 * is kept between calls. Missing nodes and attributes read as empty text, and empty text reads as
 * the number 0, so a caller that must tell absent from zero has to test before converting.
 */
#include "app/contents/DataXml.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "platform/core/Number.h"
#include "platform/core/Trace.h"

namespace contents::dataXml {

namespace {
constexpr unsigned kParseOptions = pugi::parse_default;  // no comments, no whitespace-only text
}

String textOf(const pugi::xml_node& node) {
    if (!node) return {};
    std::string out;
    // Only direct text and CDATA children are joined; text inside a nested element is skipped. A
    // title holding "ab", a nested element and then "cd" gives "abcd".
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    return platform::fromUtf8(out);
}

String attrOf(const pugi::xml_node& node, const char* name) {
    pugi::xml_attribute a = node.attribute(name);
    return a ? platform::fromUtf8(a.value()) : String();
}

bool hasAttr(const pugi::xml_node& node, const char* name) {
    return bool(node.attribute(name));
}

double numberOf(StringView text, std::string_view what) {
    double v = platform::number::toNumber(text);
    // The text is checked as well as the value, because an unset size is exported as the literal
    // NaN and has to read back without a log line.
    if (std::isnan(v) && text != u"NaN") {
        std::string line = "Not a number in ";
        line += what;
        line += ": \"";
        line += platform::toUtf8(text);
        line += "\"";
        platform::trace(line);
    }
    return v;
}

namespace {
void tell(std::string line, std::string_view fallback) {
    if (fallback.empty()) return platform::trace(line);
    line += "; ";
    line += fallback;
    platform::warn(line);
}

int lineAt(const std::string& utf8, ptrdiff_t offset) {
    if (offset < 0) return 1;
    auto end = utf8.begin() + std::min<size_t>(static_cast<size_t>(offset), utf8.size());
    return 1 + static_cast<int>(std::count(utf8.begin(), end, '\n'));
}

bool report(const pugi::xml_parse_result& r, const std::string& utf8, std::string_view source,
            std::string_view fallback = {}) {
    if (r) return true;
    std::string line(source);
    line += " is not well-formed XML: ";
    line += r.description();
    line += " at offset ";
    line += std::to_string(r.offset);
    line += " (line " + std::to_string(lineAt(utf8, r.offset)) + ")";
    tell(std::move(line), fallback);
    return false;
}
}  // namespace

bool parse(pugi::xml_document& doc, const std::string& utf8, std::string_view source,
           std::string_view fallback) {
    pugi::xml_parse_result r = doc.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
    if (!report(r, utf8, source, fallback)) return false;
    if (!doc.document_element()) {
        tell(std::string(source) + " is not well-formed XML: no root element", fallback);
        return false;
    }
    return true;
}

bool parseFragment(pugi::xml_document& doc, const std::string& utf8, std::string_view source) {
    pugi::xml_parse_result r =
        doc.load_buffer(utf8.data(), utf8.size(), kParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
    return report(r, utf8, source);
}

void setText(pugi::xml_node node, StringView text) {
    // Empty text adds no text node; the element itself stays, and textOf reads it back as empty.
    if (!text.empty()) node.text().set(platform::toUtf8(text).c_str());
}

void setAttr(pugi::xml_node node, const char* name, StringView text) {
    // Appends without looking for an attribute of the same name, so a name is to be set once per
    // node.
    node.append_attribute(name).set_value(platform::toUtf8(text).c_str());
}

void setNumberAttr(pugi::xml_node node, const char* name, double number) {
    setAttr(node, name, platform::number::toString(number));
}

void setFlagAttr(pugi::xml_node node, const char* name, bool flag) {
    node.append_attribute(name).set_value(flag ? "true" : "false");
}

String toText(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "\t", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    // The printed node ends with a newline, which is trimmed so that the result can be embedded or
    // compared as it is.
    std::string s = out.str();
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return platform::fromUtf8(s);
}

}  // namespace contents::dataXml
