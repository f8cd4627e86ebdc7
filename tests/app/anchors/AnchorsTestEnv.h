#pragma once
// Each test is a fresh run on the headless host: its own storage folder, the desktop's facts,
// a virtual clock, no timers or listeners left over, the test font, no native-view factory
// (so native views are the scripted ones) and the editors' switches at their defaults.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/TestRun.h"

#include "app/DevicePrefrence.h"
#include "app/FarsiInputCorrection.h"
#include "app/Obj.h"
#include "app/UnicodeStatic.h"
#include "app/stageManager/StageManager.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/storage/PersistentObject.h"
#include "platform/system/Application.h"
#include "platform/system/Clipboard.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"
#include "platform/system/PlatformInfo.h"
#include "platform/system/TextInputView.h"
#include "platform/system/Timer.h"
#include "tests/platform/text/TextTestFont.h"

class AnchorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = testrun::makeFolder("anchors");
        ASSERT_FALSE(root.empty());
        platform::files::setDataDirectory(root / "data");
        texttest::registerTestFont();
        resetRun();
        UnicodeStatic::setID(u"unicodTextTemp");
    }
    void TearDown() override {
        host.reset();
        resetRun();
        UnicodeStatic::tempStrings = nullptr;
        platform::files::setDataDirectory({});
        std::filesystem::remove_all(root);
    }

    static void resetRun() {
        stageManager::StageManager::resetForTests();
        Obj::resetForTests();
        DevicePrefrence::resetForTests();
        testrun::resetPlatform();
        platform::Clipboard::reset();
        platform::TextInputView::setFactory(nullptr);
        platform::ScriptedTextInputView::forgetMade();
        FarsiInputCorrection::resetForTests();
        UnicodeStatic::deactiveConvertor = false;
        UnicodeStatic::detectArabicScript = false;
    }

    // A design stage of 400 x 600 on a surface of w x h pixels (also the full screen).
    platform::Stage& start(int w = 400, int h = 600,
                           platform::PlatformKind kind = platform::PlatformKind::Desktop) {
        platform::PlatformInfo::setKind(kind);
        host = std::make_unique<platform::HeadlessHost>(400, 600, w, h);
        return host->stage();
    }

    std::filesystem::path root;
    std::unique_ptr<platform::HeadlessHost> host;
};
