#pragma once
// Creating objects from their qualified class names ("a.b.C" or "a.b::C"), as the page
// table and the artwork name them. instanceOf covers base classes through dynamic_cast.
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "platform/core/String.h"
#include "platform/display/DisplayObject.h"

namespace platform {

class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<DisplayObject>()>;
    using Test = std::function<bool(const DisplayObject*)>;

    static ClassRegistry& instance();

    template <class T> void add(const String& qualifiedName) {
        addEntry(qualifiedName, [] { return std::static_pointer_cast<DisplayObject>(std::make_shared<T>()); },
                 [](const DisplayObject* o) { return dynamic_cast<const T*>(o) != nullptr; }, typeid(T));
    }
    // A class known by name with no factory of its own (abstract bases, interfaces).
    template <class T> void addAbstract(const String& qualifiedName) {
        addEntry(qualifiedName, nullptr, [](const DisplayObject* o) { return dynamic_cast<const T*>(o) != nullptr; },
                 typeid(T));
    }
    // Another name for a known class (artwork-only subclasses of a code class).
    void alias(const String& name, const String& existing);

    // "a.b::C" and "a.b.C" are the same name.
    static String normalise(StringView name);
    bool has(StringView name) const;
    // nullptr when the name is unknown or abstract.
    std::shared_ptr<DisplayObject> create(StringView name) const;
    // True when obj is an instance of the named class or of a class derived from it.
    bool instanceOf(const DisplayObject* obj, StringView name) const;
    // The registered name of the object's most derived class; empty when not registered.
    String nameOf(const DisplayObject* obj) const;
    void remove(StringView name);

private:
    struct Entry {
        String name;
        Factory make;
        Test test;
        std::type_index type;
    };
    void addEntry(const String& name, Factory f, Test t, std::type_index type);
    const Entry* find(StringView name) const;
    std::vector<Entry> entries_;
    std::vector<std::pair<String, String>> aliases_;
};

}  // namespace platform
