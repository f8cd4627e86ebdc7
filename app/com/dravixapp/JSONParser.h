#pragma once
// Reads JSON text into typed objects and writes them back with server dates. A typed object
// names its fields in a table (jsonFields); the reader fills only the fields the table names,
// converting each JSON value by the field's kind: typed lists get new items of their item
// type, dates are read from date texts, text fields take text, nested objects are filled in
// place. Dynamic records (Values) are filled only under the names they already hold. A text
// becomes a date only where the field is a date.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Date.h"
#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace com::dravixapp {

class JsonFields;

// A type the reader can fill and the writer can write.
class JsonTyped {
  public:
    virtual ~JsonTyped() = default;
    // Names every field, in order, with its kind.
    virtual void jsonFields(JsonFields& fields) = 0;
    // A new empty object of the same type, with the declared defaults.
    virtual std::shared_ptr<JsonTyped> jsonNew() const = 0;
};

// CRTP helper: `struct Pet : JsonType<Pet> { ... void jsonFields(JsonFields&) override; };`
template <class T>
class JsonType : public JsonTyped {
  public:
    std::shared_ptr<JsonTyped> jsonNew() const override { return std::make_shared<T>(); }
};

// A list of items of one typed object type.
template <class T>
using TypedList = std::vector<std::shared_ptr<T>>;

// The field table of one object, filled by its jsonFields.
class JsonFields {
  public:
    static constexpr bool readOnly = true;

    void text(const char16_t* name, platform::String& field, bool isReadOnly = false);
    void number(const char16_t* name, double& field, bool isReadOnly = false);
    void number(const char16_t* name, int32_t& field, bool isReadOnly = false);
    void number(const char16_t* name, uint32_t& field, bool isReadOnly = false);
    void flag(const char16_t* name, bool& field, bool isReadOnly = false);
    void date(const char16_t* name, platform::Date& field);
    // A dynamic field: its current value tells its kind (a record is filled under the names
    // it holds, a list element by element, null takes any value whole).
    void value(const char16_t* name, platform::Value& field);
    // Lists of plain numbers or texts, rebuilt from the JSON list.
    void numbers(const char16_t* name, std::vector<double>& field);
    void texts(const char16_t* name, std::vector<platform::String>& field);

    template <class T>
    void list(const char16_t* name, TypedList<T>& field) {
        Field f(name, Kind::TypedList);
        f.clear = [&field] { field.clear(); };
        f.append = [&field]() -> JsonTyped& { return *field.emplace_back(std::make_shared<T>()); };
        f.each = [&field](const std::function<void(JsonTyped&)>& fn) {
            for (auto& item : field)
                if (item) fn(*item);
        };
        fields_.push_back(std::move(f));
    }
    // A nested object held by pointer: a null one is made when a record arrives for it.
    template <class T>
    void object(const char16_t* name, std::shared_ptr<T>& field) {
        Field f(name, Kind::Object);
        f.get = [&field]() -> JsonTyped* { return field.get(); };
        f.create = [&field]() -> JsonTyped& { return *(field = std::make_shared<T>()); };
        f.reset = [&field] { field = nullptr; };
        fields_.push_back(std::move(f));
    }
    // A nested object held in place: it can be filled but never set to null.
    template <class T>
    void object(const char16_t* name, T& field) {
        Field f(name, Kind::Object);
        f.get = [&field]() -> JsonTyped* { return &field; };
        fields_.push_back(std::move(f));
    }

    enum class Kind { Text, Double, Int, Uint, Flag, Date, Dynamic, Numbers, Texts, TypedList, Object };
    struct Field {
        Field(platform::String fieldName, Kind fieldKind) : name(std::move(fieldName)), kind(fieldKind) {}
        platform::String name;
        Kind kind;
        void* ptr = nullptr;
        bool readOnly = false;
        std::function<void()> clear;
        std::function<JsonTyped&()> append;
        std::function<void(const std::function<void(JsonTyped&)>&)> each;
        std::function<JsonTyped*()> get;
        std::function<JsonTyped&()> create;
        std::function<void()> reset;
    };
    const std::vector<Field>& all() const { return fields_; }
    const Field* find(platform::StringView name) const;

  private:
    void add(const char16_t* name, Kind kind, void* ptr, bool isReadOnly);
    std::vector<Field> fields_;
};

class JSONParser {
  public:
    // Fills the catcher from the text and returns it. A JSON syntax error is thrown as a
    // platform::TextError.
    template <class T>
    static T& parse(platform::StringView text, T& catcherObject) {
        parseInto(text, static_cast<JsonTyped&>(catcherObject));
        return catcherObject;
    }
    template <class T>
    static TypedList<T>& parse(platform::StringView text, TypedList<T>& catcherList) {
        JsonFields wrapper;
        wrapper.list(u"data", catcherList);
        fillWrapped(text, wrapper);
        return catcherList;
    }
    // A record or list is filled in place; a catcher of any other kind comes back unchanged.
    static platform::Value parse(platform::StringView text, platform::Value catcherObject);

    static void parsParams(const platform::Value& fromObject, JsonTyped& toObject);
    static void parsParams(const platform::Value& fromObject, platform::Value& toObject);

    // JSON text with dates written as server dates with their zone (an invalid date as null).
    static platform::String stringify(const JsonTyped& object);
    static platform::String stringify(const platform::Value& object);
    // The object as the writer sees it: a record of its fields, dates as server date texts.
    static platform::Value toValue(const JsonTyped& object);

    // A new object of the same type, read back from the given one's JSON text.
    template <class T>
    static std::shared_ptr<T> makeCopy(const T& fromObject) {
        return std::static_pointer_cast<T>(makeCopyOf(fromObject));
    }

    // A date text as a date field reads it: "/Date(ms+offset)/" or a server date; nullopt for
    // a text of neither form.
    static std::optional<platform::Date> readDate(platform::StringView text);

  private:
    static void parseInto(platform::StringView text, JsonTyped& catcher);
    static void fillWrapped(platform::StringView text, JsonFields& wrapper);
    static std::shared_ptr<JsonTyped> makeCopyOf(const JsonTyped& fromObject);
};

}  // namespace com::dravixapp
