#pragma once
// The display boxes' picture loader: reads a file path, a file address or a web address and
// decodes it as a picture (JPEG, PNG or GIF; never as code) on a thread of its own, then
// answers once on the frame loop's thread. Where the format allows it, the picture is decoded
// straight at a reduced size that the box says is still enough for it. close() (also run by the
// destructor) abandons the load: nothing is answered afterwards.
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/core/Bytes.h"
#include "platform/core/String.h"
#include "platform/display/BitmapData.h"

namespace platform {
class HttpRequest;
}

namespace darkBox {

class PictureLoader {
  public:
    // The least share (0..1) of the full picture, of w x h pixels, that the box still needs.
    using Need = std::function<double(int w, int h)>;
    // The picture, or null when the target could not be read or is not a picture.
    using Done = std::function<void(std::shared_ptr<platform::BitmapData>)>;

    PictureLoader() = default;
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    void load(const platform::String& target, Need need, Done done);
    void close();
    bool loading() const;

    // A file path or a "file:" address as a path.
    static std::filesystem::path localPath(const platform::String& target);

    // The decoding step itself, on the calling thread (also for benchmarks).
    static std::shared_ptr<platform::BitmapData> decode(const platform::Bytes& bytes, const Need& need,
                                                        std::string* why = nullptr);

  private:
    struct Job;
    void decodeAway(std::shared_ptr<platform::Bytes> bytes);

    std::shared_ptr<Job> job_;
    std::shared_ptr<platform::HttpRequest> http_;
};

}  // namespace darkBox
