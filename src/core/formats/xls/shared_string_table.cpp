// Shared string table: interning, then the SST/CONTINUE/EXTSST records.
//
// Splitting rules ([MS-XLS] SST and CONTINUE): a record holds at most 8224
// payload bytes. A string's character count, option byte and first character
// stay in one record; if they do not fit, the string starts the next CONTINUE.
// When a string's characters run over a record boundary, the CONTINUE starts
// with the option byte again. UTF-16 breaks only between whole code units and
// never between the halves of a surrogate pair.
#include "core/formats/xls/shared_string_table.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "core/base/background_task.h"
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace karvelo {
namespace {

// A full block is one huge page, where the system offers them.
constexpr std::size_t kBlockSize = kHugePageBytes;
constexpr std::size_t kStringHeaderSize = 3;  // character count, option byte

bool isHighSurrogate(std::uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(std::uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Whether a table of `slots` slots holding `strings` strings should grow: past
// three quarters full. A probe still ends within a cache line or two (a slot
// is eight bytes), and a table of millions of strings takes half the memory,
// and half the pages to fill, that it would at half full.
bool crowded(std::size_t strings, std::size_t slots) { return strings * 4 > slots * 3; }

// Asks the processor to start loading the cache line at p; a hint only.
void prefetchMemory(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
    (void)p;
#endif
}

std::uint16_t unitAt(const unsigned char* wideBytes, std::size_t index) {
    return static_cast<std::uint16_t>(wideBytes[2 * index] | (wideBytes[2 * index + 1] << 8));
}

// Eight bytes at a time, multiply and fold; good enough spread for a
// power-of-two table. The last bytes are read as one word too (overlapping
// the word before, or as two halves for a short text), not byte by byte.
std::uint64_t hashBytes(const unsigned char* p, std::size_t n, bool wide) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (n * k) ^ (wide ? 0x5bd1e995ull : 0);
    std::uint64_t tail = 0;
    if (n >= 8) {
        const unsigned char* const last = p + n - 8;
        for (; p < last; p += 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            h = (h ^ v) * k;
            h ^= h >> 29;
        }
        std::memcpy(&tail, last, 8);
    } else if (n >= 4) {
        std::uint32_t head, end;
        std::memcpy(&head, p, 4);
        std::memcpy(&end, p + n - 4, 4);
        tail = std::uint64_t{head} | std::uint64_t{end} << 32;
    } else if (n > 0) {
        tail = std::uint64_t{p[0]} | std::uint64_t{p[n / 2]} << 8 | std::uint64_t{p[n - 1]} << 16;
    }
    // Multiplying carries a byte's bits upwards only, and codes differ in
    // their last digits, the words' top bytes: a full mix (MurmurHash3's
    // finalizer) brings them down to the bits that pick the slot.
    h = (h ^ tail) * k;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// Room for `more` elements in `v`, growing it by half at least: reserving
// exactly what is needed next time would copy it on every add.
template <typename Vector>
void makeRoom(Vector& v, std::size_t more) {
    if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, v.capacity() + v.capacity() / 2 + 64));
}

// Whether n bytes at a and b agree. Most cells are a few bytes long: word
// compares of their first and last bytes beat a call into the library's.
bool sameBytes(const unsigned char* a, const unsigned char* b, std::size_t n) {
    const auto differ = [&](auto word, std::size_t at) {
        decltype(word) x, y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x != y;
    };
    if (n >= 8 && n <= 16) return !differ(std::uint64_t{}, 0) && !differ(std::uint64_t{}, n - 8);
    if (n >= 4 && n < 8) return !differ(std::uint32_t{}, 0) && !differ(std::uint32_t{}, n - 4);
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}

// Collects one SST or CONTINUE record's payload, putting it out with its
// header once full, so each header can state its size.
class SstRecords {
public:
    SstRecords(ByteSink& sink, std::uint64_t streamStart)
        : sink_(sink), streamStart_(streamStart), recordStart_(sink.position() - streamStart) {}

    std::size_t room() const { return biff8::kMaxRecordPayload - used_; }
    void put(const unsigned char* bytes, std::size_t size) {
        std::memcpy(buffer_ + used_, bytes, size);
        used_ += size;
    }
    void putU8(std::uint8_t v) { buffer_[used_++] = v; }
    void putU16(std::uint16_t v) {
        storeU16(buffer_ + used_, v);
        used_ += 2;
    }
    void putU32(std::uint32_t v) {
        storeU32(buffer_ + used_, v);
        used_ += 4;
    }
    // Where the next byte lands: in the stream, and from its record's header.
    std::uint32_t streamOffset() const {
        return static_cast<std::uint32_t>(recordStart_ + biff8::kRecordHeaderSize + used_);
    }
    std::uint16_t recordOffset() const { return static_cast<std::uint16_t>(biff8::kRecordHeaderSize + used_); }
    // Ends the current record; what follows goes into a CONTINUE.
    void next() {
        sink_.putU16(id_);
        sink_.putU16(static_cast<std::uint16_t>(used_));
        sink_.put(buffer_, used_);
        used_ = 0;
        id_ = biff8::id::kContinue;
        recordStart_ = sink_.position() - streamStart_;
    }

private:
    ByteSink& sink_;
    std::uint64_t streamStart_;
    std::uint64_t recordStart_;
    std::uint16_t id_ = biff8::id::kSst;
    std::size_t used_ = 0;
    unsigned char buffer_[biff8::kMaxRecordPayload];
};

// The same records measured: what SstRecords would put out, counted.
class SstRecordSizes {
public:
    std::size_t room() const { return biff8::kMaxRecordPayload - used_; }
    void put(const unsigned char*, std::size_t size) { used_ += size; }
    void putU8(std::uint8_t) { used_ += 1; }
    void putU16(std::uint16_t) { used_ += 2; }
    void putU32(std::uint32_t) { used_ += 4; }
    std::uint32_t streamOffset() const { return 0; }
    std::uint16_t recordOffset() const { return 0; }
    void next() {
        size_ += biff8::kRecordHeaderSize + used_;
        used_ = 0;
    }
    std::uint64_t size() const { return size_; }

private:
    std::uint64_t size_ = 0;
    std::size_t used_ = 0;
};

}  // namespace

SharedStringTable::Block::Block(std::size_t size)
    : bytes_(static_cast<unsigned char*>(allocateBlock(size))), size_(size) {
    if (!bytes_) throw std::bad_alloc();
}

SharedStringTable::Part::Part() : slotTable(512) {}

std::uint32_t SharedStringTable::Part::find(const Key& key, std::size_t& slot) const {
    const std::size_t size = key.wide ? 2 * std::size_t{key.characters} : key.characters;
    const std::size_t mask = slotTable.size() - 1;
    for (slot = key.hash & mask; slotTable[slot].entry != 0; slot = (slot + 1) & mask) {
        if (slotTable[slot].hash != key.hash) continue;
        const std::uint32_t local = slotTable[slot].entry - 1;
        const Entry& e = entries[local];
        if (e.characters == key.characters && e.wide == key.wide && sameBytes(bytesOf(e), key.bytes, size))
            return local;
    }
    return kNone;
}

std::uint32_t SharedStringTable::Part::insert(const Key& key, std::size_t slot, std::uint32_t index) {
    const std::size_t size = key.wide ? 2 * std::size_t{key.characters} : key.characters;
    const auto local = static_cast<std::uint32_t>(entries.size());
    entries.push_back(Entry{store(key.bytes, size), index, key.characters, key.wide});
    slotTable[slot] = Slot{local + 1, key.hash};
    unsplitBytes += kStringHeaderSize + size;
    if (crowded(entries.size(), slotTable.size())) rehash(slotTable.size() * 2);
    return local;
}

std::uint32_t SharedStringTable::Part::store(const unsigned char* bytes, std::size_t size) {
    if (size == 0) return 0;
    if (size > freeSize) {
        // Blocks grow from 4 KiB to 2 MiB, so a small workbook stays small;
        // a string (at most 64 KiB) always fits one.
        if (blocks.size() >= (std::size_t{1} << (32 - kBlockShift))) throw std::length_error("too many strings");
        const std::size_t growing = std::min(kBlockSize, std::size_t{4096} << std::min<std::size_t>(blocks.size(), 9));
        const std::size_t blockSize = std::max(size, growing);
        blocks.reserve(blocks.size() + 1);
        blocks.emplace_back(blockSize);
        prefaultMemory(blocks.back().bytes(), blockSize);
        free = blocks.back().bytes();
        freeSize = blockSize;
    }
    const auto at = static_cast<std::uint32_t>((blocks.size() - 1) << kBlockShift |
                                               static_cast<std::size_t>(free - blocks.back().bytes()));
    std::memcpy(free, bytes, size);
    free += size;
    freeSize -= size;
    return at;
}

void SharedStringTable::Part::reserve(std::size_t strings) {
    const std::size_t had = entries.capacity();
    entries.reserve(strings);
    if (entries.capacity() > had)
        prefaultMemory(entries.data() + entries.size(), (entries.capacity() - entries.size()) * sizeof(Entry));
    std::size_t size = slotTable.size();
    while (crowded(strings, size)) size *= 2;
    if (size != slotTable.size()) rehash(size);
}

void SharedStringTable::Part::rehash(std::size_t size) {
    std::vector<Slot, BlockAllocator<Slot>> grown;
    grown.reserve(size);
    prefaultMemory(grown.data(), size * sizeof(Slot));
    grown.resize(size);
    const std::size_t mask = size - 1;
    for (const Slot& old : slotTable) {
        if (old.entry == 0) continue;
        std::size_t slot = old.hash & mask;
        while (grown[slot].entry != 0) slot = (slot + 1) & mask;
        grown[slot] = old;
    }
    slotTable = std::move(grown);
}

SharedStringTable::SharedStringTable() = default;

SharedStringTable::Key SharedStringTable::prepare(std::u16string_view text, std::string& storage) {
    std::size_t length = std::min(text.size(), kMaxCharacters);
    if (length < text.size() && isHighSurrogate(text[length - 1]) && isLowSurrogate(text[length])) --length;
    text = text.substr(0, length);
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
    storage.resize(wide ? 2 * length : length);
    auto* out = reinterpret_cast<unsigned char*>(storage.data());
    for (std::size_t i = 0; i < length; ++i) {
        if (wide)
            storeU16(out + 2 * i, static_cast<std::uint16_t>(text[i]));
        else
            out[i] = static_cast<unsigned char>(text[i]);
    }
    return Key{out, static_cast<std::uint16_t>(length), wide,
               static_cast<std::uint32_t>(hashBytes(out, storage.size(), wide))};
}

SharedStringTable::Key SharedStringTable::prepareLatin1(std::string_view text) {
    const std::size_t length = std::min(text.size(), kMaxCharacters);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    return Key{bytes, static_cast<std::uint16_t>(length), false,
               static_cast<std::uint32_t>(hashBytes(bytes, length, false))};
}

SharedStringTable::Key SharedStringTable::prepareInPlace(char16_t* units, std::size_t count) {
    std::size_t length = std::min(count, kMaxCharacters);
    if (length < count && isHighSurrogate(units[length - 1]) && isLowSurrogate(units[length])) --length;
    char16_t high = 0;
    for (std::size_t i = 0; i < length; ++i) high |= units[i];
    auto* out = reinterpret_cast<unsigned char*>(units);
    const bool wide = high > 0xFF;
    if (!wide) {
        // Byte i lands on what unit i / 2 was, which has been read by then.
        for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(units[i]);
    } else if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < length; ++i) {
            const auto unit = static_cast<std::uint16_t>(units[i]);
            storeU16(out + 2 * i, unit);
        }
    }
    const std::size_t size = wide ? 2 * length : length;
    return Key{out, static_cast<std::uint16_t>(length), wide, static_cast<std::uint32_t>(hashBytes(out, size, wide))};
}

