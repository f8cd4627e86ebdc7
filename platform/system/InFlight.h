#pragma once
// Work the app started and waits for that goes on outside the frame loop's thread or on
// sockets: a transfer, a worker's job, a file read on the I/O thread, a decoding thread.
//
// On the virtual clock (headless runs, tests) FrameLoop::step() calls settle() before it moves
// the clock, so virtual time never runs ahead of such work:
//   - While work is in flight and not late, the frame does not begin: settle() blocks (on a
//     condition, or in a source's pump, which waits on its sockets) until the work has ended
//     and posted its answer. The answer lands on the next frame whatever the machine's load,
//     as it would on an idle machine, where it comes well within one frame.
//   - Work that tells signs of life (a transfer's bytes) lets the frame begin once bytes have
//     come and a frame interval of wall-clock time has passed since the last frame: a reply
//     that trickles in over many frames on a real clock is told over many frames here too.
//   - Work is late once it has been in flight for kHoldMs of wall-clock time, or, when it
//     tells signs of life, once it shows none for kStallMs. Late work holds nothing; while it
//     is in flight, frames follow the real clock instead (one frame interval of wall-clock
//     time each), so a silent server or an endless reply meets its time-outs at about the
//     virtual time a real clock would give. Signs of life make stalled work hold again.
// On the real clock nothing here waits: settle() is never called there.
//
// Work holds from the moment it is handed over (a request started, a message sent) until its
// answer is posted; holders release before they could wait for anything the loop must do.
#include <cstddef>
#include <cstdint>

namespace platform {

class InFlight {
  public:
    static constexpr double kHoldMs = 10000;
    static constexpr double kStallMs = 1500;

    // One piece of work in flight, from begin() until release() or destruction. Any thread.
    class Hold {
      public:
        Hold() = default;
        Hold(Hold&& other) noexcept : id_(other.id_) { other.id_ = 0; }
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }

        void release();
        // A sign of life (for work begun with stalls = true).
        void touch();
        explicit operator bool() const { return id_ != 0; }

      private:
        friend class InFlight;
        explicit Hold(uint64_t id) : id_(id) {}
        uint64_t id_ = 0;
    };

    // `what` names the work in the log; it must outlive the hold (a literal).
    static Hold begin(const char* what, bool stalls = false);

    // Work that advances only when polled on the loop's thread (curl's sockets). pump() is
    // called from settle() on the loop's thread: it waits up to waitMs for its work to move,
    // moves it without telling anyone (answers are told in the frame), and returns false at
    // once when it has nothing in flight. wake() may come from any thread: it makes a pump
    // that waits, or the next one, return early.
    class Source {
      public:
        virtual ~Source() = default;
        virtual bool pump(double waitMs) = 0;
        virtual void wake() = 0;
    };
    static void addSource(Source* source);  // loop's thread
    static void removeSource(Source* source);

    // Waits as described above; frameMs is one frame interval.
    static void settle(double frameMs);
    // Work in flight now, late or not.
    static size_t count();
};

}  // namespace platform
