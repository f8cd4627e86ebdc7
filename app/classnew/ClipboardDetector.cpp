/*
 * Watches the clipboard while the clip is on the stage and acts on web addresses by their ending:
 * video and PDF open in the DarkBox, music is downloaded, web pages open outside. Each frame poll
 * asks for the text, read drops what it has seen, commandOf classifies the rest and act carries it
 * out, then blanks the clipboard. Video addresses also stay in saveVideoURL for a later save.
 * Downloads are kept in a list of their own, apart from any clip.
 */
#include "app/classnew/ClipboardDetector.h"

#include <filesystem>
#include <list>

#include "app/Hints.h"
#include "app/darkBox/DarkBox.h"
#include "app/darkBox/ImageFile.h"
#include "app/netManager/urlSaver/URLSaver.h"
#include "app/netManager/urlSaver/URLSaverEvent.h"
#include "platform/core/Trace.h"
#include "platform/storage/Files.h"
#include "platform/system/Application.h"
#include "platform/system/Clipboard.h"
#include "platform/system/UrlOpener.h"

namespace classnew {

using platform::String;
using platform::StringView;

namespace {

// A single space is no web address, so commandOf gives None for it. Reading it back also replaces
// last_, so the same address copied again counts as new.
constexpr const char16_t* kBlank = u" ";

char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Only the text is lowered; the ending must be given in lower case.
bool endsWithNoCase(StringView text, StringView ending) {
    if (text.size() < ending.size()) return false;
    const size_t from = text.size() - ending.size();
    for (size_t i = 0; i < ending.size(); ++i)
        if (lower(text[from + i]) != ending[i]) return false;
    return true;
}

bool startsWithNoCase(StringView text, StringView prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != prefix[i]) return false;
    return true;
}

// One absolute http or https address: something after the scheme, no blanks or controls.
bool isWebAddress(StringView part) {
    StringView rest;
    if (startsWithNoCase(part, u"https://"))
        rest = part.substr(8);
    else if (startsWithNoCase(part, u"http://"))
        rest = part.substr(7);
    else
        return false;
    if (rest.empty() || rest[0] == u'/') return false;
    for (char16_t c : part)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// Downloads that outlive the clip that started them.
std::list<std::shared_ptr<netManager::urlSaver::URLSaver>>& downloads() {
    static std::list<std::shared_ptr<netManager::urlSaver::URLSaver>> list;
    return list;
}

}  // namespace

ClipboardDetector::Command ClipboardDetector::commandOf(StringView text) {
    if (text.empty() || text.size() > maxCommandLength) return Command::None;
    size_t start = 0;
    // The bound includes the size itself: after a trailing bar the empty last part is still
    // tested, and the text is refused.
    while (start <= text.size()) {
        size_t bar = text.find(u'|', start);
        StringView part = text.substr(start, bar == StringView::npos ? StringView::npos : bar - start);
        if (!isWebAddress(part)) return Command::None;
        if (bar == StringView::npos) break;
        start = bar + 1;
    }
    if (endsWithNoCase(text, u"mp4")) return Command::Video;
    if (endsWithNoCase(text, u"mp3")) return Command::Music;
    if (endsWithNoCase(text, u"html")) return Command::Web;
    if (endsWithNoCase(text, u"pdf")) return Command::Pdf;
    return Command::None;
}

String ClipboardDetector::firstAddress(StringView text) {
    // Without a bar, find gives npos and substr returns the whole text.
    return String(text.substr(0, text.find(u'|')));
}

void ClipboardDetector::downloadInto(const String& address, const String& folder, const String& doneText,
                                     int doneMs) {
    namespace fs = std::filesystem;
    const fs::path target = platform::files::userDirectory() / platform::toUtf8(folder);
    std::error_code ec;
    // A folder that exists already is no error, so only ec is looked at, not the returned bool.
    fs::create_directories(target, ec);
    if (ec) {
        platform::warn("Clipboard download: the folder " + target.string() + " cannot be made: " + ec.message() + "; nothing is saved");
        return;
    }
    auto saver = netManager::urlSaver::URLSaver::create(true);
    auto& list = downloads();
    // This list owns the saver; the local pointer ends with the function, and the listener holds
    // it weakly to avoid a cycle.
    list.push_back(saver);
    std::weak_ptr<netManager::urlSaver::URLSaver> weak = saver;
    saver->addEventListener(netManager::urlSaver::URLSaverEvent::LOAD_COMPLETE, [weak, doneText, doneMs](platform::Event&) {
        Hints::show(doneText, true, doneMs);
        // Dropped after this notice has been delivered.
        platform::callLater([weak] {
            if (auto s = weak.lock()) downloads().remove(s);
        });
    });
    saver->load(firstAddress(address), std::nullopt, std::nullopt, std::nullopt, target);
}

void ClipboardDetector::resetForTests() {
    saveVideoURL.reset();
    // Cancelled before the list lets go, so a download held elsewhere as well does not run on.
    for (auto& d : downloads()) d->cansel();
    downloads().clear();
}

ClipboardDetector::~ClipboardDetector() {
    // The listeners capture a raw this, so they are taken off while the clip still exists.
    removeEventListener(frame_);
    removeEventListener(added_);
    removeEventListener(removed_);
}

void ClipboardDetector::onConstructed() {
    added_ = addEventListener(platform::Event::ADDED_TO_STAGE, [this](platform::Event& e) {
        if (e.target() == this) start();
    });
    removed_ = addEventListener(platform::Event::REMOVED_FROM_STAGE, [this](platform::Event& e) {
        if (e.target() == this) stop();
    });
    // A clip already on the stage may have missed the event. If the event comes as well, the
    // polling_ test in start ignores the second call.
    if (stage()) start();
}

void ClipboardDetector::start() {
    if (polling_) return;
    polling_ = true;
    // The first text read after a start always counts as new.
    last_.reset();
    frame_ = addEventListener(platform::Event::ENTER_FRAME, [this](platform::Event&) { poll(); });
}

void ClipboardDetector::stop() {
    if (!polling_) return;
    polling_ = false;
    removeEventListener(frame_);
    frame_ = {};
    // A command the app has not handled yet is not left on the clipboard; anything else the
    // user copied stays.
    platform::Clipboard::instance().readText([](std::optional<String> text) {
        // The callback captures nothing of the clip, so it still works when the answer comes after
        // the clip is gone.
        if (text && commandOf(*text) != Command::None) platform::Clipboard::instance().writeText(kBlank);
    });
}

void ClipboardDetector::poll() {
    // Read only while the app is in front, and one read at a time.
    if (reading_ || !platform::Application::instance().isActive()) return;
    reading_ = true;
    // The answer may come after the clip's end. The token is tested before any member is touched,
    // since this would then be dangling.
    std::weak_ptr<int> alive = alive_;
    platform::Clipboard::instance().readText([this, alive](std::optional<String> text) {
        if (alive.expired()) return;
        // Cleared even if polling stopped meanwhile; otherwise a later start would find a read
        // pending for ever and poll nothing.
        reading_ = false;
        if (polling_) read(std::move(text));
    });
}

void ClipboardDetector::read(std::optional<String> text) {
    if (!text) return;
    // The same text comes back on frame after frame; this makes it act once.
    if (last_ && *last_ == *text) return;
    last_ = *text;
    const Command command = commandOf(*text);
    if (command != Command::None) act(command, *text);
}

void ClipboardDetector::act(Command command, const String& text) {
    auto& clipboard = platform::Clipboard::instance();
    switch (command) {
        case Command::Video:
            // The whole text is kept and shown, with every address in it; downloadInto later takes
            // the first.
            saveVideoURL = text;
            darkBox::DarkBox::show({std::make_shared<darkBox::ImageFile>(text, String(), darkBox::ImageFile::TYPE_VIDEO, false)});
            // Blanked because start forgets last_: an address left here would be carried out again
            // when the clip returns to the stage.
            clipboard.writeText(kBlank);
            break;
        case Command::Music:
            Hints::show(u"در حال دانلود ...", true, 3500);
            downloadInto(text, u"Zerimo/Music", u"موسیقی در پوشه Zerimo ذخیره شد", 4000);
            clipboard.writeText(kBlank);
            break;
        case Command::Web:
            // Several addresses are quality choices of one video; elsewhere the first one counts.
            platform::UrlOpener::open(firstAddress(text));
            clipboard.writeText(kBlank);
            break;
        case Command::Pdf:
            darkBox::DarkBox::show({std::make_shared<darkBox::ImageFile>(firstAddress(text), String(), darkBox::ImageFile::TYPE_PDF, false)});
            clipboard.writeText(kBlank);
            break;
        case Command::None:
            break;
    }
}

}  // namespace classnew
