// The Windows console's interrupts: Ctrl+C, Ctrl+Break, the console window
// closed, the user logging off or the system shutting down. The system runs
// the handler on a thread of its own; it removes the noted temporary files and
// ends the program at once, with the status Windows gives a program ended by
// Ctrl+C. A writer's temporary file is
// deleted by the system when its last handle closes, however the program
// ends; what is noted here is the moment at commit when it is kept and not
// yet in the target's place.
#include "core/base/interrupt_cleanup.h"

#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/base/file_io.h"
#include "core/base/file_io_system.h"

namespace karvelo {
namespace {

void removeIfStillNoted(const interrupt_cleanup::Slot& slot) {
    const std::string path(slot.path);
    if (fileIdentity(path) != FileIdentity{slot.volume, slot.index}) return;
    DeleteFileW(sys::pathFromUtf8(path).c_str());
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            interrupt_cleanup::removeNoted(removeIfStillNoted);
            // Ended here, as the signal ends a POSIX program: the system's
            // own handler would call ExitProcess on this thread, whose
            // clean-up flushes the C runtime's streams and so waits forever
            // for a stream the interrupted thread was writing.
            TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void removeTemporaryFilesOnInterrupt() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

}  // namespace karvelo
