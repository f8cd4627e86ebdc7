#pragma once
// Short messages in the app's one pop-up window (PopMenu1): a timed message with an optional
// back button, the no-internet message, a yes/no question, a please-wait form with the busy
// indicator, a list selector with an optional search field and a picture view. Every label
// the facade supplies is a language text, read at the moment of the call; with language support
// off they are absent: a button titled with one is still laid out (without a label) and answers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <vector>

#include "app/popForm/PopMenuContent.h"
#include "app/popForm/PopMenuEvent.h"
#include "platform/display/Clip.h"

class Hints {
  public:
    using Done = std::function<void()>;

    // The wait form's callback: one declaring a parameter receives the answer event.
    class WaitCallback {
      public:
        WaitCallback() = default;
        WaitCallback(std::nullptr_t) {}
        template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, WaitCallback> &&
                                                    !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
        WaitCallback(F f) {
            if constexpr (std::is_invocable_v<F&, popForm::PopMenuEvent&>)
                withEvent_ = std::move(f);
            else
                bare_ = std::move(f);
        }
        explicit operator bool() const { return bare_ || withEvent_; }
        void operator()(popForm::PopMenuEvent& e) const {
            if (withEvent_)
                withEvent_(e);
            else if (bare_)
                bare_();
        }

      private:
        std::function<void()> bare_;
        std::function<void(popForm::PopMenuEvent&)> withEvent_;
    };

    // Display time of a message shown with -1.
    static inline uint32_t showTimer = 3000;

    struct OpenState {
        operator bool() const;
        bool operator()() const { return static_cast<bool>(*this); }
    };
    static const OpenState isOpen;

    // delyTime: -1 the default time, 0 no time-out, else ms. OnDone runs once when the message is
    // answered (back button or the window's back handling), never on the time-out.
    static void show(const platform::String& str, bool canselable = true, int32_t delyTime = -1,
                     Done OnDone = nullptr);
    static void noInternet();
    static void hide();
    static void ask(const platform::String& title, const platform::String& question, Done onDone,
                    std::shared_ptr<platform::DisplayObject> innerDisplayObject = nullptr);
    static void pleaseWait(WaitCallback onClosed = {},
                           std::optional<platform::String> canselLabel = std::nullopt);
    // The busy clip of the please-wait form; without one, the artwork's busy indicator
    // (brimlow.ui.elements.PreLoader) is made once and used.
    static void setPreLoader(std::shared_ptr<platform::Clip> preLoaderMC);

    // A list to pick from. The answer of an item goes to onButtonSelected; with onSearchButton a
    // search field and a search button come first, and the typed text goes to onSearchButton.
    using Selected = std::function<void(popForm::PopMenuEvent&)>;
    using Searched = std::function<void(const platform::String&)>;
    static void selector(const platform::String& title, const platform::String& text,
                         const std::vector<popForm::PopMenuEntry>& buttonsList, Selected onButtonSelected,
                         Searched onSearchButton = nullptr, unsigned defButtonFrame = 1,
                         unsigned itemFrame = 2, bool backEnabled = true, Done OnCanseled = nullptr);
    // One picture from an address, over the busy indicator until it has loaded.
    static void showImage(const platform::String& title, const platform::String& imageURL,
                          bool showBack = true);

    // A language text of the app (absent while language support is off).
    static std::optional<platform::String> text(const platform::String& key);

    static void resetForTests();
};
