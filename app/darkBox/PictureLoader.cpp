/*
 * Runs each load as a Job shared by the loader and a decoding thread. A local file is read and
 * decoded on the thread; a web address is fetched first and its bytes go through decodeAway to
 * such a thread. The bitmap is then posted to the frame loop, where the caller's function gets it.
 * The job's abandoned flag links the two sides: close sets it, and the thread and the posted
 * answer check it before they go on.
 */
#include "app/darkBox/PictureLoader.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/codec/Image.h"
#include "platform/core/Trace.h"
#include "platform/net/HttpRequest.h"
#include "platform/storage/Files.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/InFlight.h"

namespace darkBox {

namespace files = platform::files;
using platform::BitmapData;

namespace {
// Larger files are refused before they are read.
constexpr uint64_t kMaxFileBytes = uint64_t(256) << 20;

// The decoding threads, joined when they are done and at the latest when the program ends,
// so none outlives the frame loop it posts to.
class Threads {
  public:
    static Threads& instance() {
        static Threads t;
        return t;
    }
    void run(std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        // Finished threads are collected whenever a new one starts. Their flag is set as the last
        // step of their work, so join hardly waits here.
        for (auto it = running_.begin(); it != running_.end();) {
            if (*it->done) {
                it->thread.join();
                it = running_.erase(it);
            } else {
                ++it;
            }
        }
        // The flag is shared, not a plain member, because entries of running_ move when the vector
        // grows or shrinks while a thread still has to write to it.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The decoding holds the virtual clock until its answer is posted.
        running_.push_back({std::thread([fn = std::move(fn), done, hold = platform::InFlight::begin("a picture decoding")]() mutable {
                                fn();
                                hold.release();
                                *done = true;
                            }),
                            done});
    }
    ~Threads() {
        // Joining under the lock cannot block the threads, as the work given to them here does not
        // call run.
        std::lock_guard lock(mutex_);
        for (auto& r : running_) r.thread.join();
    }

  private:
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mutex_;
    std::vector<Running> running_;
};
}  // namespace

// need and done are set before a thread sees the job; afterwards only the atomic flag is written.
// need is called on the decoding thread, done on the frame loop's.
struct PictureLoader::Job {
    std::atomic<bool> abandoned{false};
    Need need;
    Done done;
};

PictureLoader::~PictureLoader() {
    close();
}

void PictureLoader::close() {
    // A thread may still hold the job, so it is marked before the loader lets go of it; the
    // thread's own reference keeps it alive until then.
    if (job_) job_->abandoned = true;
    job_.reset();
    if (http_) {
        auto http = std::move(http_);
        http->close();
        http->removeAllEventListeners();
    }
}

std::filesystem::path PictureLoader::localPath(const platform::String& target) {
    // A "file:" address that gives no path falls through and is taken as a plain path.
    if (platform::startsWith(platform::toLower(target), u"file:"))
        if (auto p = files::pathFromUrl(target)) return *p;
    return files::toPath(target);
}

bool PictureLoader::loading() const {
    // Answering sets abandoned as well, so an answered job that is still in job_ no longer counts
    // as loading.
    return job_ && !job_->abandoned;
}

std::shared_ptr<BitmapData> PictureLoader::decode(const platform::Bytes& bytes, const Need& need,
                                                  std::string* why) {
    double share = 1;
    // Without a need or a readable size the share stays 1, the full picture. Bytes that are no
    // picture then fail in the decoding below, which supplies the reason.
    if (need) {
        auto info = platform::codec::readImageInfo(bytes);
        if (info && info->width > 0 && info->height > 0) share = need(info->width, info->height);
    }
    auto decoded = platform::codec::decodeImageReduced(bytes, share);
    if (!decoded) {
        if (why) *why = decoded.error();
        return nullptr;
    }
    return *decoded;
}

void PictureLoader::load(const platform::String& target, Need need, Done done) {
    // Ends the previous load first, so its answer cannot arrive after the new one's.
    close();
    auto job = std::make_shared<Job>();
    job->need = std::move(need);
    job->done = std::move(done);
    job_ = job;
    // The prefix covers http and https in any letter case; other targets are read as files.
    const bool web = platform::startsWith(platform::toLower(target), u"http");
    if (web) {
        http_ = platform::HttpRequest::create();
        std::weak_ptr<Job> weakJob = job;
        auto* self = this;
        http_->addEventListener(platform::Event::COMPLETE, [self, weakJob](platform::Event&) {
            auto j = weakJob.lock();
            if (!j || j->abandoned || !self->http_) return;
            // The bytes get an owner of their own for the thread to share, since http_ may be
            // closed during the decoding.
            auto bytes = std::make_shared<platform::Bytes>(self->http_->bytes());
            self->decodeAway(std::move(bytes));
        });
        http_->addEventListener(u"ioError", [self, weakJob](platform::Event&) {
            auto j = weakJob.lock();
            if (!j || j->abandoned) return;
            platform::trace("PictureLoader: the picture could not be downloaded");
            // Cleared before the answer, because done may start a new load, whose job a later
            // reset would drop.
            self->job_.reset();
            if (j->done) j->done(nullptr);
        });
        auto data = platform::HttpRequestData::get(target);
        data.dataFormat = platform::HttpDataFormat::Binary;
        http_->load(std::move(data));
        return;
    }
    // The file is read on the thread too: its path goes with the job.
    Threads::instance().run([job, path = localPath(target)] {
        auto bytes = files::readFile(path, kMaxFileBytes);
        std::shared_ptr<BitmapData> bitmap;
        if (bytes && !job->abandoned) {
            std::string why;
            bitmap = decode(*bytes, job->need, &why);
            if (!bitmap) platform::trace("PictureLoader: " + why);
        } else if (!bytes) {
            platform::trace("PictureLoader: " + bytes.error().message);
        }
        if (job->abandoned) return;
        // close can still run between the thread's last check and this call, so the flag is
        // checked again on the frame loop.
        platform::FrameLoop::instance().post([job, bitmap] {
            if (job->abandoned) return;
            job->abandoned = true;  // answered once
            if (job->done) job->done(bitmap);
        });
    });
}

void PictureLoader::decodeAway(std::shared_ptr<platform::Bytes> bytes) {
    if (!bytes) return;
    // The thread gets its own reference to the job; a close meanwhile empties job_ but only marks
    // the job.
    auto job = job_;
    if (!job) return;
    Threads::instance().run([job, bytes] {
        std::string why;
        auto bitmap = job->abandoned ? nullptr : decode(*bytes, job->need, &why);
        if (!bitmap && !job->abandoned) platform::trace("PictureLoader: " + why);
        if (job->abandoned) return;
        platform::FrameLoop::instance().post([job, bitmap] {
            if (job->abandoned) return;
            job->abandoned = true;
            if (job->done) job->done(bitmap);
        });
    });
}

}  // namespace darkBox
