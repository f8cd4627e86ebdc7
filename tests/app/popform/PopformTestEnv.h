#pragma once
// Each test is a fresh run on the headless host (768 x 1366, surface pixels = design units, a
// virtual clock) with the pop-up window of popform.xml on the stage.
#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include <filesystem>
#include <memory>
#include <string>

#include "app/DevicePrefrence.h"
#include "app/FarsiInputCorrection.h"
#include "app/Hints.h"
#include "app/Obj.h"
#include "app/PopMenu1.h"
#include "app/ScrollDX.h"
#include "app/contents/Contents.h"
#include "app/popForm/PopButton.h"
#include "app/popForm/PopField.h"
#include "app/popForm/PopMenuContenDisplay.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/stageManager/StageManager.h"
#include "platform/artwork/Artwork.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/system/TextInputView.h"
#include "tests/platform/text/TextTestFont.h"

class PopformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("popform");
        ASSERT_FALSE(root.empty());
        platform::files::setDataDirectory(root / "data");
        texttest::registerTestFont();
        resetRun();
        host = std::make_unique<platform::HeadlessHost>(768, 1366);
        stageManager::StageManager::setUp(host->stagePtr());
        auto art =
            platform::Artwork::load(std::string(VELANDRA_SOURCE_DIR) + "/tests/app/popform/popform.xml");
        platform::Artwork::setCurrent(art);
        document = std::dynamic_pointer_cast<platform::Container>(art->createDocument());
        ASSERT_TRUE(document);
        host->stage().addChild(document);
        host->step();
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
        Hints::resetForTests();
        FarsiInputCorrection::resetForTests();
        platform::ScriptedTextInputView::forgetMade();
        sliderMenu::SliderManager::resetForTests();
        ScrollDX::ScrollEffect = false;
        stageManager::StageManager::resetForTests();
        Obj::resetForTests();
        DevicePrefrence::resetForTests();
        contents::Contents::langEnabled = false;
        contents::Contents::langTexts = nullptr;
        platform::Artwork::setCurrent(nullptr);
        testrun::resetPlatform();
    }

    PopMenu1& window() { return *PopMenu1::ME(); }
    popForm::PopMenuContenDisplay& body() { return *window().body(); }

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

    // The native view of an editor.
    static std::shared_ptr<platform::ScriptedTextInputView> nativeOf(const FarsiInputCorrection& e) {
        return std::dynamic_pointer_cast<platform::ScriptedTextInputView>(e.nativeView());
    }

    std::filesystem::path root;
    std::unique_ptr<platform::HeadlessHost> host;
    std::shared_ptr<platform::Container> document;
};
