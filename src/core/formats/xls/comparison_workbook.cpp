// The new and removed songs go through the detail export's row writer, so
// their cells read as the full workbook's do; the other two sheets are few
// rows, their cells decoded one by one.
#include "core/formats/xls/comparison_workbook.h"

#include <array>
#include <span>
#include <string_view>

#include "core/base/text_codec.h"
#include "core/catalogue/catalogue_comparison.h"
#include "core/catalogue/previous_catalogue.h"
#include "core/catalogue/song_list.h"
#include "core/formats/xls/biff8_workbook.h"

namespace karvelo {
namespace {

constexpr int kCode = static_cast<int>(SongColumn::Code);
constexpr std::u16string_view kCodeTitle = kSongWorkbookHeader[kCode];
// The second title is the header's column 0, matching the 0 that the change rows pass as their
// name cell's song column.
constexpr std::array<std::u16string_view, 5> kChangeHeader = {kCodeTitle, kSongWorkbookHeader[0], u"变更的列", u"原来",
                                                              u"现在"};
constexpr std::u16string_view kListRowTitle = u"列表中的行";

// Encodes each UTF-16 unit on its own, so the text must hold no surrogate pairs; the sheet names
// passed here have none.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) appendUtf8(out, unit);
    return out;
}

// Takes the rows of one table after another, counting them for the
// progress and naming the cells it cuts by their sheet.
class TableFiller {
public:
    // The workbook, path and progress are held by reference and must outlive the filler. With null
    // `cuts`, cut cells go unrecorded.
    TableFiller(Biff8Workbook& book, const std::string& path, const XlsRowProgress& progress,
                std::vector<CutCell>* cuts)
        : book_(book), path_(path), progress_(progress), cuts_(cuts) {}

    // The workbook begins with the first table (新歌); each later one is added.
    void startTable(std::u16string_view name, std::span<const std::u16string_view> header) {
        // On the first call `header` goes unused, and `name` serves only to name cut cells: the
        // workbook must already have been made with both.
        if (started_) book_.addTable(name, header);
        started_ = true;
        name_ = utf8(name);
        // Cut cells are placed within their own table, so the row count restarts here, while done_
        // runs on across the tables.
        row_ = 0;
    }

    // A row of song cells through the detail export's writer.
    Outcome addSongRow(const SongRowWriter::Row& cells) {
        // Must come before rowDone(): noteCut() places a cell by row_, which until then counts
        // just the rows above this one.
        for (int c = 0; c < kSongColumnCount; ++c) noteCut(cells[c], c, c);
        if (!songRows_.add(book_, cells)) return Failure{FailureKind::WorkbookTooLarge, path_, {}};
        return rowDone();
    }

    // A row of cells in code page 936 (`songColumn[c]`: the list column whose
    // text cell c holds, -1 for none) or already in UTF-16.
    struct Cell {
        // A view only, so its bytes must last until addRow() returns. Ignored when `text` is not
        // empty.
        std::string_view bytes;
        int songColumn = -1;
        std::u16string_view text = {};
    };
    // `cells` must have as many entries as the current table has columns, since addStringRow()
    // takes a full row of indexes.
    Outcome addRow(std::span<const Cell> cells) {
        // Asked before any text is interned: addStringRow() expects it, and a refused row then
        // leaves no strings behind in the shared table.
        if (!book_.hasRoomForRow()) return Failure{FailureKind::WorkbookTooLarge, path_, {}};
        indexes_.clear();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Cell& cell = cells[c];
            // A cell with neither text nor bytes also comes here and is stored as the empty
            // string, which keeps the later cells in their columns.
            if (!cell.text.empty() || cell.bytes.empty()) {
                indexes_.push_back(book_.strings().add(cell.text));
                continue;
            }
            noteCut(cell.bytes, cell.songColumn, static_cast<int>(c));
            // ASCII bytes mean the same in code page 936 and Latin-1, so they are interned without
            // decoding.
            indexes_.push_back(isAscii(cell.bytes) ? book_.strings().addLatin1(cell.bytes)
                                                   : book_.strings().add(decodeGbk(cell.bytes)));
        }
        book_.addStringRow(indexes_);
        return rowDone();
    }

private:
    // Turns the table's row count into a sheet and a row as the reader sees them, both from 1,
    // with the header as row 1. With row_ at 0 the cell is in row 2 of the first sheet; at 65,535
    // it is in row 2 of sheet 2, and the name gains " (2)" as the workbook's own sheets do.
    void noteCut(std::string_view bytes, int songColumn, int sheetColumn) {
        if (!cuts_ || songColumn < 0) return;
        const std::size_t characters = cutCellLength(bytes);
        if (characters == 0) return;
        const std::size_t sheet = row_ / Biff8Workbook::kDataRowsPerSheet;
        cuts_->push_back(CutCell{sheet + 1, row_ % Biff8Workbook::kDataRowsPerSheet + 2, songColumn, characters,
                                 name_ + (sheet == 0 ? std::string() : " (" + std::to_string(sheet + 1) + ")"),
                                 sheetColumn});
    }
    // Counts the row once it is in the workbook. A progress callback that returns false ends the
    // export as Cancelled; an empty one is not called.
    Outcome rowDone() {
        ++row_;
        if (progress_ && !progress_(++done_)) return Failure{FailureKind::Cancelled, path_, {}};
        return {};
    }

