/*
 * Holds the installed file chooser and implements the scripted one, which pairs requests with
 * answers through two queues. An answer scripted beforehand is delivered by call-later; a request
 * that finds none parks its callback until answerNext.
 */
#include "platform/system/FileChooser.h"

#include "platform/core/Error.h"
#include "platform/system/Timer.h"

namespace platform {

namespace {

std::shared_ptr<FileChooser>& current() {
    // The holder is never deleted, so a chooser still installed at exit is not destroyed during
    // static teardown.
    static auto* c = new std::shared_ptr<FileChooser>();
    return *c;
}

}  // namespace

FileChooser* FileChooser::instance() {
    return current().get();
}

void FileChooser::setInstance(std::shared_ptr<FileChooser> chooser) {
    current() = std::move(chooser);
}

void FileChooser::reset() {
    current().reset();
}

void ScriptedFileChooser::choose(const Request& request, Done done) {
    requests_.push_back(request);
    if (scripted_.empty()) {
        waiting_.push_back(std::move(done));
        return;
    }
    auto answer = std::move(scripted_.front());
    scripted_.pop_front();
    callLater([done = std::move(done), answer = std::move(answer)] {
        runGuarded("file chooser answer", [&] { done(answer); });
    });
}

void ScriptedFileChooser::script(std::optional<std::filesystem::path> answer) {
    scripted_.push_back(std::move(answer));
}

bool ScriptedFileChooser::answerNext(std::optional<std::filesystem::path> answer) {
    if (waiting_.empty()) return false;
    // Taken off the queue before it runs, so a callback that calls choose again can safely add to
    // the queue.
    Done done = std::move(waiting_.front());
    waiting_.pop_front();
    runGuarded("file chooser answer", [&] { done(std::move(answer)); });
    return true;
}

}  // namespace platform
