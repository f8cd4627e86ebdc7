/*
 * Keeps a process-wide table of class names, each with a factory, a type test and a C++ type.
 * Names are normalised both when stored and when looked up, so either spelling reaches the same
 * entry. Creating and testing by name go through find, which follows aliases; nameOf runs the
 * other way, from an object's runtime type to its entry.
 */
#include "platform/system/ClassRegistry.h"

#include <algorithm>

#include "platform/core/Trace.h"

namespace platform {

ClassRegistry& ClassRegistry::instance() {
    static ClassRegistry registry;
    return registry;
}

String ClassRegistry::normalise(StringView name) {
    return trim(replaceAll(name, u"::", u"."));
}

void ClassRegistry::addEntry(const String& name, Factory f, Test t, std::type_index type) {
    String key = normalise(name);
    // Registering a name again replaces its entry and moves it to the end, which matters to
    // nameOf: it returns the first entry with a matching type.
    std::erase_if(entries_, [&](const Entry& e) { return e.name == key; });
    entries_.push_back(Entry{key, std::move(f), std::move(t), type});
}

void ClassRegistry::alias(const String& name, const String& existing) {
    String key = normalise(name), target = normalise(existing);
    // Compared after normalising, so "a::B" for "a.B" is dropped too; stored, it would be an alias
    // leading to itself.
    if (key == target) return;
    std::erase_if(aliases_, [&](auto& a) { return a.first == key; });
    aliases_.emplace_back(key, target);
}

const ClassRegistry::Entry* ClassRegistry::find(StringView name) const {
    String key = normalise(name);
    // Aliases may name other aliases; a short walk, guarded against loops.
    for (int hops = 0; hops < 16; ++hops) {
        // Entries come before aliases, so a registered class hides an alias of the same name. With
        // x to y and y to x and neither registered, the walk ends after 16 lookups with nullptr.
        for (auto& e : entries_)
            if (e.name == key) return &e;
        auto a = std::find_if(aliases_.begin(), aliases_.end(), [&](auto& p) { return p.first == key; });
        if (a == aliases_.end()) return nullptr;
        key = a->second;
    }
    return nullptr;
}

bool ClassRegistry::has(StringView name) const {
    return find(name) != nullptr;
}

std::shared_ptr<DisplayObject> ClassRegistry::create(StringView name) const {
    const Entry* e = find(name);
    if (!e || !e->make) return nullptr;
    return e->make();
}

bool ClassRegistry::instanceOf(const DisplayObject* obj, StringView name) const {
    if (!obj) return false;
    const Entry* e = find(name);
    return e && e->test && e->test(obj);
}

String ClassRegistry::nameOf(const DisplayObject* obj) const {
    if (!obj) return {};
    // Dereferencing gives the dynamic type, and the match is exact: an unregistered subclass gets
    // an empty name even where instanceOf accepts it.
    std::type_index type(typeid(*obj));
    for (auto& e : entries_)
        if (e.type == type) return e.name;
    return {};
}

void ClassRegistry::remove(StringView name) {
    String key = normalise(name);
    std::erase_if(entries_, [&](const Entry& e) { return e.name == key; });
    // Aliases pointing at the removed name stay, and resolve again once it is registered anew.
    std::erase_if(aliases_, [&](auto& a) { return a.first == key; });
}

}  // namespace platform
