/*
 * Gives a dynamically typed Value its conversions, its access to keys and elements, and its
 * comparisons. Reads on the wrong type return a default Value, false or 0, while operator[] and
 * push turn the value into the container they need. Two kinds of equality exist: same compares
 * containers by address, deepEquals by content.
 */
#include "platform/core/Value.h"

#include <cmath>

#include "platform/core/Number.h"

namespace platform {

bool Value::toBoolean() const {
    switch (type()) {
        case Type::Undefined:
        case Type::Null: return false;
        case Type::Bool: return asBool();
        case Type::Number: return asNumber() != 0 && !std::isnan(asNumber());
        // Only emptiness counts, so "0" and "false" are true.
        case Type::String: return !asString().empty();
        default: return true;
    }
}

double Value::toNumber() const {
    switch (type()) {
        case Type::Undefined: return std::nan("");
        case Type::Null: return 0;
        case Type::Bool: return asBool() ? 1 : 0;
        case Type::Number: return asNumber();
        case Type::String: return number::toNumber(asString());
        // An array is read through its text: [] gives "" and so 0, [5] gives 5, and [1,2] gives
        // "1,2", which is NaN.
        case Type::Array: return number::toNumber(toString());
        default: return std::nan("");
    }
}

String Value::toString() const {
    switch (type()) {
        case Type::Undefined: return u"undefined";
        case Type::Null: return u"null";
        case Type::Bool: return asBool() ? u"true" : u"false";
        case Type::Number: return number::toString(asNumber());
        case Type::String: return asString();
        case Type::Array: {
            String r;
            auto& a = asArray();
            for (size_t i = 0; i < a.size(); ++i) {
                if (i) r += u',';
                // A nullish element leaves an empty place but keeps its comma. Nested arrays are
                // flattened: [1,[2,3]] gives "1,2,3".
                if (!a[i].isNullish()) r += a[i].toString();
            }
            return r;
        }
        default: return u"[object Object]";
    }
}

Value& Value::operator[](const String& key) {
    // Whatever else was held here is replaced and lost, so use get to look up a key without
    // changing the value.
    if (!isObject()) *this = object();
    return asObject()[key];
}

Value Value::get(const String& key) const {
    if (!isObject()) return {};
    auto& o = asObject();
    auto it = o.find(key);
    // A key stored with a default Value looks the same as a missing one; has tells them apart.
    return it == o.end() ? Value() : it->second;
}

bool Value::has(const String& key) const { return isObject() && asObject().count(key) > 0; }

bool Value::remove(const String& key) { return isObject() && asObject().erase(key) > 0; }

void Value::push(Value v) {
    if (!isArray()) *this = array();
    asArray().push_back(std::move(v));
}

Value Value::at(size_t i) const {
    if (!isArray() || i >= asArray().size()) return {};
    return asArray()[i];
}

size_t Value::size() const {
    if (isArray()) return asArray().size();
    if (isObject()) return asObject().size();
    // Strings count as 0 too; this is not their length.
    return 0;
}

Value Value::clone() const {
    if (isArray()) {
        ValueArray a;
        for (auto& e : asArray()) a.push_back(e.clone());
        return Value(std::move(a));
    }
    if (isObject()) {
        ValueObject o;
        for (auto& [k, e] : asObject()) o.emplace(k, e.clone());
        return Value(std::move(o));
    }
    return *this;
}

bool Value::same(const Value& o) const {
    if (type() != o.type()) return false;
    switch (type()) {
        case Type::Undefined:
        case Type::Null: return true;
        case Type::Bool: return asBool() == o.asBool();
        // NaN is not the same as NaN here, unlike in deepEquals.
        case Type::Number: return asNumber() == o.asNumber();
        case Type::String: return asString() == o.asString();
        case Type::Array: return &asArray() == &o.asArray();
        default: return &asObject() == &o.asObject();
    }
}

bool Value::deepEquals(const Value& o) const {
    if (type() != o.type()) return false;
    if (isNumber()) {
        double a = asNumber(), b = o.asNumber();
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    if (isArray()) {
        auto &a = asArray(), &b = o.asArray();
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!a[i].deepEquals(b[i])) return false;
        return true;
    }
    if (isObject()) {
        auto &a = asObject(), &b = o.asObject();
        if (a.size() != b.size()) return false;
        // With equal sizes and unique keys, finding each key of a in b proves that b has no
        // others.
        for (auto& [k, v] : a) {
            auto it = b.find(k);
            if (it == b.end() || !v.deepEquals(it->second)) return false;
        }
        return true;
    }
    return same(o);
}

}  // namespace platform
