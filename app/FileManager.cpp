#include "app/FileManager.h"

#include "platform/system/FileChooser.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "app/dataManager/GlobalStorage.h"
#include "platform/codec/Zip.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/core/Value.h"
#include "platform/storage/StoragePermission.h"
#include "platform/system/Clock.h"

namespace fs = std::filesystem;
namespace files = platform::files;
using platform::String;
using platform::StringView;
using platform::Value;
using Path = FileManager::Path;

namespace {

String text(const Path& p) {
    return files::toString(p);
}

// The running search; a new search or a cancel moves the generation on, so a listing that
// still arrives for an old one is dropped.
struct SearchState {
    // Only cancelSearch raises this; each listing callback carries the value from its start and
    // compares.
    uint64_t generation = 0;
    // Zero while no listing is outstanding.
    files::AsyncId pending = 0;
    // Folders already taken by this search, under their resolved paths, so two routes to one
    // folder through a link count as one.
    std::set<Path> visited;
};
SearchState& search() {
    static SearchState s;
    return s;
}

// "*" any run, "?" any one unit; every other unit stands for itself.
bool globMatch(StringView pattern, StringView name) {
    // Greedy match with one point of return: starP is the latest star and starN the place in the
    // name where its run ends. For "*.jpg" and "a.b.jpg" the first "." matches, "b" fails against
    // "j", and the star's run then grows to "a.b", after which ".jpg" fits.
    size_t p = 0, n = 0, starP = StringView::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // The star first stands for nothing; its run grows only when a later unit fails to
            // match.
            starP = p++;
            starN = n;
        } else if (starP != StringView::npos) {
            // Gives the star one more unit of the name and tries the rest of the pattern again
            // from just behind it.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // The name is used up here, so the match holds only if nothing but stars was left: "a*"
    // matches "a", "a?" does not.
    return p == pattern.size();
}

bool nameMatches(StringView pattern, StringView name) {
    if (pattern.find_first_of(u"*?") != StringView::npos) return globMatch(pattern, name);
    return name.find(pattern) != StringView::npos;
}

// Looks at the path itself and not at a link's target, so a link to a folder gives false, as does
// a missing path. The recursive helpers rely on this to stay out of linked folders.
bool isRealDirectory(const Path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

// Is `inner` the same as `outer` or below it (by components, after resolving what exists)?
bool isWithin(const Path& inner, const Path& outer) {
    std::error_code ec;
    // The weak form accepts a path whose tail does not exist yet, as a copy's destination often
    // does not.
    Path a = fs::weakly_canonical(inner, ec);
    if (ec) a = fs::absolute(inner).lexically_normal();
    Path b = fs::weakly_canonical(outer, ec);
    if (ec) b = fs::absolute(outer).lexically_normal();
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue;  // trailing separator
        // Whole components are compared, so /a/bc is not inside /a/b although the text begins
        // alike. If the inner path ends first, it lies above the outer one.
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

// Deletes a tree without following links; failures are skipped.
void removeTree(const Path& p) {
    std::error_code ec;
    if (isRealDirectory(p)) {
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
            removeTree(it->path());
    }
    (void)files::remove(p);
}

// Takes the full list before the caller acts on it, so files made meanwhile do not disturb the
// walk, and sorts it for a repeatable order. An unreadable folder gives an empty list.
std::vector<Path> sortedChildren(const Path& dir) {
    std::vector<Path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

void copyInto(const Path& source, const Path& destination, const std::vector<String>& exceptions) {
    std::error_code ec;
    if (isRealDirectory(source)) {
        Path made = destination / source.filename();
        (void)files::createDirectories(made);
        platform::trace(u"Folder created : " + text(made));
        for (const Path& child : sortedChildren(source)) copyInto(child, made, exceptions);
        return;
    }
    if (fs::is_symlink(fs::symlink_status(source, ec)) && fs::is_directory(source, ec)) return;
    String name = text(source.filename());
    size_t dot = name.rfind(u'.');
    String ext = dot == String::npos ? String() : name.substr(dot + 1);
    if (dot != String::npos && std::find(exceptions.begin(), exceptions.end(), ext) != exceptions.end()) {
        platform::trace(u"!!File didn't copied because of exeption: " + text(source));
        return;
    }
    (void)files::createDirectories(destination);
    Path target = destination / source.filename();
    if (auto r = files::copyFile(source, target, true); !r) {
        platform::warn("File cannot be copied: " + r.error().message);
        return;
    }
    platform::trace(u"File copied : " + text(target));
}

// Collects depth first in sorted order. Empty folders leave nothing in the list, and linked
// folders are not entered, while a link to a regular file is listed because is_regular_file
// follows it.
void collectFiles(const Path& dir, std::vector<Path>& out) {
    for (const Path& child : sortedChildren(dir)) {
        if (isRealDirectory(child))
            collectFiles(child, out);
        else if (std::error_code ec; fs::is_regular_file(child, ec))
            out.push_back(child);
    }
}

// The empty name is refused explicitly because all_of is true for an empty range.
bool isTempName(const String& name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// ------------------------------------------------------------------ permission

bool FileManager::havePermission() {
    return platform::StoragePermission::current().granted();
}

void FileManager::controlFilePermission(std::function<void()> onPermissionGranted, bool askUserTogrant) {
    auto& permission = platform::StoragePermission::current();
    // With the permission in place the work is finished before this call returns; loadFile and
    // seveFile depend on that for their direct results.
    if (permission.granted()) {
        if (onPermissionGranted) onPermissionGranted();
        return;
    }
    // One listener per call, dropped at its grant, so a later grant never repeats the work.
    auto id = std::make_shared<uint64_t>(0);
    auto self = permission.shared_from_this();
    // The permission object stores the listener, so a strong pointer inside it would make the
    // object keep itself alive. The id is shared because it is known only after addListener has
    // returned.
    std::weak_ptr<platform::StoragePermission> weak = self;
    *id =
        permission.addListener([id, weak, fn = std::move(onPermissionGranted)](platform::PermissionStatus s) {
            // A refusal leaves the listener in place, so a grant given later still runs the work.
            if (s != platform::PermissionStatus::Granted) return;
            if (auto p = weak.lock()) p->removeListener(*id);
            if (fn) fn();
        });
    // Asked only once the listener is registered, so that an answer arriving during request() is
    // not missed.
    if (askUserTogrant) permission.request();
}

// ------------------------------------------------------------------ whole files

FileManager::ByteArray FileManager::loadFile(const Path& fileTarget, bool openAsync, OnLoaded onLoaded) {
    if (!files::exists(fileTarget)) {
        platform::trace("File not found");
        return nullptr;
    }
    auto buffer = std::make_shared<platform::Bytes>();
    if (!openAsync) {
        // The closure shares the buffer with the caller and fills that same object, so bytes that
        // come after a later grant appear in the pointer already handed out.
        controlFilePermission([buffer, fileTarget] {
            auto bytes = files::readFile(fileTarget);
            if (!bytes) {
                platform::warn("File cannot be read: " + bytes.error().message);
                return;
            }
            *buffer = std::move(*bytes);
        });
        // An empty buffer can mean an empty file, a failed read or a permission still awaited;
        // only the log tells of the failure.
        return buffer;
    }
    // The bytes arrive in a new buffer, not in the one returned below. A failed read never calls
    // onLoaded.
    controlFilePermission([fileTarget, onLoaded = std::move(onLoaded)] {
        files::readFileAsync(fileTarget, [onLoaded](files::Result<platform::Bytes> bytes) {
            if (!bytes) {
                platform::warn("File cannot be read: " + bytes.error().message);
                return;
            }
            if (onLoaded.withBytes) onLoaded.withBytes(std::make_shared<platform::Bytes>(std::move(*bytes)));
        });
    });
    return buffer;
}

String FileManager::seveFile(const Path& fileTarget, const ByteArray& bytes, bool /*openAsync*/,
                             std::function<void()> onSaved) {
    if (!bytes) throw platform::TextError(u"The required byte to save is empty! check it");
    auto result = std::make_shared<String>();
    auto ranNow = std::make_shared<bool>(true);
    controlFilePermission([fileTarget, bytes, onSaved = std::move(onSaved), result, ranNow] {
        const bool now = *ranNow;
        platform::trace(u"File length : " + platform::number::toString(double(bytes->size())) +
                        u" save to :" + text(fileTarget.filename()));
        if (fileTarget.has_parent_path()) (void)files::createDirectories(fileTarget.parent_path());
        // The old file stays until the new one is whole on the disk.
        auto written = files::writeFileAtomic(fileTarget, std::span<const uint8_t>(*bytes));
        if (!written) {
            String message = platform::fromUtf8(written.error().message);
            platform::error(u"File cannot be saved: " + message);
            if (now) *result = u"Error:" + message;
            return;
        }
        if (onSaved) onSaved();
    });
    *ranNow = false;  // a write after a later grant reports nothing here
    return *result;
}

String FileManager::seveFile(const Path& fileTarget, const platform::Bytes& bytes, bool openAsync,
                             std::function<void()> onSaved) {
    // Copies the bytes, since the write may wait for a grant longer than the caller's buffer
    // lives.
    return seveFile(fileTarget, std::make_shared<platform::Bytes>(bytes), openAsync, std::move(onSaved));
}

bool FileManager::deleteFile(const Path& file) {
    if (isRealDirectory(file)) return false;
    auto removed = files::remove(file);
    return removed && *removed;
}

// ------------------------------------------------------------------ temporary files

Path FileManager::createNewFile(const Path& containerDirectory) {
    if (!tempFiles) {
        tempFiles.emplace();
        Value stored = dataManager::GlobalStorage::load(tempFilesKey);
        if (stored.isArray()) {
            for (const Value& v : stored.asArray()) {
                if (!v.isString()) continue;
                Path old = files::toPath(v.asString());
                // Only names this operation makes: a damaged list never deletes other files.
                if (isTempName(text(old.filename()))) deleteFile(old);
            }
        }
    }
    Path folder = containerDirectory;
    if (folder.empty()) {
        auto dir = files::privateDirectory();
        if (!dir) {
            platform::warn("No folder for a temporary file: " + dir.error().message);
            return {};
        }
        folder = *dir;
    }
    static std::random_device device;
    std::uniform_int_distribution<uint64_t> draw(0, 9'999'999'999'999ull);
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t n = draw(device) + uint64_t(std::max(0.0, std::floor(platform::Clock::now())));
        Path file = folder / std::to_string(n);
        if (auto made = files::createFile(file, 0600); !made) {
            if (made.error().code == std::errc::file_exists) continue;
            platform::warn(u"Temporary file cannot be created in " + text(folder) + u": " +
                            platform::fromUtf8(made.error().message));
            return {};
        }
        tempFiles->push_back(text(file));
        Value list = Value::array();
        for (const String& s : *tempFiles) list.push(Value(String(s)));
        dataManager::GlobalStorage::save(tempFilesKey, list);
        return file;
    }
    platform::warn(u"Temporary file cannot be created in " + text(folder));
    return {};
}

// ------------------------------------------------------------------ folder trees

void FileManager::deleteAllFiles(const Path& folder) {
    if (!isRealDirectory(folder)) {
        platform::trace(u"The folder : " + files::fileUrl(folder) + u" dosn't exist");
        return;
    }
    // Removes the folder itself along with its contents.
    controlFilePermission([folder] { removeTree(folder); });
}

void FileManager::copyFolder(const Path& source, const Path& destination, bool letsStartClean,
                             std::vector<String> extentionExption) {
    // Cleaning a folder that holds the source, or copying a folder into itself, would
    // destroy or endlessly grow what is being copied.
    if (isRealDirectory(source) && isWithin(destination, source)) {
        platform::trace(u"A folder cannot be copied into itself: " + text(source));
        return;
    }
    // With source /b/src and destination /b, cleaning would delete the source before it is read.
    if (letsStartClean && isWithin(source, destination)) {
        platform::trace(u"The destination holds the source and is not cleaned: " + text(destination));
        return;
    }
    // The destination folder goes too; copyInto makes it again through create_directories.
    if (letsStartClean && isRealDirectory(destination)) removeTree(destination);
    controlFilePermission([source, destination, exceptions = std::move(extentionExption)] {
        copyInto(source, destination, exceptions);
    });
}

void FileManager::cancelSearch() {
    auto& s = search();
    // Raised before the cancel call, so a listing that is delivered all the same finds itself
    // outdated. No callback is told of the cancel, and the files found so far stay in foundedQue.
    ++s.generation;
    if (s.pending) files::cancelAsync(s.pending);
    s.pending = 0;
    s.visited.clear();
    searchQue.clear();
}

void FileManager::searchFor(const Path& folder, const String& pattern, FilesCallback searchDone,
                            FilesCallback onFoundedItem) {
    // Must precede the assignments below: it cuts off the old search before its callbacks and
    // results are replaced.
    cancelSearch();
    searchPattern = pattern;
    onSearchDone = std::move(searchDone);
    callForEachFileFounded = std::move(onFoundedItem);
    searchQue.clear();
    foundedQue.clear();
    if (!files::isDirectory(folder)) {
        platform::trace(u"Target wasnt directory : " + text(folder));
        // Here the done callback runs, with an empty list, before searchFor returns.
        if (onSearchDone) onSearchDone(foundedQue);
        return;
    }
    searchQue.push_back(folder);
    listNext();
}

void FileManager::listNext() {
    auto& s = search();
    if (searchQue.empty()) {
        s.pending = 0;
        // Called through a copy, because the callback may start a new search and so replace
        // onSearchDone while it is running.
        auto done = onSearchDone;
        if (done) done(foundedQue);
        return;
    }
    // Taken from the front while subfolders are added at the back, which gives the breadth-first
    // order: with x and y queued, listing x leaves y and then x/z.
    lastFileToSearch = searchQue.front();
    searchQue.erase(searchQue.begin());
    std::error_code ec;
    Path canonical = fs::weakly_canonical(lastFileToSearch, ec);
    // A link back up the tree would list the same folders forever.
    if (!s.visited.insert(ec ? lastFileToSearch : canonical).second) {
        listNext();
        return;
    }
    uint64_t generation = s.generation;
    s.pending = files::listDirectoryAsync(
        lastFileToSearch, [generation](files::Result<std::vector<files::DirEntry>> listing) {
            auto& st = search();
            // An outdated listing must leave before touching pending, which may by now belong to a
            // newer search.
            if (st.generation != generation) return;
            st.pending = 0;
            std::vector<Path> found;
            if (listing) {
                for (const auto& e : *listing) {
                    if (e.directory) {
                        if (e.name != ".git") searchQue.push_back(e.path);
                    } else if (nameMatches(searchPattern, platform::fromUtf8(e.name))) {
                        found.push_back(e.path);
                    }
                }
            } else {
                // An unreadable folder is logged and the search goes on with the next.
                platform::warn("Folder cannot be listed: " + listing.error().message);
            }
            foundedQue.insert(foundedQue.end(), found.begin(), found.end());
            // Called once per folder that has matches, with that folder's matches only; foundedQue
            // already includes them.
            if (!found.empty() && callForEachFileFounded) callForEachFileFounded(found);
            // The callback may have cancelled or started a search. Going on then would take
            // folders from the newer search's queue and run a second chain beside it.
            if (st.generation == generation) listNext();
        });
}

String FileManager::getRelatedTarget(const Path& container, const Path& child) {
    // Works on the text of the paths alone, without touching the disk or resolving links. A child
    // outside the container climbs: /a/b and /a/x give "./../x".
    Path rel = child.lexically_normal().lexically_relative(container.lexically_normal());
    // Empty when no relative path exists, for instance between an absolute and a relative path;
    // the child is then returned as given.
    if (rel.empty()) return text(child);
    if (rel == ".") return u".";
    return u"./" + platform::fromUtf8(rel.generic_string());
}

// ------------------------------------------------------------------ dialogs

void FileManager::browse(std::function<void(const Path&)> callback, std::vector<String> fileTypes,
                         String title) {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Open;
    request.title = std::move(title);
    if (!fileTypes.empty()) {
        String all;
        for (String& type : fileTypes) {
            // Types may come with or without "*.": "*.jpg" and "png" give the patterns "*.jpg" and
            // "*.png", and the joined entry "*.jpg;*.png;".
            String pattern = platform::startsWith(type, u"*.") ? type : u"*." + type;
            request.filters.push_back({type + u" fromat", pattern});
            all += pattern + u";";
        }
        request.filters.push_back({u"All fromat", all});
        // Moves the joined entry, added last, to the front; the single types then follow in
        // reverse order.
        std::reverse(request.filters.begin(), request.filters.end());
    }
    openDialog(request, [callback = std::move(callback)](std::optional<Path> chosen) {
        // When nothing was chosen, or the chosen path does not exist, the callback is not called.
        if (chosen && files::exists(*chosen) && callback) callback(*chosen);
    });
}

// The installed dialog handler, else the platform's file chooser, else nothing but a log line.
void FileManager::openDialog(const DialogRequest& request, std::function<void(std::optional<Path>)> done) {
    if (dialogHandler) {
        dialogHandler(request, std::move(done));
        return;
    }
    platform::FileChooser* chooser = platform::FileChooser::instance();
    if (!chooser) {
        platform::trace("No file dialog on this system");
        return;
    }
    using Kind = platform::FileChooser::Request::Kind;
    platform::FileChooser::Request r;
    r.kind = request.kind == DialogRequest::Kind::Save     ? Kind::Save
             : request.kind == DialogRequest::Kind::Folder ? Kind::Folder
                                                           : Kind::Open;
    r.title = request.title;
    for (const auto& f : request.filters) {
        platform::FileChooser::Filter filter{f.description, {}};
        for (auto& pattern : platform::split(f.extension, u";"))
            if (!platform::trim(pattern).empty()) filter.patterns.push_back(platform::trim(pattern));
        r.filters.push_back(std::move(filter));
    }
    chooser->choose(r, std::move(done));
}

void FileManager::browseForDirectory(std::function<void(const Path&)> callback, String title) {
    openDialog(DialogRequest{DialogRequest::Kind::Folder, std::move(title), {}},
                  [callback = std::move(callback)](std::optional<Path> chosen) {
                      if (chosen && callback) callback(*chosen);
                  });
}

void FileManager::browseToSave(std::function<void(const Path&)> callback, String title,
                               std::optional<String> extension) {
    openDialog(DialogRequest{DialogRequest::Kind::Save, std::move(title), {}},
                  [callback = std::move(callback), extension](std::optional<Path> chosen) {
                      if (!chosen || !callback) return;
                      Path file = *chosen;
                      if (extension) {
                          String name = text(file.filename());
                          // Replaces what follows the last dot, or appends when there is none:
                          // with extension "png", "photo.final.jpeg" becomes "photo.final.png" and
                          // "photo" becomes "photo.png". The extension may be given with or
                          // without its dot.
                          if (size_t dot = name.rfind(u'.'); dot != String::npos) name.resize(dot);
                          name += platform::startsWith(*extension, u".") ? *extension : u"." + *extension;
                          file = file.parent_path() / files::toPath(name);
                      }
                      callback(file);
                  });
}

// ------------------------------------------------------------------ zip

bool FileManager::Zip(const Path& folder, const Path& zipFile) {
    auto writer = platform::codec::ZipWriter::create(zipFile);
    if (!writer) {
        platform::error("Zip cannot be made: " + writer.error());
        return false;
    }
    std::vector<Path> all;
    collectFiles(folder, all);
    for (const Path& file : all) {
        // Entry names are relative to the folder and use "/": /a/b/c.txt zipped from /a is stored
        // as "b/c.txt".
        std::string name = file.lexically_relative(folder).generic_string();
        if (auto r = writer->addFile(name, file); !r) {
            platform::error("Zip entry cannot be added: " + r.error());
            return false;
        }
    }
    // The archive counts as made only when finish() succeeds too; a failed entry above returns
    // without reaching it.
    if (auto r = writer->finish(); !r) {
        platform::error("Zip cannot be written: " + r.error());
        return false;
    }
    return true;
}

bool FileManager::unZip(const Path& zipFile, const Path& targetFolder) {
    auto reader = platform::codec::ZipReader::open(zipFile);
    if (!reader) {
        platform::warn("Zip cannot be opened: " + reader.error());
        return false;
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(targetFolder, ec))) removeTree(targetFolder);
    if (!files::createDirectories(targetFolder)) {
        platform::warn(u"Folder cannot be created: " + text(targetFolder));
        return false;
    }
    bool ok = true;
    const auto& entries = reader->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        std::string name = entry.name;
        while (!name.empty() && name.back() == '/') name.pop_back();
        if (!platform::codec::isSafeEntryName(name) || name.empty()) {
            platform::warn("Zip entry left out, it leads outside the folder: " + entry.name);
            continue;
        }
        Path out = targetFolder / Path(name);
        if (entry.directory) {
            (void)files::createDirectories(out);
            continue;
        }
        auto bytes = reader->read(i);
        if (!bytes) {
            platform::warn("Zip entry cannot be read: " + bytes.error());
            ok = false;
            continue;
        }
        if (!saveFile(out, std::make_shared<platform::Bytes>(std::move(*bytes))).empty()) ok = false;
    }
    return ok;
}

void FileManager::resetForTests() {
    cancelSearch();
    // The stored list is left as it is, so the next createNewFile deletes the files named there,
    // as the first call of a new run does.
    tempFiles.reset();
    searchPattern.clear();
    callForEachFileFounded = nullptr;
    onSearchDone = nullptr;
    foundedQue.clear();
    lastFileToSearch.clear();
    dialogHandler = nullptr;
}
