/*
 * Turns XML text into a pugixml tree, trees into Values and Values into XML text. Parsing first
 * repairs the UTF-8 and reports failures with line and column. Going to a Value, an element with
 * only text becomes a string and others an object, in which attributes are keyed with @, children
 * by name and loose text under #text; writing reads the same keys back. Text is escaped so that
 * white space and lone surrogates come through the parser again. Both directions are recursive and
 * bounded by maxDepth.
 */
#include "platform/codec/Xml.h"

#include <sstream>

#include "platform/core/Number.h"

namespace platform::xml {

namespace {

ParseError makeError(std::string_view input, const pugi::xml_parse_result& r) {
    ParseError e;
    e.message = r.description();
    e.offset = r.offset < 0 ? 0 : size_t(r.offset);
    if (e.offset > input.size()) e.offset = input.size();
    e.line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < e.offset; ++i)
        if (input[i] == '\n') {
            ++e.line;
            lineStart = i + 1;
        }
    e.column = int(e.offset - lineStart) + 1;
    return e;
}

bool isElement(const pugi::xml_node& n) {
    return n.type() == pugi::node_element;
}
bool isText(const pugi::xml_node& n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

// An element with attribute x of 1 and two children b holding 2 and 3 becomes {"@x": "1", "b":
// ["2", "3"]}. Leaves are strings; nothing is turned into numbers or booleans.
std::expected<Value, std::string> elementValue(const pugi::xml_node& el, size_t depth, size_t maxDepth) {
    if (depth >= maxDepth) return std::unexpected(std::string("XML nesting too deep"));
    bool hasChildElements = false;
    String joined;
    for (auto c = el.first_child(); c; c = c.next_sibling()) {
        if (isElement(c))
            hasChildElements = true;
        else if (isText(c))
            joined += fromGeneralizedUtf8(c.value());
    }
    // An empty element also ends here, as an empty string.
    if (!hasChildElements && !el.first_attribute()) return Value(std::move(joined));

    Value obj = Value::object();
    ValueObject& o = obj.asObject();
    for (auto a = el.first_attribute(); a; a = a.next_attribute())
        o.insert_or_assign(u"@" + fromUtf8(a.name()), Value(fromGeneralizedUtf8(a.value())));
    for (auto c = el.first_child(); c; c = c.next_sibling()) {
        if (!isElement(c)) continue;
        auto child = elementValue(c, depth + 1, maxDepth);
        if (!child) return child;
        String key = fromUtf8(c.name());
        auto it = o.find(key);
        // The first child of a name is stored plainly, the second wraps both in an array, later
        // ones are pushed. The array test is unambiguous because elementValue itself returns
        // strings and objects, not arrays.
        if (it == o.end()) {
            o.emplace(std::move(key), std::move(*child));
        } else if (it->second.isArray()) {
            it->second.push(std::move(*child));
        } else {
            it->second = Value(ValueArray{std::move(it->second), std::move(*child)});
        }
    }
    if (!joined.empty()) o.insert_or_assign(u"#text", Value(std::move(joined)));
    return obj;
}

// ASCII is checked strictly, but all units from 0x80 up pass, surrogate halves among them, so
// validName has to check the pairs itself.
bool nameStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
}
bool nameChar(char16_t c) {
    return nameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

bool validName(StringView n) {
    if (n.empty() || !nameStart(n[0])) return false;
    for (char16_t c : n)
        if (!nameChar(c)) return false;
    // Names go out as UTF-8: a lone surrogate cannot.
    for (size_t i = 0; i < n.size(); ++i) {
        if (isHighSurrogate(n[i]) && i + 1 < n.size() && isLowSurrogate(n[i + 1])) {
            ++i;
            continue;
        }
        if (isHighSurrogate(n[i]) || isLowSurrogate(n[i])) return false;
    }
    return true;
}

// Writes hex digits without leading zeros; the test for shift 0 keeps the last one, so 0 gives
// &#x0; and 0xA gives &#xA;.
void appendRef(std::string& out, unsigned unit) {
    static const char digits[] = "0123456789ABCDEF";
    out += "&#x";
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        unsigned d = (unit >> shift) & 0xF;
        if (d || started || shift == 0) {
            out.push_back(digits[d]);
            started = true;
        }
    }
    out.push_back(';');
}

// Text keeps newlines as they are, Attribute turns them into references, AllRefs does so for every
// unit.
enum class Escape { Text, Attribute, AllRefs };

void escapeInto(std::string& out, StringView s, Escape mode) {
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (mode == Escape::AllRefs) {
            appendRef(out, c);
            continue;
        }
        switch (c) {
            case u'&':
                out += "&amp;";
                continue;
            case u'<':
                out += "&lt;";
                continue;
            case u'>':
                out += "&gt;";
                continue;
            case u'"':
                out += "&quot;";
                continue;
            case u'\'':
                out += "&apos;";
                continue;
            case 0:
                continue;  // has no XML form at all
            default:
                break;
        }
        if (c < 0x20 && (c != u'\n' || mode == Escape::Attribute)) {
            // A parser normalises CR (and white space in attributes); keep them as references.
            appendRef(out, c);
        } else if (c < 0x80) {
            out.push_back(char(c));
        } else if (isHighSurrogate(c) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
            out += toUtf8(s.substr(i, 2));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendRef(out, c);
        } else {
            out += toUtf8(s.substr(i, 1));
        }
    }
}

