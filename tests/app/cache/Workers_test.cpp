// The background worker pool: the same answers on the workers and on the main thread, the
// job kinds, failures and the pool's start.
#include <gtest/gtest.h>

#include <set>

#include "CacheTestEnv.h"
#include "app/BitmapEffects.h"
#include "platform/codec/Digest.h"
#include "platform/codec/Image.h"
#include "platform/core/Trace.h"

using namespace cachetest;
using platform::Bytes;
using platform::String;
using wrokersJob::BgWorker;
using wrokersJob::WorkerFunctions;

namespace {

// A 400 x 300 picture with a gradient and a half-transparent corner, as PNG.
Bytes picture(int w = 400, int h = 300) {
    // Starts opaque. The loop then puts x into red and y into green, both modulo 256, with blue
    // fixed at 0x40, so a pixel's colour tells where it came from.
    auto b = platform::BitmapData::create(w, h, true, 0xFF000000);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->setPixel32(x, y, 0xFF000000u | uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | 0x40);
    b->fillRect({0, 0, 10, 10}, 0x80FF0000);
    return BitmapEffects::createPNG(*b);
}

// Keeps the latest answer, how often one came and on which thread. On success the value has three
// entries with width and height at 1 and 2; a failed picture gives a single text.
struct Answer {
    platform::Value value;
    Bytes pixels;
    int calls = 0;
    std::thread::id thread;
};

// Holds a reference to the Answer, so that must outlive the job. The pixels are copied out here;
// an answer without bytes leaves the earlier pixels in place.
WorkerFunctions::Receiver into(Answer& a) {
    return WorkerFunctions::receiver([&a](WorkerFunctions::Answer& r) {
        ++a.calls;
        a.value = r.value;
        a.thread = std::this_thread::get_id();
        if (!r.bytes.empty()) a.pixels = r.bytes[0];
    });
}

class WorkersTest : public CacheEnvTest {
  protected:
    void SetUp() override {
        CacheEnvTest::SetUp();
        // The limit is static and shared by all tests. It is set before and after each one, so a
        // test that lowers it can't affect the next.
        BgWorker::maxDecodedPixels = 40'000'000;
    }
    void TearDown() override {
        BgWorker::maxDecodedPixels = 40'000'000;
        CacheEnvTest::TearDown();
    }
    // An empty file is enough: the start of the pool checks that it is there, and the tests need
    // no content in it.
    void addWorkerFile() { writeAll(appDir / "Data" / "bgWork4.worker", ""); }
    // setUp, then the 100 ms start and every worker's running notice.
    void startPool(uint32_t n = 4) {
        addWorkerFile();
        WorkerFunctions::setUp(n);
        ASSERT_TRUE(stepUntil([] { return WorkerFunctions::isReady; }));
        ASSERT_FALSE(WorkerFunctions::isDebugMode());
    }
    // A width or height of 0 means not given. The call waits for the answer because the receiver
    // writes into the local a. EXPECT is used since ASSERT can't return from a function with a
    // result.
    Answer run(const Bytes& bytes, bool fit, double w, double h, bool keepRatio = true, double blur = 0) {
        Answer a;
        WorkerFunctions::createBitmapFromByte(bytes, into(a), fit, w, h, keepRatio, blur);
        EXPECT_TRUE(stepUntil([&] { return a.calls > 0; }));
        return a;
    }
};

}  // namespace

TEST_F(WorkersTest, WorkersAndTheMainThreadGiveTheSamePixels) {
    const Bytes png = picture();
    // The pool isn't set up yet, so this job runs on the main thread and gives the reference for
    // the comparison.
    Answer inProcess = run(png, true, 200, 200, true, 2);
    ASSERT_EQ(inProcess.value.size(), 3u);

    // Begins a fresh run; the application folder is then set again before startPool, so that the
    // worker file is found.
    resetRun();
    platform::PlatformInfo::setApplicationDirectory(appDir);
    startPool();
    Answer onWorker = run(png, true, 200, 200, true, 2);
    ASSERT_EQ(onWorker.value.size(), 3u);
    EXPECT_EQ(onWorker.value.at(1).asNumber(), 200);
    EXPECT_EQ(onWorker.value.at(2).asNumber(), 200);
    // Compared byte for byte with scaling and blur in use, so both routes must do exactly the same
    // arithmetic.
    EXPECT_EQ(onWorker.pixels, inProcess.pixels);
    // The work is done elsewhere, but the receiver is called on the thread that steps the loop, so
    // receivers need no locks.
    EXPECT_EQ(onWorker.thread, std::this_thread::get_id());
    EXPECT_EQ(inProcess.thread, std::this_thread::get_id());
    EXPECT_EQ(onWorker.pixels.size(), 200u * 200u * 4u);
}

