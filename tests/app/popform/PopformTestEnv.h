#pragma once
// Each test is a fresh run on the headless host (768 x 1366, surface pixels = design units, a
// virtual clock) with the pop-up window of popform.xml on the stage.
#include "tests/support/AppTestEnv.h"

#include <memory>

#include "app/FarsiInputCorrection.h"
#include "app/PopMenu1.h"
#include "app/popForm/PopButton.h"
#include "app/popForm/PopField.h"
#include "app/popForm/PopMenuContenDisplay.h"
#include "platform/system/TextInputView.h"

class PopformTest : public AppTest {
  protected:
    PopformTest() : AppTest("popform") {}

    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        loadDocument("tests/app/popform/popform.xml");
    }

    PopMenu1& window() { return *PopMenu1::ME(); }
    popForm::PopMenuContenDisplay& body() { return *window().body(); }

    // The native view of an editor.
    static std::shared_ptr<platform::ScriptedTextInputView> nativeOf(const FarsiInputCorrection& e) {
        return std::dynamic_pointer_cast<platform::ScriptedTextInputView>(e.nativeView());
    }
};
