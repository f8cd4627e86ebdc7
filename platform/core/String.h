#pragma once
// Text is kept as 16-bit code units, as the app's own logic counts positions and
// lengths in code units. UTF-8 appears only at file, network and library edges.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using String = std::u16string;
using StringView = std::u16string_view;

// UTF-8 -> UTF-16. Ill-formed bytes become U+FFFD, one for each maximal subpart (as the
// Unicode standard recommends), so an encoded surrogate never enters the text.
String fromUtf8(std::string_view utf8);
// The same decoder, but an encoded surrogate (ED A0..BF 80..BF) comes through as the lone
// surrogate it stands for: the form an XML parser gives a character reference such as
// &#xD800;. Only for text whose raw bytes were made well-formed first (xml::parse does).
String fromGeneralizedUtf8(std::string_view utf8);
// UTF-16 -> UTF-8. A lone surrogate becomes U+FFFD (use a JSON/WTF-8 path to keep it).
std::string toUtf8(StringView text);

// Convenience for literals and ASCII-only logs.
inline String S(std::string_view utf8) { return fromUtf8(utf8); }

bool isHighSurrogate(char16_t c);
bool isLowSurrogate(char16_t c);

String toLower(StringView s);  // ASCII letters only, like the runtime's simple case map for ids
String toUpper(StringView s);
String trim(StringView s);     // whitespace of the runtime: space, tab, CR, LF, NBSP, U+FEFF ...
std::vector<String> split(StringView s, StringView sep);
String join(const std::vector<String>& parts, StringView sep);
String replaceAll(StringView s, StringView from, StringView to);
bool startsWith(StringView s, StringView prefix);
bool endsWith(StringView s, StringView suffix);

}  // namespace platform