TEST_F(WorkersTest, PixelsAreStraightARGBRowByRow) {
    Answer a = run(picture(), false, 0, 0);  // natural size
    ASSERT_EQ(a.value.size(), 3u);
    EXPECT_EQ(a.value.at(1).asNumber(), 400);
    EXPECT_EQ(a.value.at(2).asNumber(), 300);
    auto px = [&](int x, int y) {
        // Four bytes a pixel, rows of 400 without padding: pixel (300, 20) starts at (20 * 400 +
        // 300) * 4 = 33200.
        const uint8_t* p = a.pixels.data() + (size_t(y) * 400 + size_t(x)) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(px(0, 0)[0], 0x80);  // alpha first
    // Red may be off by one from rounding at half transparency; the opaque pixel below must match
    // exactly, with red 300 % 256 = 44.
    EXPECT_NEAR(px(0, 0)[1], 0xFF, 1);
    EXPECT_EQ(px(0, 0)[2], 0);
    EXPECT_EQ(px(300, 20), (std::array<int, 4>{0xFF, 300 % 256, 20, 0x40}));

    // Only a width: the height follows; only a height: the width follows.
    Answer w = run(picture(), false, 200, 0);
    EXPECT_EQ(w.value.at(1).asNumber(), 200);
    EXPECT_EQ(w.value.at(2).asNumber(), 150);
    Answer h = run(picture(), false, 0, 150);
    EXPECT_EQ(h.value.at(1).asNumber(), 200);
    EXPECT_EQ(h.value.at(2).asNumber(), 150);
}

TEST_F(WorkersTest, TwoHundredJobsAnsweredOnceEachOnTheLoopThread) {
    startPool();
    const Bytes png = picture(120, 90);
    std::map<int, int> answers;  // job -> calls
    std::set<std::thread::id> threads;
    std::vector<WorkerFunctions::Receiver> keep;
    // The asked width cycles through 60 to 63 with the job number, so an answer delivered to the
    // wrong receiver is likely to show a wrong width.
    for (int i = 0; i < 200; ++i) {
        keep.push_back(WorkerFunctions::receiver([&, i](WorkerFunctions::Answer& r) {
            ++answers[i];
            threads.insert(std::this_thread::get_id());
            EXPECT_EQ(r.value.size(), 3u);
            EXPECT_EQ(r.value.at(1).asNumber(), 60 + i % 4);
        }));
        WorkerFunctions::createBitmapFromByte(png, keep.back(), true, 60 + i % 4, 40);
    }
    EXPECT_EQ(WorkerFunctions::lastID, 200u);
    ASSERT_TRUE(stepUntil([&] { return answers.size() == 200; }, 20000));
    // Extra frames after the last answer, so that a job answered twice would be caught by the
    // counts.
    stepFrames(10);
    for (auto& [job, calls] : answers) EXPECT_EQ(calls, 1) << job;
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    // Each answered job has to leave the list of pending ones, or it would grow with every call.
    EXPECT_TRUE(WorkerFunctions::idList.empty());
    // Spread by the counter alone: 50 each.
    EXPECT_EQ(WorkerFunctions::repliesPerWorker, (std::vector<uint64_t>{50, 50, 50, 50}));
}

TEST_F(WorkersTest, CorruptPicturesGiveTheFailureTexts) {
    for (bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "workers" : "main thread");
        if (pool) {
            resetRun();
            platform::PlatformInfo::setApplicationDirectory(appDir);
            startPool();
        }
        Bytes corrupt = picture();
        // The damage leaves the first 40 bytes alone. A PNG's signature and header chunk take 33,
        // so the size can still be read and it is the decoding of the picture data that fails.
        corrupt.resize(corrupt.size() / 3);  // cut off mid-stream
        for (size_t i = 40; i < corrupt.size(); i += 97) corrupt[i] ^= 0x5A;

        Answer fromBytes = run(corrupt, false, 0, 0);
        ASSERT_EQ(fromBytes.value.size(), 1u);
        // The text begins with the source, which is null for bytes passed directly. For a file,
        // below, it is the path, even though the job was given a file address.
        EXPECT_TRUE(platform::startsWith(fromBytes.value.at(0).asString(), u"null was false . "));

        fs::path bad = root / "bad.png";
        writeAll(bad, std::string(corrupt.begin(), corrupt.end()));
        Answer fromFile;
        WorkerFunctions::createBitmapFromByte(platform::files::fileUrl(bad), into(fromFile));
        ASSERT_TRUE(stepUntil([&] { return fromFile.calls > 0; }));
        ASSERT_EQ(fromFile.value.size(), 1u);
        EXPECT_TRUE(platform::startsWith(fromFile.value.at(0).asString(),
                                         platform::files::toString(bad) + u" was true . "));

        Answer missing;
        // A file that can't be read fails before any decoding and has its own text.
        WorkerFunctions::createBitmapFromByte(platform::files::toString(root / "none.png"), into(missing));
        ASSERT_TRUE(stepUntil([&] { return missing.calls > 0; }));
        ASSERT_EQ(missing.value.size(), 1u);
        EXPECT_TRUE(platform::startsWith(
            missing.value.at(0).asString(),
            u"load byte error for image target " + platform::files::toString(root / "none.png") + u" : "));
    }
}

