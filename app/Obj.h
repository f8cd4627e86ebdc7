#pragma once
// Display-tree toolbox: parts of the artwork by instance name or by class, taking objects
// out of the tree, classes by qualified name, playing and stopping nested clips, one event
// sent down a subtree, and whether an object is really reachable by the pointer (native
// overlays hide themselves while something of the app covers their host element).
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/String.h"
#include "platform/core/Value.h"
#include "platform/display/Clip.h"
#include "platform/display/Container.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Stage.h"
#include "platform/events/Event.h"

class Obj {
  public:
    using DisplayObjectPtr = std::shared_ptr<platform::DisplayObject>;
    using DisplayObjectList = std::vector<DisplayObjectPtr>;

    // A class: a C++ type, or one the class registry knows by its qualified name.
    class Class {
      public:
        template <class T>
        static Class of() {
            Class c;
            c.test_ = [](const platform::DisplayObject* o) { return dynamic_cast<const T*>(o) != nullptr; };
            return c;
        }
        // Empty for a C++ type the registry does not know.
        const platform::String& name() const { return name_; }
        // Subclasses count.
        bool isInstance(const platform::DisplayObject* obj) const { return obj && test_ && test_(obj); }
        // A new object of the class; nullptr for a class without a factory.
        DisplayObjectPtr create() const { return make_ ? make_() : nullptr; }

      private:
        friend class Obj;
        platform::String name_;
        std::function<bool(const platform::DisplayObject*)> test_;
        std::function<DisplayObjectPtr()> make_;
    };

    // ---- finding
    // The first direct child of that name (lowest index); with a class, only when it is one.
    static DisplayObjectPtr get(platform::StringView name, const platform::DisplayObject* container,
                                const Class* cls = nullptr);
    template <class T>
    static std::shared_ptr<T> get(platform::StringView name, const platform::DisplayObject* container) {
        auto c = Class::of<T>();
        return std::dynamic_pointer_cast<T>(get(name, container, &c));
    }
    // Children in index order; with searchDeeper a timeline clip is searched right after it
    // is tested (depth first); plain containers are never searched into.
    static DisplayObjectPtr findThisClass(const Class& cls, const platform::DisplayObject* container,
                                          bool searchDeeper = false);
    template <class T>
    static std::shared_ptr<T> findThisClass(const platform::DisplayObject* container,
                                            bool searchDeeper = false) {
        return std::dynamic_pointer_cast<T>(findThisClass(Class::of<T>(), container, searchDeeper));
    }
    // Every descendant of the class through every kind of container, pre-order.
    static DisplayObjectList findAllClass(const Class& cls, const platform::DisplayObject* container);
    template <class T>
    static std::vector<std::shared_ptr<T>> findAllClass(const platform::DisplayObject* container) {
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : findAllClass(Class::of<T>(), container))
            out.push_back(std::dynamic_pointer_cast<T>(o));
        return out;
    }
    // Timeline clips of that name reached through timeline clips only, pre-order.
    static std::vector<std::shared_ptr<platform::Clip>> getChildIn(platform::StringView name,
                                                                   const platform::DisplayObject* container);
    // Objects of that name in the subtree; callers take entry 0. A list holding one nullptr
    // when nothing matches; throws "whattt???" without a container.
    static DisplayObjectList getAllChilds(platform::StringView name, const platform::DisplayObject* container,
                                          bool firstOnly = false);

    // ---- tree and state
    static void remove(platform::DisplayObject* obj);
    static void moveFront(platform::DisplayObject* obj);
    static void moveToFront(platform::Clip* clip);
    static void setPosition(platform::DisplayObject* obj, platform::Point point);

    // A click handler with an identity, so setting it again does not add it twice.
    using Handler = std::shared_ptr<const std::function<void(platform::Event&)>>;
    static Handler handler(std::function<void(platform::Event&)> fn);
    static void setButton(platform::EventDispatcher* value, const Handler& onClick);

    static void playAll(platform::Clip* clip);
    static void stopAll(platform::Clip* clip);
    // The callback hears the clip and every timeline clip inside it after each addition
    // anywhere inside, until the clip leaves the stage.
    static void onAddSomething(platform::Clip* clip, std::function<void(platform::Clip&)> callback);

    // Sends a copy of the event on every descendant plain container and timeline clip,
    // parents before their children; other objects are neither notified nor searched.
    template <class E>
    static void dispatchReverse(const platform::DisplayObject* container, const E& event) {
        eachContainerBelow(container, [&event](platform::Container& c) {
            E copy = event;
            c.dispatchEvent(copy);
        });
    }

    // Writes displayObjectInfo of every pressed object to the debug log.
    static void setMouseClickDebugger(platform::Stage* stage);

    // ---- tests and measures
    static bool imInStage(const platform::DisplayObject* obj);
    static bool getImOnStage(const platform::DisplayObject* obj);
    static bool getVisible(const platform::DisplayObject* obj);
    static double getScale(const platform::DisplayObject* obj, bool horizontal = true);
    // False when the object is off the stage or something that takes the pointer lies over
    // the point (by default the centre of its bounds).
    static bool isAccesibleByMouse(const platform::DisplayObject* target, bool ignoreTextsOnStage = true,
                                   std::optional<platform::Point> point = std::nullopt);
    // For native views, which float above everything: the centre test above, and besides it
    // nothing of the app's own layers (the side menu, a pop-up, the viewer, the bars) that takes
    // the pointer lies over any part of the area (stage coordinates; by default the object's
    // bounds). So a view hides from the first frame something starts to cover it.
    static bool isAreaAccesibleByMouse(const platform::DisplayObject* target,
                                       std::optional<platform::Rect> area = std::nullopt);
    // Name, type, area and path of an object; empty unless a debugger runtime runs the app.
    static platform::String displayObjectInfo(const platform::DisplayObject* target);

    // ---- classes and copies
    static std::optional<Class> generateClass(platform::StringView qualifiedName);
    static std::optional<Class> getObjectClass(const platform::DisplayObject* value);
    // The qualified name of the object's class (the registry's, else the platform type's).
    static platform::String qualifiedClassName(const platform::DisplayObject* obj);
    static platform::Value createReadAbleObject(const platform::Value& value);

    // The display object through which the desktop shows an embedded web view never covers.
    static void setWebViewSurfaceTest(std::function<bool(const platform::DisplayObject&)> test);

    static void resetForTests();

  private:
    static bool coveredBy(const platform::DisplayObject* target,
                          const std::vector<std::shared_ptr<platform::DisplayObject>>& candidates,
                          bool ignoreTextsOnStage, bool topLevelOnly);
    static void eachContainerBelow(const platform::DisplayObject* container,
                                   const std::function<void(platform::Container&)>& fn);
};
