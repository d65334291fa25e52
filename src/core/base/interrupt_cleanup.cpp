// The noted names of temporary files, the same on every system: a fixed table
// that writers fill and interrupt handlers read without a lock.
#include "core/base/interrupt_cleanup.h"

#include <cstring>

#include "core/base/file_io.h"

namespace karvelo {
namespace interrupt_cleanup {
namespace {

Slot slots[kSlots];

}  // namespace

void removeNoted(void (*remove)(const Slot&)) {
    for (Slot& slot : slots) {
        int state = kNoted;
        if (slot.state.compare_exchange_strong(state, kTaken, std::memory_order_acquire) || state == kTaken)
            remove(slot);
    }
}

}  // namespace interrupt_cleanup

using namespace interrupt_cleanup;

void InterruptCleanup::note(const std::string& path, const FileIdentity& identity) {
    forget();
    if (path.size() >= kPathRoom || path.find('\0') != std::string::npos) return;
    for (std::size_t i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        int state = kFree;
        if (!slot.state.compare_exchange_strong(state, kFilling, std::memory_order_acquire)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.volume = identity.volume;
        slot.index = identity.index;
        slot.state.store(kNoted, std::memory_order_release);
        slot_ = static_cast<int>(i);
        return;
    }
}

void InterruptCleanup::forget() {
    if (slot_ < 0) return;
    // A slot a handler has taken stays taken: the program is ending.
    int state = kNoted;
    slots[slot_].state.compare_exchange_strong(state, kFree, std::memory_order_release);
    slot_ = -1;
}

}  // namespace karvelo
