#pragma once
// The neighbouring services the shell starts (side menu, fades, swipes, pop-ups, viewer,
// sounds, page music, version check, store probes, workers) back to their start between tests.
#include "app/AnimData.h"
#include "app/Hints.h"
#include "app/MouseDrag.h"
#include "app/com/dravixapp/VersionController.h"
#include "app/contents/alert/Alert.h"
#include "app/contents/soundControll/ContentSoundManager.h"
#include "app/darkBox/DarkBox.h"
#include "app/nativeClasses/StoreProbes.h"
#include "app/popForm/PopMenu.h"
#include "app/sliderMenu/SliderManager.h"
#include "app/soundPlayer/SoundPlayer.h"
#include "app/wrokersJob/WorkerFunctions.h"

namespace shelltest {

inline void resetServices() {
    com::dravixapp::VersionController::resetForTests();
    contents::soundControll::ContentSoundManager::resetForTests();
    soundPlayer::SoundPlayer::resetForTests();
    darkBox::DarkBox::resetForTests();
    Hints::resetForTests();
    popForm::PopMenu::resetForTests();
    sliderMenu::SliderManager::resetForTests();
    MouseDrag::resetForTests();
    AnimData::resetForTests();
    nativeClasses::StoreProbes::resetForTests();
    wrokersJob::WorkerFunctions::resetForTests();
    contents::alert::Alert::resetForTests();
}

}  // namespace shelltest
