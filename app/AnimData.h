#pragma once
// Fades a display object's alpha by a fixed step on each displayed frame and calls back at the
// end; steps a clip's timeline back to frame 1 or on to its last frame, one frame per displayed
// frame. No timer of its own: everything rides on the target's per-frame notice.
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/display/Clip.h"

class AnimData {
  public:
    // The completion: with one parameter it receives the target, else it is called bare.
    class Callback {
      public:
        Callback() = default;
        Callback(std::nullptr_t) {}
        template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback> &&
                                                    !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
        Callback(F f) {
            if constexpr (std::is_invocable_v<F&, std::shared_ptr<platform::DisplayObject>>)
                withTarget_ = std::move(f);
            else
                bare_ = std::move(f);
        }
        explicit operator bool() const { return bare_ || withTarget_; }
        void operator()(const std::shared_ptr<platform::DisplayObject>& target) const {
            if (withTarget_)
                withTarget_(target);
            else if (bare_)
                bare_();
        }

      private:
        std::function<void()> bare_;
        std::function<void(std::shared_ptr<platform::DisplayObject>)> withTarget_;
    };

    // The default step per displayed frame.
    static inline double alphaV = 0.05;

    // fadeTime is the step per frame (its sign ignored); 0 takes alphaV.
    static void fadeIn(const std::shared_ptr<platform::DisplayObject>& Target, Callback afterFunc = {},
                       double fadeTime = 0);
    static void fadeOut(const std::shared_ptr<platform::DisplayObject>& Target, Callback afterFunc = {},
                        double fadeTime = 0);
    // Drops a target's fade without calling back; the alpha stays as reached.
    static void cancel(const platform::DisplayObject* target);
    static void cansel(const platform::DisplayObject* target) { cancel(target); }
    static void deleteDataAbout(const platform::DisplayObject* target) { cancel(target); }
    static bool isFading(const platform::DisplayObject* target);

    static void rewind(const std::shared_ptr<platform::Clip>& target);
    static void forward(const std::shared_ptr<platform::Clip>& target);
    static bool isStepping(const platform::Clip* target);

    // Between tests: drops every fade and stepping without calling back.
    static void resetForTests();

  private:
    static void startFade(const std::shared_ptr<platform::DisplayObject>& target, Callback afterFunc,
                          double step);
    static void frameStep(const platform::DisplayObject* target);
    static void startStepping(const std::shared_ptr<platform::Clip>& target, bool backwards);
};
