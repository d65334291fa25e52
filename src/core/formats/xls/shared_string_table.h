// The workbook's shared string table: every cell text once, in the order first
// met, and the SST, CONTINUE and EXTSST records that carry it. Only this
// module knows how a string is laid out and split across CONTINUE records.
//
// Strings are kept as the bytes the SST stores: one byte per character when
// every character fits (the compressed form), otherwise UTF-16LE. That is also
// the form in which they are compared, so equal texts always share one entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/large_block.h"
#include "core/formats/xls/biff8_records.h"
#include "core/base/byte_sink.h"

namespace karvelo {

class SharedStringTable {
public:
    // A cell holds at most this many UTF-16 code units; longer texts are cut.
    static constexpr std::size_t kMaxCharacters = 32767;

    struct String {
        const unsigned char* bytes;  // characters in stored form
        std::uint16_t characters;    // UTF-16 code units
        bool wide;                   // UTF-16LE rather than one byte per character
        std::size_t byteCount() const { return wide ? 2 * std::size_t{characters} : characters; }
    };

    SharedStringTable();
    SharedStringTable(const SharedStringTable&) = delete;
    SharedStringTable& operator=(const SharedStringTable&) = delete;

    // The index of the text, adding it if new. Texts over kMaxCharacters are
    // cut there, one unit earlier rather than between a surrogate pair.
    std::uint32_t add(std::u16string_view text);
    // The same for text whose every byte is one character (U+0000-U+00FF).
    std::uint32_t addLatin1(std::string_view text);

    // A text in the form the table stores it, with its hash. On a large table
    // most of an add is waiting for the slot's memory: preparing the texts of
    // a row first, prefetching their slots and then adding them lets those
    // waits overlap. A key stays valid while its text (or storage) does.
    struct Key {
        const unsigned char* bytes = nullptr;
        std::uint16_t characters = 0;
        bool wide = false;
        std::uint32_t hash = 0;
    };
    // Cuts and converts text as add() does; storage holds the stored form.
    static Key prepare(std::u16string_view text, std::string& storage);
    static Key prepareLatin1(std::string_view text);
    void prefetch(const Key& key) const;
    std::uint32_t add(const Key& key);

    // Prepares for up to this many strings in all without regrowing.
    void reserve(std::size_t strings);

    std::size_t size() const { return strings_.size(); }
    const String& at(std::uint32_t index) const { return strings_[index]; }
    // Bytes of all strings with their 3-byte headers, before any splitting.
    std::uint64_t unsplitBytes() const { return unsplitBytes_; }

    // SST and its CONTINUE records, then EXTSST. cellCount is the number of
    // string cells in the workbook; streamStart the sink position at which the
    // workbook stream begins, so that EXTSST holds stream offsets.
    void write(ByteSink& sink, std::uint32_t cellCount, std::uint64_t streamStart) const;

private:
    const unsigned char* store(const unsigned char* bytes, std::size_t size);
    void rehash(std::size_t slotCount);  // a power of two

    // Open addressing; the hash sits beside the index so that a probe rarely
    // has to look at a string that is not the one sought.
    struct Slot {
        std::uint32_t index = 0;  // string index + 1, 0 = empty
        std::uint32_t hash = 0;
    };

    // A block of string bytes from allocateBlock, freed with its size.
    class Block {
    public:
        explicit Block(std::size_t size);
        Block(Block&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)), size_(other.size_) {}
        Block& operator=(Block&&) = delete;
        ~Block() { freeBlock(bytes_, size_); }
        unsigned char* bytes() const { return bytes_; }

    private:
        unsigned char* bytes_;
        std::size_t size_;
    };

    std::vector<String, BlockAllocator<String>> strings_;
    std::vector<Slot, BlockAllocator<Slot>> slots_;
    std::vector<Block> blocks_;
    unsigned char* free_ = nullptr;
    std::size_t freeSize_ = 0;
    std::uint64_t unsplitBytes_ = 0;
    std::string scratch_;
};

}  // namespace karvelo
