#pragma once
// Dynamic value for JSON, persistent objects, pop-up answers and caller data.
// "Absent" (undefined), null, empty text and 0 stay apart. Arrays and objects are
// shared by reference, like the runtime's objects; clone() gives a deep copy.
#include <cstdint>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "platform/core/String.h"

namespace platform {

class Value;
using ValueArray = std::vector<Value>;
using ValueObject = std::map<String, Value>;

class Value {
public:
    enum class Type { Undefined, Null, Bool, Number, String, Array, Object };
    struct Undefined {};
    struct Null {};

    Value() = default;
    Value(std::nullptr_t) : v_(Null{}) {}
    Value(bool b) : v_(b) {}
    Value(double d) : v_(d) {}
    Value(int i) : v_(static_cast<double>(i)) {}
    Value(unsigned i) : v_(static_cast<double>(i)) {}
    Value(int64_t i) : v_(static_cast<double>(i)) {}
    Value(String s) : v_(std::move(s)) {}
    Value(StringView s) : v_(String(s)) {}
    Value(const char16_t* s) : v_(String(s)) {}
    Value(ValueArray a) : v_(std::make_shared<ValueArray>(std::move(a))) {}
    Value(ValueObject o) : v_(std::make_shared<ValueObject>(std::move(o))) {}

    static Value null() { return Value(nullptr); }
    static Value array() { return Value(ValueArray{}); }
    static Value object() { return Value(ValueObject{}); }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isUndefined() const { return type() == Type::Undefined; }
    bool isNull() const { return type() == Type::Null; }
    bool isNullish() const { return isUndefined() || isNull(); }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // The runtime's conversions.
    bool toBoolean() const;
    double toNumber() const;
    String toString() const;

    // Direct access; throws std::bad_variant_access on a wrong type.
    bool asBool() const { return std::get<bool>(v_); }
    double asNumber() const { return std::get<double>(v_); }
    const String& asString() const { return std::get<String>(v_); }
    ValueArray& asArray() const { return *std::get<std::shared_ptr<ValueArray>>(v_); }
    ValueObject& asObject() const { return *std::get<std::shared_ptr<ValueObject>>(v_); }

    // Object access: operator[] makes an undefined or null value an object first.
    Value& operator[](const String& key);
    Value& operator[](const char16_t* key) { return (*this)[String(key)]; }
    // Reading never creates: an absent key (or a non-object) gives undefined.
    Value get(const String& key) const;
    bool has(const String& key) const;
    bool remove(const String& key);

    // Array access.
    void push(Value v);
    Value at(size_t i) const;
    size_t size() const;  // array length or object key count, else 0

    Value clone() const;
    // Strict equality: scalars by value, arrays and objects by identity.
    bool same(const Value& other) const;
    // Structural equality (deep), for tests and caches.
    bool deepEquals(const Value& other) const;

private:
    std::variant<Undefined, Null, bool, double, String, std::shared_ptr<ValueArray>,
                 std::shared_ptr<ValueObject>>
        v_;
};

}  // namespace platform
