/*
 * Holds the current clipboard and implements reading for the cached and the in-memory kind. Cached
 * answers, in-memory answers and change events are posted to the frame loop, so callers are not
 * re-entered from their own call. Posted work holds the clipboard weakly and does nothing once it
 * is gone.
 */
#include "platform/system/Clipboard.h"

#include "platform/system/FrameLoop.h"

namespace platform {

namespace {
std::shared_ptr<Clipboard>& current() {
    static std::shared_ptr<Clipboard> c;
    return c;
}
}  // namespace

Clipboard& Clipboard::instance() {
    auto& c = current();
    if (!c) c = std::make_shared<MemoryClipboard>();
    return *c;
}

void Clipboard::setInstance(std::shared_ptr<Clipboard> clipboard) {
    current() = std::move(clipboard);
}
void Clipboard::reset() {
    current().reset();
}

void CopyingClipboard::readText(TextCallback done) {
    std::weak_ptr<EventDispatcher> weak = weak_from_this();
    if (copyKept_) {
        FrameLoop::instance().post([weak, done = std::move(done), text = copy_] {
            if (weak.expired() || !done) return;
            done(text);
        });
        return;
    }
    // The generation at the start of the read travels with it. If it starts at 3 and a notice
    // makes it 4, the answer still reaches the caller but the copy is left alone.
    fetchText([weak, generation = generation_, done = std::move(done)](std::optional<String> text, bool settled) {
        auto self = std::static_pointer_cast<CopyingClipboard>(weak.lock());
        if (self && settled && self->generation_ == generation) {
            // A settled nullopt is kept as well; copyKept_ tells "holds no text" from "not
            // fetched", so polling a clipboard without text does not ask again each time.
            self->copy_ = text;
            self->copyKept_ = true;
        }
        if (done) done(std::move(text));
    });
}

void CopyingClipboard::copyStale() {
    ++generation_;
    copyKept_ = false;
    copy_.reset();
}

void CopyingClipboard::sourceChanged() {
    // Dropped before the event is queued, so a handler that reads on "change" cannot get the old
    // copy.
    copyStale();
    std::weak_ptr<EventDispatcher> weak = weak_from_this();
    FrameLoop::instance().post([weak] {
        if (auto s = weak.lock()) s->dispatchEvent(Event(Event::CHANGE));
    });
}

void MemoryClipboard::readText(TextCallback done) {
    ++reads_;
    // The answer is the contents at the time of the read, delivered like a real clipboard's.
    std::weak_ptr<EventDispatcher> self = weak_from_this();
    // The text is copied into the job, so a write made before the job runs does not alter this
    // answer.
    FrameLoop::instance().post([self, done = std::move(done), text = text_] {
        if (self.expired() || !done) return;
        done(text);
    });
}

void MemoryClipboard::writeText(const String& text) {
    text_ = text;
    changed();
}

void MemoryClipboard::clear() {
    text_.reset();
    changed();
}

void MemoryClipboard::setFromOutside(std::optional<String> text) {
    text_ = std::move(text);
    changed();
}

void MemoryClipboard::changed() {
    std::weak_ptr<EventDispatcher> self = weak_from_this();
    // Each change posts its own event: two writes in one frame send two, and both handlers' reads
    // see the later text.
    FrameLoop::instance().post([self] {
        if (auto s = self.lock()) s->dispatchEvent(Event(Event::CHANGE));
    });
}

}  // namespace platform
