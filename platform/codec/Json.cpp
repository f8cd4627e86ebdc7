/*
 * Reads JSON text into a Value by recursive descent and writes a Value back as text. Parser keeps
 * one position in the text that its methods move forward; on failure fail stores the message and
 * place, and the callers pass its false straight up. Writer walks the Value, appending to one
 * output string, and keeps a stack of the containers it is inside. Both serve a single run and
 * count nesting the same way, so equal depth limits accept the same nesting. The UTF-8 entry
 * points convert around this UTF-16 work.
 */
#include "platform/codec/Json.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/Number.h"

namespace platform::json {

namespace {

class Parser {
  public:
    Parser(StringView text, const ParseOptions& options) : s_(text), opt_(options) {}

    std::expected<Value, ParseError> run() {
        // The mark is stepped over, not cut off, so error offsets still count it.
        if (!s_.empty() && s_[0] == 0xFEFF) pos_ = 1;
        skipWs();
        Value v;
        if (!value(v, 0)) return std::unexpected(error_);
        skipWs();
        // One value must fill the text: 1 2 fails at offset 2.
        if (pos_ != s_.size()) {
            fail("unexpected text after the value");
            return std::unexpected(error_);
        }
        return v;
    }

  private:
    StringView s_;
    const ParseOptions& opt_;
    size_t pos_ = 0;
    ParseError error_;

    // Stores the current position, so pos_ must stand at the offending unit before the call. The
    // constant false lets callers return the result directly.
    bool fail(const char* message) {
        error_ = {message, pos_};
        return false;
    }

    void skipWs() {
        while (pos_ < s_.size()) {
            char16_t c = s_[pos_];
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') break;
            ++pos_;
        }
    }

    // Moves only on a full match, so a caller can try one word after another from the same place.
    // What follows is not looked at: truex yields true here and the x fails in the caller.
    bool word(std::u16string_view w) {
        if (s_.substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }

    // The first unit decides which kind of value follows. depth is the number of containers around
    // this value, 0 at the top. A misspelt word leaves the switch with pos_ unmoved, so the error
    // points at its first letter.
    bool value(Value& out, size_t depth) {
        if (pos_ >= s_.size()) return fail("unexpected end of text");
        switch (s_[pos_]) {
            case u'{':
                return object(out, depth);
            case u'[':
                return array(out, depth);
            case u'"': {
                String str;
                if (!string(str)) return false;
                out = Value(std::move(str));
                return true;
            }
            case u't':
                if (word(u"true")) return out = Value(true), true;
                break;
            case u'f':
                if (word(u"false")) return out = Value(false), true;
                break;
            case u'n':
                if (word(u"null")) return out = Value::null(), true;
                break;
            default:
                if (opt_.storeTokens) {
                    if (word(u"NaN")) return out = Value(std::numeric_limits<double>::quiet_NaN()), true;
                    if (word(u"Infinity")) return out = Value(std::numeric_limits<double>::infinity()), true;
                    // Must be tried before number, which would take the minus sign and then fail
                    // for want of digits.
                    if (word(u"-Infinity"))
                        return out = Value(-std::numeric_limits<double>::infinity()), true;
                }
                if (s_[pos_] == u'-' || (s_[pos_] >= u'0' && s_[pos_] <= u'9')) return number(out);
        }
        return fail("unexpected character");
    }

    bool digits() {
        size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= u'0' && s_[pos_] <= u'9') ++pos_;
        return pos_ > start;
    }

