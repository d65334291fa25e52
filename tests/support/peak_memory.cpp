#include "peak_memory.h"

#include <QFile>

namespace karvelo::testing {

// AddressSanitizer's shadow memory and its quarantine of freed blocks make
// the process's peak say little about the program's own use.
#if defined(__SANITIZE_ADDRESS__)
#define KARVELO_PEAK_MEMORY_MEANINGLESS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KARVELO_PEAK_MEMORY_MEANINGLESS 1
#endif
#endif

#if defined(Q_OS_LINUX) && !defined(KARVELO_PEAK_MEMORY_MEANINGLESS)

namespace {

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in bytes.
qint64 statusField(const QByteArray& name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(name)) continue;
        bool ok = false;
        const qint64 kib = line.mid(name.size()).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kib * 1024 : -1;
    }
    return -1;
}

}  // namespace

qint64 resetPeakMemory() {
    // "5" resets the peak resident size to the present one (Linux 4.0 and later).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1) return -1;
    clearRefs.close();
    return statusField("VmRSS:");
}

qint64 peakMemory() { return statusField("VmHWM:"); }

#else

qint64 resetPeakMemory() { return -1; }
qint64 peakMemory() { return -1; }

#endif

}  // namespace karvelo::testing
