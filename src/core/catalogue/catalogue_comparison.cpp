// The comparison builds an open-addressing hash of the codes on each side
// (a row number and a hash per slot, twice as many slots as rows) and then
// looks each row's code up on the other side: a few cache misses a song, so
// a million against a million take a fraction of a second.
#include "core/catalogue/catalogue_comparison.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/catalogue/previous_catalogue.h"
#include "core/catalogue/song_list.h"

namespace karvelo {
namespace {

constexpr int kCode = static_cast<int>(SongColumn::Code);

// Codes are mostly eight digits: two multiply-and-fold rounds a word mix them
// well enough for a table of a power-of-two size.
std::uint64_t hashCode(std::string_view code) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (code.size() * 0xFF51AFD7ED558CCDull);
    const char* p = code.data();
    std::size_t n = code.size();
    const auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    if (n > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, n);
        mix(word);
    }
    h = (h ^ (h >> 29)) * 0x94D049BB133111EBull;
    return h ^ (h >> 32);
}

// A code of at most eight bytes is its own key (its bytes, zero-padded);
// a longer one is keyed by its hash and checked against its row.
struct CodeKey {
    std::uint64_t key;
    std::uint64_t hash;
    std::uint32_t size;
    bool inline_() const { return size <= 8; }
};

CodeKey keyOf(std::string_view code) {
    CodeKey k{0, hashCode(code), static_cast<std::uint32_t>(std::min<std::size_t>(code.size(), 0xFFFFFFFFu))};
    if (code.size() <= 8) {
        // An empty code may have no bytes behind it (a list of empty cells
        // holds none), and memcpy takes no null pointer, even for 0 bytes.
        if (!code.empty()) std::memcpy(&k.key, code.data(), code.size());
    } else {
        k.key = k.hash;
    }
    return k;
}

// The rows of one side by code: each code's first row, its last, and how
// many rows hold it. Looked up in runs of rows, the slots of a run fetched
// from memory side by side rather than one after another.
class CodeIndex {
public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::size_t kRun = 16;

    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t size = 0;
        std::uint32_t count = 0;  // 0: a free slot
        std::uint32_t first = kNone;
        std::uint32_t last = kNone;
    };

    explicit CodeIndex(const SongList& songs) : songs_(songs) {
        const std::size_t rows = songs.rowCount();
        slots_.resize(std::bit_ceil(std::max<std::size_t>(16, rows * 2)));
        mask_ = slots_.size() - 1;
        forRuns(songs, 0, rows,
                [this](std::size_t row, std::string_view code, const CodeKey& key) { add(row, code, key); });
    }

    // Calls visit(row, code, key) for rows [begin, end) of `songs`, in
    // order, with their slots of this index on the way from memory.
    template <typename Visit>
    void forRuns(const SongList& songs, std::size_t begin, std::size_t end, Visit&& visit) const {
        std::array<std::string_view, kRun> codes;
        std::array<CodeKey, kRun> keys;
        for (std::size_t run = begin; run < end; run += kRun) {
            const std::size_t n = std::min(kRun, end - run);
            for (std::size_t i = 0; i < n; ++i) {
                codes[i] = songs.cell(run + i, kCode);
                keys[i] = keyOf(codes[i]);
                __builtin_prefetch(&slots_[keys[i].hash & mask_]);
            }
            for (std::size_t i = 0; i < n; ++i) visit(run + i, codes[i], keys[i]);
        }
    }

    // The slot of a code, or nullptr.
    const Slot* find(std::string_view code, const CodeKey& key) const {
        for (std::size_t i = key.hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.count == 0) return nullptr;
            if (matches(slot, code, key)) return &slot;
        }
    }

    const std::vector<Slot>& slots() const { return slots_; }
    // The next row of the same code after `row`, kNone after the last;
    // empty unless some code stands twice.
    const std::vector<std::uint32_t>& next() const { return next_; }

