/*
 * Checks how CopyingClipboard keeps a copy of the clipboard's text so that repeated reads don't
 * each cost a fetch. ServerClipboard plays the slow source: it counts fetches, answers them
 * through the FrameLoop and can fail one on request. A read therefore needs a loop step before a
 * fetched answer arrives, and the tests compare the answers seen with the number of fetches.
 */
#include <optional>
#include <utility>
#include <vector>

#include "platform/system/Clipboard.h"
#include "tests/platform/system/SystemFixture.h"

using namespace platform;

namespace {
// A display server's clipboard: every fetch is a round trip, answered at the next frame.
class ServerClipboard : public CopyingClipboard {
  public:
    std::optional<String> held;
    int fetches = 0;
    bool failNext = false;
    // copyStale comes before the text changes and sourceChanged after it. The pair must raise a
    // single CHANGE event, as the count in the first test shows.
    void writeText(const String& text) override {
        copyStale();
        held = text;
        sourceChanged();
    }
    void clear() override {
        copyStale();
        held.reset();
        sourceChanged();
    }
    // Another program takes the clipboard.
    void changeFromOutside(std::optional<String> text) {
        held = std::move(text);
        sourceChanged();
    }

  protected:
    void fetchText(FetchCallback done) override {
        ++fetches;
        // The failure is used up by this one fetch, so the next one succeeds.
        bool failed = std::exchange(failNext, false);
        // The text is captured now, not when the answer is delivered. A change between the two
        // leaves the answer holding the old text, which is how the second test gets a stale one.
        FrameLoop::instance().post([done, text = failed ? std::nullopt : held, failed] { done(text, !failed); });
    }
};
}  // namespace

using ClipboardTest = SystemTest;

TEST_F(ClipboardTest, PollsAreAnsweredFromACopyThatEveryChangeRenews) {
    auto clipboard = std::make_shared<ServerClipboard>();
    auto& loop = FrameLoop::instance();
    int changes = 0;
    clipboard->addEventListener(Event::CHANGE, [&](Event&) { ++changes; });
    std::vector<std::optional<String>> seen;
    auto poll = [&] {
        clipboard->readText([&](std::optional<String> text) { seen.push_back(std::move(text)); });
        loop.step();
    };
    for (int i = 0; i < 10; ++i) poll();
    EXPECT_EQ(clipboard->fetches, 1);  // an empty clipboard is an answer too
    clipboard->changeFromOutside(u"https://a.example/v.mp4");
    for (int i = 0; i < 5; ++i) poll();
    clipboard->writeText(u" ");
    poll();
    clipboard->clear();
    poll();
    // One fetch for the ten empty polls, then one after each of the three changes: from outside,
    // by writeText and by clear.
    EXPECT_EQ(clipboard->fetches, 4);
    EXPECT_EQ(changes, 3);
    // Ten empty answers, five with the link, one with the space and one after the clear make 17;
    // the index ranges below follow these groups.
    ASSERT_EQ(seen.size(), 17u);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(seen[i]);
    for (int i = 10; i < 15; ++i) EXPECT_EQ(seen[i], String(u"https://a.example/v.mp4"));
    EXPECT_EQ(seen[15], String(u" "));
    EXPECT_FALSE(seen[16]);
}

TEST_F(ClipboardTest, AnswersThatMayBeStaleAreNotKept) {
    auto clipboard = std::make_shared<ServerClipboard>();
    auto& loop = FrameLoop::instance();
    clipboard->held = u"old";
    std::vector<std::optional<String>> seen;
    auto read = [&] { clipboard->readText([&](std::optional<String> text) { seen.push_back(std::move(text)); }); };
    // A read in flight when the clipboard changes tells the old text, and is not kept.
    read();
    // The fetch already holds "old", so the first read answers that, but the second must fetch
    // again to see "new".
    clipboard->changeFromOutside(u"new");
    loop.step();
    read();
    loop.step();
    // A failed transfer answers no text and is asked again.
    clipboard->changeFromOutside(u"newer");
    clipboard->failNext = true;
    read();
    loop.step();
    read();
    loop.step();
    read();
    loop.step();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], String(u"old"));
    EXPECT_EQ(seen[1], String(u"new"));
    EXPECT_FALSE(seen[2]);
    EXPECT_EQ(seen[3], String(u"newer"));
    EXPECT_EQ(seen[4], String(u"newer"));
    // Five reads but four fetches: the stale answer and the failed one were not kept, while the
    // fourth read's "newer" was, and it serves the fifth.
    EXPECT_EQ(clipboard->fetches, 4);
}