std::uint32_t SharedStringTable::add(std::u16string_view text) { return add(prepare(text, scratch_)); }

std::uint32_t SharedStringTable::addLatin1(std::string_view text) { return add(prepareLatin1(text)); }

void SharedStringTable::prefetch(const Key& key) const {
    const Part& part = parts_[key.hash >> 31];
    prefetchMemory(&part.slotTable[key.hash & (part.slotTable.size() - 1)]);
}

std::uint32_t SharedStringTable::add(const Key& key) {
    const std::uint32_t partBit = key.hash & 0x80000000u;
    Part& part = parts_[partBit >> 31];
    std::size_t slot = 0;
    if (const std::uint32_t local = part.find(key, slot); local != Part::kNone) return part.entries[local].index;
    const auto index = static_cast<std::uint32_t>(order_.size());
    makeRoom(order_, 1);  // before the entry, so that a failure leaves the table as it was
    order_.push_back(partBit | part.insert(key, slot, index));
    return index;
}

void SharedStringTable::add(const Key* keys, std::size_t count, std::uint32_t* indexes) {
    prefetchFound(keys, count);
    for (std::size_t i = 0; i < count; ++i) indexes[i] = add(keys[i]);
}

void SharedStringTable::prefetchFound(const Key* keys, std::size_t count) const {
    // Only each key's first slot is looked at ahead: most are found there.
    const auto found = [&](const Key& key) -> const Entry* {
        const Part& part = parts_[key.hash >> 31];
        const Slot& slot = part.slotTable[key.hash & (part.slotTable.size() - 1)];
        return slot.entry != 0 && slot.hash == key.hash ? &part.entries[slot.entry - 1] : nullptr;
    };
    for (std::size_t i = 0; i < count; ++i)
        if (const Entry* e = found(keys[i])) prefetchMemory(e);
    for (std::size_t i = 0; i < count; ++i)
        if (const Entry* e = found(keys[i])) prefetchMemory(parts_[keys[i].hash >> 31].bytesOf(*e));
}

