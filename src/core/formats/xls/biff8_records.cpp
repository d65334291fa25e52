// BIFF8 record writers. Field values not forced by the format are those an
// Excel 2000 workbook holds by default.
#include "core/formats/xls/biff8_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace karvelo::biff8 {
namespace {

// A fixed-size payload built field by field.
template <std::size_t N>
struct Payload {
    std::array<unsigned char, N> bytes{};
    std::size_t at = 0;
    Payload& u8(std::uint8_t v) {
        bytes[at++] = v;
        return *this;
    }
    Payload& u16(std::uint16_t v) {
        storeU16(bytes.data() + at, v);
        at += 2;
        return *this;
    }
    Payload& u32(std::uint32_t v) {
        storeU32(bytes.data() + at, v);
        at += 4;
        return *this;
    }
    std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), at}; }
};

void putHeader(ByteSink& sink, std::uint16_t recordId, std::size_t size) {
    sink.putU16(recordId);
    sink.putU16(static_cast<std::uint16_t>(size));
}

}  // namespace

void writeRecord(ByteSink& sink, std::uint16_t recordId, std::string_view payload) {
    std::uint16_t current = recordId;
    do {
        const std::size_t size = std::min(payload.size(), kMaxRecordPayload);
        putHeader(sink, current, size);
        sink.put(payload.substr(0, size));
        payload.remove_prefix(size);
        current = id::kContinue;
    } while (!payload.empty());
}

void writeBof(ByteSink& sink, SubstreamType type) {
    Payload<16> p;
    p.u16(0x0600)  // BIFF8
        .u16(static_cast<std::uint16_t>(type))
        .u16(0x0DBB)       // build
        .u16(0x07CC)       // build year
        .u32(0x00000041)   // file history flags
        .u32(0x00000006);  // lowest BIFF version that can read the file
    writeRecord(sink, id::kBof, p.view());
}

void writeEof(ByteSink& sink) { writeRecord(sink, id::kEof, {}); }

void writeCodePage(ByteSink& sink) {
    Payload<2> p;
    p.u16(1200);
    writeRecord(sink, id::kCodePage, p.view());
}

void writeWindow1(ByteSink& sink) {
    Payload<18> p;
    p.u16(0x0168)
        .u16(0x001E)  // window position, twips
        .u16(0x4000)
        .u16(0x2000)  // window size, twips
        .u16(0x0038)  // horizontal and vertical scroll bars, sheet tabs shown
        .u16(0)       // active sheet
        .u16(0)       // first visible tab
        .u16(1)       // selected sheets
        .u16(600);    // tab bar width, per mille
    writeRecord(sink, id::kWindow1, p.view());
}

void writeFonts(ByteSink& sink) {
    // 宋体 12 pt, GB2312 character set: what a Chinese Excel uses by default.
    static constexpr char16_t name[] = u"宋体";
    constexpr std::size_t nameLength = 2;
    Payload<14 + 2 + 2 * nameLength> p;
    p.u16(240)        // height, twentieths of a point
        .u16(0)       // no italic, strike-out, outline, shadow
        .u16(0x7FFF)  // automatic colour
        .u16(400)     // normal weight
        .u16(0)       // no super- or subscript
        .u8(0)        // no underline
        .u8(2)        // family: roman
        .u8(134)      // character set: GB2312
        .u8(0)
        .u8(static_cast<std::uint8_t>(nameLength))
        .u8(1);  // UTF-16 name
    for (std::size_t i = 0; i < nameLength; ++i) p.u16(static_cast<std::uint16_t>(name[i]));
    for (int i = 0; i < 5; ++i) writeRecord(sink, id::kFont, p.view());
}

void writeXfs(ByteSink& sink) {
    // Offsets 4-5: locked, style flag, parent; 6: bottom alignment; 9: which
    // attribute groups the XF sets (for style XFs: which it leaves to cells);
    // 18-19: pattern colours 64/65 (system window colours).
    auto xf = [&sink](std::uint16_t font, std::uint16_t format, std::uint16_t typeAndParent, std::uint8_t attributes) {
        Payload<20> p;
        p.u16(font).u16(format).u16(typeAndParent).u8(0x20).u8(0).u8(0).u8(attributes);
        p.u32(0).u32(0).u16(0x20C0);
        writeRecord(sink, id::kXf, p.view());
    };
    constexpr std::uint16_t styleXf = 0xFFF5;  // parent 0xFFF, style, locked
    constexpr std::uint16_t cellXf = 0x0001;   // parent 0 (Normal), locked
    xf(0, 0, styleXf, 0x00);                   // 0: Normal
    for (std::uint16_t i = 1; i <= 14; ++i) {
        const std::uint16_t font = i <= 2 ? 1 : i <= 4 ? 2 : 0;
        xf(font, 0, styleXf, 0xF4);
    }
    xf(0, 0, cellXf, 0x00);                  // 15: default cell XF
    xf(0, kTextNumberFormat, cellXf, 0x04);  // 16: text, its number format set
}