    bool number(Value& out) {
        size_t start = pos_;
        if (s_[pos_] == u'-') ++pos_;
        // A leading zero stands alone, so 01 reads as 0 and the 1 is left over for the caller to
        // refuse.
        if (pos_ < s_.size() && s_[pos_] == u'0') {
            ++pos_;
        } else if (!digits()) {
            return fail("bad number");
        }
        if (pos_ < s_.size() && s_[pos_] == u'.') {
            ++pos_;
            if (!digits()) return fail("bad number: digits must follow the point");
        }
        if (pos_ < s_.size() && (s_[pos_] == u'e' || s_[pos_] == u'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == u'+' || s_[pos_] == u'-')) ++pos_;
            if (!digits()) return fail("bad number: digits must follow the exponent");
        }
        // The text has passed the grammar above, so toNumber is not handed forms that JSON lacks,
        // such as a leading plus or hex.
        StringView text = s_.substr(start, pos_ - start);
        double v = number::toNumber(text);
        // toNumber drops the sign of zero; JSON.parse keeps it.
        if (v == 0 && text[0] == u'-') v = -0.0;
        out = Value(v);
        return true;
    }

    static int hex(char16_t c) {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    }

    // Starts at the opening quote, ends just past the closing one and appends to out. Values and
    // member names both come through here.
    bool string(String& out) {
        ++pos_;  // opening quote
        for (;;) {
            size_t run = pos_;
            while (pos_ < s_.size() && s_[pos_] != u'"' && s_[pos_] != u'\\' && s_[pos_] >= 0x20) ++pos_;
            out.append(s_.substr(run, pos_ - run));
            if (pos_ >= s_.size()) return fail("unterminated string");
            char16_t c = s_[pos_];
            if (c == u'"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) return fail("control character in string");
            // backslash
            if (++pos_ >= s_.size()) return fail("unterminated string");
            // Steps past the letter, so a u escape finds its four digits at pos_.
            char16_t e = s_[pos_++];
            switch (e) {
                case u'"':
                    out.push_back(u'"');
                    break;
                case u'\\':
                    out.push_back(u'\\');
                    break;
                case u'/':
                    out.push_back(u'/');
                    break;
                case u'b':
                    out.push_back(u'\b');
                    break;
                case u'f':
                    out.push_back(u'\f');
                    break;
                case u'n':
                    out.push_back(u'\n');
                    break;
                case u'r':
                    out.push_back(u'\r');
                    break;
                case u't':
                    out.push_back(u'\t');
                    break;
                case u'u': {
                    // Checked before the loop, which reads four units without looking at the end.
                    if (pos_ + 4 > s_.size()) return fail("bad \\u escape");
                    unsigned unit = 0;
                    for (int k = 0; k < 4; ++k) {
                        int h = hex(s_[pos_ + k]);
                        if (h < 0) return fail("bad \\u escape");
                        // Takes in one hex digit at a time: 00e9 goes 0, 0, 14, then 14 * 16 + 9 =
                        // 233.
                        unit = unit * 16 + unsigned(h);
                    }
                    pos_ += 4;
                    // Each escape is one 16-bit unit, paired or not.
                    out.push_back(static_cast<char16_t>(unit));
                    break;
                }
                default:
                    // Back to the letter, so that the error points at it.
                    --pos_;
                    return fail("bad escape");
            }
        }
    }

    bool array(Value& out, size_t depth) {
        // Bounds the recursion. With maxDepth 2, [[1]] passes at depths 0 and 1, while a third
        // bracket arrives at depth 2 and fails. Scalars are not counted.
        if (depth >= opt_.maxDepth) return fail("nesting too deep");
        ++pos_;
        ValueArray items;
        skipWs();
        // The empty array is settled here because the loop demands an item each time round, which
        // also makes [1,] fail.
        if (pos_ < s_.size() && s_[pos_] == u']') {
            ++pos_;
            out = Value(std::move(items));
            return true;
        }
        for (;;) {
            skipWs();
            Value item;
            // Accepted only as an array item; value does not know the word, so it fails as a
            // member or at the top.
            if (opt_.storeTokens && word(u"undefined")) {
                // stays undefined
            } else if (!value(item, depth + 1)) {
                return false;
            }
            items.push_back(std::move(item));
            skipWs();
            if (pos_ >= s_.size()) return fail("unterminated array");
            if (s_[pos_] == u',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == u']') {
                ++pos_;
                out = Value(std::move(items));
                return true;
            }
            return fail("expected , or ]");
        }
    }

    bool object(Value& out, size_t depth) {
        if (depth >= opt_.maxDepth) return fail("nesting too deep");
        ++pos_;
        ValueObject members;
        skipWs();
        if (pos_ < s_.size() && s_[pos_] == u'}') {
            ++pos_;
            out = Value(std::move(members));
            return true;
        }
        for (;;) {
            skipWs();
            // Also refuses a comma before the closing brace, as a name must follow.
            if (pos_ >= s_.size() || s_[pos_] != u'"') return fail("expected a member name");
            String key;
            if (!string(key)) return false;
            skipWs();
            if (pos_ >= s_.size() || s_[pos_] != u':') return fail("expected :");
            ++pos_;
            skipWs();
            Value v;
            if (!value(v, depth + 1)) return false;
            // insert_or_assign and not emplace, which would keep the first value of a repeated
            // name.
            members.insert_or_assign(std::move(key), std::move(v));
            skipWs();
            if (pos_ >= s_.size()) return fail("unterminated object");
            if (s_[pos_] == u',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == u'}') {
                ++pos_;
                out = Value(std::move(members));
                return true;
            }
            return fail("expected , or }");
        }
    }
};

class Writer {
  public:
    explicit Writer(const WriteOptions& options) : opt_(options) {}

    std::expected<String, std::string> run(const Value& v) {
        // Refused here because write would turn it into null, or into a bare word for a store.
        if (v.isUndefined()) return std::unexpected(std::string("undefined has no JSON form"));
        if (!write(v, 0)) return std::unexpected(error_);
        return std::move(out_);
    }

  private:
    const WriteOptions& opt_;
    String out_;
    std::string error_;
    std::vector<const void*> open_;  // containers being written, to catch cycles

    // Also does nothing for a negative indent. With indent 2 and depth 3 the line starts with 6
    // spaces.
    void newline(size_t depth) {
        if (opt_.indent <= 0) return;
        out_.push_back(u'\n');
        out_.append(depth * size_t(opt_.indent), u' ');
    }

    void hex4(unsigned unit) {
        static const char16_t digits[] = u"0123456789abcdef";
        out_ += u"\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out_.push_back(digits[(unit >> shift) & 0xF]);
    }