void SharedStringTable::reserve(std::size_t strings) {
    order_.reserve(strings);
    // The hash splits the strings about evenly; a part that gets more grows.
    const std::size_t half = strings / 2 + strings / 64;
    for (Part& part : parts_) part.reserve(half);
}

SharedStringTable::String SharedStringTable::at(std::uint32_t index) const {
    const std::uint32_t handle = order_[index];
    const Entry& e = entryOf(handle);
    return String{parts_[handle >> 31].bytesOf(e), e.characters, e.wide};
}

std::uint32_t SharedStringTable::Filler::add(const Key& key, std::uint32_t cell) {
    if (threads_ == 1) return table_.add(key);  // alone, the cell's index is known at once
    const std::uint32_t partBit = key.hash & 0x80000000u;
    Part& part = table_.parts_[partBit >> 31];
    std::size_t slot = 0;
    if (const std::uint32_t local = part.find(key, slot); local != Part::kNone) return partBit | local;
    return partBit | part.insert(key, slot, kPending | cell);
}

void SharedStringTable::Filler::add(const Key* keys, std::size_t count, const std::uint32_t* cells,
                                    std::uint32_t* handles) {
    table_.prefetchFound(keys, count);
    for (std::size_t i = 0; i < count; ++i) handles[i] = add(keys[i], cells[i]);
}

