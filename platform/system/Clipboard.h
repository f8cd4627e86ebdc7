#pragma once
// The system clipboard, plain text only. Reading is asynchronous: the answer comes later on the
// frame loop's thread (a desktop clipboard owned by another program answers when it answers,
// and a frame never waits for it). Writing takes effect at once for our own later reads.
// "change" is sent, on the loop's thread, whenever the contents change, by us or by others.
// The contents are never logged.
#include <functional>
#include <memory>
#include <optional>

#include "platform/core/String.h"
#include "platform/events/EventDispatcher.h"

namespace platform {

class Clipboard : public EventDispatcher {
  public:
    // The text, or nullopt when the clipboard holds no text.
    using TextCallback = std::function<void(std::optional<String>)>;

    // The process-wide clipboard: an in-memory one until the host sets its own.
    static Clipboard& instance();
    static void setInstance(std::shared_ptr<Clipboard> clipboard);
    static void reset();  // back to a fresh in-memory clipboard

    virtual void readText(TextCallback done) = 0;
    virtual void writeText(const String& text) = 0;
    virtual void clear() = 0;
};

// A clipboard held by the display server, which answers every read with a round trip: reads
// are served from a copy of the text, kept current by the server's change notice, so a poll
// each frame asks the server once per change. The copy is dropped at every notice and at our
// own writes, and a read that started before a notice answers but is not kept.
class CopyingClipboard : public Clipboard {
  public:
    void readText(TextCallback done) final;

    // An answer of the server: the text, and whether it tells what the clipboard holds (false
    // for a failed transfer, worth asking again).
    using FetchCallback = std::function<void(std::optional<String>, bool settled)>;

  protected:
    // Reads the server; `done` is called later, on the loop's thread.
    virtual void fetchText(FetchCallback done) = 0;
    // The server's change notice, on the loop's thread: the copy is stale, and "change" is sent.
    void sourceChanged();
    // Our own write: the copy is stale (the server's notice follows).
    void copyStale();

  private:
    std::optional<String> copy_;
    bool copyKept_ = false;
    uint64_t generation_ = 0;
};

// Headless and test clipboard.
class MemoryClipboard : public Clipboard {
  public:
    void readText(TextCallback done) override;
    void writeText(const String& text) override;
    void clear() override;

    // What another program would do: replace the contents from outside.
    void setFromOutside(std::optional<String> text);
    // Synchronous peek, for tests.
    const std::optional<String>& contents() const { return text_; }
    int reads() const { return reads_; }

  private:
    void changed();
    std::optional<String> text_;
    int reads_ = 0;
};

}  // namespace platform