    void string(StringView s) {
        out_.push_back(u'"');
        for (size_t i = 0; i < s.size(); ++i) {
            char16_t c = s[i];
            switch (c) {
                case u'"':
                    out_ += u"\\\"";
                    continue;
                case u'\\':
                    out_ += u"\\\\";
                    continue;
                case u'\b':
                    out_ += u"\\b";
                    continue;
                case u'\f':
                    out_ += u"\\f";
                    continue;
                case u'\n':
                    out_ += u"\\n";
                    continue;
                case u'\r':
                    out_ += u"\\r";
                    continue;
                case u'\t':
                    out_ += u"\\t";
                    continue;
                default:
                    break;
            }
            if (c < 0x20) {
                hex4(c);
            } else if (isHighSurrogate(c) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
                if (opt_.asciiOnly) {
                    hex4(c);
                    hex4(s[i + 1]);
                } else {
                    out_.push_back(c);
                    out_.push_back(s[i + 1]);
                }
                // Skips the low half, which would otherwise be taken for a lone surrogate next
                // time round.
                ++i;
            } else if (isHighSurrogate(c) || isLowSurrogate(c) || (opt_.asciiOnly && c > 0x7E)) {
                // Lone surrogates are escaped whatever the options, which stringifyUtf8 relies on.
                hex4(c);
            } else {
                out_.push_back(c);
            }
        }
        out_.push_back(u'"');
    }

    void number(double d) {
        if (std::isfinite(d)) {
            // Negative zero equals 0 in a comparison, so the sign bit must tell them apart. Only
            // stores get the explicit sign.
            if (d == 0 && std::signbit(d) && opt_.storeTokens) {
                out_ += u"-0";
            } else {
                out_ += number::toString(d);
            }
        } else if (!opt_.storeTokens) {
            out_ += u"null";
        } else if (std::isnan(d)) {
            out_ += u"NaN";
        } else {
            out_ += d > 0 ? u"Infinity" : u"-Infinity";
        }
    }

    // Called before a container's first character is written; write pops the entry after the last.
    // Only containers still open are compared, so the same one may appear twice side by side, but
    // not inside itself. The search is linear in the depth, which maxDepth bounds.
    bool enter(const void* p, size_t depth) {
        if (depth >= opt_.maxDepth) {
            error_ = "nesting too deep";
            return false;
        }
        for (const void* q : open_)
            if (q == p) {
                error_ = "cyclic value";
                return false;
            }
        open_.push_back(p);
        return true;
    }

    bool write(const Value& v, size_t depth) {
        switch (v.type()) {
            case Value::Type::Undefined:
                // Reached for array items only: run refuses a lone undefined and the object case
                // skips such members. Writing a word for it keeps later items at their index.
                out_ += opt_.storeTokens ? u"undefined" : u"null";
                return true;
            case Value::Type::Null:
                out_ += u"null";
                return true;
            case Value::Type::Bool:
                out_ += v.asBool() ? u"true" : u"false";
                return true;
            case Value::Type::Number:
                number(v.asNumber());
                return true;
            case Value::Type::String:
                string(v.asString());
                return true;
            case Value::Type::Array: {
                const ValueArray& a = v.asArray();
                if (!enter(&a, depth)) return false;
                out_.push_back(u'[');
                for (size_t i = 0; i < a.size(); ++i) {
                    if (i) out_.push_back(u',');
                    newline(depth + 1);
                    if (!write(a[i], depth + 1)) return false;
                }
                if (!a.empty()) newline(depth);
                out_.push_back(u']');
                open_.pop_back();
                return true;
            }
            case Value::Type::Object: {
                const ValueObject& o = v.asObject();
                if (!enter(&o, depth)) return false;
                out_.push_back(u'{');
                // Tracks written members, not visited ones: a skipped undefined member at the
                // front must not leave a leading comma.
                bool first = true;
                for (const auto& [key, member] : o) {
                    if (member.isUndefined()) continue;
                    if (!first) out_.push_back(u',');
                    first = false;
                    newline(depth + 1);
                    string(key);
                    out_.push_back(u':');
                    if (opt_.indent > 0) out_.push_back(u' ');
                    if (!write(member, depth + 1)) return false;
                }
                if (!first) newline(depth);
                out_.push_back(u'}');
                open_.pop_back();
                return true;
            }
        }
        return false;
    }
};

}  // namespace

std::expected<Value, ParseError> parse(StringView text, const ParseOptions& options) {
    return Parser(text, options).run();
}

std::expected<Value, ParseError> parseUtf8(std::string_view text, const ParseOptions& options) {
    // Needs a name of its own, as Parser only views the text. Error offsets count UTF-16 units of
    // this string, not input bytes: a two-byte é counts as 1.
    String wide = fromUtf8(text);
    return Parser(wide, options).run();
}

std::expected<String, std::string> stringify(const Value& value, const WriteOptions& options) {
    return Writer(options).run(value);
}

std::expected<std::string, std::string> stringifyUtf8(const Value& value, const WriteOptions& options) {
    auto text = Writer(options).run(value);
    if (!text) return std::unexpected(text.error());
    // Lone surrogates were escaped, so the text converts to UTF-8 without loss.
    return toUtf8(*text);
}

}  // namespace platform::json
