/*
 * Turns whatever exception is in flight into text by rethrowing it and catching it by type;
 * runGuarded does this inside its own catch block to log a failed call.
 */
#include "platform/core/Error.h"

#include "platform/core/Trace.h"

namespace platform {

std::string describeCurrentException() {
    try {
        // With no exception in flight, this would end the program through std::terminate.
        throw;
    } catch (const TextError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (const String& s) {
        return toUtf8(s);
    } catch (const char* s) {
        return s;
    } catch (...) {
        return "unknown error";
    }
}

bool runGuarded(std::string_view where, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        error(std::string("Error in ") + std::string(where) + ": " + describeCurrentException());
        return false;
    }
}

}  // namespace platform
