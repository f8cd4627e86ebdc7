#pragma once
// Tidies an address before it is loaded: blanks around it go, backslashes become slashes.
#include "platform/core/String.h"

class URLCorrector {
  public:
    static platform::String correct(platform::StringView url);
};
