/*
 * Gets a file onto the device for a web address or local path and hands it to listeners, keeping
 * downloaded copies for later requests. load() stores the request and start() picks a source: a
 * local or shipped file, the recorded copy, or a download that saveCopy() writes and records.
 * These paths meet in handOver() and finishHandOver(), which complete the request or drop the
 * record and start over. Two persistent objects, keyed by online address, hold each copy's file
 * URL and date. Asynchronous callbacks compare a captured generation_ with the current one, so
 * work ended by stopWork() has no effect.
 */
#include "app/netManager/urlSaver/URLSaver.h"

#include <algorithm>

#include "app/DevicePrefrence.h"
#include "app/FileManager.h"
#include "platform/codec/Digest.h"
#include "platform/core/Trace.h"
#include "platform/net/HttpRequest.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/Clock.h"
#include "platform/system/PlatformInfo.h"

namespace netManager::urlSaver {

namespace fs = std::filesystem;
namespace files = platform::files;
using platform::String;
using platform::StringView;
using platform::Value;

namespace {

// A copy reached through a symbolic link in the storage folder counts as no copy: the link is
// never followed, and the next download replaces the link itself.
bool isRegularFile(const fs::path& p) {
    return files::isFile(p);
}

// A size that cannot be read counts as 0, so callers treat such a file like an empty one.
uint64_t sizeOf(const fs::path& p) {
    auto s = files::fileSize(p);
    return s ? *s : 0;
}

bool hasDotDot(const fs::path& p) {
    return std::any_of(p.begin(), p.end(), [](const fs::path& c) { return c == ".."; });
}

// Compared lexically once ".." steps are resolved, so no record climbs out of its folder; links
// are not followed (the storage layer refuses them in the data folder).
bool liesBelow(const fs::path& file, const fs::path& folder) {
    if (!file.is_absolute() || folder.empty()) return false;
    std::error_code ec;
    // Both sides are normalised before the comparison. With the folder /data/saved, the file
    // /data/saved/../x becomes /data/x, whose relative path ../x begins with ".." and is refused.
    // The folder itself gives "." and is refused too.
    const fs::path base = fs::absolute(folder, ec).lexically_normal();
    if (ec) return false;
    const fs::path within = file.lexically_normal().lexically_relative(base);
    return !within.empty() && within != "." && *within.begin() != "..";
}

size_t utf8Length(StringView s) {
    return platform::toUtf8(s).size();
}

}  // namespace

// ------------------------------------------------------------------ names

String URLSaver::storageName(StringView url, const std::optional<String>& fileName,
                             const std::optional<String>& extention) {
    String name(url);
    std::replace(name.begin(), name.end(), u'\\', u'/');
    if (size_t slash = name.find(u'/'); slash != String::npos) name = name.substr(slash + 1);
    std::replace(name.begin(), name.end(), u'?', u'Q');
    std::erase_if(name, [](char16_t c) {
        return c == u'/' || c == u'=' || c == u':' || c == u' ' || c == u'\n' || c == u'\r';
    });
    // The tail is kept because addresses tend to differ, and carry their extension, at the end.
    if (name.size() > maxNameLength) name = name.substr(name.size() - maxNameLength);
    // A name from the caller replaces the derived one entirely, but still passes through the
    // extension step and the cleaning below.
    if (fileName) name = *fileName;
    if (extention && !extention->empty() && !platform::endsWith(name, *extention))
        name += extention->find(u'.') == String::npos ? u"." + *extention : *extention;

    // Whatever the address, the caller's name or extension hold, the copy stays one file
    // inside its folder.
    std::erase_if(name, [](char16_t c) { return c < 0x20 || c == 0x7F || c == u'/' || c == u'\\'; });
    // Long non-Latin names would pass the file system's 255-byte limit.
    while (utf8Length(name) > 200) {
        // Characters go from the front so that the extension survives. A surrogate pair goes as a
        // whole, since half of one is not valid text. The limit of 200 also leaves room for the
        // digest that saveCopy() may put in front: 200 + 32 + 1 is 233 bytes, still under 255.
        name.erase(0, platform::isHighSurrogate(name[0]) && name.size() > 1 ? 2 : 1);
        if (!name.empty() && platform::isLowSurrogate(name[0])) name.erase(0, 1);
    }
    if (name.empty() || name == u"." || name == u"..") {
        // The digest of the address gives the same name at each call. The extension is cleaned
        // again here because the raw argument is used, not the cleaned name.
        name = platform::codec::md5Hex(url);
        if (extention && !extention->empty()) {
            String ext = *extention;
            std::erase_if(ext, [](char16_t c) { return c < 0x20 || c == 0x7F || c == u'/' || c == u'\\'; });
            if (ext != u"." && ext != u"..") name += ext.find(u'.') == String::npos ? u"." + ext : ext;
        }
    }
    return name;
}

// Percent-encodes the UTF-8 bytes of whatever may not stand in an address, leaving separators and
// existing escapes as they are: "a b%20%" becomes "a%20b%20%25".
std::string URLSaver::encodeURI(StringView url) {
    static const char hex[] = "0123456789ABCDEF";
    auto isHex = [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    std::string out;
    for (size_t i = 0; i < url.size(); ++i) {
        char16_t c = url[i];
        bool keep =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
            (c < 0x80 && std::char_traits<char>::find(";,/?:@&=+$-_.!~*'()#", 20, char(c)) != nullptr);
        if (keep) {
            out.push_back(char(c));
            continue;
        }
        // Only the percent sign is written here; its two hex digits are kept by the next two
        // rounds. Encoding it would turn %20 into %2520 and ask for another address.
        if (c == u'%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2])) {
            out.push_back('%');
            continue;
        }
        String unit(1, c);
        // The two halves of a surrogate pair must be converted together, as they form one
        // character in UTF-8.
        if (platform::isHighSurrogate(c) && i + 1 < url.size() && platform::isLowSurrogate(url[i + 1])) {
            unit.push_back(url[++i]);
        }
        for (unsigned char b : platform::toUtf8(unit)) {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        }
    }
    return out;
}

// ------------------------------------------------------------------ records

std::shared_ptr<platform::PersistentObject> URLSaver::records() {
    return platform::PersistentObject::getLocal(recordsName, String(u"/"));
}

std::shared_ptr<platform::PersistentObject> URLSaver::dates() {
    return platform::PersistentObject::getLocal(datesName, String(u"/"));
}

// The places a recorded copy may lie in. chooseFolder() must not pick a folder outside this list,
// or recordedCopy() would refuse the copy it saved.
std::vector<URLSaver::Path> URLSaver::copyFolders(const std::optional<Path>& specialFolder) {
    std::vector<Path> folders{files::applicationStorageDirectory() / files::toPath(folderName),
                              files::userDirectory() / files::toPath(folderName)};
    if (specialFolder) folders.push_back(*specialFolder);
    return folders;
}

// Returns the normalised file URL of the copy recorded for an address, or nothing when there is no
// record or it points outside the permitted folders. Whether the file exists is not checked here;
// finishHandOver() does that.
std::optional<String> URLSaver::recordedCopy(const String& url, const std::optional<Path>& specialFolder,
                                             bool logRefusal) {
    Value v = records()->data.get(url);
    if (!v.isString()) return std::nullopt;
    if (auto p = files::pathFromUrl(v.asString())) {
        const Path file = p->lexically_normal();
        for (const Path& folder : copyFolders(specialFolder))
            if (liesBelow(file, folder)) return files::fileUrl(file);
    }
    if (logRefusal)
        platform::warn(u"The copy recorded for " + url + u" (" + v.asString() +
                       u") is not in a folder of copies; it counts as no copy");
    return std::nullopt;
}

// Targets being written, each with the online address it is written for. A copy is recorded only
// after its write ends, so until then this table is what keeps two savers from choosing the same
// file.
std::map<fs::path, String>& URLSaver::writingNow() {
    static std::map<fs::path, String> m;
    return m;
}

// Tells whether a different address has recorded this file or is writing it. The same address is
// no rival, so a new download may overwrite its own earlier copy.
bool URLSaver::claimedByOther(const String& fileUrl, const String& url) {
    Value all = records()->data;
    if (all.isObject()) {
        for (const auto& [address, copy] : all.asObject())
            if (address != url && copy.isString() && copy.asString() == fileUrl) return true;
    }
    if (auto p = files::pathFromUrl(fileUrl)) {
        auto it = writingNow().find(*p);
        if (it != writingNow().end() && it->second != url) return true;
    }
    return false;
}

// The argument is the online address, the key of the records, not a file URL. No special folder is
// passed, so a copy kept in one outside the standard folders loses its record but keeps its file.
bool URLSaver::deletFileIfExists(const String& fileURL) {
    return forget(fileURL, std::nullopt);
}

// Removes the copy's file, then its date and record. False means nothing was recorded; true means
// the record is gone, even when the file could not be deleted.
bool URLSaver::forget(const String& fileURL, const std::optional<Path>& specialFolder) {
    if (!records()->data.get(fileURL).isString()) {
        platform::trace("i can not find your image");
        return false;
    }
    std::optional<String> copy = recordedCopy(fileURL, specialFolder);
    if (!copy) {
        platform::warn(u"The copy recorded for " + fileURL +
                       u" is not in a folder of copies; its file is left alone and the record forgotten");
    } else if (auto p = files::pathFromUrl(*copy); p && files::exists(*p)) {
        if (FileManager::deleteFile(*p))
            platform::trace(u"this file is deleted : " + *copy);
        else
            platform::trace(u"this file is not deleted : " + *copy);
    }
    auto d = dates();
    auto r = records();
    d->data.remove(fileURL);
    r->data.remove(fileURL);
    d->flush();
    r->flush();
    return true;
}

// Sets the oldest date accepted for requests whose load() brings no date of its own.
void URLSaver::activateDateControll(double noOlder) {
    acceptableDate = noOlder;
}

void URLSaver::deleteDatasOlderThan(double date) {
    // Addresses are gathered first because deleting a copy also removes its entry from the dates
    // being walked.
    std::vector<String> old;
    Value all = dates()->data;
    if (all.isObject()) {
        for (const auto& [address, time] : all.asObject())
            if (time.isNumber() && time.asNumber() < date) old.push_back(address);
    }
    for (const String& address : old) deletFileIfExists(address);
}

// ------------------------------------------------------------------ request

URLSaver::URLSaver(bool justReturnOfflineURL) : justOfflineURL(justReturnOfflineURL) {}

// The callbacks hold a bare pointer to this object, and even their generation check reads it, so
// pending work has to be cancelled here.
URLSaver::~URLSaver() {
    stopWork();
}

// True means a local file or a recorded copy was found, though a recorded file may still turn out
// to be missing; false means an empty address or a download with nothing to show yet. Add
// listeners before calling: when only the file URL is wanted and the file exists, completion is
// dispatched before this returns.
bool URLSaver::load(const String& url, std::optional<double> myAcceptableDate,
                    std::optional<String> extention, std::optional<String> fileName,
                    std::optional<Path> specialFolderToSave) {
    onlineURL = url;
    savedAcceptableDate = myAcceptableDate;
    fileExtention = std::move(extention);
    fileNameOnStorage = std::move(fileName);
    mySpecialFolder = std::move(specialFolderToSave);
    completed_ = false;
    restarts_ = 0;
    return start(false);
}

// Clears what belongs to one attempt. restarts_ and completed_ are left alone, since they span the
// whole request and only load() resets them; clearing restarts_ here would let a failing request
// restart without end.
bool URLSaver::start(bool /*restart*/) {
    stopWork();
    offlineURL.reset();
    myLoadedBytes.reset();
    local_ = false;
    replyHadBytes_ = false;
    justDownlaodToUpdate = false;
    if (onlineURL.empty()) {
        platform::trace("Requested Url is ''. are you serius??");
        return false;
    }
    const double acceptable = savedAcceptableDate ? *savedAcceptableDate : acceptableDate;

    // An address that does not begin with "http", in either letter case, is tried as a file URL
    // and then as a path inside the application. If neither gives a file, it goes on to the
    // records and the download below.
    if (!platform::startsWith(platform::toLower(onlineURL.substr(0, 4)), u"http")) {
        std::optional<Path> file = files::pathFromUrl(onlineURL);
        if (!file) {
            // A path inside the application folder, copied once into the storage's cache
            // folder. ".." steps are never looked up, so neither file can lie outside.
            Path rel = files::toPath(onlineURL).lexically_normal();
            // Normalising resolves inner steps, so "a/../b" is looked up as "b", while "../b"
            // keeps its leading step and is refused.
            if (!rel.empty() && rel.is_relative() && !hasDotDot(rel)) {
                Path shipped = platform::PlatformInfo::applicationDirectory() / rel;
                Path copy = files::applicationStorageDirectory() / files::toPath(folderName) / rel;
                if (isRegularFile(shipped)) {
                    if (copiedApplicationFilesTostorage.get(onlineURL).toBoolean()) {
                        file = copy;
                    } else if (auto bytes = files::readFile(shipped); bytes) {
                        (void)files::createDirectories(copy.parent_path());
                        if (auto w = files::writeFileAtomic(copy, std::span<const uint8_t>(*bytes)); w) {
                            copiedApplicationFilesTostorage[onlineURL] = Value(true);
                            file = copy;
                        } else {
                            platform::warn("Application file cannot be copied: " + w.error().message);
                        }
                    }
                }
            }
        }
        if (file && isRegularFile(*file)) {
            offlineURL = files::fileUrl(*file);
            wasLoadedBefor = true;
            // Marks the file as having no record, so finishHandOver() accepts it even when empty
            // and has nothing to forget.
            local_ = true;
            handOver();
            return true;
        }
    }

    offlineURL = recordedCopy(onlineURL, mySpecialFolder, true);
    Value date = dates()->data.get(onlineURL);
    // A copy is stale when its date is missing or strictly before the limit: with a limit of 2000,
    // a date of 1500 asks for a refresh and 2000 does not.
    const bool refresh = offlineURL && (!date.isNumber() || date.asNumber() < acceptable);
    if (!offlineURL || refresh) {
        wasLoadedBefor = false;
        justDownlaodToUpdate = refresh;
        startDownload();
        if (!offlineURL) return false;
        handOver();
        return true;
    }
    wasLoadedBefor = true;
    handOver();
    return true;
}

void URLSaver::cansel() {
    stopWork();
}

// Ends everything in progress. The generation goes up first, so a callback that still arrives sees
// that it is out of date. Giving up the entry in writingNow() frees the file name for other
// addresses.
void URLSaver::stopWork() {
    ++generation_;
    if (fileSaver) files::cancelAsync(fileSaver);
    if (fileLoader) files::cancelAsync(fileLoader);
    fileSaver = fileLoader = 0;
    if (!writing_.empty()) {
        writingNow().erase(writing_);
        writing_.clear();
    }
    if (reloadTimeOutId) platform::clearTimer(reloadTimeOutId);
    reloadTimeOutId = 0;
    dropLoader();
}

void URLSaver::dropLoader() {
    if (!urlLoader) return;
    urlLoader->close();
    urlLoader->removeAllEventListeners();
    // It may be dispatching right now (a listener of ours stopped the request): let it go
    // once that is over.
    platform::callLater([old = std::move(urlLoader)] {});
    urlLoader.reset();
}

void URLSaver::startDownload() {
    dropLoader();
    urlLoader = platform::HttpRequest::create();
    const uint64_t gen = generation_;
    // A plain pointer is enough, as the listener belongs to this request; an owning one would make
    // the request keep itself alive.
    platform::HttpRequest* loader = urlLoader.get();
    urlLoader->addEventListener(platform::HttpRequest::PROGRESS, [this, gen](platform::Event& e) {
        if (gen != generation_) return;
        if (auto* p = e.as<platform::ProgressEvent>()) onProgress(p->bytesLoaded, p->bytesTotal);
    });
    urlLoader->addEventListener(platform::HttpRequest::COMPLETE, [this, gen](platform::Event&) {
        if (gen == generation_) onDownloaded();
    });
    urlLoader->addEventListener(platform::HttpRequest::IO_ERROR, [this, gen, loader](platform::Event& e) {
        if (gen != generation_) return;
        auto* err = e.as<platform::ErrorEvent>();
        platform::trace(u"Download failed (" + platform::fromUtf8(std::to_string(err ? err->errorID : 0)) +
                        u"): " + loader->request().url);
        onFailed();
    });
    platform::HttpRequestData request =
        platform::HttpRequestData::get(platform::fromUtf8(encodeURI(onlineURL)));
    request.dataFormat = platform::HttpDataFormat::Binary;
    urlLoader->load(std::move(request));
}

// Without a known total the fraction stays 0. Otherwise it is the share received, 50 of 200 giving
// 0.25, capped at 1 for replies longer than announced.
void URLSaver::onProgress(double loaded, double total) {
    if (!urlLoader) return;
    double fraction = total > 0 ? std::min(1.0, loaded / total) : 0;
    URLSaverEvent e(URLSaverEvent::LOADING, fraction, nullptr, u"", total, loaded);
    dispatchEvent(e);
}

// An empty reply is handled as a failed download, so no empty copy gets recorded. The body is
// copied because the request is dropped before the listeners receive the bytes.
void URLSaver::onDownloaded() {
    const platform::Bytes& body = urlLoader->bytes();
    if (body.empty()) {
        platform::warn(u"Download gave no bytes: " + onlineURL);
        onFailed();
        return;
    }
    replyHadBytes_ = true;
    myLoadedBytes = std::make_shared<platform::Bytes>(body);
    saveCopy();
}

void URLSaver::onFailed() {
    // A refresh that fails changes nothing: the recorded copy is being handed over.
    if (justDownlaodToUpdate) return;
    // A record can have appeared since the start, when another saver finished the same address.
    if (auto copy = recordedCopy(onlineURL, mySpecialFolder)) {
        offlineURL = copy;
        handOver();
        return;
    }
    const uint64_t gen = generation_;
    URLSaverEvent e(URLSaverEvent::NO_INTERNET);
    dispatchEvent(e);
    if (gen != generation_) return;  // a listener ended the request
    // Tries again after each failure, with no limit on the number of tries; restarts_ counts only
    // the restarts made by restartOrGiveUp(). The generation is unchanged, so cansel() or a new
    // load() ends the cycle.
    reloadTimeOutId = platform::setTimeout(
        [this, gen] {
            if (gen != generation_) return;
            reloadTimeOutId = 0;
            startDownload();
        },
        reloadTime);
}

// The caller's folder comes first. A PDF, recognised by the extension argument and not by the
// address, goes to the user's directory when the device is not iOS and permission is held.
// Everything else goes to the application's storage.
URLSaver::Path URLSaver::chooseFolder() const {
    if (mySpecialFolder) return *mySpecialFolder;
    const Path storageCache = files::applicationStorageDirectory() / files::toPath(folderName);
    if (fileExtention && platform::toLower(*fileExtention).find(u"pdf") != String::npos) {
        if (DevicePrefrence::isIOS()) return storageCache;
        if (FileManager::havePermission()) return files::userDirectory() / files::toPath(folderName);
    }
    return storageCache;
}

void URLSaver::saveCopy() {
    const Path folder = chooseFolder();
    if (auto made = files::createDirectories(folder); !made) {
        writeFailed(made.error().message);
        return;
    }
    const String name = storageName(onlineURL, fileNameOnStorage, fileExtention);
    Path target = folder / files::toPath(name);
    // Another address's copy under the same name keeps its file: this one gets a suffix.
    if (claimedByOther(files::fileUrl(target), onlineURL)) {
        // The digest goes in front, as in "1a2b3c4d-report.pdf", so the extension stays last.
        // Eight digits are tried first, and all 32 if that name is claimed too.
        String digest = platform::codec::md5Hex(StringView(onlineURL));
        target = folder / files::toPath(digest.substr(0, 8) + u"-" + name);
        if (claimedByOther(files::fileUrl(target), onlineURL))
            target = folder / files::toPath(digest + u"-" + name);
    }
    offlineURL = files::fileUrl(target);
    fileTarger = target;
    // The claim must be in place before the write starts, so that another saver choosing a name
    // meanwhile sees it. writing_ lets stopWork() withdraw it.
    writing_ = target;
    writingNow()[target] = onlineURL;

    const uint64_t gen = generation_;
    const String url = onlineURL;
    fileSaver = files::writeFileAsync(
        target, *myLoadedBytes,
        [this, gen, target, url](files::Result<void> written) {
            // An outdated write leaves the table alone: stopWork() has already withdrawn its
            // claim, and another saver may hold the same path by now.
            if (gen != generation_) return;
            fileSaver = 0;
            writingNow().erase(target);
            writing_.clear();
            if (!written) {
                writeFailed(written.error().message);
                return;
            }
            // Recorded only now that the copy is whole.
            auto d = dates();
            auto r = records();
            // Time of saving in epoch milliseconds. The limits given to load(),
            // activateDateControll() and deleteDatasOlderThan() are compared with it, so they must
            // use the same unit.
            d->data[url] = Value(platform::Clock::epochMs());
            r->data[url] = Value(files::fileUrl(target));
            d->flush();
            r->flush();
            handOver();
        },
        true);
}

// Falls back on an earlier recorded copy if it is a regular file with content; otherwise the
// request starts over.
void URLSaver::writeFailed(const std::string& why) {
    platform::warn(u"The copy of " + onlineURL + u" cannot be written: " + platform::fromUtf8(why));
    if (auto copy = recordedCopy(onlineURL, mySpecialFolder); copy) {
        if (auto p = files::pathFromUrl(*copy); p && isRegularFile(*p) && sizeOf(*p) > 0) {
            offlineURL = copy;
            handOver();
            return;
        }
    }
    restartOrGiveUp();
}

// Bounds the loop from start() through handOver() back to here. With a maxRestarts of 2, two
// restarts run and the third call gives up. Giving up sends NO_INTERNET without setting a timer,
// unlike onFailed().
bool URLSaver::restartOrGiveUp() {
    if (++restarts_ > maxRestarts) {
        platform::trace(u"Giving up on " + onlineURL + u" after " +
                        platform::fromUtf8(std::to_string(maxRestarts)) + u" new downloads");
        stopWork();
        URLSaverEvent e(URLSaverEvent::NO_INTERNET);
        dispatchEvent(e);
        return false;
    }
    platform::trace(u"So I have to download it again from " + onlineURL);
    start(true);
    return true;
}

// Settles which file is handed over and reads its bytes if they are wanted and not already in
// memory from the download. The read is asynchronous, so finishHandOver() then runs later; in the
// other cases it runs at once.
void URLSaver::handOver() {
    std::optional<Path> file = offlineURL ? files::pathFromUrl(*offlineURL) : std::nullopt;
    if (!file) platform::trace("I cannot find this offline file");
    fileTarger = file ? *file : Path();
    const bool exists = file && isRegularFile(*file);
    if (!justOfflineURL && exists && !myLoadedBytes) {
        if (fileLoader) files::cancelAsync(fileLoader);
        const uint64_t gen = generation_;
        fileLoader = files::readFileAsync(*file, [this, gen](files::Result<platform::Bytes> bytes) {
            if (gen != generation_) return;
            fileLoader = 0;
            // A failed read does not fail the request: if the file is not empty, LOAD_COMPLETE is
            // sent with null bytes, which listeners must expect.
            if (!bytes) {
                platform::trace("Unable to load file");
                myLoadedBytes.reset();
            } else {
                myLoadedBytes = std::make_shared<platform::Bytes>(std::move(*bytes));
            }
            finishHandOver();
        });
        return;
    }
    if (justOfflineURL || !exists) myLoadedBytes.reset();
    finishHandOver();
}

void URLSaver::finishHandOver() {
    const bool exists = !fileTarger.empty() && isRegularFile(fileTarger);
    const bool hasBytes = myLoadedBytes && !myLoadedBytes->empty();
    // A local file is served as it lies, even empty: taking it again would find it the same.
    if (exists && (local_ || sizeOf(fileTarger) != 0 || hasBytes || replyHadBytes_)) {
        complete();
        return;
    }
    platform::trace(u"Offline url is not exists : " + offlineURL.value_or(u"null"));
    // Without this, the restart would find the same record and come back to the same unusable
    // file.
    if (!local_) forget(onlineURL, mySpecialFolder);
    myLoadedBytes.reset();
    restartOrGiveUp();
}

void URLSaver::complete() {
    std::shared_ptr<platform::Bytes> bytes = justOfflineURL ? nullptr : myLoadedBytes;
    if (justOfflineURL) myLoadedBytes.reset();
    const String target = offlineURL.value_or(u"");
    stopWork();  // a refresh still running never replaces the copy later
    // Lets at most one LOAD_COMPLETE through for each load(), whichever path arrives first.
    if (completed_) return;
    completed_ = true;
    URLSaverEvent e(URLSaverEvent::LOAD_COMPLETE, 1, std::move(bytes), target, 0, 0, wasLoadedBefor);
    // Dispatched last, with all work stopped and the state settled, so a listener may call load()
    // again from its handler.
    dispatchEvent(e);
}

}  // namespace netManager::urlSaver
