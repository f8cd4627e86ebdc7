#pragma once
// The stopwatch page: counts whole seconds from 0 as h:m:s, started and stopped by the user;
// seven presets start a fresh count with an alarm (5, 10, 15, 20, 30 s, 1 or 2 min) that stops
// the count and plays the alarm clip. One stopwatch runs at a time: a new page takes it over.
//
// Artwork parts: "text2" and "flag" (text fields), "timerStart", "stop_mc", "comment", "alarm"
// (clips) and the preset buttons "time5" .. "time30", "min1", "min2". A missing part is skipped.
#include <memory>

#include "platform/display/Clip.h"
#include "platform/display/TextField.h"
#include "platform/system/Timer.h"

namespace classFolder {

class counter : public platform::Clip {
  public:
    // No count reaches it.
    static constexpr int OFF = -1;

    counter() = default;
    ~counter() override;
    void onConstructed() override;

    void startTimer();
    void stopTimer();
    // A preset: sets its alarm and starts afresh.
    void setSecondsAlarm(int seconds);
    void setMinutesAlarm(int minutes);

    // State, for tests.
    static int Alarm();
    static int Alarmmin();
    static bool running();
    // The stopwatch page now holding the count, if any.
    static counter* current();

  private:
    void tick();
    void show(platform::DisplayObject* part, bool visible);
    void showPresets();

    std::shared_ptr<platform::TextField> text2_, flag_;
    std::shared_ptr<platform::Clip> timerStart_, stop_, comment_, alarm_;
    std::vector<std::shared_ptr<platform::DisplayObject>> secondPresets_;
    platform::ListenerHandle removed_;
};

}  // namespace classFolder
