// The detail workbook export: every song of the list, all its columns, as
// text cells of an .xls file under a header row of the export's own titles.
// Used by the window's export flow and by the batch tool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"
#include "core/catalogue/song_columns.h"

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

// Adds rows of code page 936 cells to a workbook, decoding them into its
// string table. Song lists repeat a few short texts (languages, categories,
// volumes, quality) in nearly every row: a small direct-mapped cache from a
// cell's bytes to its string spares decoding them over and over.
class SongRowWriter {
public:
    using Row = std::array<std::string_view, kSongColumnCount>;

    // Adds a data row to `book` (always the same workbook). False, with
    // nothing added, when the workbook would certainly pass the size an .xls
    // file can have.
    bool add(Biff8Workbook& book, const Row& cells);

private:
    struct RecentCell {
        static constexpr std::size_t kMaxBytes = 26;
        std::uint32_t index = 0;
        std::uint8_t size = 0;
        bool used = false;
        char bytes[kMaxBytes] = {};
    };
    static constexpr std::size_t kRecentCells = 4096;  // a power of two

    std::vector<RecentCell> recent_;
    std::array<std::string, kSongColumnCount> storage_;  // a row's texts in stored form, while it is added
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

// The same workbook from rows already in UTF-16 (tests and fuzzing).
Outcome writeTextWorkbook(std::span<const SongTextRow> rows, const std::string& path,
                          const XlsRowProgress& progress = {});

}  // namespace karvelo
