// The Windows console's interrupts: Ctrl+C, Ctrl+Break, the console window
// closed, the user logging off or the system shutting down. The system runs
// the handler on a thread of its own; it removes the noted temporary files,
// stops the program's other threads and ends the program at once, with the
// status Windows gives a program ended by Ctrl+C. A writer's temporary file is
// deleted by the system when its last handle closes, however the program
// ends; what is noted here is the moment at commit when it is kept and not
// yet in the target's place.
#include "core/base/interrupt_cleanup.h"

#include <atomic>
#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "core/base/file_io.h"
#include "core/base/file_io_system.h"

namespace karvelo {
namespace {

void removeIfStillNoted(const interrupt_cleanup::Slot& slot) {
    const std::string path(slot.path);
    if (fileIdentity(path) != FileIdentity{slot.volume, slot.index}) return;
    DeleteFileW(sys::pathFromUtf8(path).c_str());
}

// Suspends every thread of the program but the calling one, each known to
// have stopped before the next: a thread is ended by TerminateProcess
// wherever it happens to be, and under Wine one ended while it held a lock of
// the system's own (its memory map's) leaves the ending thread waiting for
// that lock for ever. A suspended thread stops only outside such a lock.
// Nothing here allocates: a stopped thread may hold the heap's lock.
void stopOtherThreads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    const DWORD process = GetCurrentProcessId();
    const DWORD self = GetCurrentThreadId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
        const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        // SuspendThread only asks; asking for the thread's registers waits
        // until it has stopped.
        if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
            CONTEXT context{};
            context.ContextFlags = CONTEXT_CONTROL;
            GetThreadContext(thread, &context);
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
}

// Set by the first interrupt's handler. Two handlers stopping each other's
// threads at once would leave no thread running.
std::atomic<bool> ending{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // A later interrupt waits for the first to end the program.
            if (ending.exchange(true)) {
                Sleep(INFINITE);
                return TRUE;
            }
            interrupt_cleanup::removeNoted(removeIfStillNoted);
            stopOtherThreads();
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
