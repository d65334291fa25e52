// Waiting on the GUI thread for a short time that the system's timers would
// round up: Windows' window timers tick every 10-16 ms, so a 1 ms pause made
// of one would take fifteen times as long. One file per system (CMake picks it).
#pragma once

#include <chrono>

namespace karvelo {

// Waits until `time` has passed or the window system may have an event for
// this thread, whichever comes first; the caller handles the events and asks
// again for what is left. Never returns before `time` unless an event may wait.
void waitForEventsOrTime(std::chrono::nanoseconds time);

}  // namespace karvelo
