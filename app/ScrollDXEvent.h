#pragma once
// Notices through which nested scrollers share one pointer gesture. They travel on the display
// tree, never through the scroller objects themselves.
#include "platform/events/Event.h"

class ScrollDXEvent : public platform::Event {
  public:
    // Internal: a tracking scroller asks the enclosing ones to stop tracking.
    static constexpr const char16_t* TRY_TO_SCROLL = u"TRY_TO_SCROLL";
    static constexpr const char16_t* TOUCHED_TO_SCROLL = u"TOUCHED_TO_SCROLL";
    static constexpr const char16_t* YOU_ARE_SCROLLING_FROM_YOUR_PARENT =
        u"YOU_ARE_SCROLLING_FROM_YOUR_PARENT";
    static constexpr const char16_t* LOCK_SCROLL_TILL_MOUSE_UP = u"LOCK_SCROLL_TILL_MOUSE_UP";
    static constexpr const char16_t* SCROLL_THE_SCROLLER = u"SCROLL_THE_SCROLLER";

    ScrollDXEvent(platform::String type, bool bubbles = false, bool cancelable = false,
                  bool FreeScrollOnTarget_TD = false, bool FreeScrollOnTarget_LR = false,
                  double deltaScrollX = 0, double deltaScrollY = 0)
        : Event(std::move(type), bubbles, cancelable),
          freeScrollOnTarget_TD(FreeScrollOnTarget_TD),
          freeScrollOnTarget_LR(FreeScrollOnTarget_LR),
          dx(deltaScrollX),
          dy(deltaScrollY) {}

    bool freeScrollOnTarget_TD;
    bool freeScrollOnTarget_LR;
    double dx;
    double dy;
};
