// Assembles the workbook stream in file order: globals (with the string
// table), then each worksheet; sheet offsets come from a measuring pass.
#include "core/export/xls/biff8_workbook.h"

#include "core/platform/file_io.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/export/xls/biff8_records.h"
#include "core/platform/text_codec.h"

namespace karvelo {
namespace {

// Bytes below 0x80 stand for the same characters in code page 936 and in Latin-1, so addGbkRow can
// store such a cell without decoding it. An empty cell counts as ASCII.
bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string sheetName(std::size_t sheet) { return "Sheet" + std::to_string(sheet + 1); }

}  // namespace

// The header texts go into the shared table before any data. Only their indexes are kept, outside
// cells_, so rowCount() counts data rows alone and writeSheet can repeat the header on each sheet.
Biff8Workbook::Biff8Workbook(const TextRow& header) {
    for (int c = 0; c < kColumns; ++c) header_[c] = strings_.add(header[c]);
}

// Rounds up: 65,535 rows need one sheet, 65,536 need two. With no rows there is still one sheet,
// holding just the header.
std::size_t Biff8Workbook::sheetCount() const {
    return std::max<std::size_t>(1, (rowCount() + kDataRowsPerSheet - 1) / kDataRowsPerSheet);
}

// Header cells and the other records are left out of this sum, so true is no promise that the file
// fits; plan() makes the full measurement.
bool Biff8Workbook::fits(std::size_t newCells) const {
    // Strings and cell records alone already bound the stream from below.
    const std::uint64_t cells = cells_.size() + newCells;
    return strings_.unsplitBytes() + cells * biff8::kLabelSstRecordSize <= cfb::kMaxFileSize;
}

void Biff8Workbook::reserveRows(std::size_t rows) {
    cells_.reserve(cells_.size() + rows * kColumns);
    // Has to follow the reserve, which may move the block. The range is the unused tail between
    // size and capacity.
    prefaultMemory(cells_.data() + cells_.size(), (cells_.capacity() - cells_.size()) * sizeof(cells_[0]));
    strings_.reserve(strings_.size() + rows * 5);  // names, singers, files and codes are mostly unique
}

bool Biff8Workbook::addRow(const TextRow& cells) {
    // Tested before the first push, because a partly added row would shift every later cell and
    // break rowCount(), which divides by kColumns.
    if (!fits(kColumns)) return false;
    for (auto text : cells) cells_.push_back(strings_.add(text));
    return true;
}

// Works in two passes over the columns: the first finds each cell in the recent-cell table or
// prepares its key, the second adds the missing strings and appends all nine indexes in column
// order.
bool Biff8Workbook::addGbkRow(const GbkRow& cells) {
    if (!fits(kColumns)) return false;
    // The recent-cell table grows with the workbook (64, 512, then 4,096
    // entries, empty again each time), so a small workbook never clears a big one.
    if (recent_.size() < kRecentCells && cells_.size() >= recent_.size() * 4)
        recent_.assign(std::min(kRecentCells, std::max<std::size_t>(64, recent_.size() * 8)), RecentCell{});

    // Each cell's key first, its slot in the string table prefetched, then
    // the adds: the cells' slots load side by side, not one after another.
    std::array<std::uint32_t, kColumns> indexes{};
    std::array<SharedStringTable::Key, kColumns> keys{};
    // Null for a cell that was found or is too long to cache. The pointers hold for the whole row,
    // since recent_ is resized only before this point.
    std::array<RecentCell*, kColumns> recents{};
    std::array<bool, kColumns> known{};
    for (int c = 0; c < kColumns; ++c) {
        const std::string_view bytes = cells[c];
        if (bytes.size() <= RecentCell::kMaxBytes) {
            std::uint32_t hash = 2166136261u;  // FNV-1a
            for (char b : bytes) hash = (hash ^ static_cast<unsigned char>(b)) * 16777619u;
            // The mask needs a size that is a nonzero power of two. The first row ensures it: with
            // both tables empty, 0 >= 0 holds and 64 entries are made. The next steps come at 256
            // and 2,048 cells.
            RecentCell& recent = recent_[hash & (recent_.size() - 1)];
            // The bytes are compared in full, so two texts with the same slot merely replace each
            // other. `used` tells a cached empty text from an entry not filled yet, as both have
            // size 0.
            if (recent.used && recent.size == bytes.size() &&
                std::memcmp(recent.bytes, bytes.data(), bytes.size()) == 0) {
                indexes[c] = recent.index;
                known[c] = true;
                continue;
            }
            recents[c] = &recent;
        }
        // Each column has its own storage string, so a text prepared here is not overwritten by a
        // later column before the second pass adds it.
        keys[c] = isAscii(bytes) ? SharedStringTable::prepareLatin1(bytes)
                                 : SharedStringTable::prepare(decodeGbk(bytes), rowStorage_[c]);
        strings_.prefetch(keys[c]);
    }
    for (int c = 0; c < kColumns; ++c) {
        if (!known[c]) {
            // A found cell's index was copied in the first pass, so a column that now overwrites
            // the same slot cannot change it.
            indexes[c] = strings_.add(keys[c]);
            if (RecentCell* recent = recents[c]) {
                const std::string_view bytes = cells[c];
                recent->index = indexes[c];
                recent->size = static_cast<std::uint8_t>(bytes.size());
                recent->used = true;
                if (!bytes.empty()) std::memcpy(recent->bytes, bytes.data(), bytes.size());
            }
        }
        cells_.push_back(indexes[c]);
    }
    return true;
}

// Counts each use of a string, the header of every sheet included: 65,536 rows give 589,824 data
// cells plus 18 header cells, 589,842. plan() rejects totals that would not fit 32 bits before
// this narrowing matters.
std::uint32_t Biff8Workbook::cellCount() const {
    return static_cast<std::uint32_t>(cells_.size() + sheetCount() * kColumns);
}

std::optional<Biff8Workbook::Plan> Biff8Workbook::plan() const {
    if (!fits(0) || cells_.size() + sheetCount() * kColumns > 0xFFFFFFFFu) return std::nullopt;
    const std::size_t sheets = sheetCount();
    ByteSink counter;
    // The offsets are not known yet, so zeros stand in. This relies on the globals taking the same
    // number of bytes whatever the offsets and stream start are; write() compares the real
    // positions with the plan.
    writeGlobals(counter, std::vector<std::uint32_t>(sheets, 0), 0);
    // Measures the part of a worksheet that does not depend on its rows. It must contain the same
    // records as writeSheet, apart from the cells.
    ByteSink emptySheet;
    biff8::writeBof(emptySheet, biff8::SubstreamType::Worksheet);
    biff8::writeDimensions(emptySheet, 0, 0);
    biff8::writeWindow2(emptySheet, false);
    biff8::writeEof(emptySheet);

    Plan plan;
    std::uint64_t offset = counter.position();
    for (std::size_t sheet = 0; sheet < sheets; ++sheet) {
        if (offset > cfb::kMaxFileSize) return std::nullopt;
        plan.sheetOffsets.push_back(static_cast<std::uint32_t>(offset));
        const std::size_t first = sheet * kDataRowsPerSheet;
        // The leading 1 is the header row. For 70,000 data rows, sheet 0 has 65,536 rows and sheet
        // 1 has 1 + 4,465 = 4,466. The inner min keeps the unsigned subtraction from wrapping.
        const std::size_t rows = 1 + std::min(kDataRowsPerSheet, rowCount() - std::min(rowCount(), first));
        offset += emptySheet.position() + rows * kColumns * biff8::kLabelSstRecordSize;
    }
    auto layout = planCompoundFile(offset);
    if (!layout) return std::nullopt;
    plan.layout = *layout;
    return plan;
}

// Runs once to measure and once to write, so both runs must emit the same records. `streamStart`
// is the sink position at which the workbook stream begins, 0 while measuring.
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
    const std::size_t first = sheet * kDataRowsPerSheet;
    const std::size_t rows = std::min(kDataRowsPerSheet, rowCount() - std::min(rowCount(), first));
    biff8::writeBof(sink, biff8::SubstreamType::Worksheet);
    biff8::writeDimensions(sink, static_cast<std::uint32_t>(rows + 1), kColumns);
    for (int c = 0; c < kColumns; ++c)
        biff8::writeLabelSst(sink, 0, static_cast<std::uint16_t>(c), header_[c]);
    // Walks cells_ straight through, which is why the row loop must be the outer one. Row 0 is the
    // header, so `r` reaches 65,535 at most, the largest value a 16-bit row number holds.
    const std::uint32_t* cell = cells_.data() + first * kColumns;
    for (std::size_t r = 1; r <= rows && sink.ok(); ++r)
        for (int c = 0; c < kColumns; ++c)
            biff8::writeLabelSst(sink, static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c), *cell++);
    biff8::writeWindow2(sink, sheet == 0);
    biff8::writeEof(sink);
}

bool Biff8Workbook::write(ByteSink& sink, const Plan& plan) const {
    CompoundFileWriter container(sink, plan.layout);
    container.begin();
    const std::uint64_t streamStart = sink.position();
    writeGlobals(sink, plan.sheetOffsets, streamStart);
    for (std::size_t sheet = 0; sheet < plan.sheetOffsets.size(); ++sheet) {
        // Planned offsets count from the start of the stream, not of the file, hence the
        // subtraction. Each check covers what was written just before: the globals first, then the
        // preceding sheet.
        if (!sink.ok() || sink.position() - streamStart != plan.sheetOffsets[sheet]) return false;
        writeSheet(sink, sheet);
    }
    return container.finish() && sink.flush();
}

}  // namespace karvelo
