// Assembles the workbook stream in file order: globals (with the string
// table), then each worksheet; sheet offsets come from a measuring pass.
#include "core/formats/xls/biff8_workbook.h"

#include <algorithm>
#include <string>

#include "core/formats/xls/biff8_records.h"

namespace karvelo {
namespace {

std::string sheetName(std::size_t sheet) { return "Sheet" + std::to_string(sheet + 1); }

}  // namespace

// Titles are interned once, ahead of any row text, and each worksheet's header row repeats these
// same indexes.
Biff8Workbook::Biff8Workbook(std::span<const std::u16string_view> header) {
    header_.reserve(header.size());
    for (auto title : header) header_.push_back(strings_.add(title));
}

std::size_t Biff8Workbook::sheetCount() const {
    // Rounds up, with at least one sheet so that a workbook without data still shows its header:
    // 65,535 rows give 1 sheet, 65,536 give 2.
    return std::max<std::size_t>(1, (rowCount() + kDataRowsPerSheet - 1) / kDataRowsPerSheet);
}

std::size_t Biff8Workbook::dataRowsOnSheet(std::size_t sheet) const {
    const std::size_t first = sheet * kDataRowsPerSheet;
    // The inner min keeps the unsigned subtraction from wrapping for a sheet past the data. With
    // 70,000 rows, sheet 0 gets 65,535 and sheet 1 gets 4,465.
    return std::min(kDataRowsPerSheet, rowCount() - std::min(rowCount(), first));
}

bool Biff8Workbook::fits(std::size_t newCells) const {
    // Strings and cell records alone already bound the stream from below.
    const std::uint64_t cells = cells_.size() + newCells;
    // Repeated header rows and container overhead are not counted, so plan() can still refuse a
    // workbook that passes here.
    return strings_.unsplitBytes() + cells * biff8::kLabelSstRecordSize <= cfb::kMaxFileSize;
}

void Biff8Workbook::reserveRows(std::size_t rows, std::size_t newStringsPerRow) {
    cells_.reserve(cells_.size() + rows * columnCount());
    prefaultMemory(cells_.data() + cells_.size(), (cells_.capacity() - cells_.size()) * sizeof(cells_[0]));
    strings_.reserve(strings_.size() + rows * newStringsPerRow);
}

bool Biff8Workbook::addRow(std::span<const std::u16string_view> cells) {
    // Checked before interning, so a refused row leaves no strings behind in the table.
    if (!hasRoomForRow()) return false;
    for (auto text : cells) cells_.push_back(strings_.add(text));
    return true;
}

void Biff8Workbook::addStringRow(std::span<const std::uint32_t> stringIndexes) {
    // Cells are stored flat without row marks, so a row of any other length would shift every
    // later row.
    cells_.insert(cells_.end(), stringIndexes.begin(), stringIndexes.end());
}

std::uint32_t Biff8Workbook::cellCount() const {
    return static_cast<std::uint32_t>(cells_.size() + sheetCount() * columnCount());
}

std::optional<Biff8Workbook::Plan> Biff8Workbook::plan() const {
    if (!fits(0) || cells_.size() + sheetCount() * columnCount() > 0xFFFFFFFFu) return std::nullopt;
    const std::size_t sheets = sheetCount();
    ByteSink counter;
    // Zeros can stand in for the offsets because only the byte count matters here; the number of
    // entries must be right, as each yields one BOUNDSHEET.
    writeGlobals(counter, std::vector<std::uint32_t>(sheets, 0), 0);
    // These must be the same fixed records that writeSheet() puts around its cells, or the planned
    // offsets drift from the written ones.
    ByteSink emptySheet;
    biff8::writeBof(emptySheet, biff8::SubstreamType::Worksheet);
    biff8::writeDimensions(emptySheet, 0, 0);
    biff8::writeWindow2(emptySheet, false);
    biff8::writeEof(emptySheet);

    Plan plan;
    std::uint64_t offset = counter.position();
    for (std::size_t sheet = 0; sheet < sheets; ++sheet) {
        // Tested before the cast, so the offset fits 32 bits.
        if (offset > cfb::kMaxFileSize) return std::nullopt;
        plan.sheetOffsets.push_back(static_cast<std::uint32_t>(offset));
        const std::size_t rows = 1 + dataRowsOnSheet(sheet);
        // With 3 columns and 10 data rows, the cells add 11 * 3 * 14 = 462 bytes.
        offset += emptySheet.position() + rows * columnCount() * biff8::kLabelSstRecordSize;
    }
    auto layout = planCompoundFile(offset);
    if (!layout) return std::nullopt;
    plan.layout = *layout;
    return plan;
}

void Biff8Workbook::writeGlobals(ByteSink& sink, const std::vector<std::uint32_t>& sheetOffsets,
                                 std::uint64_t streamStart) const {
    biff8::writeBof(sink, biff8::SubstreamType::Globals);
    biff8::writeCodePage(sink);
    biff8::writeWindow1(sink);
    biff8::writeFonts(sink);
    biff8::writeXfs(sink);
    biff8::writeStyle(sink);
    for (std::size_t sheet = 0; sheet < sheetOffsets.size(); ++sheet)
        biff8::writeBoundSheet(sink, sheetOffsets[sheet], sheetName(sheet));
    strings_.write(sink, cellCount(), streamStart);
    biff8::writeEof(sink);
}

void Biff8Workbook::writeSheet(ByteSink& sink, std::size_t sheet) const {
    const std::size_t rows = dataRowsOnSheet(sheet);
    const auto columns = static_cast<std::uint16_t>(columnCount());
    biff8::writeBof(sink, biff8::SubstreamType::Worksheet);
    biff8::writeDimensions(sink, static_cast<std::uint32_t>(rows + 1), columns);
    for (std::uint16_t c = 0; c < columns; ++c) biff8::writeLabelSst(sink, 0, c, header_[c]);
    // Every earlier sheet is full, so with 3 columns sheet 1 starts at cell 196,605.
    const std::uint32_t* cell = cells_.data() + sheet * kDataRowsPerSheet * columns;
    // The wide counter lets the loop end after row 65,535, where a 16-bit one would wrap to 0.
    for (std::size_t r = 1; r <= rows && sink.ok(); ++r)
        for (std::uint16_t c = 0; c < columns; ++c)
            biff8::writeLabelSst(sink, static_cast<std::uint16_t>(r), c, *cell++);
    biff8::writeWindow2(sink, sheet == 0);
    biff8::writeEof(sink);
}

bool Biff8Workbook::write(ByteSink& sink, const Plan& plan) const {
    CompoundFileWriter container(sink, plan.layout);
    container.begin();
    // Taken after begin(), since sheet and string offsets count from the stream's start, not from
    // the container header.
    const std::uint64_t streamStart = sink.position();
    writeGlobals(sink, plan.sheetOffsets, streamStart);
    for (std::size_t sheet = 0; sheet < plan.sheetOffsets.size(); ++sheet) {
        // Catches rows added since plan() was made; the end of the last sheet is checked by
        // finish() against the content size.
        if (!sink.ok() || sink.position() - streamStart != plan.sheetOffsets[sheet]) return false;
        writeSheet(sink, sheet);
    }
    return container.finish() && sink.flush();
}

}  // namespace karvelo
