/*
 * Event classes with which services report to listeners: each adds its result fields, if it has
 * some, to the common Event and lists its type strings as constants. They hold data only and run
 * no logic of their own.
 */
#pragma once
// Events of the runtime's services: timers, loads, errors, text links, status.
#include <cstdint>

#include "platform/events/Event.h"

namespace platform {

class TimerEvent : public Event {
public:
    explicit TimerEvent(String type) : Event(std::move(type)) {}
    static constexpr const char16_t* TIMER = u"timer";
    static constexpr const char16_t* TIMER_COMPLETE = u"timerComplete";
};

class ProgressEvent : public Event {
public:
    // The counts are doubles, which hold whole numbers exactly up to 2^53, well past the 32-bit
    // range. Both are 0 if the sender gives none.
    ProgressEvent(String type, double bytesLoaded = 0, double bytesTotal = 0)
        : Event(std::move(type)), bytesLoaded(bytesLoaded), bytesTotal(bytesTotal) {}
    double bytesLoaded;
    double bytesTotal;
    static constexpr const char16_t* PROGRESS = u"progress";
};

class ErrorEvent : public Event {
public:
    ErrorEvent(String type, String text = {}, int errorID = 0)
        : Event(std::move(type)), text(std::move(text)), errorID(errorID) {}
    String text;
    int errorID;
    static constexpr const char16_t* IO_ERROR = u"ioError";
    static constexpr const char16_t* SECURITY_ERROR = u"securityError";
    static constexpr const char16_t* ERROR = u"error";
};

class HttpStatusEvent : public Event {
public:
    // The status has no default, so a sender must always supply one.
    HttpStatusEvent(String type, int status) : Event(std::move(type)), status(status) {}
    int status;
    static constexpr const char16_t* HTTP_STATUS = u"httpStatus";
    static constexpr const char16_t* HTTP_RESPONSE_STATUS = u"httpResponseStatus";
};

class TextEvent : public Event {
public:
    // Bubbles unless told otherwise; the other classes here leave that choice to Event's own
    // default.
    TextEvent(String type, String text = {}, bool bubbles = true)
        : Event(std::move(type), bubbles), text(std::move(text)) {}
    String text;
    static constexpr const char16_t* LINK = u"link";
    static constexpr const char16_t* TEXT_INPUT = u"textInput";
};

}  // namespace platform
