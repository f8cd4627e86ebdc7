#pragma once
// Native extensions, looked up by qualified class name. On the desktop none is registered, so
// callers take their desktop paths; tests register doubles. An extension is an object with
// named calls taking and returning Values, and an event dispatcher for its notices.
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/String.h"
#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"

namespace platform {

class NativeExtension : public EventDispatcher {
  public:
    using Call = std::function<Value(const ValueArray& args)>;

    // Runs a named call. A name the extension does not have throws a TextError, as calling a
    // missing member would.
    virtual Value call(const String& name, const ValueArray& args = {});
    virtual bool hasCall(const String& name) const;

    // Doubles (and simple extensions) define their calls here.
    void define(const String& name, Call fn);
    // A call that just answers a value.
    void defineValue(const String& name, Value result);

    // Every call made, in order, with its arguments.
    const std::vector<std::pair<String, ValueArray>>& callLog() const { return log_; }

  private:
    std::map<String, Call> calls_;
    std::vector<std::pair<String, ValueArray>> log_;
};

class NativeExtensions {
  public:
    using Factory = std::function<std::shared_ptr<NativeExtension>()>;

    // The class object answers the class-level calls and sends the class-level notices; the
    // factory (optional) makes instances.
    static void add(const String& className, std::shared_ptr<NativeExtension> classObject,
                    Factory factory = {});
    static void remove(const String& className);
    static void clear();

    static bool has(StringView className);
    // nullptr when absent.
    static std::shared_ptr<NativeExtension> find(StringView className);
    // A new instance; nullptr when absent or when the class makes none.
    static std::shared_ptr<NativeExtension> create(StringView className);

    // "a.b::C" and "a.b.C" name the same class.
    static String normalise(StringView className);
};

}  // namespace platform
