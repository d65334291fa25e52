// The workbook's shared string table: every cell text once, in the order first
// met, and the SST, CONTINUE and EXTSST records that carry it. Only this
// module knows how a string is laid out and split across CONTINUE records.
//
// Strings are kept as the bytes the SST stores: one byte per character when
// every character fits (the compressed form), otherwise UTF-16LE. That is also
// the form in which they are compared, so equal texts always share one entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/byte_sink.h"
#include "core/base/large_block.h"
#include "core/formats/xls/biff8_records.h"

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
    // The same for `count` units of text at `units`, turned into the stored
    // form where they are (one byte a character where every one fits): for a
    // writer that decodes a cell straight into its key.
    static Key prepareInPlace(char16_t* units, std::size_t count);
    void prefetch(const Key& key) const;
    std::uint32_t add(const Key& key);
    // The keys of a row (prefetched) added in turn, their indexes written to
    // `indexes`: the strings a key finds, and their bytes, are asked for
    // first for all of them, so that those waits overlap too.
    void add(const Key* keys, std::size_t count, std::uint32_t* indexes);

    // Prepares for up to this many strings in all without regrowing.
    void reserve(std::size_t strings);

    std::size_t size() const { return order_.size(); }
    String at(std::uint32_t index) const;
    // Bytes of all strings with their 3-byte headers, before any splitting.
    std::uint64_t unsplitBytes() const { return parts_[0].unsplitBytes + parts_[1].unsplitBytes; }

    // SST and its CONTINUE records, then EXTSST. cellCount is the number of
    // string cells in the workbook; streamStart the sink position at which the
    // workbook stream begins, so that EXTSST holds stream offsets.
    void write(ByteSink& sink, std::uint32_t cellCount, std::uint64_t streamStart) const;
    // The bytes write() puts out, found from the strings' sizes alone.
    std::uint64_t writtenSize() const;

    // Filling on two threads. The strings are kept in two parts by their
    // hash, and during fill() each thread owns one part: it sees every cell,
    // adds the texts whose hash falls in its part and leaves the others to
    // the other thread. Each cell first holds its string's handle; at the end
    // the strings new to the table are numbered in the order their first
    // cells come, and every cell is given its string's index: the one adding
    // the cells one by one would give.
    class Filler {
    public:
        int thread() const { return thread_; }
        // Whether this thread adds the key's text.
        bool owns(const Key& key) const { return threads_ == 1 || static_cast<int>(key.hash >> 31) == thread_; }
        void prefetch(const Key& key) const { table_.prefetch(key); }
        // The handle of the string of a key this thread owns, found or
        // added; `cell` is the cell's place in the fill. A cell holds its
        // string's handle until fill() ends (on one thread the handle is
        // the string's index).
        std::uint32_t add(const Key& key, std::uint32_t cell);
        // The keys of a row (prefetched) added in turn, as table.add(keys,
        // count, indexes) adds them, the handles written to `handles`.
        void add(const Key* keys, std::size_t count, const std::uint32_t* cells, std::uint32_t* handles);

    private:
        friend class SharedStringTable;
        Filler(SharedStringTable& table, int thread, int threads) : table_(table), thread_(thread), threads_(threads) {}
        SharedStringTable& table_;
        int thread_;
        int threads_;
    };
    // Adds one piece's cells [first, first + count), whole rows, on a thread:
    // the cells the filler owns added through it, their handles written to
    // values[cell - first]; the others are left as they are. False stops the
    // fill.
    using PieceAdder = std::function<bool(Filler& filler, std::size_t first, std::size_t count, std::uint32_t* values)>;
    // Adds `cells` cells in pieces of `pieceCells` (whole rows), as add()
    // would one by one in order, each cell's index written to indexes[cell]:
    // on `threads` threads (1, or 2: the caller's and a second where one can
    // be started), addPiece called on each for every piece, in order. False
    // when addPiece stopped it: the table then holds the strings added so
    // far, numbered, and the indexes are not all written.
    bool fill(std::size_t cells, std::size_t pieceCells, int threads, const PieceAdder& addPiece,
              std::uint32_t* indexes);

private:
    static constexpr std::uint32_t kLocalMask = 0x7FFFFFFF;
    static constexpr std::uint32_t kPending = 0x80000000;  // in an entry during a fill: its first cell, not its index

    template <typename Records>
    void layOut(Records& records, std::vector<biff8::ExtSstEntry>* buckets) const;
    bool fillOn(int threads, std::size_t cells, std::size_t pieceCells, const PieceAdder& addPiece,
                std::uint32_t* indexes);
    // After a fill: the entries added since firstNew numbered by their first
    // cells, and the cells [from, to) given their strings' indexes.
    void numberNewStrings(const std::array<std::size_t, 2>& firstNew);
    void settleCells(std::uint32_t* cells, std::size_t from, std::size_t to) const;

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

    // Open addressing; the hash sits beside the entry so that a probe rarely
    // has to look at a string that is not the one sought.
    struct Slot {
        std::uint32_t entry = 0;  // entry + 1, 0 = empty
        std::uint32_t hash = 0;
    };
    struct Entry {
        std::uint32_t at;     // its bytes: block << kBlockShift | offset
        std::uint32_t index;  // in the table (or pending, during a fill)
        std::uint16_t characters;
        bool wide;
    };
    static constexpr int kBlockShift = 21;  // blocks of at most 2 MiB
    // One half of the hash space: its strings, their slots and bytes.
    struct Part {
        std::vector<Slot, BlockAllocator<Slot>> slotTable;
        std::vector<Entry, BlockAllocator<Entry>> entries;
        std::vector<Block> blocks;
        unsigned char* free = nullptr;
        std::size_t freeSize = 0;
        std::uint64_t unsplitBytes = 0;

        Part();
        const unsigned char* bytesOf(const Entry& e) const {
            return e.characters == 0 ? nullptr
                                     : blocks[e.at >> kBlockShift].bytes() + (e.at & ((1u << kBlockShift) - 1));
        }
        // The key's entry; or none, `slot` then where a new one goes.
        static constexpr std::uint32_t kNone = 0xFFFFFFFF;
        std::uint32_t find(const Key& key, std::size_t& slot) const;
        // A new entry for the key in `slot`, holding `index`.
        std::uint32_t insert(const Key& key, std::size_t slot, std::uint32_t index);
        std::uint32_t store(const unsigned char* bytes, std::size_t size);
        void rehash(std::size_t slotCount);  // a power of two
        void reserve(std::size_t strings);
    };
    // Asks for the memory a batch of keys will read: their strings, and those strings' bytes.
    void prefetchFound(const Key* keys, std::size_t count) const;
    const Entry& entryOf(std::uint32_t handle) const { return parts_[handle >> 31].entries[handle & kLocalMask]; }

    std::array<Part, 2> parts_;
    std::vector<std::uint32_t, BlockAllocator<std::uint32_t>> order_;  // each index's handle: part << 31 | entry
    std::string scratch_;
};

}  // namespace karvelo
