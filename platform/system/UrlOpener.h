#pragma once
// Opening an address outside the app: the system browser, the mail or phone app, a store app,
// or a local file in the system's default application for it.
// Only http, https, mailto, tel, market and itms-apps addresses, and file: addresses of an
// existing local file, are opened, whoever supplied them (a server reply, a page id, the
// clipboard). The desktop's default handler is started through GIO, or a chosen opener program
// through posix_spawnp with an argument vector; no shell ever sees the address.
//
// In tests and headless runs nothing is launched: the addresses are recorded instead.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/String.h"

namespace platform {

class UrlOpener {
  public:
    // Hands one checked address (UTF-8) to the system; true when a handler was started.
    using Launcher = std::function<bool(const std::string& address)>;

    // The allow-list check alone (scheme, no control characters, something after the scheme;
    // a file: address must name an existing file on this machine).
    static bool isAllowed(StringView url);
    // The local file a file: address names ("file:///a%20b.pdf", "file:///a b.pdf",
    // "file://localhost/..."), whether or not it exists; nullopt for any other address.
    static std::optional<std::string> localFile(StringView url);
    // Whether an address a server chose (in a reply, or in an answer stored from one) may be
    // opened: https, or a store's own scheme (market:, itms-apps:); surrounding white space
    // ignored. Anything else, file: and plain http among them, is the server choosing what
    // this machine runs.
    static bool isServerChosenAllowed(StringView url);
    // Opens the address (surrounding white space ignored). False when it is refused or the
    // launcher could not start; a refusal is logged.
    static bool open(StringView url);

    // Recording instead of launching: on by default when VELANDRA_TEST is set.
    static void setRecording(bool on);
    static bool isRecording();
    static const std::vector<String>& recorded();
    static void clearRecorded();

    // An opener program (found on PATH, e.g. "xdg-open") to use instead of GIO, started with
    // the argument vector {program, address}; empty for GIO.
    static void setProgram(std::string program);
    // Replaces the real launcher; an empty function restores it.
    static void setLauncher(Launcher launcher);
    // Back to the defaults (between tests).
    static void reset();
};

}  // namespace platform
