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
#include <cstring>
#include <new>
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <xmmintrin.h>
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
// power-of-two table.
std::uint64_t hashBytes(const unsigned char* p, std::size_t n, bool wide) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (n * k) ^ (wide ? 0x5bd1e995ull : 0);
    while (n >= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        h = (h ^ v) * k;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    std::uint64_t tail = 0;
    for (std::size_t i = 0; i < n; ++i) tail |= std::uint64_t{p[i]} << (8 * i);
    h = (h ^ tail) * k;
    h ^= h >> 32;
    h *= k;
    return h ^ (h >> 29);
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

}  // namespace

SharedStringTable::Block::Block(std::size_t size)
    : bytes_(static_cast<unsigned char*>(allocateBlock(size))), size_(size) {
    if (!bytes_) throw std::bad_alloc();
}

SharedStringTable::SharedStringTable() : slots_(1024) {}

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

std::uint32_t SharedStringTable::add(std::u16string_view text) { return add(prepare(text, scratch_)); }

std::uint32_t SharedStringTable::addLatin1(std::string_view text) { return add(prepareLatin1(text)); }

void SharedStringTable::prefetch(const Key& key) const { prefetchMemory(&slots_[key.hash & (slots_.size() - 1)]); }

std::uint32_t SharedStringTable::add(const Key& key) {
    const std::size_t size = key.wide ? 2 * std::size_t{key.characters} : key.characters;
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = key.hash & mask;
    for (; slots_[slot].index != 0; slot = (slot + 1) & mask) {
        if (slots_[slot].hash != key.hash) continue;
        const std::uint32_t index = slots_[slot].index - 1;
        const String& s = strings_[index];
        if (s.characters == key.characters && s.wide == key.wide &&
            (size == 0 || std::memcmp(s.bytes, key.bytes, size) == 0))
            return index;
    }
    const auto index = static_cast<std::uint32_t>(strings_.size());
    strings_.push_back(String{store(key.bytes, size), key.characters, key.wide});
    slots_[slot] = Slot{index + 1, key.hash};
    unsplitBytes_ += kStringHeaderSize + size;
    if (crowded(strings_.size(), slots_.size())) rehash(slots_.size() * 2);
    return index;
}

const unsigned char* SharedStringTable::store(const unsigned char* bytes, std::size_t size) {
    if (size == 0) return nullptr;
    if (size > freeSize_) {
        // Blocks grow from 4 KiB to 2 MiB, so a small workbook stays small.
        const std::size_t growing = std::min(kBlockSize, std::size_t{4096} << std::min<std::size_t>(blocks_.size(), 9));
        const std::size_t blockSize = std::max(size, growing);
        blocks_.reserve(blocks_.size() + 1);
        blocks_.emplace_back(blockSize);
        prefaultMemory(blocks_.back().bytes(), blockSize);
        free_ = blocks_.back().bytes();
        freeSize_ = blockSize;
    }
    unsigned char* at = free_;
    std::memcpy(at, bytes, size);
    free_ += size;
    freeSize_ -= size;
    return at;
}

void SharedStringTable::reserve(std::size_t strings) {
    const std::size_t had = strings_.capacity();
    strings_.reserve(strings);
    if (strings_.capacity() > had)
        prefaultMemory(strings_.data() + strings_.size(), (strings_.capacity() - strings_.size()) * sizeof(String));
    std::size_t size = slots_.size();
    while (crowded(strings, size)) size *= 2;
    if (size != slots_.size()) rehash(size);
}

void SharedStringTable::rehash(std::size_t size) {
    std::vector<Slot, BlockAllocator<Slot>> slots;
    slots.reserve(size);
    prefaultMemory(slots.data(), size * sizeof(Slot));
    slots.resize(size);
    const std::size_t mask = size - 1;
    for (const Slot& old : slots_) {
        if (old.index == 0) continue;
        std::size_t slot = old.hash & mask;
        while (slots[slot].index != 0) slot = (slot + 1) & mask;
        slots[slot] = old;
    }
    slots_ = std::move(slots);
}

void SharedStringTable::write(ByteSink& sink, std::uint32_t cellCount, std::uint64_t streamStart) const {
    const std::uint16_t bucketSize = biff8::extSstBucketSize(strings_.size());
    std::vector<biff8::ExtSstEntry> buckets;
    buckets.reserve(biff8::extSstBucketCount(strings_.size()));

    SstRecords records(sink, streamStart);
    records.putU32(cellCount);
    records.putU32(static_cast<std::uint32_t>(strings_.size()));
    for (std::size_t index = 0; index < strings_.size(); ++index) {
        const String& s = strings_[index];
        const std::uint8_t option = s.wide ? 1 : 0;
        std::size_t first = 0;  // bytes of the first character, kept with the header
        if (s.characters > 0) {
            first = !s.wide                                                                                         ? 1
                    : s.characters > 1 && isHighSurrogate(unitAt(s.bytes, 0)) && isLowSurrogate(unitAt(s.bytes, 1)) ? 4
                                                                                                                    : 2;
        }
        if (records.room() < kStringHeaderSize + first) records.next();
        if (index % bucketSize == 0) buckets.push_back({records.streamOffset(), records.recordOffset()});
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
    biff8::writeExtSst(sink, bucketSize, buckets);
}

}  // namespace karvelo
