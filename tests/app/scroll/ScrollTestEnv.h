#pragma once
// Each test is a fresh run on the headless host (768 x 1366, surface pixels = design units, a
// virtual clock) with the touch controls back at their start.
#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include <filesystem>
#include <memory>
#include <string>

#include "app/AnimData.h"
#include "app/MouseDrag.h"
#include "app/Obj.h"
#include "app/ScrollDX.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/stageManager/StageManager.h"
#include "platform/artwork/Artwork.h"
#include "platform/display/Clip.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/storage/Files.h"

class ScrollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("scroll");
        ASSERT_FALSE(root.empty());
        platform::files::setDataDirectory(root / "data");
        resetRun();
        host = std::make_unique<platform::HeadlessHost>(width, height);
    }
    void TearDown() override {
        resetRun();
        host.reset();
        platform::files::setDataDirectory({});
        std::filesystem::remove_all(root);
    }

    static void resetRun() {
        sliderMenu::SliderManager::resetForTests();
        MouseDrag::resetForTests();
        AnimData::resetForTests();
        ScrollDX::ScrollEffect = false;
        stageManager::StageManager::resetForTests();
        Obj::resetForTests();
        platform::Artwork::setCurrent(nullptr);
        testrun::resetPlatform();
    }

    // The app's own artwork (Data/velandra.xml and the files it includes).
    static std::shared_ptr<platform::Artwork> appArtwork() {
        return platform::Artwork::load(std::string(VELANDRA_SOURCE_DIR) + "/Data/velandra.xml");
    }

    static std::shared_ptr<platform::Clip> framedClip(int frames) {
        auto t = std::make_shared<platform::Timeline>();
        t->totalFrames = frames;
        auto c = platform::Clip::create();
        c->setTimeline(t);
        return c;
    }

    // Input in stage units (= surface pixels here), one frame each.
    void press(double x, double y) {
        host->pointerDown(x, y);
        host->step();
    }
    void move(double x, double y) {
        host->pointerMove(x, y);
        host->step();
    }
    void release(double x, double y) {
        host->pointerUp(x, y);
        host->step();
    }
    void frames(int n) { host->step(n); }

    double width = 768, height = 1366;
    std::filesystem::path root;
    std::unique_ptr<platform::HeadlessHost> host;
};
