// Round-trip fuzzer for the workbook writer. The input becomes rows of nine
// cells, each row either code page 936 bytes (SongRowWriter, the song export's
// path) or raw UTF-16 (addRow), now and then with a cell stretched past the 32,767-unit limit.
// The workbook is written into memory through a ByteSink, read back by the
// strict reader (tests/xls_reader), and every cell must come back as it went in
// (after the cut), in the right place.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/base/text_codec.h"
#include "core/formats/xls/biff8_workbook.h"
#include "core/formats/xls/song_workbook.h"
#include "gbk_reference.h"
#include "xls_reader.h"

namespace {

using karvelo::Biff8Workbook;
constexpr std::size_t kColumns = karvelo::kSongColumnCount;
constexpr std::size_t kMaxUnits = 32767;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "workbook round trip failed: %s\n", what.c_str());
    std::abort();
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// What a cell must read back as: at most 32,767 units, one fewer rather than
// half a surrogate pair.
std::u16string cut(std::u16string text) {
    if (text.size() > kMaxUnits) {
        std::size_t length = kMaxUnits;
        if (isHighSurrogate(text[length - 1]) && isLowSurrogate(text[length])) --length;
        text.resize(length);
    }
    return text;
}

std::u16string unitsOf(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return units;
}

struct InputRow {
    bool gbk = false;
    std::array<std::string, kColumns> bytes;        // GBK rows
    std::array<std::u16string, kColumns> units;     // UTF-16 rows
    std::array<std::u16string, kColumns> expected;  // both
};

// A cell's bytes. A stretched cell (at most one per input, to keep runs fast)
// repeats them to just around 32,767 or 65,534 units (bytes, for code page 936
// text, which decodes to fewer units), so that the cut, the SST's CONTINUE
// splits and the surrogate rule at the cut all get exercised.
std::string cellBytes(FuzzedDataProvider& in, bool stretch, bool gbk) {
    std::string bytes = in.ConsumeRandomLengthString(in.remaining_bytes());
    if (!stretch) return bytes;
    if (bytes.empty()) bytes = gbk ? "a" : std::string("a\0", 2);
    const std::size_t unit = gbk ? 1 : 2;
    const std::size_t base = in.ConsumeBool() ? kMaxUnits - 8 : 2 * kMaxUnits - 8;
    const std::size_t target = (base + in.ConsumeIntegralInRange<std::size_t>(0, 24)) * unit;
    bytes.reserve(2 * target);
    while (bytes.size() < target) bytes.append(bytes);
    bytes.resize(target);
    return bytes;
}

void makeRow(FuzzedDataProvider& in, InputRow& row, bool gbk, int stretchColumn) {
    row.gbk = gbk;
    for (std::size_t c = 0; c < kColumns; ++c) {
        std::string bytes = cellBytes(in, static_cast<int>(c) == stretchColumn, gbk);
        if (gbk) {
            row.expected[c] = cut(karvelo::fuzzing::expectedText(bytes));
            row.bytes[c] = std::move(bytes);
        } else {
            row.units[c] = unitsOf(bytes);
            row.expected[c] = cut(row.units[c]);
        }
    }
}

