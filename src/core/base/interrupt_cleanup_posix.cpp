// The POSIX interrupt handler: SIGINT (Ctrl+C), SIGTERM (kill, a shutdown)
// and SIGHUP (the terminal closed) remove the noted temporary files, then end
// the program by the signal itself, so that its exit status says which.
// Only async-signal-safe calls here: stat, unlink, sigaction, raise.
#include "core/base/interrupt_cleanup.h"

#include <cerrno>
#include <cstdint>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karvelo {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void removeIfStillNoted(const interrupt_cleanup::Slot& slot) {
    struct stat status {};
    if (::lstat(slot.path, &status) != 0) return;
    if (static_cast<std::uint64_t>(status.st_dev) != slot.volume ||
        static_cast<std::uint64_t>(status.st_ino) != slot.index)
        return;
    ::unlink(slot.path);
}

extern "C" void onInterrupt(int signal) {
    const int savedErrno = errno;
    interrupt_cleanup::removeNoted(removeIfStillNoted);
    // The signal is held back while its handler runs: raised again, it ends
    // the program, by the default action, as soon as the handler returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

}  // namespace

void removeTemporaryFilesOnInterrupt() {
    struct sigaction handler {};
    handler.sa_handler = onInterrupt;
    // While one interrupt removes the files, the others wait.
    sigemptyset(&handler.sa_mask);
    for (const int signal : kInterrupts) sigaddset(&handler.sa_mask, signal);
    handler.sa_flags = SA_RESTART;
    for (const int signal : kInterrupts) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0) continue;
        // Started to ignore it (nohup, a shell's background job): the user
        // asked that it not end the program.
        if (before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &handler, nullptr);
    }
}

}  // namespace karvelo
