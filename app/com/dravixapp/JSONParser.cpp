/*
 * Carries data between JSON text and objects in both directions, through a table in which a typed
 * object lists pointers and callbacks to its own fields. Reading parses the whole text first, so a
 * syntax error leaves the target untouched; then fillField and fillSlot convert value by value and
 * go back through parsParams for nested objects. Writing turns the object into a record with
 * toValue and then into text. A table points into its object, so it is built afresh for each call
 * and must not outlive that object.
 */
#include "app/com/dravixapp/JSONParser.h"

#include <string>

#include "app/ServerDate.h"
#include "platform/codec/Json.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"

using platform::Date;
using platform::String;
using platform::StringView;
using platform::Value;
using platform::ValueArray;
using platform::ValueObject;
namespace number = platform::number;

namespace com::dravixapp {

// ---- field table

void JsonFields::add(const char16_t* name, Kind kind, void* ptr, bool isReadOnly) {
    // The pointer is stored without its type, so kind is the sole record of what it points at. A
    // wrapper that passes the wrong kind would make the casts in fillField and toValue read
    // foreign memory.
    Field f(name, kind);
    f.ptr = ptr;
    f.readOnly = isReadOnly;
    fields_.push_back(std::move(f));
}

void JsonFields::text(const char16_t* name, String& field, bool isReadOnly) {
    add(name, Kind::Text, &field, isReadOnly);
}
void JsonFields::number(const char16_t* name, double& field, bool isReadOnly) {
    add(name, Kind::Double, &field, isReadOnly);
}
void JsonFields::number(const char16_t* name, int32_t& field, bool isReadOnly) {
    add(name, Kind::Int, &field, isReadOnly);
}
void JsonFields::number(const char16_t* name, uint32_t& field, bool isReadOnly) {
    add(name, Kind::Uint, &field, isReadOnly);
}
void JsonFields::flag(const char16_t* name, bool& field, bool isReadOnly) {
    add(name, Kind::Flag, &field, isReadOnly);
}
void JsonFields::date(const char16_t* name, Date& field) {
    add(name, Kind::Date, &field, false);
}
void JsonFields::value(const char16_t* name, Value& field) {
    add(name, Kind::Dynamic, &field, false);
}
void JsonFields::numbers(const char16_t* name, std::vector<double>& field) {
    add(name, Kind::Numbers, &field, false);
}
void JsonFields::texts(const char16_t* name, std::vector<String>& field) {
    add(name, Kind::Texts, &field, false);
}

// Names are not checked for duplicates when added; the first match wins here. The returned pointer
// goes into the vector, so it holds until another field is added.
const JsonFields::Field* JsonFields::find(StringView name) const {
    for (const Field& f : fields_)
        if (f.name == name) return &f;
    return nullptr;
}

namespace {

using Field = JsonFields::Field;
using Kind = JsonFields::Kind;

// A value that cannot be written as JSON falls back to its plain text form, so callers get a text
// in either case.
String jsonText(const Value& v) {
    auto text = platform::json::stringify(v);
    return text ? *text : v.toString();
}

// Text of a source value for the log lines.
String shown(const Value& v) {
    return v.isString() ? v.asString() : jsonText(v);
}

const char16_t* typeName(Kind kind) {
    switch (kind) {
        case Kind::Text:
            return u"String";
        case Kind::Double:
            return u"Number";
        case Kind::Int:
            return u"int";
        case Kind::Uint:
            return u"uint";
        case Kind::Flag:
            return u"Boolean";
        default:
            return u"Object";
    }
}

void notOnVector(const String& name) {
    platform::trace(u"The parameter " + name + u" cannot pars on Vector");
}

std::optional<size_t> indexOf(StringView name) {
    // Nine digits at most keep the sum below from overflowing, and a leading zero is refused so
    // that one slot has one name: "7" is an index, "07" is not.
    if (name.empty() || name.size() > 9 || (name.size() > 1 && name[0] == u'0')) return std::nullopt;
    size_t i = 0;
    for (char16_t c : name) {
        if (c < u'0' || c > u'9') return std::nullopt;
        i = i * 10 + size_t(c - u'0');
    }
    return i;
}

void fillSlot(Value& t, const Value& v, const String& name);

// The field's kind, not the JSON value's, picks the conversion. Null differs by kind: lists become
// empty, dates keep their old value, pointer objects are dropped, and a text field takes whatever
// text jsonText gives for null.
void fillField(const Field& f, const Value& v) {
    switch (f.kind) {
        case Kind::TypedList:
            // Clearing comes before the type test, so a null or a value that is no list still
            // leaves the field empty rather than with stale items.
            f.clear();
            if (v.isArray()) {
                // An item is appended for every element, and parsParams does nothing with a plain
                // number or null. A list of one record, 5 and null therefore gives three items,
                // the last two with their defaults.
                for (const Value& element : v.asArray()) JSONParser::parsParams(element, f.append());
            } else if (!v.isNull()) {
                notOnVector(f.name);
            }
            return;
        case Kind::Numbers:
        case Kind::Texts: {
            // Both casts start from the same pointer; just the one that matches the kind is ever
            // dereferenced.
            auto* numbers = static_cast<std::vector<double>*>(f.ptr);
            auto* texts = static_cast<std::vector<String>*>(f.ptr);
            f.kind == Kind::Numbers ? numbers->clear() : texts->clear();
            if (v.isArray()) {
                for (const Value& element : v.asArray()) {
                    if (f.kind == Kind::Numbers) {
                        numbers->push_back(element.toNumber());
                    } else {
                        texts->push_back(element.isString() ? element.asString() : jsonText(element));
                    }
                }
            } else if (!v.isNull()) {
                notOnVector(f.name);
            }
            return;
        }
        case Kind::Date: {
            auto& d = *static_cast<Date*>(f.ptr);
            // Dates are read from text alone, so a bare number counts as wrong. The result is held
            // apart first, which lets a failed read keep the field's previous date.
            std::optional<Date> read = v.isString() ? JSONParser::readDate(v.asString()) : std::nullopt;
            if (read) {
                d = *read;
            } else {
                platform::trace(u"Date value is wrong : " + shown(v));
            }
            return;
        }
        case Kind::Text:
        case Kind::Double:
        case Kind::Int:
        case Kind::Uint:
        case Kind::Flag:
            // The check stands before any conversion and covers the plain kinds, the ones whose
            // add functions accept a read-only flag. The log line carries the type name, not the
            // field name.
            if (f.readOnly) {
                platform::trace(String(u"The parameter is readonly : ") + typeName(f.kind));
                return;
            }
            switch (f.kind) {
                case Kind::Text:
                    *static_cast<String*>(f.ptr) = v.isString() ? v.asString() : jsonText(v);
                    break;
                case Kind::Double:
                    *static_cast<double*>(f.ptr) = v.toNumber();
                    break;
                case Kind::Int:
                    *static_cast<int32_t*>(f.ptr) = number::toInt32(v.toNumber());
                    break;
                case Kind::Uint:
                    *static_cast<uint32_t*>(f.ptr) = number::toUint32(v.toNumber());
                    break;
                default:
                    *static_cast<bool*>(f.ptr) = v.toBoolean();
                    break;
            }
            return;
        case Kind::Dynamic:
            fillSlot(*static_cast<Value*>(f.ptr), v, f.name);
            return;
        case Kind::Object: {
            JsonTyped* t = f.get();
            // A field held in place never gives null here, which matters because it has no create
            // callback; create is reached for pointer fields alone.
            if (!t) {
                // An empty slot of a typed field takes a new object of its type.
                if (v.isObject()) {
                    JSONParser::parsParams(v, f.create());
                } else if (!v.isNull()) {
                    platform::trace(u"The parameter " + f.name + u" cannot pars on Object");
                }
                return;
            }
            if (!v.isNull()) {
                JSONParser::parsParams(v, *t);
                return;
            }
            platform::trace("But the value is null");
            // Only pointer fields carry a reset callback. An object held in place keeps its
            // contents when null arrives.
            if (f.reset) f.reset();
            return;
        }
    }
}

// The slot's present type decides the conversion, so a number slot stays a number whatever the
// JSON holds. Null and undefined slots have no type to keep and take the value whole.
void fillSlot(Value& t, const Value& v, const String& name) {
    switch (t.type()) {
        case Value::Type::Array:
            if (v.isArray()) {
                ValueArray& target = t.asArray();
                const ValueArray& source = v.asArray();
                // The list grows to fit but never shrinks: [7, 8] read over [1, 2, 3] gives [7, 8,
                // 3]. Elements are replaced whole, not merged.
                if (target.size() < source.size()) target.resize(source.size());
                for (size_t j = 0; j < source.size(); ++j) target[j] = source[j];
            } else if (!v.isNull()) {
                platform::trace(u"The parameter " + name + u" cannot pars on Array");
            }
            return;
        case Value::Type::String:
            t = v.isString() ? v.asString() : jsonText(v);
            return;
        case Value::Type::Number:
            t = v.toNumber();
            return;
        case Value::Type::Bool:
            t = v.toBoolean();
            return;
        case Value::Type::Undefined:
        case Value::Type::Null:
            t = v;
            return;
        case Value::Type::Object:
            // A plain number or text arriving for a record changes nothing, since parsParams finds
            // no names in it. Null replaces the record in this slot.
            if (!v.isNull()) {
                JSONParser::parsParams(v, t);
                return;
            }
            platform::trace("But the value is null");
            t = Value::null();
            return;
    }
}

Value parseOrThrow(StringView text) {
    auto parsed = platform::json::parse(text);
    if (!parsed) {
        throw platform::TextError(u"JSON syntax error: " + platform::fromUtf8(parsed.error().message) +
                                  u" at " + number::toString(double(parsed.error().offset)));
    }
    return *parsed;
}

}  // namespace

// ---- reading

std::optional<Date> JSONParser::readDate(StringView text) {
    if (text.find(u"/Date(") != StringView::npos) {
        // "/Date(" ms, an optional "+" and offset, ")/": the offset leaves the instant as it is.
        StringView inner = text.size() > 8 ? text.substr(6, text.size() - 8) : StringView();
        // "/Date(1500+0200)/" has 17 characters; dropping 6 in front and 2 behind leaves
        // "1500+0200", and the cut at the plus leaves "1500". Without a plus the whole inner text
        // is kept.
        inner = inner.substr(0, inner.find(u'+'));
        return Date(number::toNumber(inner));
    }
    // A cheap test of shape before the real date reader is called: "2020-01-02T03:04:05" has
    // exactly 19 characters and passes, while a plain word or a date without a time is turned
    // away.
    bool looksLikeServerDate = text.find(u'-') != StringView::npos && text.find(u'T') != StringView::npos &&
                               text.find(u':') != StringView::npos && text.size() >= 19 && text.size() <= 34;
    if (!looksLikeServerDate) return std::nullopt;
    return ServerDate::serverDateToDate2(String(text));
}

// The source's names drive the loop, so a field the JSON does not mention keeps its value and a
// name missing from the table is skipped. Items of a list are looked up under "0", "1" and so on.
void JSONParser::parsParams(const Value& fromObject, JsonTyped& toObject) {
    JsonFields table;
    toObject.jsonFields(table);
    if (fromObject.isObject()) {
        for (const auto& [name, v] : fromObject.asObject())
            if (const Field* f = table.find(name)) fillField(*f, v);
    } else if (fromObject.isArray()) {
        const ValueArray& items = fromObject.asArray();
        for (size_t i = 0; i < items.size(); ++i)
            if (const Field* f = table.find(number::toString(double(i)))) fillField(*f, items[i]);
    }
}

void JSONParser::parsParams(const Value& fromObject, Value& toObject) {
    // Presents a record and a list alike as name and value pairs; any other source yields no
    // pairs, so the target stays unchanged.
    auto each = [&](auto&& fn) {
        if (fromObject.isObject()) {
            for (const auto& [name, v] : fromObject.asObject()) fn(name, v);
        } else if (fromObject.isArray()) {
            const ValueArray& items = fromObject.asArray();
            for (size_t i = 0; i < items.size(); ++i) fn(number::toString(double(i)), items[i]);
        }
    };
    if (toObject.isObject()) {
        ValueObject& target = toObject.asObject();
        each([&](const String& name, const Value& v) {
            auto it = target.find(name);
            // Names are never added: {"a": 5, "b": 3} read into {"a": 1} sets a to 5 and drops b.
            if (it != target.end()) fillSlot(it->second, v, name);
        });
    } else if (toObject.isArray()) {
        ValueArray& target = toObject.asArray();
        each([&](const String& name, const Value& v) {
            auto i = indexOf(name);
            // Unlike the list case in fillSlot, the list is not grown here and an index past its
            // end is ignored. fillSlot handles lists itself, so direct callers are the ones who
            // reach this branch.
            if (i && *i < target.size()) fillSlot(target[*i], v, name);
        });
    }
}

void JSONParser::fillWrapped(StringView text, JsonFields& wrapper) {
    Value parsed = parseOrThrow(text);
    // The wrapper must hold one field, as front() needs an entry. Treating the root as a field
    // gives it the same conversion and null rules as a nested value.
    fillField(wrapper.all().front(), parsed);
}

void JSONParser::parseInto(StringView text, JsonTyped& catcher) {
    JsonFields wrapper;
    // The catcher is registered as held in place, so a JSON null at the root is logged and leaves
    // it as it was.
    wrapper.object(u"data", catcher);
    fillWrapped(text, wrapper);
}

Value JSONParser::parse(StringView text, Value catcherObject) {
    Value parsed = parseOrThrow(text);
    // Records and lists are shared, so the slot fills the caller's object itself.
    Value slot = catcherObject;
    // A null root, or a catcher that is a plain number or text, changes only the local slot; the
    // caller gets the original value back.
    fillSlot(slot, parsed, u"data");
    return catcherObject;
}

// ---- writing

Value JSONParser::toValue(const JsonTyped& object) {
    JsonFields table;
    // jsonFields is not const because the reader writes through the same table. The cast relies on
    // it merely registering fields; the code below only reads through the pointers.
    const_cast<JsonTyped&>(object).jsonFields(table);
    Value out = Value::object();
    for (const Field& f : table.all()) {
        Value v;
        switch (f.kind) {
            case Kind::Text:
                v = *static_cast<String*>(f.ptr);
                break;
            case Kind::Double:
                v = *static_cast<double*>(f.ptr);
                break;
            case Kind::Int:
                v = *static_cast<int32_t*>(f.ptr);
                break;
            case Kind::Uint:
                // Widened to double because the upper half of the unsigned range does not fit a
                // signed 32-bit integer.
                v = double(*static_cast<uint32_t*>(f.ptr));
                break;
            case Kind::Flag:
                v = *static_cast<bool*>(f.ptr);
                break;
            case Kind::Date: {
                const Date& d = *static_cast<Date*>(f.ptr);
                v = d.valid() ? Value(ServerDate::dateToServerDate2(d, true)) : Value::null();
                break;
            }
            case Kind::Dynamic:
                v = *static_cast<Value*>(f.ptr);
                break;
            case Kind::Numbers: {
                v = Value::array();
                for (double n : *static_cast<std::vector<double>*>(f.ptr)) v.push(n);
                break;
            }
            case Kind::Texts: {
                v = Value::array();
                for (const String& s : *static_cast<std::vector<String>*>(f.ptr)) v.push(s);
                break;
            }
            case Kind::TypedList: {
                v = Value::array();
                // The each callback passes over null items, so the written list can be shorter
                // than the field.
                f.each([&v](JsonTyped& item) { v.push(toValue(item)); });
                break;
            }
            case Kind::Object: {
                JsonTyped* t = f.get();
                // Nested objects are written by recursion with no depth limit, so an object must
                // not reach itself through its fields.
                v = t ? toValue(*t) : Value::null();
                break;
            }
        }
        out[f.name] = v;
    }
    return out;
}

String JSONParser::stringify(const Value& object) {
    auto text = platform::json::stringify(object);
    if (!text) throw platform::TextError(u"JSON cannot be written: " + platform::fromUtf8(text.error()));
    return *text;
}

String JSONParser::stringify(const JsonTyped& object) {
    return stringify(toValue(object));
}

// Copies by way of JSON text, so nested objects become separate ones, but only fields named in the
// table travel. Read-only fields and invalid dates keep the defaults of the new object, as the
// reader refuses them.
std::shared_ptr<JsonTyped> JSONParser::makeCopyOf(const JsonTyped& fromObject) {
    platform::trace("Clone created by JSONParser");
    auto copy = fromObject.jsonNew();
    parseInto(stringify(fromObject), *copy);
    return copy;
}

}  // namespace com::dravixapp
