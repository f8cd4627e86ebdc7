#include "platform/storage/PersistentObject.h"

#include <ctime>
#include <map>

#include "platform/codec/Json.h"
#include "platform/core/Trace.h"
#include "platform/storage/Files.h"
#include "platform/system/Application.h"

namespace platform {

namespace {

std::mutex gRegistryMutex;
// Keyed by file path. The shared_ptr keeps an object alive, unsaved values included, after its
// callers have dropped it, so flushAll can still write it.
std::map<std::string, std::shared_ptr<PersistentObject>> gOpen;
bool gExitHooked = false;

constexpr const char* kDefaultPath = "velandra";  // the app's main file
constexpr size_t kMaxComponent = 200;

uint64_t fnv1a(StringView s) {
    uint64_t h = 1469598103934665603ull;
    for (char16_t c : s) {
        h = (h ^ (c & 0xFF)) * 1099511628211ull;
        h = (h ^ (c >> 8)) * 1099511628211ull;
    }
    return h;
}

// Letters, digits, "_" and "-" stand as they are; a name may also keep dots after its
// first character. Everything else becomes %XX (ASCII) or %uXXXX, so distinct names give
// distinct files and no name can be "..", hold a "/" or climb out of the folder. Folder
// names never keep a dot, so they cannot meet an object's "<name>.json".
std::string encode(StringView s, bool folder) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        // "%" itself is not kept, so an escape cannot be imitated: "a b" gives "a%20b", while
        // "a%20b" gives "a%2520b". In the name ".." the first dot becomes "%2E" and the second
        // stays; a folder "v1.2" becomes "v1%2E2".
        bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                    c == u'_' || c == u'-' || (c == u'.' && !folder && i > 0);
        if (keep) {
            out.push_back(char(c));
        } else if (c < 0x80) {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        } else {
            out += "%u";
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(c >> shift) & 15]);
        }
    }
    if (out.size() > kMaxComponent) {
        // File names have a length limit; a digest of the whole name keeps long ones apart.
        uint64_t h = fnv1a(s);
        // "~" is not among the kept characters, so a shortened name cannot equal one that was
        // short enough. The tail takes 17 characters, so 183 of the encoded name stay and the
        // result is exactly 200, before fileFor adds ".json".
        std::string tail = "~";
        for (int shift = 60; shift >= 0; shift -= 4) tail.push_back(digits[(h >> shift) & 15]);
        out = out.substr(0, kMaxComponent - tail.size()) + tail;
    }
    return out;
}

std::string label(const PersistentObject& o) {
    return "PersistentObject \"" + toUtf8(o.name()) + "\"";
}

}  // namespace

PersistentObject::PersistentObject(String name, std::optional<String> localPath, std::filesystem::path file)
    : name_(std::move(name)), localPath_(std::move(localPath)), file_(std::move(file)) {}

std::filesystem::path PersistentObject::fileFor(const String& name, const std::optional<String>& localPath) {
    std::filesystem::path p = files::dataDirectory() / "objects";
    // No path and the path "velandra" lead to the same folder, while an empty path puts the file
    // straight under objects. Empty parts are skipped: "a//b/" gives objects/a/b.
    if (!localPath) {
        p /= kDefaultPath;
    } else {
        for (const String& part : split(*localPath, u"/"))
            if (!part.empty()) p /= encode(part, true);
    }
    return p / (encode(name, false) + ".json");
}

std::shared_ptr<PersistentObject> PersistentObject::getLocal(const String& name,
                                                             const std::optional<String>& localPath) {
    if (name.empty()) {
        warn("PersistentObject: an object needs a name");
        return nullptr;
    }
    std::filesystem::path file = fileFor(name, localPath);
    // Held through load(), so a second caller for the same file waits and gets the filled object
    // instead of loading its own.
    std::lock_guard lock(gRegistryMutex);
    if (!gExitHooked) {
        // Written when the app exits, after the app's own "exiting" listeners have run.
        gExitHooked = true;
        Application::instance().addEventListener(
            Event::EXITING,
            [](Event& e) {
                // A listener that prevented the exit keeps the app running, so writing waits for
                // an exit that goes through.
                if (!e.isDefaultPrevented()) PersistentObject::flushAll();
            },
            false, -1000);
    }
    auto it = gOpen.find(file.string());
    if (it != gOpen.end()) return it->second;
    auto obj = std::make_shared<PersistentObject>(name, localPath, file);
    obj->load();
    gOpen.emplace(file.string(), obj);
    return obj;
}