    Biff8Workbook& book_;
    const std::string& path_;
    const XlsRowProgress& progress_;
    std::vector<CutCell>* cuts_;
    SongRowWriter songRows_;
    // Kept between rows so that its memory is reused.
    std::vector<std::uint32_t> indexes_;
    std::string name_;
    bool started_ = false;
    std::size_t row_ = 0;
    // Rows of all tables so far, advanced only when there is a progress callback to tell.
    std::size_t done_ = 0;
};

SongRowWriter::Row songRow(const SongList& songs, std::size_t row) {
    SongRowWriter::Row cells;
    for (int c = 0; c < kSongColumnCount; ++c) cells[c] = songs.cell(row, c);
    return cells;
}

}  // namespace

Outcome writeComparisonWorkbook(const SongList& list, const PreviousCatalogue& previous,
                                const CatalogueComparison& comparison, const std::string& path,
                                const XlsRowProgress& progress, std::vector<CutCell>* cuts) {
    const SongList& old = previous.songs;
    // The first table's name goes in here because the workbook is created with that table. The
    // startTable() calls below fix the order of the sheets, and each is made even when no rows
    // follow, leaving a sheet with just its header. The first failure returned ends the filling.
    return writeWorkbook(path, kNewSongsSheet, [&](Biff8Workbook& book) -> Outcome {
        TableFiller filler(book, path, progress, cuts);
        filler.startTable(kNewSongsSheet, kSongWorkbookHeader);
        for (const std::size_t row : comparison.newRows)
            if (Outcome added = filler.addSongRow(songRow(list, row)); !added) return added;

        if (previous.codesOnly) {
            filler.startTable(kRemovedSongsSheet, std::span(&kCodeTitle, 1));
            for (const std::size_t row : comparison.removedRows) {
                // The code is the sheet's only column, so a cut is reported with list column kCode
                // but sheet column 0.
                const TableFiller::Cell code{old.cell(row, kCode), kCode};
                if (Outcome added = filler.addRow(std::span(&code, 1)); !added) return added;
            }
        } else {
            filler.startTable(kRemovedSongsSheet, kSongWorkbookHeader);
            for (const std::size_t row : comparison.removedRows)
                if (Outcome added = filler.addSongRow(songRow(old, row)); !added) return added;
        }

        filler.startTable(kChangedSongsSheet, kChangeHeader);
        for (const CatalogueChange& change : comparison.changes)
            for (int c = 0; c < kSongColumnCount; ++c) {
                // A song that differs in three columns gives three rows, each repeating its code
                // and name.
                if (!change.differs(c)) continue;
                // change.row counts in the new list and change.oldRow in the previous one; they
                // must not be swapped. The column's title has song column -1, so it is never
                // checked for a cut.
                const std::array<TableFiller::Cell, 5> cells = {
                    TableFiller::Cell{list.cell(change.row, kCode), kCode},
                    TableFiller::Cell{list.cell(change.row, SongColumn::Name), 0},
                    TableFiller::Cell{{}, -1, kSongWorkbookHeader[c]},
                    TableFiller::Cell{old.cell(change.oldRow, c), c},
                    TableFiller::Cell{list.cell(change.row, c), c},
                };
                if (Outcome added = filler.addRow(cells); !added) return added;
            }

        std::array<std::u16string_view, kSongColumnCount + 1> repeatedHeader;
        repeatedHeader[0] = kListRowTitle;
        for (int c = 0; c < kSongColumnCount; ++c) repeatedHeader[c + 1] = kSongWorkbookHeader[c];
        filler.startTable(kRepeatedCodesSheet, repeatedHeader);
        for (const std::size_t row : comparison.repeatedRows) {
            // Rows count from 0 in the code and from 1 in the sheet. The string needs a name of
            // its own because cells[0] only views it until addRow() is done.
            const std::string number = std::to_string(row + 1);
            std::array<TableFiller::Cell, kSongColumnCount + 1> cells;
            cells[0] = TableFiller::Cell{number, -1};
            for (int c = 0; c < kSongColumnCount; ++c) cells[c + 1] = TableFiller::Cell{list.cell(row, c), c};
            if (Outcome added = filler.addRow(cells); !added) return added;
        }
        return {};
    });
}

}  // namespace karvelo
