// A small, strict reader for the fuzzer, written from the two formats rather
// than from our writer: it takes a compound file apart (header, DIFAT, FAT,
// directory; every sector must lie in exactly one chain), cuts the Workbook
// stream into BIFF8 records, reads the shared string table across its
// CONTINUE records and collects the string cells of every worksheet. Any
// fault throws XlsReadError naming it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo::fuzz {

struct XlsReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct XlsCell {
    std::uint32_t row;
    std::uint32_t column;
    std::uint32_t stringIndex;
};

struct XlsSheet {
    std::string name;                      // Latin-1 names only
    std::uint32_t rowBegin = 0, rowEnd = 0;  // DIMENSIONS: used rows [rowBegin, rowEnd)
    std::uint32_t columnBegin = 0, columnEnd = 0;
    std::vector<XlsCell> cells;            // LABELSST cells, in (row, column) order
};

struct XlsWorkbook {
    std::vector<std::u16string> strings;  // the shared string table
    std::uint32_t sstCellCount = 0;       // the SST's count of string cells in the workbook
    std::vector<XlsSheet> sheets;
};

// The Workbook stream of a compound file, cut to its declared size.
std::string readCompoundStream(std::string_view file);

// The whole workbook. Cells must be string cells formatted as text ("@").
XlsWorkbook readXlsWorkbook(std::string_view file);

}  // namespace karvelo::fuzz
