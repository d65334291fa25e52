// An .xls (BIFF8) workbook of text cells in nine columns: a header row on each
// worksheet, then data rows, 65,535 per worksheet, on as many worksheets
// ("Sheet1", "Sheet2", ...) as the rows need. Every cell is a string cell
// whose format is "@" (text), so texts that look like numbers stay as typed.
//
// Rows are taken in first (texts interned into the shared string table), then
// the workbook is measured: string cells have a fixed size, so the offsets of
// the worksheets are known before a byte is written, and the whole compound
// file streams out through a ByteSink in one pass.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/xls/byte_sink.h"
#include "core/export/xls/compound_file_writer.h"
#include "core/export/xls/shared_string_table.h"

namespace karvelo {

class Biff8Workbook {
public:
    static constexpr int kColumns = 9;
    static constexpr std::size_t kRowsPerSheet = 65536;  // the BIFF8 limit
    static constexpr std::size_t kDataRowsPerSheet = kRowsPerSheet - 1;
    using TextRow = std::array<std::u16string_view, kColumns>;
    using GbkRow = std::array<std::string_view, kColumns>;

    struct Plan {
        CompoundLayout layout;
        std::vector<std::uint32_t> sheetOffsets;  // of each worksheet's BOF in the stream
    };

    explicit Biff8Workbook(const TextRow& header);
    Biff8Workbook(const Biff8Workbook&) = delete;
    Biff8Workbook& operator=(const Biff8Workbook&) = delete;

    // Makes room for this many data rows in advance, sparing the copies of a
    // growing table (which dominate the time on large lists).
    void reserveRows(std::size_t rows);
    // Adds a data row. False, with nothing added, when the workbook would
    // certainly pass the size an .xls file can have.
    bool addRow(const TextRow& cells);
    // The same for code page 936 bytes, decoded here.
    bool addGbkRow(const GbkRow& cells);

    std::size_t rowCount() const { return cells_.size() / kColumns; }
    std::size_t sheetCount() const;
    const SharedStringTable& strings() const { return strings_; }

    // Measures the workbook; nothing when it is too large for an .xls file.
    std::optional<Plan> plan() const;
    // Writes the compound file. False when the sink failed, or when what was
    // written disagrees with the plan (the file would be corrupt).
    bool write(ByteSink& sink, const Plan& plan) const;

private:
    bool fits(std::size_t newCells) const;
    void writeGlobals(ByteSink& sink, const std::vector<std::uint32_t>& sheetOffsets,
                      std::uint64_t streamStart) const;
    void writeSheet(ByteSink& sink, std::size_t sheet) const;
    std::uint32_t cellCount() const;

    // Song lists repeat a few short texts (languages, categories, volumes,
    // quality) in nearly every row: a small direct-mapped cache from a cell's
    // code page 936 bytes to its string spares decoding them over and over.
    struct RecentCell {
        static constexpr std::size_t kMaxBytes = 26;
        std::uint32_t index = 0;
        std::uint8_t size = 0;
        bool used = false;
        char bytes[kMaxBytes] = {};
    };
    static constexpr std::size_t kRecentCells = 4096;  // a power of two

    SharedStringTable strings_;
    std::vector<RecentCell> recent_;
    std::array<std::string, kColumns> rowStorage_;  // a row's texts in stored form, while it is added
    std::array<std::uint32_t, kColumns> header_{};
    std::vector<std::uint32_t> cells_;  // string index of each data cell, row by row
};

}  // namespace karvelo
