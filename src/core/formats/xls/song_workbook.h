// The detail workbook export: every song of the list, all its columns, as
// text cells of an .xls file under a header row of the export's own titles.
// Used by the window's export flow and by the batch tool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"
#include "core/catalogue/song_columns.h"
#include "core/formats/xls/shared_string_table.h"

namespace karvelo {

class Biff8Workbook;
class SongList;

// Called once per song row after the row is taken in; false stops the export.
using XlsRowProgress = std::function<bool(std::size_t rowsDone)>;

// The header row: each column's workbook title, in list column order.
inline constexpr std::array<std::u16string_view, kSongColumnCount> kSongWorkbookHeader = [] {
    std::array<std::u16string_view, kSongColumnCount> titles{};
    for (int c = 0; c < kSongColumnCount; ++c) titles[c] = kSongColumns[c].workbookTitle;
    return titles;
}();

using SongTextRow = std::array<std::u16string_view, kSongColumnCount>;

// The keys of code page 936 cells, decoded into the string table's form.
// Song lists repeat a few short texts (languages, categories, volumes,
// quality) in nearly every row, and others (names, files, codes) hardly ever:
// a small direct-mapped cache per column, from a cell's bytes to what it was
// found to be, spares decoding and looking up the repeated ones, and is asked
// only in the columns where it has been finding them.
class SongCellKeys {
public:
    struct RecentCell {
        static constexpr std::size_t kMaxBytes = 27;
        static constexpr std::uint8_t kEmpty = 0xFF;
        std::uint32_t value = 0;
        std::uint8_t size = kEmpty;
        char bytes[kMaxBytes] = {};
    };
    static_assert(sizeof(RecentCell) == 32);

    // What the column's cache holds for a cell: `found`, with the value kept
    // for it; or else the cell's key, and where to keep its value once it is
    // known (null where the column does not keep it).
    struct Lookup {
        bool found = false;
        std::uint32_t value = 0;
        RecentCell* recent = nullptr;
    };
    Lookup look(std::size_t column, std::string_view bytes, SharedStringTable::Key& key);
    static void keep(RecentCell* recent, std::string_view bytes, std::uint32_t value) {
        if (!recent) return;
        recent->value = value;
        recent->size = static_cast<std::uint8_t>(bytes.size());
        if (!bytes.empty()) std::memcpy(recent->bytes, bytes.data(), bytes.size());
    }
    // Counts a row towards the trial that decides which columns ask their cache.
    void endRow() {
        if (++rowsInTrial_ == kTrialRows) endTrial();
    }

private:
    // 2 KiB a column: every column's cache together stays in the first-level
    // data cache beside the row being added.
    static constexpr std::size_t kRecentCells = 64;  // a power of two
    // Rows over which each column's hits are counted before it is decided
    // whether the column keeps asking its cache.
    static constexpr std::size_t kTrialRows = 2048;

    struct Column {
        std::array<RecentCell, kRecentCells> recent;
        bool probing = true;
        std::uint32_t probes = 0;
        std::uint32_t hits = 0;
        std::uint32_t restingTrials = 0;    // trials left before a column that stopped asking tries again
        std::unique_ptr<char16_t[]> units;  // the cell decoded, then in stored form
        std::size_t unitRoom = 0;
    };
    SharedStringTable::Key keyOf(Column& column, std::string_view bytes);
    void endTrial();

    std::array<Column, kSongColumnCount> columns_;
    std::size_t rowsInTrial_ = 0;
};

// Adds rows of code page 936 cells to a workbook, decoding them into its
// string table (SongCellKeys).
class SongRowWriter {
public:
    using Row = std::array<std::string_view, kSongColumnCount>;

    // Adds a data row to `book` (always the same workbook). False, with
    // nothing added, when the workbook would certainly pass the size an .xls
    // file can have.
    bool add(Biff8Workbook& book, const Row& cells);

private:
    SongCellKeys cells_;
    // A row's cells that still need the string table, kept between rows
    // rather than cleared for each.
    std::array<SharedStringTable::Key, kSongColumnCount> keys_;
    std::array<SongCellKeys::RecentCell*, kSongColumnCount> recents_;
    std::array<std::uint32_t, kSongColumnCount> indexes_;
};

// A cell whose text is longer than a workbook cell holds, which the workbook
// keeps cut to its first SharedStringTable::kMaxCharacters UTF-16 units.
struct CutCell {
    std::size_t sheet;       // 1 for "Sheet1"
    std::size_t sheetRow;    // as spreadsheet programs count: the header is row 1
    int column;              // list column whose text it holds, 0 for "A"
    std::size_t characters;  // UTF-16 units of the whole text
    std::string sheetName;   // UTF-8, where the sheet is not "Sheet" + sheet
    int sheetColumn = -1;    // where it is not `column`
};

// Where the cell is, as a spreadsheet program names it: "Sheet1!A2".
std::string cutCellPlace(const CutCell& cut);

// The UTF-16 units of a code page 936 cell where they are more than a
// workbook cell holds; 0 where the cell fits.
std::size_t cutCellLength(std::string_view bytes);

// Makes a workbook whose first table has the song header (its sheets named
// `firstTableName`, or "SheetN" when it is empty), lets `fill` add its rows
// and tables, and writes it to path, all or nothing, as writeSongWorkbook
// does. A failure of `fill` is the export's; exhausted memory and codec
// failures become failures.
Outcome writeWorkbook(const std::string& path, std::u16string_view firstTableName,
                      const std::function<Outcome(Biff8Workbook&)>& fill);

// What the window tells of the cells cut (UTF-8): how many, and the first by
// its sheet, cell and column; empty when none was cut.
std::string cutCellsNote(const std::vector<CutCell>& cuts);

// Writes the workbook to path, all or nothing: on failure or cancellation an
// existing file at path stays untouched and no temporary file remains. A
// progress callback that stops the export gives FailureKind::Cancelled.
// With `cuts`, the cells cut to fit are added to it, in the order written.
Outcome writeSongWorkbook(const SongList& songs, const std::string& path, const XlsRowProgress& progress = {},
                          std::vector<CutCell>* cuts = nullptr);

// From this many songs the detail export would add its cells to the string
// table on two threads (SharedStringTable::fill): from none, as measured.
// Both threads read every cell, and the table's memory, not the processor,
// bounds the adds: whole processes in alternating pairs took 1.23 times the
// one thread's time for 65,535 songs on two pinned processors, and for
// 1,000,000 songs 1.08 times on two and 1.10 times on four (bench/README.md).
inline constexpr std::size_t kSongWorkbookTwoThreadRows = std::numeric_limits<std::size_t>::max();

// The rows of writeSongWorkbook: every song of the list added to `book`
// (made as writeWorkbook makes it), the progress called and the cuts found as
// writeSongWorkbook does; `path` names the failures; on `threads` threads (1
// or 2), or with 0 as the export chooses by kSongWorkbookTwoThreadRows. Apart
// for measuring the export step by step.
Outcome addSongRows(Biff8Workbook& book, const SongList& songs, const std::string& path,
                    const XlsRowProgress& progress = {}, std::vector<CutCell>* cuts = nullptr, int threads = 0);

// The same workbook from rows already in UTF-16 (tests and fuzzing).
Outcome writeTextWorkbook(std::span<const SongTextRow> rows, const std::string& path,
                          const XlsRowProgress& progress = {});

}  // namespace karvelo
