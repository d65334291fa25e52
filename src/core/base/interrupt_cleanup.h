// The temporary files an interrupted program must not leave behind. A
// writer's temporary file has no name at all where the system makes one
// without (Linux), or goes when its last handle closes (Windows), so that even
// a kill leaves nothing; a named one, and the moment at commit when the new
// file has a name beside the target's, are noted here, where the program's
// interrupt handlers find them and remove them before the program ends. The
// handlers are in interrupt_cleanup_posix.cpp and interrupt_cleanup_windows.cpp,
// one per system.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace karvelo {

struct FileIdentity;  // file_io.h

// Installs, once a program, the handlers that remove the temporary files of
// the writers open when the program is interrupted: on POSIX SIGINT, SIGTERM
// and SIGHUP, each then ending the program as the signal would have (a
// signal the program was started to ignore, as nohup does, stays ignored);
// on Windows Ctrl+C, Ctrl+Break and the console's closing, after which the
// system's own handler ends the program. Each program calls it at start.
void removeTemporaryFilesOnInterrupt();

// One temporary file's name, noted while the writer holds it: a handler
// removes the file at that name only while it is still the file noted there
// (its identity), so that a name someone else took meanwhile is left alone.
class InterruptCleanup {
public:
    InterruptCleanup() = default;
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;
    ~InterruptCleanup() { forget(); }

    // Notes `path`, the name that the file of `identity` has or is about to
    // get, in place of what was noted before. A path too long for the fixed
    // room kept for the handlers, or more files at once than it holds, go
    // unnoted: such a file is then removed by the writer, but not by an
    // interruption.
    void note(const std::string& path, const FileIdentity& identity);
    // Forgets the name (the file was renamed or removed).
    void forget();

private:
    int slot_ = -1;
};

namespace interrupt_cleanup {

// The room the handlers read, in memory of fixed place and size: a handler
// may run on any thread at any moment, where it may neither allocate nor
// lock. Each slot's state says who may touch its path.
enum SlotState : int {
    kFree = 0,     // no one's
    kFilling = 1,  // a writer is writing its path
    kNoted = 2,    // a handler may take it
    kTaken = 3,    // a handler is removing its file; never reused, the program is ending
};

constexpr std::size_t kSlots = 16;
constexpr std::size_t kPathRoom = 4096;

struct Slot {
    std::atomic<int> state{kFree};
    std::uint64_t volume = 0;  // the noted file's FileIdentity
    std::uint64_t index = 0;
    char path[kPathRoom];  // UTF-8, ending in a zero byte
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may use only lock-free atomics");

// Calls `remove` for every noted slot, each taken first; from a handler.
// Slots another handler has taken are removed again, which finds them gone
// or removes what that handler had not yet.
void removeNoted(void (*remove)(const Slot&));

}  // namespace interrupt_cleanup

}  // namespace karvelo
