/*
 * Takes an address, decides whether it may leave the app, then records it or hands it on. open()
 * trims the text, puts it through isAllowed(), and passes that same trimmed copy to the first
 * route that applies: the recording list, a set launcher, a chosen program, then GIO. localFile()
 * resolves file addresses for both the check and the GIO route, so the two agree on the path. The
 * setters change one process-wide state that open() reads at each call.
 */
#include "platform/system/UrlOpener.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/core/Trace.h"

#include <gio/gio.h>

extern char** environ;

namespace platform {

namespace {
struct OpenerState {
    // Read when the state is built: at first use, and again when reset() builds a fresh one.
    bool recording = std::getenv("VELANDRA_TEST") != nullptr;
    std::vector<String> recorded;
    std::string program;  // empty: the desktop's default handler through GIO
    UrlOpener::Launcher launcher;
};

OpenerState& state() {
    static OpenerState s;
    return s;
}

// The pointers in args borrow from argv, which outlives the spawn call. posix_spawnp returns the
// error code itself, so rc goes straight to strerror. True means the child was started; its exit
// status is collected but not reported.
bool spawnDetached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        warn("Could not start " + argv[0] + ": " + std::strerror(rc));
        return false;
    }
    // Reaped in the background so no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool launchWithGio(const std::string& address) {
    GError* error = nullptr;
    // A file goes by its own well-formed URI, whatever escaping the caller used.
    std::string uri = address;
    if (auto path = UrlOpener::localFile(fromUtf8(address))) {
        if (char* u = g_filename_to_uri(path->c_str(), nullptr, nullptr)) {
            uri = u;
            g_free(u);
        }
    }
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return true;
    // GIO's message names the scheme's content type, never the whole address.
    warn(std::string("Could not start a handler for the address: ") +
          (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
    return false;
}

constexpr StringView kSchemes[] = {u"http:", u"https:", u"mailto:", u"tel:", u"market:", u"itms-apps:"};
}  // namespace

std::optional<std::string> UrlOpener::localFile(StringView url) {
    if (!startsWith(toLower(url.substr(0, 5)), u"file:")) return std::nullopt;
    std::string utf8 = toUtf8(url);
    gchar* host = nullptr;
    gchar* name = g_filename_from_uri(utf8.c_str(), &host, nullptr);
    bool local = !host || std::string_view(host) == "localhost";
    g_free(host);
    if (name) {
        std::string path(name);
        g_free(name);
        if (!local) return std::nullopt;
        return path;
    }
    // "file://" and a plain path whose name holds a lone "%".
    std::string lower = toUtf8(toLower(url.substr(0, 17)));
    for (std::string_view prefix : {"file://localhost/", "file:///"})
        if (lower.starts_with(prefix)) return utf8.substr(prefix.size() - 1);
    return std::nullopt;
}

bool UrlOpener::isAllowed(StringView url) {
    for (char16_t c : url)
        if (c < 0x20 || c == 0x7F) return false;
    if (startsWith(toLower(url.substr(0, 5)), u"file:")) {
        auto path = localFile(url);
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file passes; a directory or a device
        // is refused.
        return path && stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    String lower = toLower(url.substr(0, 16));
    for (StringView scheme : kSchemes)
        if (startsWith(lower, scheme)) return url.size() > scheme.size();
    return false;
}

// Stricter than isAllowed() on https, as the slashes are part of the prefix: "https:x" fails here
// but passes there.
bool UrlOpener::isServerChosenAllowed(StringView url) {
    const String address = trim(url);
    const String lower = toLower(StringView(address).substr(0, 16));
    for (StringView scheme : {StringView(u"https://"), StringView(u"market:"), StringView(u"itms-apps:")})
        if (startsWith(lower, scheme)) return address.size() > scheme.size() && isAllowed(address);
    return false;
}

bool UrlOpener::open(StringView url) {
    String address = trim(url);
    if (!isAllowed(address)) {
        // The address itself may be hostile; only its scheme part goes to the log.
        String shown = address.substr(0, std::min<size_t>(address.find(u':'), 16));
        if (toLower(shown) == u"file")
            warn("Refused to open a file: address that names no existing local file");
        else
            warn(u"Refused to open an address of scheme \"" + shown + u"\"");
        return false;
    }
    auto& s = state();
    // Checked before the launcher and the program, so neither is called while recording is on.
    if (s.recording) {
        s.recorded.push_back(address);
        return true;
    }
    std::string utf8 = toUtf8(address);
    if (s.launcher) return s.launcher(utf8);
    if (!s.program.empty()) return spawnDetached({s.program, utf8});
    return launchWithGio(utf8);
}

void UrlOpener::setRecording(bool on) {
    state().recording = on;
}
bool UrlOpener::isRecording() {
    return state().recording;
}
// Refers to the live list: later calls of open() add to it, and clearRecorded() or reset() empties
// it under the caller.
const std::vector<String>& UrlOpener::recorded() {
    return state().recorded;
}
void UrlOpener::clearRecorded() {
    state().recorded.clear();
}
void UrlOpener::setProgram(std::string program) {
    state().program = std::move(program);
}
void UrlOpener::setLauncher(Launcher launcher) {
    state().launcher = std::move(launcher);
}
void UrlOpener::reset() {
    state() = OpenerState{};
}

}  // namespace platform