void SharedStringTable::numberNewStrings(const std::array<std::size_t, 2>& firstNew) {
    // Each part's new entries are in the order of their first cells
    // already (each thread met its cells in order): the two are merged.
    auto& a = parts_[0].entries;
    auto& b = parts_[1].entries;
    std::size_t i = firstNew[0], j = firstNew[1];
    makeRoom(order_, (a.size() - i) + (b.size() - j));
    auto index = static_cast<std::uint32_t>(order_.size());
    while (i < a.size() || j < b.size()) {
        const bool fromA = j == b.size() || (i < a.size() && (a[i].index & kLocalMask) < (b[j].index & kLocalMask));
        if (fromA) {
            a[i].index = index++;
            order_.push_back(static_cast<std::uint32_t>(i++));
        } else {
            b[j].index = index++;
            order_.push_back(0x80000000u | static_cast<std::uint32_t>(j++));
        }
    }
}

void SharedStringTable::settleCells(std::uint32_t* cells, std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i) cells[i] = entryOf(cells[i]).index;
}

namespace {

// Tells the processor that this is a loop waiting for another's write.
void pauseProcessor() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Where the two threads wait for each other's writes. A value the other
// thread stores is usually a moment away: waking a thread that sleeps takes
// the system far longer (a tenth of a millisecond on a virtual machine) than
// looking again for a while, so a thread sleeps only after that. It sleeps on
// a condition variable, not on the atomic itself: the C++ library's atomic
// wait loses wake-ups where the system has no futex (the Windows build's hung
// for good).
class Meeting {
public:
    // After storing a value the other thread may wait for.
    void tell() {
        { const std::lock_guard lock(mutex_); }  // a sleeper is either asleep or sees the value
        changed_.notify_all();
    }

