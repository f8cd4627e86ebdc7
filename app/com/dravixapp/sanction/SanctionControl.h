#pragma once
// Whether the user counts as foreign, judged by the device's time zone: outside Iran's
// UTC+03:30 and UTC+04:30. Only iOS devices are tested unless the test is switched on for
// every system.
namespace com::dravixapp::sanction {

class SanctionControl {
  public:
    static inline bool forceToBeForeingDebug = false;

    static bool isForeign();
    static void activateSanctionForAllOSs(bool status = true);

    // Minutes of UTC minus local time, now (UTC+03:30 gives -210).
    static int timezoneOffset();

  private:
    static inline bool allSystems_ = false;
};

}  // namespace com::dravixapp::sanction
