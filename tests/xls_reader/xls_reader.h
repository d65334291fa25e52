// A small, strict reader of what the workbook writer produces, written from
// the two formats rather than from the writer: it takes a compound file apart
// (header, DIFAT, FAT, directory; every sector must lie in exactly one chain),
// cuts the Workbook stream into BIFF8 records, reads the shared string table
// across its CONTINUE records and collects the string cells of every
// worksheet. Every read is bounds-checked; any fault throws XlsReadError
// naming it (a test that meets one fails with that message).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo::xlsread {

struct XlsReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Little-endian fields, bounds-checked.
std::uint32_t u16At(std::string_view bytes, std::size_t at);
std::uint32_t u32At(std::string_view bytes, std::size_t at);

struct CompoundFile {
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    std::uint64_t declaredSize = 0;  // of the Workbook stream
    std::string stream;              // its bytes, cut to the declared size
};

// The compound file holding one Workbook stream, as entry 1 under the root.
CompoundFile readCompoundFile(std::string_view file);

struct Record {
    std::uint32_t id;
    std::size_t offset;  // of its header in the stream
    std::string_view payload;
};

// Records from `from` up to and including the next EOF, or to the end of
// the stream.
std::vector<Record> readRecords(std::string_view stream, std::size_t from = 0);

struct XlsCell {
    std::uint32_t row;
    std::uint32_t column;
    std::uint32_t stringIndex;
};

struct XlsSheet {
    std::string name;                        // UTF-8
    std::uint32_t rowBegin = 0, rowEnd = 0;  // DIMENSIONS: used rows [rowBegin, rowEnd)
    std::uint32_t columnBegin = 0, columnEnd = 0;
    std::vector<XlsCell> cells;  // LABELSST cells, in (row, column) order
};

struct XlsWorkbook {
    std::vector<std::u16string> strings;  // the shared string table
    std::uint32_t sstCellCount = 0;       // the SST's count of string cells in the workbook
    std::vector<XlsSheet> sheets;
};

// The whole workbook. Cells must be string cells formatted as text ("@").
XlsWorkbook readXlsWorkbook(std::string_view file);

// Bytes as two-digit hex separated by spaces, for messages and expectations.
std::string hexBytes(std::string_view bytes);

}  // namespace karvelo::xlsread
