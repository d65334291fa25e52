#include "platform/event_wait.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace karvelo {
namespace {

// A waitable timer of the system's finest resolution (Windows 10 1803 and
// later), or an ordinary one elsewhere, made once for the GUI thread.
HANDLE pauseTimer() {
    static const HANDLE timer = [] {
        HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (!made) made = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        return made;
    }();
    return timer;
}

}  // namespace

void waitForEventsOrTime(std::chrono::nanoseconds time) {
    // Due times count in 100 ns steps; a negative one is relative to now.
    LARGE_INTEGER due;
    due.QuadPart = -std::max<LONGLONG>(1, static_cast<LONGLONG>(time.count() / 100));
    const HANDLE timer = pauseTimer();
    if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        // Wakes at the due time, or at once when input or a message arrives
        // (Qt's posted events included): the caller handles it and waits again.
        MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        CancelWaitableTimer(timer);
        return;
    }
    const auto ms = static_cast<DWORD>(std::max<long long>(1, time.count() / 1'000'000));
    MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

}  // namespace karvelo
