#pragma once
// Each test is a fresh headless run (a design stage on a device surface of its own size, a
// virtual clock) with the players' class state, the extensions and the device facts back at
// their start. place() puts a container of the app on the stage at a design rectangle.
#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include <filesystem>
#include <memory>
#include <string>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/nativeClasses/pdfReader/NexaroPDFReader.h"
#include "app/nativeClasses/player/NexaroMediaPlayer.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/system/ApplicationDescriptor.h"
#include "platform/system/PlatformInfo.h"

class PlayersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("players");
        ASSERT_FALSE(root.empty());
        platform::files::setDataDirectory(root / "data");
        resetRun();
    }
    void TearDown() override {
        stageChildren();
        resetRun();
        host.reset();
        platform::files::setDataDirectory({});
        std::filesystem::remove_all(root);
    }

    static void resetRun() {
        nativeClasses::player::NexaroMediaPlayer::resetForTests();
        nativeClasses::pdfReader::NexaroPDFReader::resetForTests();
        stageManager::StageManager::resetForTests();
        Obj::resetForTests();
        DevicePrefrence::resetForTests();
        testrun::resetPlatform();
        descriptor(false);
    }

    // An application descriptor, with a portrait aspect ratio or none, and extra text inside
    // its root element.
    static void descriptor(bool portrait, const std::string& extra = {}) {
        std::string xml =
            "<application xmlns=\"urn:velandra:application:1\"><id>com.example.app</id>"
            "<name>App</name><versionNumber>1.0.0</versionNumber><initialWindow>";
        if (portrait) xml += "<aspectRatio>portrait</aspectRatio>";
        xml += "</initialWindow>" + extra + "</application>";
        auto d = platform::ApplicationDescriptor::parse(xml);
        ASSERT_TRUE(d) << platform::toUtf8(d.error());
        platform::ApplicationDescriptor::setCurrent(std::move(*d));
        DevicePrefrence::resetForTests();
    }

    // A design stage of w x h shown on a screen of sw x sh pixels.
    void stageOf(double w, double h, int sw, int sh) {
        host = std::make_unique<platform::HeadlessHost>(w, h, sw, sh);
        host->stage().fullScreenWidth = sw;
        host->stage().fullScreenHeight = sh;
    }

    template <class T>
    std::shared_ptr<T> place(std::shared_ptr<T> obj, double x, double y) {
        obj->setX(x);
        obj->setY(y);
        host->stage().addChild(obj);
        return obj;
    }

    // A mouse-enabled cover over the stage (a pop-up, say).
    std::shared_ptr<platform::Container> cover() {
        auto c = platform::Container::create();
        c->graphics().beginFill(0x000000, 0.5);
        c->graphics().drawRect(0, 0, host->stage().stageWidth(), host->stage().stageHeight());
        c->graphics().endFill();
        host->stage().addChild(c);
        return c;
    }

    void stageChildren() {
        if (host) host->stage().removeChildren();
    }
    void frames(int n = 1) { host->step(n); }
    // Steps whole frames until at least ms of virtual time have passed.
    void wait(double ms) {
        const double until = platform::Clock::now() + ms;
        while (platform::Clock::now() < until) host->step();
    }

    std::filesystem::path root;
    std::unique_ptr<platform::HeadlessHost> host;
};
