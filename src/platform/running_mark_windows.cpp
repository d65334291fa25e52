#include "platform/running_mark.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace karvelo {

// KARVELO_RUNNING_MUTEX comes from CMake, which gives the installer the same.
// Every running Karvelo holds a handle: the mutex exists until the last one
// ends, and nobody ever waits on it. Where it cannot be had (another user's
// Karvelo made it and keeps it closed to this one), the program runs all the
// same, marked by that one's handle while it runs.
RunningMark::RunningMark() : handle_(CreateMutexW(nullptr, FALSE, L"Global\\" KARVELO_RUNNING_MUTEX)) {}

RunningMark::~RunningMark() {
    if (handle_) CloseHandle(handle_);
}

}  // namespace karvelo
