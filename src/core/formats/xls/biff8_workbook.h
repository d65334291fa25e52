// An .xls (BIFF8) workbook of text cells, in one or more tables. A table has
// its own header and number of columns: a header row on each of its
// worksheets, then its data rows, 65,535 per worksheet, on as many worksheets
// as the rows need (at least one). The first table's worksheets are "Sheet1",
// "Sheet2", ... unless it is named; a named table's are its name, then
// "NAME (2)", "NAME (3)", ... Every cell is a string cell whose format is "@"
// (text), so texts that look like numbers stay as typed.
//
// Rows are taken in first (texts interned into the shared string table), then
// the workbook is measured: string cells have a fixed size, so the offsets of
// the worksheets are known before a byte is written, and the whole compound
// file streams out through a ByteSink in one pass.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/byte_sink.h"
#include "core/base/large_block.h"
#include "core/formats/xls/compound_file_writer.h"
#include "core/formats/xls/shared_string_table.h"

namespace karvelo {

class Biff8Workbook {
public:
    static constexpr std::size_t kRowsPerSheet = 65536;                  // the BIFF8 limit
    static constexpr std::size_t kDataRowsPerSheet = kRowsPerSheet - 1;  // under the header row

    struct Plan {
        CompoundLayout layout;
        std::vector<std::uint32_t> sheetOffsets;  // of each worksheet's BOF in the stream
    };

    // A workbook whose first table has header.size() columns (1 to 256)
    // under this header; with a name (1 to 31 characters, the continuation
    // sheets' suffix included), its sheets are called by it.
    explicit Biff8Workbook(std::span<const std::u16string_view> header, std::u16string_view name = {});
    Biff8Workbook(const Biff8Workbook&) = delete;
    Biff8Workbook& operator=(const Biff8Workbook&) = delete;

    // Starts another table, named (as above) and with a header of its own;
    // the rows added from now on are its rows.
    void addTable(std::u16string_view name, std::span<const std::u16string_view> header);

    // Of the table rows are added to.
    std::size_t columnCount() const { return tables_.back().header.size(); }

    // Makes room for this many more data rows bringing about this many new
    // strings each, sparing the copies of growing tables (which dominate the
    // time on large workbooks).
    void reserveRows(std::size_t rows, std::size_t newStringsPerRow);

    // Whether one more data row may come: false when the workbook would
    // certainly pass the size an .xls file can have.
    bool hasRoomForRow() const { return fits(columnCount()); }
    // Adds a data row of columnCount() texts. False, with nothing added,
    // when there is no room for it.
    bool addRow(std::span<const std::u16string_view> cells);
    // Adds a data row of columnCount() strings that the caller has already
    // put into strings(), after asking hasRoomForRow().
    void addStringRow(std::span<const std::uint32_t> stringIndexes);
    // Whether this many more data rows may come (as hasRoomForRow).
    bool hasRoomForRows(std::size_t rows) const { return fits(rows * columnCount()); }
    // Adds `rows` data rows whose string indexes the caller then writes into
    // the span returned, row by row; nothing, with nothing added, when there
    // is no room for them.
    std::optional<std::span<std::uint32_t>> addStringRows(std::size_t rows);
    // The shared string table, for callers that intern a row's texts themselves.
    SharedStringTable& strings() { return strings_; }

    // Of the table rows are added to.
    std::size_t rowCount() const { return tables_.back().cells.size() / columnCount(); }
    // Of all tables.
    std::size_t sheetCount() const;

    // Measures the workbook; nothing when it is too large for an .xls file.
    std::optional<Plan> plan() const;
    // Writes the compound file. False when the sink failed, or when what was
    // written disagrees with the plan (the file would be corrupt).
    bool write(ByteSink& sink, const Plan& plan) const;

private:
    struct Table {
        std::u16string name;                                              // empty: "Sheet1", "Sheet2", ...
        std::vector<std::uint32_t> header;                                // string index of each header cell
        std::vector<std::uint32_t, BlockAllocator<std::uint32_t>> cells;  // of each data cell, row by row
        std::size_t rowCount() const { return cells.size() / header.size(); }
        std::size_t sheetCount() const;
    };
    // One worksheet: which table, which of its sheets.
    struct Sheet {
        const Table* table;
        std::size_t index;
    };

    bool fits(std::size_t newCells) const;
    std::vector<Sheet> sheets() const;
    static std::size_t dataRowsOnSheet(const Sheet& sheet);
    static std::u16string sheetName(const Sheet& sheet, std::size_t position);
    void writeGlobals(ByteSink& sink, const std::vector<std::uint32_t>& sheetOffsets, std::uint64_t streamStart) const;
    // The globals up to the string table.
    void writeGlobalsHead(ByteSink& sink, const std::vector<std::uint32_t>& sheetOffsets) const;
    void writeSheet(ByteSink& sink, const Sheet& sheet, bool active) const;
    std::uint64_t cellCount() const;

    SharedStringTable strings_;
    std::vector<Table> tables_;
};

}  // namespace karvelo
