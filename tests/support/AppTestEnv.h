#pragma once
// A fresh run on the headless host for the tests of the touch controls and pop-ups: a data
// folder of its own, a surface of width x height pixels (= design units, 768 x 1366 unless a
// test says otherwise), a virtual clock, and every class-level service of the controls and the
// pop-ups back at its start before and after each test. Input helpers step one frame each.
#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AnimData.h"
#include "app/DevicePrefrence.h"
#include "app/FarsiInputCorrection.h"
#include "app/Hints.h"
#include "app/MouseDrag.h"
#include "app/Obj.h"
#include "app/PopMenu1.h"
#include "app/ScrollDX.h"
#include "app/VideoManaerAsist.h"
#include "app/contents/Contents.h"
#include "app/darkBox/DarkBox.h"
#include "app/popForm/PopButton.h"
#include "app/popForm/PopMenu.h"
#include "app/popForm/PopMenuContenDisplay.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/soundPlayer/SoundPlayer.h"
#include "app/stageManager/StageManager.h"
#include "platform/artwork/Artwork.h"
#include "platform/display/Container.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/system/TextInputView.h"
#include "tests/platform/text/TextTestFont.h"

class AppTest : public ::testing::Test {
  protected:
    // area names the run's temporary folder; the fixed-width test font is there for tests
    // that measure text.
    explicit AppTest(std::string area, bool testFont = true) : area_(std::move(area)), testFont_(testFont) {}

    void SetUp() override {
        root = testrun::makeFolder(area_);
        ASSERT_FALSE(root.empty());
        platform::files::setDataDirectory(root / "data");
        if (testFont_) texttest::registerTestFont();
        resetRun();
        host = std::make_unique<platform::HeadlessHost>(width, height);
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
        PopMenu1::makeHeightDynamic(0, 1024);
        popForm::PopButton::backTitles.clear();
        darkBox::DarkBox::resetForTests();
        Hints::resetForTests();
        FarsiInputCorrection::resetForTests();
        platform::ScriptedTextInputView::forgetMade();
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

    // The document of an artwork file (a path under the source tree) on the stage, screen
    // fitting set up first, and one frame run.
    void loadDocument(const std::string& artwork) {
        stageManager::StageManager::setUp(host->stagePtr());
        auto art = platform::Artwork::load(std::string(VELANDRA_SOURCE_DIR) + "/" + artwork);
        platform::Artwork::setCurrent(art);
        document = std::dynamic_pointer_cast<platform::Container>(art ? art->createDocument() : nullptr);
        ASSERT_TRUE(document);
        host->stage().addChild(document);
        host->step();
    }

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
    // A tap at the middle of the object's bounds on the stage.
    void tapObject(const platform::DisplayObject& o) {
        auto b = o.getBounds(&host->stage());
        host->tapAt(b.x + b.width / 2, b.y + b.height / 2);
        host->step();
    }
    void key(uint32_t code, uint32_t charCode = 0) {
        host->key(code, charCode);
        host->step();
    }
    void frames(int n) { host->step(n); }

    // A filled rectangle of w x h from (0, 0).
    static std::shared_ptr<platform::Container> box(double w, double h, uint32_t colour = 0x336699) {
        auto c = platform::Container::create();
        c->graphics().beginFill(colour);
        c->graphics().drawRect(0, 0, w, h);
        c->graphics().endFill();
        return c;
    }

    double width = 768, height = 1366;
    std::filesystem::path root;
    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<platform::Container> document;

  private:
    std::string area_;
    bool testFont_;
};
