/*
 * Holds the process-wide registry of extensions and the table of named calls that each extension
 * carries. Every registry access by name goes through normalise, so both spellings reach one
 * entry. find returns the shared class object, while create runs the entry's factory.
 */
#include "platform/system/NativeExtensions.h"

#include "platform/core/Error.h"

namespace platform {

Value NativeExtension::call(const String& name, const ValueArray& args) {
    // Logged before the lookup, so a call that throws for an unknown name still shows in the log.
    log_.emplace_back(name, args);
    auto it = calls_.find(name);
    if (it == calls_.end()) throw TextError(u"The native extension has no call named " + name);
    return it->second(args);
}

bool NativeExtension::hasCall(const String& name) const {
    return calls_.count(name) != 0;
}

void NativeExtension::define(const String& name, Call fn) {
    calls_[name] = std::move(fn);
}

void NativeExtension::defineValue(const String& name, Value result) {
    calls_[name] = [result](const ValueArray&) { return result; };
}

namespace {
struct Entry {
    std::shared_ptr<NativeExtension> classObject;
    NativeExtensions::Factory factory;
};
std::map<String, Entry>& registry() {
    static std::map<String, Entry> r;
    return r;
}
}  // namespace

String NativeExtensions::normalise(StringView className) {
    return replaceAll(className, u"::", u".");
}

void NativeExtensions::add(const String& className, std::shared_ptr<NativeExtension> classObject,
                           Factory factory) {
    // Adding a name again replaces the whole entry; without a factory the second time, create
    // returns nullptr from then on.
    registry()[normalise(className)] = Entry{std::move(classObject), std::move(factory)};
}

void NativeExtensions::remove(const String& className) {
    registry().erase(normalise(className));
}
void NativeExtensions::clear() {
    registry().clear();
}

bool NativeExtensions::has(StringView className) {
    return registry().count(normalise(className)) != 0;
}

std::shared_ptr<NativeExtension> NativeExtensions::find(StringView className) {
    auto it = registry().find(normalise(className));
    return it == registry().end() ? nullptr : it->second.classObject;
}

std::shared_ptr<NativeExtension> NativeExtensions::create(StringView className) {
    auto it = registry().find(normalise(className));
    // The factory is optional, and invoking an empty std::function would throw.
    if (it == registry().end() || !it->second.factory) return nullptr;
    return it->second.factory();
}

}  // namespace platform
