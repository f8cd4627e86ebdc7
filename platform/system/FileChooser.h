#pragma once
// The system's file chooser: the user picks a file to open, a folder, or a place to save. The desktop
// host installs its dialog; without one (headless, tests) nothing can be chosen and callers
// take their fallbacks. The answer comes later, on the frame loop's thread: the chosen path,
// or nullopt when the user cancelled.
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/String.h"

namespace platform {

class FileChooser {
  public:
    struct Filter {
        String description;
        // Name patterns such as "*.jpg"; matched without regard to letter case.
        std::vector<String> patterns;
    };
    struct Request {
        enum class Kind { Open, Save, Folder } kind = Kind::Open;
        String title;
        std::vector<Filter> filters;
    };
    using Done = std::function<void(std::optional<std::filesystem::path>)>;

    virtual ~FileChooser() = default;
    // Shows the chooser; done is called exactly once.
    virtual void choose(const Request& request, Done done) = 0;

    // The installed chooser, or null when there is none.
    static FileChooser* instance();
    static void setInstance(std::shared_ptr<FileChooser> chooser);
    static void reset();
};

// A chooser that answers as a test scripts it: queued answers are given one per request on
// the next call-later pass; without a queued answer the request waits for answerNext.
class ScriptedFileChooser : public FileChooser {
  public:
    void choose(const Request& request, Done done) override;

    // The next request gets this answer (nullopt: the user cancels).
    void script(std::optional<std::filesystem::path> answer);
    // Answers the oldest waiting request now. False when none waits.
    bool answerNext(std::optional<std::filesystem::path> answer);

    const std::vector<Request>& requests() const { return requests_; }
    size_t waiting() const { return waiting_.size(); }

  private:
    std::vector<Request> requests_;
    std::deque<std::optional<std::filesystem::path>> scripted_;
    std::deque<Done> waiting_;
};

}  // namespace platform
