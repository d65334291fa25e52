// Assembles the workbook stream in file order: globals (with the string
// table), then each worksheet; sheet offsets come from a measuring pass.
#include "core/formats/xls/biff8_workbook.h"

#include <algorithm>
#include <string>

#include "core/formats/xls/biff8_records.h"

namespace karvelo {

// The first table comes with the workbook, so the methods that add rows find a tables_.back() from
// the start.
Biff8Workbook::Biff8Workbook(std::span<const std::u16string_view> header, std::u16string_view name) {
    addTable(name, header);
}

// Rows go to tables_.back(), so a table's rows must all be added before the next table is begun.
// Titles are kept as string indexes beside the cells, not among them, because writeSheet() repeats
// them at the top of each sheet.
void Biff8Workbook::addTable(std::u16string_view name, std::span<const std::u16string_view> header) {
    Table& table = tables_.emplace_back();
    table.name = name;
    table.header.reserve(header.size());
    for (auto title : header) table.header.push_back(strings_.add(title));
}

std::size_t Biff8Workbook::Table::sheetCount() const {
    // Rounds up, so one row more than kDataRowsPerSheet makes a second sheet. A table without rows
    // still gets one sheet, holding its titles.
    return std::max<std::size_t>(1, (rowCount() + kDataRowsPerSheet - 1) / kDataRowsPerSheet);
}

std::size_t Biff8Workbook::sheetCount() const {
    std::size_t sheets = 0;
    for (const Table& table : tables_) sheets += table.sheetCount();
    return sheets;
}

// Each entry points into tables_, so the list is for use only while the tables stay as they are.
std::vector<Biff8Workbook::Sheet> Biff8Workbook::sheets() const {
    std::vector<Sheet> sheets;
    for (const Table& table : tables_)
        for (std::size_t index = 0; index < table.sheetCount(); ++index) sheets.push_back(Sheet{&table, index});
    return sheets;
}

std::size_t Biff8Workbook::dataRowsOnSheet(const Sheet& sheet) {
    const std::size_t first = sheet.index * kDataRowsPerSheet;
    const std::size_t rows = sheet.table->rowCount();
    // The inner min keeps the unsigned difference from wrapping when the sheet starts at or past
    // the last row; such a sheet has 0 rows.
    return std::min(kDataRowsPerSheet, rows - std::min(rows, first));
}

// `position` counts sheets across the workbook, sheet.index within the table. The third sheet
// overall is "Sheet3" if its table has no name; the second sheet of a table "Songs" is "Songs
// (2)", the first plain "Songs".
std::u16string Biff8Workbook::sheetName(const Sheet& sheet, std::size_t position) {
    std::u16string name;
    const auto appendNumber = [&name](std::size_t number) {
        for (const char digit : std::to_string(number)) name += static_cast<char16_t>(digit);
    };
    if (sheet.table->name.empty()) {
        name = u"Sheet";
        appendNumber(position + 1);
    } else {
        name = sheet.table->name;
        if (sheet.index > 0) {
            name += u" (";
            appendNumber(sheet.index + 1);
            name += u")";
        }
    }
    return name;
}

// Titles are not counted here, so true does not yet mean that the file fits; plan() adds up the
// exact size.
bool Biff8Workbook::fits(std::size_t newCells) const {
    // Strings and cell records alone already bound the stream from below.
    std::uint64_t cells = newCells;
    for (const Table& table : tables_) cells += table.cells.size();
    return strings_.unsplitBytes() + cells * biff8::kLabelSstRecordSize <= cfb::kMaxFileSize;
}

void Biff8Workbook::reserveRows(std::size_t rows, std::size_t newStringsPerRow) {
    auto& cells = tables_.back().cells;
    // Reserved before data() is taken, since growing may move the cells.
    cells.reserve(cells.size() + rows * columnCount());
    prefaultMemory(cells.data() + cells.size(), (cells.capacity() - cells.size()) * sizeof(cells[0]));
    strings_.reserve(strings_.size() + rows * newStringsPerRow);
}

bool Biff8Workbook::addRow(std::span<const std::u16string_view> cells) {
    // Tested before the first string is added, so a refused row leaves nothing behind. A row must
    // have as many cells as the table has titles, because writeSheet() finds rows by that width.
    if (!hasRoomForRow()) return false;
    for (auto text : cells) tables_.back().cells.push_back(strings_.add(text));
    return true;
}

// No limit is tested here; the caller makes sure of the room first.
void Biff8Workbook::addStringRow(std::span<const std::uint32_t> stringIndexes) {
    auto& cells = tables_.back().cells;
    cells.insert(cells.end(), stringIndexes.begin(), stringIndexes.end());
}

// The caller fills the returned span, row after row, with string indexes. It points into the
// table's cells and is void once they grow again.
std::optional<std::span<std::uint32_t>> Biff8Workbook::addStringRows(std::size_t rows) {
    if (!hasRoomForRows(rows)) return std::nullopt;
    auto& cells = tables_.back().cells;
    const std::size_t had = cells.size();
    cells.resize(had + rows * columnCount());
    return std::span<std::uint32_t>(cells).subspan(had);
}

std::uint64_t Biff8Workbook::cellCount() const {
    std::uint64_t cells = 0;
    // Titles count once per sheet: 3 columns over 2 sheets add 6 to the data cells.
    for (const Table& table : tables_) cells += table.cells.size() + table.sheetCount() * table.header.size();
    return cells;
}

std::optional<Biff8Workbook::Plan> Biff8Workbook::plan() const {
    // The cell count is written in 32 bits by writeGlobals(), which relies on this test.
    if (!fits(0) || cellCount() > 0xFFFFFFFFu) return std::nullopt;
    const std::vector<Sheet> sheets = this->sheets();
    // The globals but for the string table, whose size is found from its
    // strings rather than by writing it.
    ByteSink counter;
    // Zeros will do for measuring, as an offset takes four bytes whatever its value.
    writeGlobalsHead(counter, std::vector<std::uint32_t>(sheets.size(), 0));
    biff8::writeEof(counter);
    ByteSink emptySheet;
    biff8::writeBof(emptySheet, biff8::SubstreamType::Worksheet);
    biff8::writeDimensions(emptySheet, 0, 0);
    biff8::writeWindow2(emptySheet, false);
    biff8::writeEof(emptySheet);

    Plan plan;
    std::uint64_t offset = counter.position() + strings_.writtenSize();
    for (const Sheet& sheet : sheets) {
        // Tested before the offset is narrowed to 32 bits.
        if (offset > cfb::kMaxFileSize) return std::nullopt;
        plan.sheetOffsets.push_back(static_cast<std::uint32_t>(offset));
        // The title row is the 1. With 3 columns and 10 data rows the cells take 11 * 3 * 14 = 462
        // bytes on top of the empty sheet's.
        const std::size_t rows = 1 + dataRowsOnSheet(sheet);
        offset += emptySheet.position() + rows * sheet.table->header.size() * biff8::kLabelSstRecordSize;
    }
    // After the last sheet, offset is the length of the whole stream.
    auto layout = planCompoundFile(offset);
    if (!layout) return std::nullopt;
    plan.layout = *layout;
    return plan;
}

void Biff8Workbook::writeGlobals(ByteSink& sink, const std::vector<std::uint32_t>& sheetOffsets,
                                 std::uint64_t streamStart) const {
    writeGlobalsHead(sink, sheetOffsets);
    strings_.write(sink, static_cast<std::uint32_t>(cellCount()), streamStart);
    biff8::writeEof(sink);
}

void Biff8Workbook::writeGlobalsHead(ByteSink& sink, const std::vector<std::uint32_t>& sheetOffsets) const {
    biff8::writeBof(sink, biff8::SubstreamType::Globals);
    biff8::writeCodePage(sink);
    biff8::writeWindow1(sink);
    biff8::writeFonts(sink);
    biff8::writeXfs(sink);
    biff8::writeStyle(sink);
    const std::vector<Sheet> sheets = this->sheets();
    // Needs one offset per sheet, in the order of sheets().
    for (std::size_t s = 0; s < sheetOffsets.size(); ++s)
        biff8::writeBoundSheet(sink, sheetOffsets[s], sheetName(sheets[s], s));
}

void Biff8Workbook::writeSheet(ByteSink& sink, const Sheet& sheet, bool active) const {
    const std::size_t rows = dataRowsOnSheet(sheet);
    const auto columns = static_cast<std::uint16_t>(sheet.table->header.size());
    biff8::writeBof(sink, biff8::SubstreamType::Worksheet);
    biff8::writeDimensions(sink, static_cast<std::uint32_t>(rows + 1), columns);
    for (std::uint16_t c = 0; c < columns; ++c) biff8::writeLabelSst(sink, 0, c, sheet.table->header[c]);
    // Skips the data rows of the table's earlier sheets.
    const std::uint32_t* cell = sheet.table->cells.data() + sheet.index * kDataRowsPerSheet * columns;
    // The rows' records go straight into the sink's buffer, a few hundred
    // rows at a time: a row is its columns' records with the row and the
    // strings put in (biff8::LabelSstRow).
    const biff8::LabelSstRow row(columns);
    const std::size_t rowBytes = row.size();
    // With 3 columns a row is 42 bytes, so 97 rows go at once; a row over 4096 bytes goes alone.
    const std::size_t rowsAtOnce = std::max<std::size_t>(1, 4096 / rowBytes);
    // Row 0 holds the titles, so data starts at 1. A failed sink ends the loop early.
    for (std::size_t r = 1; r <= rows && sink.ok();) {
        const std::size_t n = std::min(rowsAtOnce, rows + 1 - r);
        if (unsigned char* at = sink.room(n * rowBytes)) {
            for (std::size_t i = 0; i < n; ++i, at += rowBytes, cell += columns)
                row.put(at, static_cast<std::uint16_t>(r + i), cell);
        } else {
            // Without room nothing is stored, but the cell pointer keeps step with r.
            cell += n * columns;
        }
        sink.advance(n * rowBytes);
        r += n;
    }
    biff8::writeWindow2(sink, active);
    biff8::writeEof(sink);
}

bool Biff8Workbook::write(ByteSink& sink, const Plan& plan) const {
    CompoundFileWriter container(sink, plan.layout);
    container.begin();
    // Taken after begin(), because the plan's offsets count from the start of the stream, not of
    // the file.
    const std::uint64_t streamStart = sink.position();
    writeGlobals(sink, plan.sheetOffsets, streamStart);
    const std::vector<Sheet> sheets = this->sheets();
    if (sheets.size() != plan.sheetOffsets.size()) return false;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        // Each sheet must start exactly where its BOUNDSHEET record says; if the bytes written
        // differ from the plan, writing stops here.
        if (!sink.ok() || sink.position() - streamStart != plan.sheetOffsets[s]) return false;
        // The first sheet is the active one, as writeWindow1() states.
        writeSheet(sink, sheets[s], s == 0);
    }
    return container.finish() && sink.flush();
}

}  // namespace karvelo