bool allWhitespace(StringView s) {
    for (char16_t c : s)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return false;
    return true;
}

// A parser drops text made only of white space, so such text goes out as references.
void textInto(std::string& out, StringView s) {
    escapeInto(out, s, !s.empty() && allWhitespace(s) ? Escape::AllRefs : Escape::Text);
}

// Null gives empty text, so a null attribute is written with an empty value.
std::string scalarText(const Value& v) {
    if (v.isBool()) return v.asBool() ? "true" : "false";
    if (v.isNumber()) return toUtf8(number::toString(v.asNumber()));
    return {};
}

// Appends to out and may leave a partial element there on failure; fromValue then drops the text.
std::expected<void, std::string> writeElement(std::string& out, const Value& v, StringView name, size_t depth,
                                              size_t maxDepth) {
    if (depth >= maxDepth) return std::unexpected(std::string("value nesting too deep"));
    if (!validName(name)) return std::unexpected("not an XML name: " + toUtf8(name));
    if (v.isArray()) {
        // An array becomes one element per item under the same name, and an empty one writes
        // nothing. The array takes a depth level of its own. A single item reads back as a plain
        // value, since elementValue makes arrays from the second occurrence on.
        for (const Value& item : v.asArray()) {
            // Inner items would get the same name as the outer ones and the grouping would be
            // lost.
            if (item.isArray())
                return std::unexpected(std::string("an array inside an array has no XML form"));
            auto r = writeElement(out, item, name, depth + 1, maxDepth);
            if (!r) return r;
        }
        return {};
    }
    std::string tag = toUtf8(name);
    out += '<';
    out += tag;
    // Reads back as an empty string, as elementValue has no null.
    if (v.isUndefined() || v.isNull()) {
        out += "/>";
        return {};
    }
    if (!v.isObject()) {
        out += '>';
        if (v.isString())
            textInto(out, v.asString());
        else
            out += scalarText(v);
        out += "</" + tag + ">";
        return {};
    }
    const ValueObject& o = v.asObject();
    for (const auto& [key, member] : o) {
        if (key.empty() || key[0] != u'@' || member.isUndefined()) continue;
        StringView attr = StringView(key).substr(1);
        if (!validName(attr)) return std::unexpected("not an XML name: " + toUtf8(attr));
        out += ' ';
        out += toUtf8(attr);
        out += "=\"";
        if (member.isString())
            escapeInto(out, member.asString(), Escape::Attribute);
        else if (member.isObject() || member.isArray())
            return std::unexpected(std::string("attribute value must be text"));
        else
            out += scalarText(member);
        out += '"';
    }
    // Children are gathered apart so that an empty body can end in the short form.
    std::string body;
    for (const auto& [key, member] : o) {
        if (key.empty() || key[0] == u'@' || key == u"#text" || member.isUndefined()) continue;
        auto r = writeElement(body, member, key, depth + 1, maxDepth);
        if (!r) return r;
    }
    // Text goes after all child elements, since its place between them is not kept in the object.
    Value textValue = v.get(u"#text");
    if (textValue.isString())
        textInto(body, textValue.asString());
    else if (!textValue.isNullish())
        body += scalarText(textValue);
    if (body.empty()) {
        out += "/>";
    } else {
        out += '>';
        out += body;
        out += "</" + tag + ">";
    }
    return {};
}

}  // namespace

