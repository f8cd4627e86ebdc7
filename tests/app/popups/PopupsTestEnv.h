#pragma once
// Each test is a fresh run on the headless host (768 x 1366, surface pixels = design units, a
// virtual clock) with every service of the pop-ups back at its start. world() builds the test
// artwork: a document holding the pop-up window, the media viewer and a side-menu clip.
#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AnimData.h"
#include "app/DevicePrefrence.h"
#include "app/Hints.h"
#include "app/MouseDrag.h"
#include "app/Obj.h"
#include "app/PopMenu1.h"
#include "app/ScrollDX.h"
#include "app/VideoManaerAsist.h"
#include "app/contents/Contents.h"
#include "app/darkBox/DarkBox.h"
#include "app/popForm/PopMenuContenDisplay.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/soundPlayer/SoundPlayer.h"
#include "app/stageManager/StageManager.h"
#include "platform/artwork/Artwork.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/SoundMixer.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/Application.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/NativeExtensions.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/Timer.h"
#include "tests/platform/text/TextTestFont.h"

class PopupsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("popups");
        ASSERT_FALSE(root.empty());
        platform::files::setDataDirectory(root / "data");
        texttest::registerTestFont();
        resetRun();
        host = std::make_unique<platform::HeadlessHost>(768, 1366);
    }
    void TearDown() override {
        document.reset();
        resetRun();
        host.reset();
        platform::files::setDataDirectory({});
        std::filesystem::remove_all(root);
    }

    static void resetRun() {
        popForm::PopMenu::resetForTests();
        popForm::PopMenuContenDisplay::resetForTests();
        darkBox::DarkBox::resetForTests();
        Hints::resetForTests();
        sliderMenu::SliderManager::resetForTests();
        MouseDrag::resetForTests();
        AnimData::resetForTests();
        soundPlayer::SoundPlayer::resetForTests();
        VideoManaerAsist::resetForTests();
        ScrollDX::ScrollEffect = false;
        stageManager::StageManager::resetForTests();
        Obj::resetForTests();
        DevicePrefrence::resetForTests();
        contents::Contents::langEnabled = false;
        contents::Contents::langTexts = nullptr;
        platform::Artwork::setCurrent(nullptr);
        testrun::resetPlatform();
    }

    // The test artwork's document on the stage, screen fitting set up first.
    void world() {
        stageManager::StageManager::setUp(host->stagePtr());
        auto art = platform::Artwork::load(std::string(VELANDRA_SOURCE_DIR) + "/tests/app/popups/popups.xml");
        platform::Artwork::setCurrent(art);
        document = std::dynamic_pointer_cast<platform::Container>(art->createDocument());
        ASSERT_TRUE(document);
        host->stage().addChild(document);
        host->step();
    }

    PopMenu1& window() { return *PopMenu1::ME(); }
    popForm::PopMenuContenDisplay& body() { return *window().body(); }

    // Presses, moves and releases in stage units (= surface pixels here), one frame each.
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
    void tapObject(const platform::DisplayObject& o) {
        auto b = o.getBounds(&host->stage());
        host->tapAt(b.x + b.width / 2, b.y + b.height / 2);
        host->step();
    }
    void key(uint32_t code) {
        host->key(code);
        host->step();
    }
    void frames(int n) { host->step(n); }

    std::filesystem::path root;
    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<platform::Container> document;
};
