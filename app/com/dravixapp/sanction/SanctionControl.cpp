/*
 * Judges from the device's present UTC offset whether the user counts as foreign, after a debug
 * override and a test of the system.
 */
#include "app/com/dravixapp/sanction/SanctionControl.h"

#include <ctime>

#include "platform/system/PlatformInfo.h"

namespace com::dravixapp::sanction {

int SanctionControl::timezoneOffset() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds east of UTC, so 12600 gives -210.
    return static_cast<int>(-local.tm_gmtoff / 60);
}

bool SanctionControl::isForeign() {
    if (forceToBeForeingDebug) return true;
    bool applies = allSystems_ || platform::PlatformInfo::isIOS();
    if (!applies) return false;
    int offset = timezoneOffset();
    return offset != -210 && offset != -270;
}

void SanctionControl::activateSanctionForAllOSs(bool status) {
    allSystems_ = status;
}

}  // namespace com::dravixapp::sanction