void writeStyle(ByteSink& sink) {
    Payload<4> p;
    p.u16(0x8000)   // built-in style on XF 0
        .u8(0)      // Normal
        .u8(0xFF);  // no outline level
    writeRecord(sink, id::kStyle, p.view());
}

void writeBoundSheet(ByteSink& sink, std::uint32_t bofOffset, std::u16string_view name) {
    const bool latin1 = std::all_of(name.begin(), name.end(), [](char16_t unit) { return unit <= 0xFF; });
    std::string payload(8, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(payload.data());
    storeU32(bytes, bofOffset);
    bytes[4] = 0;                                        // visible
    bytes[5] = 0;                                        // worksheet
    bytes[6] = static_cast<unsigned char>(name.size());  // in characters either way
    bytes[7] = latin1 ? 0 : 1;                           // one byte per character, or UTF-16LE
    for (const char16_t unit : name) {
        payload.push_back(static_cast<char>(unit & 0xFF));
        if (!latin1) payload.push_back(static_cast<char>(unit >> 8));
    }
    writeRecord(sink, id::kBoundSheet, payload);
}

void writeDimensions(ByteSink& sink, std::uint32_t rowCount, std::uint16_t columnCount) {
    Payload<14> p;
    p.u32(0).u32(rowCount).u16(0).u16(columnCount).u16(0);
    writeRecord(sink, id::kDimensions, p.view());
}

void writeLabelSst(ByteSink& sink, std::uint16_t row, std::uint16_t column, std::uint32_t stringIndex) {
    unsigned char record[kLabelSstRecordSize];
    storeU16(record, id::kLabelSst);
    storeU16(record + 2, static_cast<std::uint16_t>(kLabelSstRecordSize - kRecordHeaderSize));  // payload size
    storeU16(record + 4, row);
    storeU16(record + 6, column);
    storeU16(record + 8, kTextCellXf);
    storeU32(record + 10, stringIndex);
    sink.put(record, sizeof record);
}

LabelSstRow::LabelSstRow(std::uint16_t columns) : columns_(columns), template_(columns * kLabelSstRecordSize) {
    ByteSink sink([this](std::string_view bytes) {
        std::memcpy(template_.data(), bytes.data(), bytes.size());
        return true;
    });
    for (std::uint16_t c = 0; c < columns; ++c) writeLabelSst(sink, 0, c, 0);
    sink.flush();
}

void writeWindow2(ByteSink& sink, bool selected) {
    // Grid, headings, zeros, automatic grid colour, outline symbols; the
    // active sheet is also selected and shown.
    const std::uint16_t flags = selected ? 0x06B6 : 0x00B6;
    Payload<18> p;
    p.u16(flags).u16(0).u16(0).u32(64).u16(0).u16(0).u32(0);
    writeRecord(sink, id::kWindow2, p.view());
}

std::uint16_t extSstBucketSize(std::size_t uniqueStrings) {
    // At most 128 buckets while the bucket size fits its 16-bit field; past
    // about 8.4 million strings there are more buckets of the largest size.
    const std::size_t size = std::max<std::size_t>(uniqueStrings / 128 + 1, 8);
    return static_cast<std::uint16_t>(std::min<std::size_t>(size, 0xFFFF));
}

std::size_t extSstBucketCount(std::size_t uniqueStrings) {
    const std::size_t bucket = extSstBucketSize(uniqueStrings);
    return (uniqueStrings + bucket - 1) / bucket;
}

void writeExtSst(ByteSink& sink, std::uint16_t bucketSize, std::span<const ExtSstEntry> entries) {
    std::string payload(2 + 8 * entries.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(payload.data());
    storeU16(bytes, bucketSize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        storeU32(bytes + 2 + 8 * i, entries[i].streamOffset);
        storeU16(bytes + 6 + 8 * i, entries[i].recordOffset);
    }
    writeRecord(sink, id::kExtSst, payload);
}

}  // namespace karvelo::biff8
