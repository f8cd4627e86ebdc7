#pragma once
// One text in the operating system's alert box (the values joined with ","), shown as plain
// data. For debugging on a device the texts can go to a red field over the whole stage instead.
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/core/String.h"
#include "platform/core/Value.h"

namespace platform {
class Stage;
class TextField;
}  // namespace platform

namespace contents::alert {

class Alert {
  public:
    template <class... T>
    explicit Alert(const T&... values) {
        show(values...);
    }

    template <class... T>
    static void show(const T&... values) {
        static_assert((!std::is_convertible_v<const T&, const char*> && ...),
                      "pass texts as platform::String or u\"...\"");
        showValues({platform::Value(values)...});
    }
    static void showValues(const std::vector<platform::Value>& values);

    // From now on texts pile up in a red field over the stage and no box is shown.
    static void setScreenDebugger(platform::Stage& stage);

    static void resetForTests();

  private:
    static inline std::shared_ptr<platform::TextField> screenDebugger_;
};

}  // namespace contents::alert