std::expected<pugi::xml_document, ParseError> parse(std::string_view raw, unsigned options) {
    // Ill-formed bytes become U+FFFD here, so that an encoded surrogate in the tree can only
    // have come from a character reference (which the writer uses for a lone surrogate).
    const std::string clean = toUtf8(fromUtf8(raw));
    // pugixml copies the buffer, so the tree may outlive this string. Error offsets count bytes of
    // the repaired text.
    const std::string_view utf8 = clean;
    pugi::xml_document doc;
    // No parse_doctype: a DOCTYPE is skipped, never expanded.
    pugi::xml_parse_result r = doc.load_buffer(utf8.data(), utf8.size(), options, pugi::encoding_utf8);
    if (!r) return std::unexpected(makeError(utf8, r));
    // Parse options can let text without a root element through; it is refused here whatever they
    // say, with the error placed at the end of the text.
    if (!doc.document_element()) {
        pugi::xml_parse_result none;
        none.status = pugi::status_no_document_element;
        none.offset = ptrdiff_t(utf8.size());
        return std::unexpected(makeError(utf8, none));
    }
    return doc;
}

std::expected<pugi::xml_document, ParseError> parse(StringView text, unsigned options) {
    return parse(std::string_view(toUtf8(text)), options);
}

String name(const pugi::xml_node& node) {
    return fromUtf8(node.name());
}

// The fallback stands in for a missing attribute only; one that is present but empty gives an
// empty string.
String attribute(const pugi::xml_node& node, const char* attributeName, StringView fallback) {
    pugi::xml_attribute a = node.attribute(attributeName);
    return a ? fromGeneralizedUtf8(a.value()) : String(fallback);
}

bool hasAttribute(const pugi::xml_node& node, const char* attributeName) {
    return bool(node.attribute(attributeName));
}

String text(const pugi::xml_node& node) {
    String out;
    for (auto c = node.first_child(); c; c = c.next_sibling())
        if (isText(c)) out += fromGeneralizedUtf8(c.value());
    return out;
}

std::string toText(const pugi::xml_node& node, const char* indent) {
    std::ostringstream os;
    // Reads the first character of indent, so indent must not be null; an empty one gives raw
    // output without added line breaks.
    unsigned flags = pugi::format_no_declaration | (indent[0] ? pugi::format_indent : pugi::format_raw);
    node.print(os, indent, flags, pugi::encoding_utf8);
    return os.str();
}

std::expected<Value, std::string> toValue(const pugi::xml_node& node, size_t maxDepth) {
    if (node.type() == pugi::node_document) {
        Value obj = Value::object();
        for (auto c = node.first_child(); c; c = c.next_sibling()) {
            if (!isElement(c)) continue;
            // Depth starts at 1 because the object around the root counts as a level.
            auto v = elementValue(c, 1, maxDepth);
            if (!v) return v;
            obj[fromUtf8(c.name())] = std::move(*v);
        }
        return obj;
    }
    if (!isElement(node)) return std::unexpected(std::string("not an element"));
    return elementValue(node, 0, maxDepth);
}

std::expected<std::string, std::string> fromValue(const Value& value, StringView elementName,
                                                  size_t maxDepth) {
    // writeElement would put out one root per item.
    if (value.isArray()) return std::unexpected(std::string("a document has one root element"));
    std::string out;
    auto r = writeElement(out, value, elementName, 0, maxDepth);
    if (!r) return std::unexpected(r.error());
    return out;
}

// The attribute rules also turn newlines into references, so a value keeps them when parsed.
std::string escape(StringView text) {
    std::string out;
    escapeInto(out, text, Escape::Attribute);
    return out;
}

}  // namespace platform::xml