std::string hexUnits(const std::u16string& s) {
    std::string out;
    char buf[8];
    for (std::size_t i = 0; i < s.size() && i < 40; ++i) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(s[i]));
        out += buf;
    }
    if (s.size() > 40) out += "... (" + std::to_string(s.size()) + " units)";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::uint8_t mode = in.ConsumeIntegral<std::uint8_t>();
    const std::size_t chunkSize = std::size_t{1} << in.ConsumeIntegralInRange<int>(0, 12);

    // Header: the export's titles, or UTF-16 from the input.
    InputRow header;
    if (mode & 1) {
        makeRow(in, header, false, -1);
    } else {
        for (std::size_t c = 0; c < kColumns; ++c)
            header.units[c] = header.expected[c] = karvelo::kSongWorkbookHeader[c];
    }
    std::vector<InputRow> rows;
    // In one input in four, one row in 64 may stretch a cell: a stretched row
    // costs a hundred times more than the others, and would otherwise take
    // most of the time.
    int stretched = (mode & 0x0C) == 0x0C ? 0 : 1;
    while (in.remaining_bytes() > 0 && rows.size() < 200) {
        const std::uint8_t kind = in.ConsumeIntegral<std::uint8_t>();
        const bool stretch = (kind & 0x7E) == 0x7E && stretched < 1;
        stretched += stretch;
        const int stretchColumn = stretch ? in.ConsumeIntegralInRange<int>(0, kColumns - 1) : -1;
        rows.emplace_back();
        makeRow(in, rows.back(), kind & 1, stretchColumn);
    }
    // At most 200 rows: workbooks stay within one sheet here. A run at the
    // sheet boundary (65,535 rows and more) takes over a second, and once
    // found the fuzzer spent nearly all its time on such runs. The read-back
    // tests write and check workbooks at and past the boundary.

    std::array<std::u16string_view, kColumns> headerView;
    for (std::size_t c = 0; c < kColumns; ++c) headerView[c] = header.units[c];
    Biff8Workbook book(headerView);
    if (mode & 2) book.reserveRows(rows.size(), 5);
    karvelo::SongRowWriter rowWriter;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const InputRow& row = rows[r];
        bool added;
        if (row.gbk) {
            karvelo::SongRowWriter::Row view;
            for (std::size_t c = 0; c < kColumns; ++c) view[c] = row.bytes[c];
            added = rowWriter.add(book, view);
        } else {
            std::array<std::u16string_view, kColumns> view;
            for (std::size_t c = 0; c < kColumns; ++c) view[c] = row.units[c];
            added = book.addRow(view);
        }
        if (!added) fail("row " + std::to_string(r) + " refused");
    }
    if (book.rowCount() != rows.size()) fail("row count");

    const auto plan = book.plan();
    if (!plan) fail("no plan for a small workbook");
    std::string file;
    file.reserve(plan->layout.fileSize());
    karvelo::ByteSink sink(
        [&file](std::string_view bytes) {
            file.append(bytes);
            return true;
        },
        chunkSize);
    if (!book.write(sink, *plan)) fail("write() failed");
    if (file.size() != plan->layout.fileSize()) fail("file size differs from the plan");

    karvelo::xlsread::XlsWorkbook read;
    try {
        read = karvelo::xlsread::readXlsWorkbook(file);
    } catch (const karvelo::xlsread::XlsReadError& e) {
        fail(std::string("unreadable: ") + e.what());
    }

    // Equal texts share one string.
    std::unordered_set<std::u16string_view> seen;
    for (const auto& s : read.strings)
        if (!seen.insert(s).second) fail("a string stored twice: " + hexUnits(s));

    if (read.sheets.size() != 1) fail(std::to_string(read.sheets.size()) + " sheets, expected 1");
    const auto& sheet = read.sheets[0];
    if (sheet.name != "Sheet1") fail("the sheet is named " + sheet.name);
    if (sheet.rowBegin != 0 || sheet.rowEnd != rows.size() + 1 || sheet.columnBegin != 0 || sheet.columnEnd != kColumns)
        fail("DIMENSIONS wrong");
    if (sheet.cells.size() != (rows.size() + 1) * kColumns)
        fail(std::to_string(sheet.cells.size()) + " cells, expected " + std::to_string((rows.size() + 1) * kColumns));
    for (std::size_t i = 0; i < sheet.cells.size(); ++i) {
        const auto& cell = sheet.cells[i];
        const std::size_t r = i / kColumns, c = i % kColumns;
        if (cell.row != r || cell.column != c) fail("cell " + std::to_string(i) + " misplaced");
        const std::u16string& want = r == 0 ? header.expected[c] : rows[r - 1].expected[c];
        const std::u16string& got = read.strings[cell.stringIndex];
        if (got != want)
            fail("row " + std::to_string(r) + " column " + std::to_string(c) + ": " + hexUnits(got) + " expected " +
                 hexUnits(want));
    }
    return 0;
}
