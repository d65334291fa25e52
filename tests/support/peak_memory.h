// The process's peak resident memory, for the tests and measurements that
// bound it. It can be reset and read on Linux only, and means little under
// AddressSanitizer; elsewhere these give -1.
#pragma once

#include <QtGlobal>

namespace karvelo::testing {

// Sets the peak to the present resident size and returns that size in bytes.
qint64 resetPeakMemory();
// The peak resident size since the last reset (or since the start), in bytes.
qint64 peakMemory();

}  // namespace karvelo::testing
