#pragma once
// The operating system's own alert box for one text. The text is data: it is shown exactly as
// given, never read as markup, a format or script. The desktop host installs a presenter (a
// GTK dialog); without one, and always in tests (VELANDRA_TEST), texts are recorded instead.
#include <functional>
#include <vector>

#include "platform/core/String.h"

namespace platform {

class AlertBox {
  public:
    using Presenter = std::function<void(const String& text)>;

    static void show(StringView text);

    // The host's dialog; an empty function removes it.
    static void setPresenter(Presenter presenter);
    static bool hasPresenter();

    // Recording instead of presenting: on by default when VELANDRA_TEST is set.
    static void setRecording(bool on);
    static bool isRecording();
    static const std::vector<String>& recorded();
    static void clearRecorded();
    // Back to the defaults (between tests).
    static void reset();
};

}  // namespace platform