TEST_F(WorkersTest, OversizePicturesAreStopped) {
    // 10000 pixels; the 400 x 300 picture has 120000.
    BgWorker::maxDecodedPixels = 100 * 100;
    Answer big = run(picture(400, 300), false, 0, 0);
    ASSERT_EQ(big.value.size(), 1u);
    EXPECT_NE(big.value.at(0).asString().find(u" was false . "), String::npos);

    // A small picture asked for at a huge size is refused too.
    Answer huge = run(picture(20, 20), false, 5000, 0);
    // The source has only 400 pixels and passes, but a width of 5000 makes the height 5000 too.
    // The 25 million pixels of the result are over the limit, and this comes back with a different
    // text.
    ASSERT_EQ(huge.value.size(), 1u);
    EXPECT_TRUE(platform::startsWith(huge.value.at(0).asString(), u"Image loader on worker error : "));
}

TEST_F(WorkersTest, InProcessTimingAndCallIds) {
    // Before the pool runs (or without it) jobs run on the main thread at once.
    EXPECT_TRUE(WorkerFunctions::isDebugMode());
    Answer json;
    WorkerFunctions::JSONPars(u"{\"a\":[1,2]}", into(json));
    EXPECT_EQ(json.calls, 1);  // before JSONPars returned
    ASSERT_EQ(json.value.size(), 1u);
    EXPECT_EQ(json.value.at(0).get(u"a").at(1).asNumber(), 2);

    Answer bad;
    WorkerFunctions::JSONPars(u"{nope", into(bad));
    // Invalid JSON is told apart by a second entry, with null in the place of the parsed value.
    ASSERT_EQ(bad.value.size(), 2u);
    EXPECT_TRUE(bad.value.at(0).isNull());

    Answer pic;
    WorkerFunctions::createBitmapFromByte(picture(), into(pic));
    EXPECT_EQ(pic.calls, 0);  // a picture answers after the call, as on a worker
    ASSERT_TRUE(stepUntil([&] { return pic.calls > 0; }));
    // Two JSON jobs and one picture make three, although they were answered in different ways.
    EXPECT_EQ(WorkerFunctions::lastID, 3u);  // ids shared by every kind

    // removeFunction forgets only the earlier of two pending jobs.
    Answer twice;
    // One receiver used for two jobs, so two pending entries refer to the same function.
    auto r = into(twice);
    WorkerFunctions::createBitmapFromByte(picture(), r);
    WorkerFunctions::createBitmapFromByte(picture(), r);
    EXPECT_TRUE(WorkerFunctions::removeFunction(r));
    ASSERT_TRUE(stepUntil([&] { return twice.calls > 0; }));
    stepFrames(5);
    EXPECT_EQ(twice.calls, 1);
    // Both entries are gone by now, one removed and one answered, so there is nothing left to
    // forget.
    EXPECT_FALSE(WorkerFunctions::removeFunction(r));
}

