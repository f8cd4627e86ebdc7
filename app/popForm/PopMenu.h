#pragma once
// The modal pop-up window: a clip of the artwork with an opening animation on its timeline, a
// title, a kind icon, a blurred copy of the screen behind it and a body that lays the request
// out. It shows one request at a time, answers once (close, answer callback, a copy on its
// dispatcher), closes itself after an optional time-out and takes the back keys while shown.
//
// Artwork of the window symbol (every part placed on all frames of the window's timeline):
//   timeline          frame 1 closed, frames 2..N the opening, N (>= 2) the shown state
//   title_container   required; a clip holding the title text field "title_txt"
//   title_cont        required; the title's background
//   a popForm.PopMenuContenDisplay at any depth   required; the body (see its header)
//   backGround_mc     optional; backdrop clip: gets the blurred screen copy as its bottom child;
//                     its own child "backGround_mc" is the panel whose height follows the body
//   main_back_mc      optional, any depth; a tap on it acts like the back key
//   cancel_mc         optional, any depth; the global cancel button
//   icon_mc           optional; the kind icon, one frame per kind (1 default, 2 caution)
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "app/popForm/PopMenuContent.h"
#include "app/popForm/PopMenuDispatcher.h"
#include "app/popForm/PopMenuEvent.h"
#include "app/popForm/PopMenuTypes.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Clip.h"
#include "platform/display/TextField.h"
#include "platform/system/Timer.h"

namespace popForm {

class PopMenuContenDisplay;

class PopMenu : public platform::Clip {
  public:
    using AnswerCallback = std::function<void(PopMenuEvent&)>;

    // The time-out callback: one declaring a parameter gets a none (null) value, one without
    // parameters is called bare.
    class TimeOutCallback {
      public:
        TimeOutCallback() = default;
        TimeOutCallback(std::nullptr_t) {}
        template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TimeOutCallback> &&
                                                    !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
        TimeOutCallback(F f) {
            if constexpr (std::is_invocable_v<F&, const platform::Value&>)
                withArg_ = std::move(f);
            else
                bare_ = std::move(f);
        }
        explicit operator bool() const { return bare_ || withArg_; }
        void operator()() const {
            if (withArg_)
                withArg_(platform::Value::null());
            else if (bare_)
                bare_();
        }

      private:
        std::function<void()> bare_;
        std::function<void(const platform::Value&)> withArg_;
    };

    // Read-only class-level open state: PopMenu::isOpen and PopMenu::isOpen() both read it.
    struct OpenState {
        operator bool() const;
        bool operator()() const { return static_cast<bool>(*this); }
    };
    static const OpenState isOpen;

    // Read when a window is constructed.
    static inline bool activateBlurForBackground = true;
    // The panel never grows past this.
    static constexpr double maxPanelHeight = 600;

    PopMenu();
    ~PopMenu() override;
    void onConstructed() override;

    // ---- class-level, on the last constructed window
    // The names the back keys and a tap on main_back_mc select: a text or a list of texts.
    static void backEnable(platform::Value backString);
    // The button titles for which the cancel clip shows; every element becomes text.
    static void staticCanselEnabled(const std::vector<platform::Value>& CancelNames);
    static std::shared_ptr<PopMenuDispatcher> popDispatcher();
    static bool isAvailable();
    static void popUp(platform::String title = platform::String(),
                      std::shared_ptr<PopMenuTypes> type = nullptr,
                      std::shared_ptr<PopMenuContent> content = nullptr, uint32_t closeOnTime = 0);
    static void close();
    static PopMenu* lastWindow();

    // ---- the window
    void popUp2(platform::String title = platform::String(), std::shared_ptr<PopMenuTypes> type = nullptr,
                std::shared_ptr<PopMenuContent> content = nullptr, uint32_t closeOnTime = 0,
                AnswerCallback onButtonSelects = nullptr, TimeOutCallback onClosedByTimer = {},
                std::function<void()> onClose = nullptr);
    // The window's close (the class-level close() acts on the last window).
    void closeWindow();
    double getContentWidth() const;
    double getContentHeight() const;
    // The back search; true when an entry answered.
    virtual bool backClicked(platform::Event* event = nullptr);

    bool shown() const { return show_; }
    const std::shared_ptr<PopMenuDispatcher>& dispatcher() const { return popDispatcher_; }
    const std::shared_ptr<PopMenuContenDisplay>& body() const { return myContent_; }
    const std::shared_ptr<platform::Container>& titleContainer() const { return titleContainer_; }
    const std::shared_ptr<PopMenuContent>& currentContent() const { return content_; }
    // The cancel clip's pending answer (none while no entry bears a cancel name).
    const std::shared_ptr<PopMenuEvent>& pendingCancel() const { return cancelAnswer_; }

    // Between tests: forgets the windows and the class-level names.
    static void resetForTests();

  protected:
    void answer(const PopMenuEvent& received);

  private:
    void timelineStep();
    void backdropStep();
    void onKey(platform::Event& e);
    void cancelTapped();
    void placeTitle(const platform::String& title);

    bool show_ = false;
    std::shared_ptr<PopMenuContent> content_;
    AnswerCallback onButtonSelects_;
    TimeOutCallback onClosedByTimer_;
    std::function<void()> onClose_;
    platform::TimerId timer_ = 0;

    std::shared_ptr<PopMenuContenDisplay> myContent_;
    std::shared_ptr<PopMenuDispatcher> popDispatcher_;
    std::shared_ptr<platform::Container> titleContainer_;
    std::shared_ptr<platform::Container> titleContainerMC_;
    std::shared_ptr<platform::TextField> titleField_;
    std::shared_ptr<platform::Clip> iconMC_;
    std::shared_ptr<platform::DisplayObject> cancelMC_;
    std::shared_ptr<PopMenuEvent> cancelAnswer_;

    // The backdrop.
    std::shared_ptr<platform::Container> backGround_;
    std::shared_ptr<platform::DisplayObject> panel_;
    std::shared_ptr<platform::Bitmap> backBitmap_;
    std::optional<platform::Point> lastBackPose_;
    uint32_t backFrameCounter_ = 0;
    double backMinH_ = 0;

    platform::ListenerHandle keyHandle_, resizeHandle_;
    bool constructed_ = false;
};

}  // namespace popForm
