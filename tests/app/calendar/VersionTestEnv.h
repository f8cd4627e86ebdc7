/*
 * Gives each test a clean run of the app and a live HTTP server for it to ask. SetUp moves storage
 * to a new folder before it resets the run, then sets the descriptor and the stage and starts the
 * server; TearDown stops the server first and deletes the folder last. The server answers on its
 * own thread, so its handler, setReply and requestCount share one mutex. The test's thread drives
 * the app by stepping the frame loop in stepUntil until the awaited result shows.
 */
#pragma once
// A fresh run for the version check: its own storage folder, a descriptor with the given id and
// version, a stage on the frame loop, the virtual clock, recorded alert boxes and opened
// addresses, and a real version endpoint on 127.0.0.1 whose answer the test sets.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include "app/DevicePrefrence.h"
#include "app/com/dravixapp/VersionController.h"
#include "app/contents/Contents.h"
#include "app/contents/alert/Alert.h"
#include "platform/display/Stage.h"
#include "platform/net/HttpRequest.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/AlertBox.h"
#include "platform/system/Application.h"
#include "platform/system/ApplicationDescriptor.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"
#include "platform/system/UrlOpener.h"

class VersionEnvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("version");
        ASSERT_FALSE(root.empty());
        platform::files::setDataDirectory(root / "data");
        resetRun();
        useDescriptor("org.sample.app", "1.4.0");
        stage = platform::Stage::create(800, 600);
        platform::FrameLoop::instance().setStage(stage);
        startServer();
    }
    // Stopping the server joins its thread, so no handler can touch the members while the rest is
    // taken down. Storage is pointed away from the folder before the folder goes.
    void TearDown() override {
        stopServer();
        resetRun();
        platform::files::setDataDirectory({});
        std::filesystem::remove_all(root);
    }

    // Runs at both ends of a test, so nothing static leaks in or out. Recording is switched on
    // after each reset because the tests read recorded().
    static void resetRun() {
        com::dravixapp::VersionController::resetForTests();
        contents::alert::Alert::resetForTests();
        DevicePrefrence::resetForTests();
        testrun::resetPlatform();
        platform::AlertBox::reset();
        platform::AlertBox::setRecording(true);
        platform::UrlOpener::reset();
        platform::UrlOpener::setRecording(true);
        platform::UrlOpener::clearRecorded();
        platform::HttpRequest::resetTransport();
    }

    // The next run of the app on the same storage folder.
    static void restart() {
        // Unlike resetRun, this leaves the descriptor, the stage and the server as they are, so a
        // test can go on with the same endpoint and its stored answer.
        com::dravixapp::VersionController::resetForTests();
        platform::PersistentObject::closeAll();
        platform::AlertBox::clearRecorded();
        platform::UrlOpener::clearRecorded();
    }

    // The id and version are pasted into the XML as they are; they must not hold markup
    // characters.
    static void useDescriptor(const std::string& id, const std::string& version) {
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<application xmlns=\"urn:velandra:application:1\">\n  <id>" +
            id + "</id>\n  <name>Sample</name>\n  <versionNumber>" + version +
            "</versionNumber>\n</application>\n";
        auto d = platform::ApplicationDescriptor::parse(xml);
        ASSERT_TRUE(d.has_value());
        platform::ApplicationDescriptor::setCurrent(*d);
    }

    // The text is pasted in unescaped, so a caller that wants "<" in the message passes "&lt;".
    // The Android address is the third argument, although the iOS one is written first.
    static std::string answer(const std::string& id, const std::string& text = "Please update ID now",
                              const std::string& android = "https://store.example/app",
                              const std::string& ios = "https://apps.example/id1") {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><version><id>" + id + "</id><url_ios>" + ios +
               "</url_ios><url_android>" + android + "</url_android><text>" + text + "</text></version>";
    }

    void startServer() {
        server = std::make_unique<httplib::Server>();
        // One request a connection, so stopping never waits for an idle keep-alive client.
        server->set_keep_alive_max_count(1);
        server->Post("/version", [this](const httplib::Request& req, httplib::Response& res) {
            // Runs on the server's thread, while the test may be changing the reply.
            std::lock_guard<std::mutex> lock(mutex);
            ++requests;
            lastBody = req.body;
            lastContentType = req.get_header_value("Content-Type");
            res.status = replyStatus;
            res.set_content(reply, "text/xml; charset=utf-8");
        });
        // The system picks a free port, and binding before the thread starts means the number is
        // known when the endpoint is built.
        port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        // Listening blocks until stop() is called, hence the thread of its own.
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        endpoint = platform::S("http://127.0.0.1:" + std::to_string(port) + "/version");
    }
    // May run twice: tests that go offline call it themselves and TearDown calls it again. The
    // join comes before the reset because the thread still uses the server object.
    void stopServer() {
        if (!server) return;
        server->stop();
        if (thread.joinable()) thread.join();
        server.reset();
    }
    // Can be called while the server runs; it holds for every request handled from then on.
    void setReply(std::string body, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(body);
        replyStatus = status;
    }
    int requestCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

    // Each frame waits for the version request and the worker reading its answer.
    template <class Pred>
    static bool stepUntil(Pred done, int maxSteps = 2000) {
        for (int i = 0; i < maxSteps; ++i) {
            if (done()) return true;
            platform::FrameLoop::instance().step();
        }
        // Looks once more, since the last step may have brought the result. A timeout only returns
        // false, so the caller has to check it.
        return done();
    }

    std::filesystem::path root;
    std::shared_ptr<platform::Stage> stage;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    platform::String endpoint;
    std::mutex mutex;
    std::string reply;
    int replyStatus = 200;
    int requests = 0;
    std::string lastBody, lastContentType;
};
