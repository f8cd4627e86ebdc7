#pragma once
// The document class: the root clip of the artwork, with this app's start-up flags, its
// layout rules for screen fitting and its side menu.
#include <memory>
#include <vector>

#include "app/appManager/mains/AppWithContent.h"
#include "platform/core/Value.h"

namespace nativeClasses {
class Sharing;
}

class Velandra : public appManager::mains::AppWithContent {
  public:
    Velandra() = default;
    ~Velandra() override;
    // Starts the app once the artwork has placed its children and the document is on the
    // stage (the runtime's document constructor runs with both).
    void onConstructed() override;

    static inline Velandra* ME = nullptr;
    // The web address last handed to navigateToURL; the page "GoWeb" loads it.
    static inline platform::String Adres;
    // The share sheet, made at start (its set-up starts the app-store probes).
    static inline std::shared_ptr<nativeClasses::Sharing> share;

    // Shows a web address inside the app as the page "GoWeb"; the open type is ignored.
    static void navigateToURL(const platform::String& request, const platform::Value& openType = {});

    // Registers the shell's classes by their qualified names (the artwork links to them).
    static void registerClasses();
    // The instance names of the layout rules, in the order they are registered.
    static std::vector<platform::String> layoutRuleNames();

    bool started() const { return started_; }

  private:
    void startUp();
    bool started_ = false;
    platform::ListenerHandle addedToStage_;
};