private:
    bool matches(const Slot& slot, std::string_view code, const CodeKey& key) const {
        return slot.key == key.key && slot.size == key.size &&
               (key.inline_() || songs_.cell(slot.first, kCode) == code);
    }

    void add(std::size_t row, std::string_view code, const CodeKey& key) {
        for (std::size_t i = key.hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.count == 0) {
                slot = Slot{key.key, key.size, 1, static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(row)};
                return;
            }
            if (matches(slot, code, key)) {
                if (next_.empty()) next_.assign(songs_.rowCount(), kNone);
                next_[slot.last] = static_cast<std::uint32_t>(row);
                slot.last = static_cast<std::uint32_t>(row);
                ++slot.count;
                return;
            }
        }
    }

    const SongList& songs_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::vector<std::uint32_t> next_;
};

}  // namespace

CatalogueComparison compareCatalogues(const SongList& list, const PreviousCatalogue& previous) {
    CatalogueComparison result;
    const SongList& old = previous.songs;
    const CodeIndex listCodes(list);
    const CodeIndex oldCodes(old);

    // Repeated codes in the order they first stand in the list. Only a
    // code's first row is compared: the others are repeats of it.
    std::vector<std::uint32_t> repeatedFirsts;
    for (const CodeIndex::Slot& slot : listCodes.slots())
        if (slot.count > 1) repeatedFirsts.push_back(slot.first);
    std::sort(repeatedFirsts.begin(), repeatedFirsts.end());
    result.repeatedCodes = repeatedFirsts.size();
    std::vector<bool> repeat(repeatedFirsts.empty() ? 0 : list.rowCount());
    for (const std::uint32_t first : repeatedFirsts)
        for (std::uint32_t r = first; r != CodeIndex::kNone; r = listCodes.next()[r]) {
            result.repeatedRows.push_back(r);
            if (r != first) repeat[r] = true;
        }
    const auto firstOfItsCode = [&](std::size_t row) { return repeat.empty() || !repeat[row]; };
    oldCodes.forRuns(list, 0, list.rowCount(), [&](std::size_t row, std::string_view code, const CodeKey& key) {
        const CodeIndex::Slot* before = oldCodes.find(code, key);
        if (before == nullptr) {
            result.newRows.push_back(row);
            return;
        }
        if (previous.codesOnly || !firstOfItsCode(row) || list.sameRow(row, old, before->first)) return;
        std::uint32_t columns = 0;
        for (int c = 0; c < kSongColumnCount; ++c)
            if ((kComparedColumns >> c & 1u) != 0 && list.cell(row, c) != old.cell(before->first, c))
                columns |= 1u << c;
        if (columns != 0) result.changes.push_back(CatalogueChange{row, before->first, columns});
    });
    listCodes.forRuns(old, 0, old.rowCount(), [&](std::size_t row, std::string_view code, const CodeKey& key) {
        if (listCodes.find(code, key) == nullptr) result.removedRows.push_back(row);
    });
    return result;
}

SongList songsOfRows(const SongList& list, const std::vector<std::size_t>& rows) {
    // A batch holds at most 4 GiB of text; the list's rows may come from
    // several files that hold more together.
    constexpr std::size_t kBatchBytes = std::size_t{1} << 31;
    SongList songs;
    SongBatch batch;
    const auto flush = [&] {
        batch.shrinkToFit();
        songs.append(std::move(batch));
        batch = SongBatch();
    };
    std::array<std::string_view, kSongColumnCount> cells;
    for (const std::size_t row : rows) {
        std::size_t bytes = 0;
        for (int c = 0; c < kSongColumnCount; ++c) bytes += (cells[c] = list.cell(row, c)).size();
        if (batch.byteCount() + bytes > kBatchBytes && batch.rowCount() > 0) flush();
        batch.addRow(cells);
    }
    flush();
    return songs;
}

}  // namespace karvelo
