#pragma once
// Each text field's first default format, so that every language switch starts from it. A
// field is forgotten when it leaves the stage; if it comes back, its format at that time
// counts as its first.
#include <memory>

#include "platform/display/TextField.h"
#include "platform/display/TextFormat.h"

namespace contents::multiLanguage {

class TextManager {
  public:
    explicit TextManager(platform::TextFormat first) : first_(std::move(first)) {}

    static std::shared_ptr<TextManager> addThis(const std::shared_ptr<platform::TextField>& field);
    // A fresh copy each time.
    platform::TextFormat format() const { return first_; }

    static size_t registered();
    static void resetForTests();

  private:
    platform::TextFormat first_;
};

}  // namespace contents::multiLanguage
