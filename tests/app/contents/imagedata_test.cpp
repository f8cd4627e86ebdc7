// Loading a page's image into its container: from a web address or a local file, decoded as
// a picture only.
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/contents/ImageData.h"
#include "platform/codec/Image.h"
#include "platform/core/Trace.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Container.h"
#include "platform/net/FakeHttpTransport.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"

using contents::ImageData;
using platform::String;

namespace {

// Encodes a picture in memory, so the tests need no image file beside them. A failed encoding is
// recorded by EXPECT_TRUE, which lets the function go on and return empty bytes; ASSERT_TRUE would
// not compile here because the function returns a value.
platform::Bytes png(int w, int h) {
    auto bitmap = platform::BitmapData::create(w, h, true, 0xFF336699);
    auto bytes = platform::codec::encodePng(*bitmap);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : platform::Bytes{};
}

class LoadTarget : public ::testing::Test {
  protected:
    void SetUp() override {
        net_ = platform::FakeHttpTransport::install();
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes whole.
        dir_ = std::filesystem::temp_directory_path() / ("velandra-image-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "images");
        platform::PlatformInfo::setApplicationDirectory(dir_);
    }
    // The transport, the frame loop and the platform facts are shared by the whole process, so
    // each is put back here; otherwise a reply or an application folder set by one test would
    // reach the next.
    void TearDown() override {
        platform::HttpRequest::resetTransport();
        platform::FrameLoop::instance().reset();
        platform::PlatformInfo::reset();
        std::filesystem::remove_all(dir_);
    }
    // Loading finishes on the frame loop and not inside loadTarget(), so a test has to step the
    // loop before it looks for the picture.
    void frames(int n = 3) {
        for (int i = 0; i < n; ++i) platform::FrameLoop::instance().step();
    }
    std::shared_ptr<platform::FakeHttpTransport> net_;
    std::filesystem::path dir_;
};

TEST_F(LoadTarget, WebAddressArrivesAsASmoothedBitmap) {
    platform::FakeHttpReply reply;
    reply.body = png(4, 3);
    net_->respond(u"https://velandra.example/i.png", reply);
    ImageData img;
    img.targURL = u"https://velandra.example/i.png";
    auto box = img.loadTarget();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->numChildren(), 0);  // returned at once, filled later
    frames();
    ASSERT_EQ(box->numChildren(), 1);
    auto bitmap = std::dynamic_pointer_cast<platform::Bitmap>(box->getChildAt(0));
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(bitmap->smoothing);
    // The width of 4 comes from png(4, 3), which shows that the served bytes were decoded.
    EXPECT_EQ(bitmap->bitmapData->width(), 4);

    // Loading again empties the same container first.
    auto again = img.loadTarget();
    EXPECT_EQ(again.get(), box.get());
    EXPECT_EQ(box->numChildren(), 0);
    frames();
    EXPECT_EQ(box->numChildren(), 1);
}

TEST_F(LoadTarget, LocalFileRelativeToTheApplicationFolder) {
    auto bytes = png(2, 2);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before loadTarget() opens it.
    std::ofstream(dir_ / "images/a.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ImageData img;
    img.targURL = u"images/a.png";
    auto box = img.loadTarget();
    EXPECT_EQ(box->numChildren(), 0);
    frames();
    EXPECT_EQ(box->numChildren(), 1);
}

// Local pictures are read the one way files are: a file past the picture limit is refused before
// it is read, a FIFO without blocking the frame.
TEST_F(LoadTarget, FailuresAreLoggedAndLeaveTheContainerEmpty) {
    platform::FakeHttpReply script = platform::FakeHttpReply::text(u"<script>alert(1)</script>");
    net_->respond(u"https://velandra.example/not-a-picture", script);
    net_->respond(u"https://velandra.example/missing.png", platform::FakeHttpReply::text(u"gone", 404));
    { std::ofstream big(dir_ / "images/huge.png", std::ios::binary); }
    // The cast matters: 2 << 30 is 2147483648, one more than a 32-bit int can hold.
    std::filesystem::resize_file(dir_ / "images/huge.png", uint64_t(2) << 30);  // sparse
    // Nothing opens this pipe for writing, so a plain blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo((dir_ / "images/pipe.png").c_str(), 0644), 0);
    // No reply is registered for offline.png, unlike the two addresses above, so it covers a
    // request the transport has no answer for.
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"https://velandra.example/not-a-picture", ""},
        {u"https://velandra.example/missing.png", ""},
        {u"https://velandra.example/offline.png", ""},
        {u"images/none.png", "no such file"},
        {u"", ""},
        {u"images/huge.png", "File too large (a picture may hold at most 64 MB)"},
        {u"images/pipe.png", "not a regular file"},
    };
    for (const auto& [url, why] : cases) {
        SCOPED_TRACE(platform::toUtf8(url));
        // A new capture for each case keeps a line logged for an earlier address from satisfying
        // the checks of this one.
        platform::TraceCapture log;
        ImageData img;
        img.targURL = url;
        auto box = img.loadTarget();
        frames();
        EXPECT_EQ(box->numChildren(), 0);
        EXPECT_TRUE(log.contains("target " + platform::toUtf8(url) + " not found"))
            << ::testing::PrintToString(log.lines());
        EXPECT_TRUE(log.contains(why)) << ::testing::PrintToString(log.lines());
    }
}

TEST_F(LoadTarget, ACopyHasNotLoadedAnything) {
    platform::FakeHttpReply held;
    held.hold = true;
    net_->respond(u"https://velandra.example/slow.png", held);
    ImageData img;
    img.targURL = u"https://velandra.example/slow.png";
    auto box = img.loadTarget();
    auto copy = img.clone();
    auto other = copy->loadTarget();
    EXPECT_NE(other.get(), box.get());
    // Two requests show that the copy took over targURL, which the test never sets on it, yet sent
    // a request of its own while the first was still held.
    EXPECT_EQ(net_->requests.size(), 2u);
}

}  // namespace
