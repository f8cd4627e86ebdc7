#include "platform/storage/SecureStore.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/codec/Digest.h"
#include "platform/codec/Json.h"
#include "platform/core/Trace.h"
#include "platform/storage/Files.h"

namespace platform {

namespace {
std::mutex gMutex;
std::shared_ptr<SecureStore> gCurrent;
}  // namespace

// The lock covers the pointer alone. The reference is good only until setCurrent replaces the
// store, so fetch it at each use instead of keeping it.
SecureStore& SecureStore::current() {
    std::lock_guard lock(gMutex);
    if (!gCurrent) gCurrent = std::make_shared<FileSecureStore>();
    return *gCurrent;
}

void SecureStore::setCurrent(std::shared_ptr<SecureStore> store) {
    std::lock_guard lock(gMutex);
    gCurrent = std::move(store);
}

std::filesystem::path FileSecureStore::file() const {
    if (!file_.empty()) return file_;
    return files::dataDirectory() / "private" / "secure-items.json";
}

// The file is a JSON object of item name -> Base64 of the item's bytes.
std::optional<FileSecureStore::Items> FileSecureStore::read() {
    const auto path = file();
    // Opened once: the mode is checked and narrowed on the file that is read, never on whatever
    // the name points to.
    auto opened = files::openForReading(path);
    std::optional<files::Result<Bytes>> bytes;
    if (opened) {
        struct stat st;
        if (::fstat(opened->fd(), &st) == 0 && (st.st_mode & 077) != 0) {
            warn("SecureStore: " + path.string() + " was readable by others; mode set back to 0600");
            ::fchmod(opened->fd(), 0600);
        }
        const auto& limit = files::fileLimit(files::FileKind::SecureItems);
        bytes = files::readAll(*opened, path, limit.maxBytes, limit.what);
    } else {
        bytes = std::unexpected(opened.error());
    }
    if (!*bytes) {
        const files::FileError& e = bytes->error();
        if (e.notFound()) return Items{};
        if (!files::isNotPlainFile(e)) {
            warn("SecureStore: " + e.message);
            return std::nullopt;
        }
        // What stands in a folder's place is not the store: the store is left where it is.
        if (e.onTheWay) {
            warn("SecureStore: " + e.message +
                 " and it cannot be kept aside (a folder on its way is not the app's)");
            return std::nullopt;
        }
        // A link, a FIFO, a folder or a second name of a file elsewhere in its place is set aside
        // as a damaged store is, by its name: a link's target is never opened, and another's file
        // keeps its mode and content.
        auto aside = files::setAside(path, "unreadable");
        if (aside) {
            warn("SecureStore: " + e.message + "; kept as " + aside->string() + ", starting empty");
            return Items{};
        }
        warn("SecureStore: " + e.message + " and it cannot be kept aside (" + aside.error().message + ")");
        return std::nullopt;
    }
    std::string_view text(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
    auto parsed = json::parseUtf8(text);
    Items items;
    if (parsed && parsed->isObject()) {
        bool ok = true;
        for (const auto& [name, v] : parsed->asObject()) {
            auto decoded = v.isString() ? codec::base64Decode(StringView(v.asString())) : std::nullopt;
            if (!decoded) {
                ok = false;
                break;
            }
            items.emplace(name, std::move(*decoded));
        }
        if (ok) return items;
    }
    // A damaged store is kept for inspection and the items start over.
    // Named with the time, as the other stores do: a later damage never overwrites this copy.
    if (auto aside = files::setAside(path, "corrupt"); aside)
        warn("SecureStore: " + path.string() + " is corrupt; kept as " + aside->string() +
             ", starting empty");
    else
        warn("SecureStore: " + path.string() + " is corrupt and cannot be kept aside (" +
             aside.error().message + "); starting empty");
    return Items{};
}

bool FileSecureStore::write(const Items& items) {
    Value obj = Value::object();
    for (const auto& [name, bytes] : items) obj[name] = Value(fromUtf8(codec::base64Encode(bytes)));
    auto text = json::stringifyUtf8(obj);
    if (!text) return false;
    const auto path = file();
    if (file_.empty()) {
        if (auto dir = files::privateDirectory(); !dir) {
            error("SecureStore: " + dir.error().message);
            return false;
        }
    } else if (auto dir = files::createDirectories(path.parent_path()); !dir) {
        error("SecureStore: " + dir.error().message);
        return false;
    }
    if (auto w = files::writeFileAtomic(path, std::string_view(*text), files::FileKind::SecureItems, 0600);
        !w) {
        error("SecureStore: " + w.error().message);
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> FileSecureStore::getItem(const String& name) {
    auto items = read();
    if (!items) return std::nullopt;
    auto it = items->find(name);
    if (it == items->end()) return std::nullopt;
    return it->second;
}

bool FileSecureStore::setItem(const String& name, std::span<const uint8_t> bytes) {
    auto items = read();
    if (!items) return false;
    (*items)[name].assign(bytes.begin(), bytes.end());
    return write(*items);
}

bool FileSecureStore::removeItem(const String& name) {
    auto items = read();
    // An absent name gives false and leaves the file unwritten.
    if (!items || items->erase(name) == 0) return false;
    return write(*items);
}

bool FileSecureStore::reset() {
    // Needs no read(), so it can also clear a store whose content cannot be read.
    auto r = files::remove(file());
    if (!r) warn("SecureStore: " + r.error().message);
    return bool(r);
}

}  // namespace platform
