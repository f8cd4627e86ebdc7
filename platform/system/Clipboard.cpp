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

void MemoryClipboard::readText(TextCallback done) {
    ++reads_;
    // The answer is the contents at the time of the read, delivered like a real clipboard's.
    std::weak_ptr<EventDispatcher> self = weak_from_this();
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
    FrameLoop::instance().post([self] {
        if (auto s = self.lock()) s->dispatchEvent(Event(Event::CHANGE));
    });
}

}  // namespace platform