TEST_F(WorkersTest, Base64JobsThroughTemporaryFiles) {
    for (bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "workers" : "main thread");
        if (pool) {
            resetRun();
            platform::PlatformInfo::setApplicationDirectory(appDir);
            startPool(2);
        }
        // Contains zero, bytes above 127 and a letter, so treating the data as text on the way
        // would damage it.
        Bytes data{0, 1, 2, 250, 255, 'x'};
        Answer encoded;
        WorkerFunctions::byteToBase64(data, into(encoded));
        ASSERT_TRUE(stepUntil([&] { return encoded.calls > 0; }));
        ASSERT_EQ(encoded.value.size(), 1u);
        EXPECT_EQ(encoded.value.at(0).asString(), platform::fromUtf8(platform::codec::base64Encode(data)));

        Answer decoded;
        WorkerFunctions::base64ToByte(encoded.value.at(0).asString(), into(decoded));
        ASSERT_TRUE(stepUntil([&] { return decoded.calls > 0; }));
        ASSERT_EQ(decoded.value.size(), 1u);
        // The answer is the path of a temporary file with the decoded bytes, not the bytes
        // themselves. The receiver has to delete it, as done below.
        fs::path out = platform::files::toPath(decoded.value.at(0).asString());
        EXPECT_EQ(readAll(out), std::string(data.begin(), data.end()));
        fs::remove(out);

        Answer notBase64;
        WorkerFunctions::base64ToByte(u"@@ not base64 @@", into(notBase64));
        ASSERT_TRUE(stepUntil([&] { return notBase64.calls > 0; }));
        ASSERT_EQ(notBase64.value.size(), 1u);
        // Only an answer holding a string is required for bad input.
        EXPECT_TRUE(notBase64.value.at(0).isString());
    }
    // A payload that is no text, and a message that is no request, still get answers.
    std::vector<platform::WorkerMessage> replies;
    // Uses the worker's message handling directly, with no pool. Replies come through the callback
    // while handleCommandMessage runs, so they can be counted without stepping frames.
    BgWorker runner([&](platform::WorkerMessage m) { replies.push_back(std::move(m)); });
    // A request is an array of job kind, call id and payload. The payload here is a number where
    // text is expected; the reply still carries the id 7, so the caller can be found.
    runner.handleCommandMessage(platform::WorkerMessage{
        platform::Value(platform::ValueArray{platform::Value(BgWorker::id_byteToBase64), platform::Value(7),
                                             platform::Value(3)}),
        {}});
    runner.handleCommandMessage(platform::WorkerMessage{platform::Value(u"junk"), {}});
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].value.at(0).asNumber(), 7);
    EXPECT_TRUE(replies[0].value.at(1).at(0).isNull());
    EXPECT_EQ(replies[1].value.at(1).size(), 1u);
}

TEST_F(WorkersTest, ThePoolStartsOnlyWhereItCan) {
    // No worker program file: a hint, and main-thread jobs for the rest of the run.
    writeAll(appDir / "Data" / "bgWork3.worker", "");
    {
        platform::TraceCapture log;
        WorkerFunctions::setUp();
        stepFrames(2);
        // Set as soon as the start is requested. The worker file is looked for only when the 100
        // ms have passed, and a failed check clears the flag again.
        EXPECT_TRUE(WorkerFunctions::activated);
        platform::Clock::advance(100);
        stepFrames(2);
        EXPECT_TRUE(log.contains(
            "Add the  bgWork4.worker  file from Data-sample folder on Orvessa to your Data folder"));
        EXPECT_TRUE(log.contains("Remove the old worker file bgWork3.worker from your Data folder"));
        EXPECT_FALSE(WorkerFunctions::activated);
        EXPECT_TRUE(WorkerFunctions::workers.empty());
        EXPECT_TRUE(WorkerFunctions::isDebugMode());
    }

    // A debugger runtime: the same.
    resetRun();
    platform::PlatformInfo::setApplicationDirectory(appDir);
    addWorkerFile();
    platform::PlatformInfo::setDebugger(true);
    WorkerFunctions::setUp();
    stepFrames(10);
    EXPECT_TRUE(WorkerFunctions::workers.empty());
    EXPECT_TRUE(WorkerFunctions::isDebugMode());

    // Off iOS the start waits for the storage permission, without asking for it.
    resetRun();
    platform::PlatformInfo::setApplicationDirectory(appDir);
    addWorkerFile();
    auto permission = std::make_shared<platform::TestStoragePermission>(platform::PermissionStatus::Unknown);
    platform::StoragePermission::setCurrent(permission);
    WorkerFunctions::setUp();
    stepFrames(10);
    // The pool only watches for the permission; asking the user is left to others.
    EXPECT_EQ(permission->requests, 0);
    EXPECT_TRUE(WorkerFunctions::workers.empty());
    // A job meanwhile is answered in-process.
    Answer early;
    WorkerFunctions::JSONPars(u"1", into(early));
    EXPECT_EQ(early.calls, 1);
    // The grant alone sets off the start; setUp isn't called again.
    permission->answer(platform::PermissionStatus::Granted);
    ASSERT_TRUE(stepUntil([] { return WorkerFunctions::isReady; }));
    EXPECT_EQ(WorkerFunctions::workers.size(), 4u);

    // Once ready, jobs go round the workers from index 1.
    std::vector<uint32_t> order;
    for (int i = 0; i < 6; ++i) {
        WorkerFunctions::JSONPars(u"[]", WorkerFunctions::receiver([](WorkerFunctions::Answer&) {}));
        // Read straight after each call, the counter modulo 4 is the index of the worker that just
        // got the job.
        order.push_back(WorkerFunctions::currentWorker % 4);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 0, 1, 2}));
}
