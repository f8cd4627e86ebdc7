#pragma once
// Download with a local cache. One instance serves one request: add listeners, call load,
// and hear URLSaverEvents on the instance. Which address has which copy, and when that copy
// was written, is kept across runs in the persistent objects "URLSaverSharedObject" and
// "URLSaverSharedObjectForDate". Local files and files of the application folder are handed
// over without downloading.
//
// A copy is written to a temporary name and renamed, and recorded only once it is whole;
// a failed attempt sends NO_INTERNET and is tried again after reloadTime; copies are named
// after their address inside their folder and never collide with another address's copy.
// A record counts only when its file lies in a folder copies are written to (the two
// "offlines" folders, and the folder a request was given): the records lie in the data folder,
// where another program could have planted them.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/netManager/urlSaver/URLSaverEvent.h"
#include "platform/core/Bytes.h"
#include "platform/core/String.h"
#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"
#include "platform/storage/Files.h"
#include "platform/system/Timer.h"

namespace platform {
class HttpRequest;
class PersistentObject;
}  // namespace platform

namespace netManager::urlSaver {

class URLSaver : public platform::EventDispatcher {
  public:
    using Path = platform::files::Path;

    explicit URLSaver(bool justReturnOfflineURL = false);
    ~URLSaver() override;  // cancels the request
    static std::shared_ptr<URLSaver> create(bool justReturnOfflineURL = false) {
        return std::make_shared<URLSaver>(justReturnOfflineURL);
    }

    // Starts the request. myAcceptableDate (ms since 1970) makes an older recorded copy stale;
    // extention is appended to the stored name; fileName replaces the name made from the
    // address; specialFolderToSave replaces the cache folder. False for an empty address and
    // when a download started with no copy to hand over; true when a copy is being handed
    // over. In path-only mode a local or recorded copy is announced before load returns.
    bool load(const platform::String& url, std::optional<double> myAcceptableDate = std::nullopt,
              std::optional<platform::String> extention = std::nullopt,
              std::optional<platform::String> fileName = std::nullopt,
              std::optional<Path> specialFolderToSave = std::nullopt);
    // Ends the request; nothing more is sent.
    void cansel();

    // Deletes the recorded copy of an address and forgets both records; false when the
    // address has no record. A file outside the "offlines" folders is left alone. (Callable on
    // an instance too.)
    static bool deletFileIfExists(const platform::String& fileURL);
    // The acceptable date used when load is given none (ms since 1970).
    static void activateDateControll(double noOlder);
    // Deletes every recorded copy written before the date (ms since 1970).
    static void deleteDatasOlderThan(double date);

    // The file name a copy of the address gets (before any collision suffix): the address
    // without its scheme, "?" as "Q", separators and blanks removed, its last maxNameLength
    // units; fileName instead when given; the extension appended when the name does not end
    // with it. Never empty, ".", ".." or holding a separator.
    static platform::String storageName(platform::StringView url,
                                        const std::optional<platform::String>& fileName = std::nullopt,
                                        const std::optional<platform::String>& extention = std::nullopt);
    // The address as sent: characters outside the URI set percent-encoded as UTF-8; escapes
    // already in the address are kept.
    static std::string encodeURI(platform::StringView url);

    // ---- request state
    platform::String onlineURL;
    std::optional<platform::String> offlineURL;
    std::optional<platform::String> fileExtention;
    std::optional<double> savedAcceptableDate;
    std::optional<platform::String> fileNameOnStorage;
    std::shared_ptr<platform::Bytes> myLoadedBytes;
    const bool justOfflineURL;
    std::shared_ptr<platform::HttpRequest> urlLoader;
    static constexpr uint32_t maxNameLength = 100;
    bool justDownlaodToUpdate = false;
    platform::TimerId reloadTimeOutId = 0;
    uint32_t reloadTime = 10000;
    platform::files::AsyncId fileSaver = 0;
    platform::files::AsyncId fileLoader = 0;
    Path fileTarger;
    bool wasLoadedBefor = false;
    std::optional<Path> mySpecialFolder;
    platform::Value copiedApplicationFilesTostorage = platform::Value::object();

    // ---- class-level state
    static inline double acceptableDate = 0;
    static constexpr const char16_t* folderName = u"offlines";
    static constexpr const char16_t* recordsName = u"URLSaverSharedObject";
    static constexpr const char16_t* datesName = u"URLSaverSharedObjectForDate";
    // Downloads again after a copy could not be written (or vanished at hand-over) at most
    // this many times per request; then NO_INTERNET and the request ends.
    static constexpr int maxRestarts = 3;

  private:
    bool start(bool restart);
    void startDownload();
    void dropLoader();
    void onProgress(double loaded, double total);
    void onDownloaded();
    void onFailed();
    void saveCopy();
    void writeFailed(const std::string& why);
    void handOver();
    void finishHandOver();
    void complete();
    bool restartOrGiveUp();
    void stopWork();
    Path chooseFolder() const;

    static std::shared_ptr<platform::PersistentObject> records();
    static std::shared_ptr<platform::PersistentObject> dates();
    // The folders copies are written to: both "offlines" folders, and the request's own.
    static std::vector<Path> copyFolders(const std::optional<Path>& specialFolder);
    // The recorded copy of an address, when it lies in one of those folders; a record naming
    // any other file counts as none (with a log line when logRefusal).
    static std::optional<platform::String> recordedCopy(const platform::String& url,
                                                        const std::optional<Path>& specialFolder,
                                                        bool logRefusal = false);
    static bool forget(const platform::String& url, const std::optional<Path>& specialFolder);
    static bool claimedByOther(const platform::String& fileUrl, const platform::String& url);

    uint64_t generation_ = 0;  // moves on at every load and stop: late answers are dropped
    bool completed_ = false;
    bool local_ = false;  // the copy is a local file, not a recorded one
    bool replyHadBytes_ = false;
    int restarts_ = 0;
    Path writing_;  // the copy being written, announced in writingNow()

    static std::map<Path, platform::String>& writingNow();
};

}  // namespace netManager::urlSaver