    // Waits until done(value) holds for the value the other thread stores.
    template <typename T, typename Done>
    T await(const std::atomic<T>& value, Done&& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        for (int look = 1;; ++look) {
            const T now = value.load(std::memory_order_acquire);
            if (done(now)) return now;
            pauseProcessor();
            if (look % 64 == 0 && std::chrono::steady_clock::now() > until) break;
        }
        std::unique_lock lock(mutex_);
        for (;;) {
            const T now = value.load(std::memory_order_acquire);
            if (done(now)) return now;
            changed_.wait(lock);
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace

bool SharedStringTable::fill(std::size_t cells, std::size_t pieceCells, int threads, const PieceAdder& addPiece,
                             std::uint32_t* indexes) {
    if (cells == 0) return true;
    if (cells > kLocalMask) throw std::length_error("too many cells");
    return fillOn(std::clamp(threads, 1, 2), cells, std::max<std::size_t>(pieceCells, 1), addPiece, indexes);
}

bool SharedStringTable::fillOn(int threads, std::size_t cells, std::size_t pieceCells, const PieceAdder& addPiece,
                               std::uint32_t* indexes) {
    const std::array<std::size_t, 2> firstNew{parts_[0].entries.size(), parts_[1].entries.size()};
    const std::size_t pieces = (cells + pieceCells - 1) / pieceCells;
    const auto pieceAt = [&](std::size_t piece) { return std::min(pieceCells, cells - piece * pieceCells); };
    if (threads == 1) {
        Filler filler(*this, 0, 1);
        for (std::size_t piece = 0; piece < pieces; ++piece)
            if (!addPiece(filler, piece * pieceCells, pieceAt(piece), indexes + piece * pieceCells)) return false;
        return true;
    }

    // The caller's thread writes its handles into the cells themselves; the
    // second writes its own into a ring of pieces and copies them into the
    // cells of a piece once the first has left it, so that the two never
    // write to the same memory at once. Neither waits for the other piece
    // by piece: the second only when it is a whole ring ahead.
    constexpr std::size_t kRingPieces = 8;
    constexpr std::uint32_t kNoValue = 0xFFFFFFFF;  // never a handle
    constexpr std::size_t kStopped = static_cast<std::size_t>(-1);
    std::vector<std::uint32_t> ring(kRingPieces * pieceCells);
    std::atomic<std::size_t> firstDone{0};  // pieces the caller's thread has written; kStopped once it stops
    std::atomic<int> secondState{0};        // 1: every piece in the cells; 2: it stopped
    std::atomic<int> numbered{0};           // 1: the new strings are numbered
    Meeting meeting;
    const std::size_t half = cells / 2;

    const auto second = [&] {
        Filler filler(*this, 1, 2);
        std::size_t copied = 0;  // pieces of the ring in the cells
        const auto copyUpTo = [&](std::size_t end) {
            for (; copied < end; ++copied) {
                const std::uint32_t* from = ring.data() + (copied % kRingPieces) * pieceCells;
                std::uint32_t* to = indexes + copied * pieceCells;
                for (std::size_t i = 0, n = pieceAt(copied); i < n; ++i)
                    if (from[i] != kNoValue) to[i] = from[i];
            }
        };
        try {
            bool go = true;
            for (std::size_t piece = 0; piece < pieces && go; ++piece) {
                std::size_t done = firstDone.load(std::memory_order_acquire);
                if (piece - copied >= kRingPieces)
                    done = meeting.await(firstDone, [&](std::size_t d) { return d == kStopped || d > copied; });
                if (done == kStopped) break;
                copyUpTo(std::min(done, piece));
                std::uint32_t* values = ring.data() + (piece % kRingPieces) * pieceCells;
                std::fill(values, values + pieceAt(piece), kNoValue);
                go = addPiece(filler, piece * pieceCells, pieceAt(piece), values);
            }
            const std::size_t done =
                go ? meeting.await(firstDone, [&](std::size_t d) { return d == kStopped || d == pieces; }) : kStopped;
            if (done == kStopped) {
                secondState.store(2, std::memory_order_release);
                meeting.tell();
                return;
            }
            copyUpTo(pieces);
            secondState.store(1, std::memory_order_release);
            meeting.tell();
            meeting.await(numbered, [](int n) { return n != 0; });
            settleCells(indexes, half, cells);
        } catch (...) {
            secondState.store(2, std::memory_order_release);
            meeting.tell();
            throw;
        }
    };

    BackgroundTask task;
    if (!task.start(second)) return fillOn(1, cells, pieceCells, addPiece, indexes);
    Filler filler(*this, 0, 2);
    bool go = true;
    try {
        for (std::size_t piece = 0; piece < pieces && go; ++piece) {
            go = addPiece(filler, piece * pieceCells, pieceAt(piece), indexes + piece * pieceCells);
            if (go && secondState.load(std::memory_order_acquire) == 2) go = false;  // the second stopped
            firstDone.store(go ? piece + 1 : kStopped, std::memory_order_release);
            meeting.tell();
        }
    } catch (...) {
        firstDone.store(kStopped, std::memory_order_release);
        meeting.tell();
        try {
            task.wait();
        } catch (...) {}
        throw;
    }
    // The new strings are numbered once the second has added all of its.
    const int state = meeting.await(secondState, [](int s) { return s != 0; });
    numberNewStrings(firstNew);
    numbered.store(1, std::memory_order_release);
    meeting.tell();
    if (!go || state == 2) {
        task.wait();  // rethrows what the second thread threw
        return false;
    }
    settleCells(indexes, 0, half);
    task.wait();
    return true;
}

// The strings laid into records, written or counted: the one place that
// decides where a record ends.
template <typename Records>
void SharedStringTable::layOut(Records& records, std::vector<biff8::ExtSstEntry>* buckets) const {
    const std::uint16_t bucketSize = biff8::extSstBucketSize(size());
    for (std::size_t index = 0; index < size(); ++index) {
        const String s = at(static_cast<std::uint32_t>(index));
        const std::uint8_t option = s.wide ? 1 : 0;
        std::size_t first = 0;  // bytes of the first character, kept with the header
        if (s.characters > 0) {
            first = !s.wide                                                                                         ? 1
                    : s.characters > 1 && isHighSurrogate(unitAt(s.bytes, 0)) && isLowSurrogate(unitAt(s.bytes, 1)) ? 4
                                                                                                                    : 2;
        }
        if (records.room() < kStringHeaderSize + first) records.next();
        if (buckets && index % bucketSize == 0) buckets->push_back({records.streamOffset(), records.recordOffset()});
        records.putU16(s.characters);
        records.putU8(option);

        std::size_t done = 0;  // characters written
        while (done < s.characters) {
            const std::size_t left = s.characters - done;
            std::size_t take = std::min(left, s.wide ? records.room() / 2 : records.room());
            if (s.wide && take > 0 && take < left && isHighSurrogate(unitAt(s.bytes, done + take - 1)) &&
                isLowSurrogate(unitAt(s.bytes, done + take)))
                --take;
            const std::size_t unit = s.wide ? 2 : 1;
            records.put(s.bytes + done * unit, take * unit);
            done += take;
            if (done < s.characters) {
                records.next();
                records.putU8(option);
            }
        }
    }
    records.next();
}

void SharedStringTable::write(ByteSink& sink, std::uint32_t cellCount, std::uint64_t streamStart) const {
    std::vector<biff8::ExtSstEntry> buckets;
    buckets.reserve(biff8::extSstBucketCount(size()));
    SstRecords records(sink, streamStart);
    records.putU32(cellCount);
    records.putU32(static_cast<std::uint32_t>(size()));
    layOut(records, &buckets);
    biff8::writeExtSst(sink, biff8::extSstBucketSize(size()), buckets);
}

std::uint64_t SharedStringTable::writtenSize() const {
    SstRecordSizes records;
    records.putU32(0);
    records.putU32(0);
    layOut(records, nullptr);
    // EXTSST: the bucket size, then 8 bytes a bucket, in as many records as that takes.
    const std::uint64_t extSst = 2 + 8 * std::uint64_t{biff8::extSstBucketCount(size())};
    const std::uint64_t extSstRecords =
        std::max<std::uint64_t>(1, (extSst + biff8::kMaxRecordPayload - 1) / biff8::kMaxRecordPayload);
    return records.size() + extSst + extSstRecords * biff8::kRecordHeaderSize;
}

}  // namespace karvelo