void PersistentObject::load() {
    std::lock_guard lock(mutex_);
    data = Value::object();
    written_ = "{}";

    // Temporary files left by an interrupted write are never the real thing. Another run of
    // the app may be writing one right now: only those no process still writes go.
    const std::string tmpPrefix = file_.filename().string() + ".tmp-";
    if (auto entries = files::listDirectory(file_.parent_path())) {
        for (const auto& e : *entries)
            if (e.name.rfind(tmpPrefix, 0) == 0 && files::isStaleTempFile(e.path))
                (void)files::remove(e.path);
    }

    auto bytes = files::readFile(file_, files::FileKind::StoredObject);
    if (!bytes) {
        if (bytes.error().notFound()) return;
        // A link, a FIFO or a second name of a file elsewhere is set aside by its name only; a
        // fault in a folder on the way leaves the file alone.
        auto aside = bytes.error().onTheWay ? files::Result<files::Path>(std::unexpected(bytes.error()))
                                            : files::setAside(file_, "unreadable");
        if (aside) {
            warn(label(*this) + ": " + bytes.error().message + "; kept as " + aside->string() +
                 ", starting empty");
        } else {
            blocked_ = true;
            warn(label(*this) + ": " + bytes.error().message +
                 "; starting empty and leaving the file as it is");
        }
        return;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    json::ParseOptions options;
    options.storeTokens = true;
    auto parsed = json::parseUtf8(text, options);
    std::string problem;
    if (!parsed) {
        problem = parsed.error().message + " at " + std::to_string(parsed.error().offset);
    } else if (!parsed->isObject()) {
        problem = "not an object";
    }
    if (problem.empty()) {
        data = std::move(*parsed);
        written_ = std::string(text);
        return;
    }
    if (auto aside = files::setAside(file_, "corrupt"); aside) {
        warn(label(*this) + ": corrupt file " + file_.string() + " (" + problem + "); kept as " +
             aside->string() + ", starting empty");
    } else {
        blocked_ = true;
        warn(label(*this) + ": corrupt file " + file_.string() + " (" + problem + ") cannot be kept aside (" +
             aside.error().message + "); starting empty and leaving it as it is");
    }
}

bool PersistentObject::write(bool onlyIfChanged) {
    std::lock_guard lock(mutex_);
    if (blocked_) {
        error(label(*this) + ": not written, its file could not be read or kept aside");
        return false;
    }
    if (!data.isObject()) {
        error(label(*this) + ": not written, its data is not an object");
        return false;
    }
    json::WriteOptions options;
    options.storeTokens = true;
    auto text = json::stringifyUtf8(data, options);
    if (!text) {
        error(label(*this) + ": not written: " + text.error());
        return false;
    }
    if (onlyIfChanged && *text == written_) return true;
    if (auto dir = files::createDirectories(file_.parent_path()); !dir) {
        error(label(*this) + ": not written: " + dir.error().message);
        return false;
    }
    if (auto w = files::writeFileAtomic(file_, std::string_view(*text), files::FileKind::StoredObject, 0600);
        !w) {
        error(label(*this) + ": not written: " + w.error().message);
        return false;
    }
    written_ = std::move(*text);
    return true;
}

bool PersistentObject::flush() {
    return write(false);
}

uint64_t PersistentObject::storedBytes() {
    std::lock_guard lock(mutex_);
    return written_.size();
}

void PersistentObject::clear() {
    std::lock_guard lock(mutex_);
    data = Value::object();
    if (blocked_) return;  // not ours to delete
    if (auto r = files::remove(file_); !r) warn(label(*this) + ": " + r.error().message);
    // Matches the emptied data, so flushAll does not create the file again.
    written_ = "{}";
}

bool PersistentObject::flushAll() {
    std::vector<std::shared_ptr<PersistentObject>> open;
    {
        // Only the list is copied under the registry lock. The disk work follows its release, so
        // getLocal need not wait for it.
        std::lock_guard lock(gRegistryMutex);
        for (auto& [file, obj] : gOpen) open.push_back(obj);
    }
    bool ok = true;
    // write() stands before "&& ok" so that one failure does not stop the rest: a failure followed
    // by a success gives false, with both objects tried.
    for (auto& obj : open) ok = obj->write(true) && ok;
    return ok;
}

void PersistentObject::closeAll() {
    std::lock_guard lock(gRegistryMutex);
    // Callers that still hold a pointer keep their old object, but flushAll no longer reaches it,
    // and getLocal makes a separate one for the same file.
    gOpen.clear();
}

}  // namespace platform
