#pragma once
// Each test is a fresh run on the headless host (768 x 1366, surface pixels = design units, a
// virtual clock) with every service of the pop-ups back at its start. world() builds the test
// artwork: a document holding the pop-up window, the media viewer and a side-menu clip.
#include "tests/support/AppTestEnv.h"

#include "app/PopMenu1.h"
#include "app/popForm/PopMenuContenDisplay.h"
#include "platform/media/SoundMixer.h"
#include "platform/system/Clock.h"

class PopupsTest : public AppTest {
  protected:
    PopupsTest() : AppTest("popups") {}

    // The test artwork's document on the stage, screen fitting set up first.
    void world() { loadDocument("tests/app/popups/popups.xml"); }

    PopMenu1& window() { return *PopMenu1::ME(); }
    popForm::PopMenuContenDisplay& body() { return *window().body(); }
};
