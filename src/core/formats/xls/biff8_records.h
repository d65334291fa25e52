// BIFF8 records ([MS-XLS]) of the workbook stream, one small writer each.
// Every writer puts header and payload into the sink it is given, so a test
// can check one record's bytes. writeRecord() is the one place that knows a
// record's payload is limited and continues in CONTINUE records; the shared
// string table has its own splitting rules (shared_string_table.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "core/base/byte_sink.h"

namespace karvelo::biff8 {

namespace id {
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kFont = 0x0031;
inline constexpr std::uint16_t kWindow1 = 0x003D;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kCodePage = 0x0042;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kExtSst = 0x00FF;
inline constexpr std::uint16_t kDimensions = 0x0200;
inline constexpr std::uint16_t kWindow2 = 0x023E;
inline constexpr std::uint16_t kStyle = 0x0293;
inline constexpr std::uint16_t kBof = 0x0809;
}  // namespace id

inline constexpr std::size_t kRecordHeaderSize = 4;
inline constexpr std::size_t kMaxRecordPayload = 8224;
// A LABELSST cell record: row, column, XF index (2 bytes each), string index (4).
inline constexpr std::size_t kLabelSstRecordSize = kRecordHeaderSize + 10;

// Cell XF that every cell uses: number format 49, "@" (text).
inline constexpr std::uint16_t kTextCellXf = 16;
inline constexpr std::uint16_t kTextNumberFormat = 49;

// Header and payload; a payload over kMaxRecordPayload goes on in CONTINUE records.
void writeRecord(ByteSink& sink, std::uint16_t recordId, std::string_view payload);

enum class SubstreamType : std::uint16_t { Globals = 0x0005, Worksheet = 0x0010 };

// BOF: starts the globals or a worksheet substream, BIFF8.
void writeBof(ByteSink& sink, SubstreamType type);
// EOF: ends a substream.
void writeEof(ByteSink& sink);
// CODEPAGE: 1200, all strings of the file are Unicode.
void writeCodePage(ByteSink& sink);
// WINDOW1: the workbook window, first sheet active and the only one selected.
void writeWindow1(ByteSink& sink);
// FONT x5: indexes 0, 1, 2, 3 and 5 (index 4 does not exist in BIFF).
void writeFonts(ByteSink& sink);
// XF x17: style XFs 0-14, default cell XF 15, text cell XF 16.
void writeXfs(ByteSink& sink);
// STYLE: the built-in "Normal" style on XF 0.
void writeStyle(ByteSink& sink);
// BOUNDSHEET: a worksheet's name and the stream offset of its BOF. The name
// must be 1-31 UTF-16 units ("Sheet1", "新歌"), stored one byte a character
// when all of them are Latin-1, else as UTF-16.
void writeBoundSheet(ByteSink& sink, std::uint32_t bofOffset, std::u16string_view name);
// DIMENSIONS: used rows [0, rowCount) and columns [0, columnCount).
void writeDimensions(ByteSink& sink, std::uint32_t rowCount, std::uint16_t columnCount);
// LABELSST: a string cell holding shared string `stringIndex`, text cell XF.
void writeLabelSst(ByteSink& sink, std::uint16_t row, std::uint16_t column, std::uint32_t stringIndex);
// LABELSST of every column of a row, as one template with the row and the
// string indexes put into it: the same bytes as writeLabelSst column by
// column, for the sheets' rows.
class LabelSstRow {
public:
    explicit LabelSstRow(std::uint16_t columns);
    std::size_t size() const { return template_.size(); }
    // Writes size() bytes at `at`: row `row`, column c holding stringIndexes[c].
    void put(unsigned char* at, std::uint16_t row, const std::uint32_t* stringIndexes) const {
        std::memcpy(at, template_.data(), template_.size());
        for (std::size_t c = 0; c < columns_; ++c, at += kLabelSstRecordSize) {
            storeU16(at + 4, row);
            storeU32(at + 10, stringIndexes[c]);
        }
    }

private:
    std::size_t columns_;
    std::vector<unsigned char> template_;
};

// WINDOW2: a worksheet's window; `selected` for the active sheet only.
void writeWindow2(ByteSink& sink, bool selected);

// EXTSST: where each bucket's first string lies, for readers that seek into
// the string table. Offsets are taken while the table is written.
struct ExtSstEntry {
    std::uint32_t streamOffset;  // of the string's character count
    std::uint16_t recordOffset;  // from the start of its SST or CONTINUE record header
};
std::uint16_t extSstBucketSize(std::size_t uniqueStrings);
std::size_t extSstBucketCount(std::size_t uniqueStrings);
void writeExtSst(ByteSink& sink, std::uint16_t bucketSize, std::span<const ExtSstEntry> entries);

}  // namespace karvelo::biff8
