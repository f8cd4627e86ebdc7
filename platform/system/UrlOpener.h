#pragma once
// Opening an address outside the app: the system browser, the mail or phone app, a store app.
// Only http, https, mailto, tel, market and itms-apps addresses are opened, whoever supplied
// them (a server reply, a page id, the clipboard). The launcher gets an argument vector; no
// shell ever sees the address.
//
// In tests and headless runs nothing is launched: the addresses are recorded instead.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/String.h"

namespace platform {

class UrlOpener {
  public:
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    // The allow-list check alone (scheme, no control characters, something after the scheme).
    static bool isAllowed(StringView url);
    // Opens the address (surrounding white space ignored). False when it is refused or the
    // launcher could not start; a refusal is logged.
    static bool open(StringView url);
    // The argument vector open() hands to the launcher.
    static std::vector<std::string> commandFor(StringView url);

    // Recording instead of launching: on by default when VELANDRA_TEST is set.
    static void setRecording(bool on);
    static bool isRecording();
    static const std::vector<String>& recorded();
    static void clearRecorded();

    // The program that opens addresses ("xdg-open" unless changed), found on PATH.
    static void setProgram(std::string program);
    // Replaces the real launcher (posix_spawnp); an empty function restores it.
    static void setLauncher(Launcher launcher);
    // Back to the defaults (between tests).
    static void reset();
};

}  // namespace platform
