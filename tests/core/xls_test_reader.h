// A deliberately small, strict reader of what the workbook writer produces,
// written from the formats rather than from the writer: it follows the FAT
// and DIFAT of a compound file, checks that every sector belongs to exactly
// one chain, and cuts a BIFF stream into records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace karvelo::xlstest {

// Little-endian. The casts stop bytes from 0x80 up being sign-extended. The caller must make sure
// that at + 1 is inside the view.
inline std::uint32_t u16At(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}
// u16At returns 32 unsigned bits, so the shift by 16 cannot run into a sign bit.
inline std::uint32_t u32At(std::string_view b, std::size_t at) { return u16At(b, at) | (u16At(b, at + 2) << 16); }

// If a check fails midway, the reader returns this with only the fields filled so far.
struct CompoundFile {
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    std::uint64_t declaredSize = 0;  // of the Workbook stream
    std::string stream;              // its bytes, cut to the declared size
};

// Reads the compound file; a failed expectation marks the test failed.
inline CompoundFile readCompoundFile(std::string_view file) {
    // Special FAT values: a free sector, the end of a chain, and sectors that hold the FAT or the
    // DIFAT.
    constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFat = 0xFFFFFFFD, kDifat = 0xFFFFFFFC;
    CompoundFile out;
    EXPECT_EQ(file.size() % 512, 0u);
    EXPECT_GE(file.size(), 512u * 3);
    // An EXPECT does not leave the function, so the condition is tested again before anything is
    // read.
    if (file.size() % 512 != 0 || file.size() < 512 * 3) return out;
    const auto sectors = static_cast<std::uint32_t>(file.size() / 512 - 1);
    // Sector 0 follows the 512-byte header, hence the + 1.
    auto sector = [&](std::uint32_t id) { return file.substr((std::size_t{id} + 1) * 512, 512); };
    std::vector<int> owner(sectors, -1);  // which chain holds each sector
    // Records that a chain uses a sector. Only an id past the end gives false, because it cannot
    // be read; a sector already taken is reported. Chains are 1 DIFAT, 2 FAT, 3 directory, 4
    // stream.
    auto claim = [&](std::uint32_t id, int chain) {
        EXPECT_LT(id, sectors) << "sector id out of the file";
        if (id >= sectors) return false;
        EXPECT_EQ(owner[id], -1) << "sector " << id << " in two chains";
        owner[id] = chain;
        return true;
    };

    out.fatSectors = u32At(file, 44);
    out.difatSectors = u32At(file, 72);
    std::vector<std::uint32_t> fatIds;
    for (std::uint32_t i = 0; i < 109 && i < out.fatSectors; ++i) fatIds.push_back(u32At(file, 76 + 4 * i));
    // Header slots beyond the FAT's size must be marked free.
    for (std::uint32_t i = out.fatSectors; i < 109; ++i) EXPECT_EQ(u32At(file, 76 + 4 * i), kFree);
    std::vector<std::uint32_t> difatIds;
    std::uint32_t next = u32At(file, 68);
    for (std::uint32_t d = 0; d < out.difatSectors; ++d) {
        if (!claim(next, 1)) return out;
        difatIds.push_back(next);
        const auto s = sector(next);
        // A DIFAT sector holds 127 FAT ids and, at byte 508, the id of the next one. With 110 FAT
        // sectors the first slot is used and the other 126 must be free.
        for (std::uint32_t i = 0; i < 127; ++i) {
            const std::uint32_t id = u32At(s, 4 * i);
            if (fatIds.size() < out.fatSectors) fatIds.push_back(id);
            else EXPECT_EQ(id, kFree);
        }
        next = u32At(s, 508);
    }
    EXPECT_EQ(next, kEnd) << "the DIFAT chain (or its absence) must end with ENDOFCHAIN";
    EXPECT_EQ(fatIds.size(), out.fatSectors);
    std::vector<std::uint32_t> fat;
    for (std::uint32_t id : fatIds) {
        if (!claim(id, 2)) return out;
        const auto s = sector(id);
        // FAT sectors are joined in DIFAT order, 128 entries each, so fat[n] describes sector n.
        for (std::uint32_t i = 0; i < 128; ++i) fat.push_back(u32At(s, 4 * i));
    }
    EXPECT_GE(fat.size(), sectors);
    // Everything below indexes `fat` by sector id and depends on this.
    if (fat.size() < sectors) return out;
    for (std::uint32_t id : fatIds) EXPECT_EQ(fat[id], kFat);
    for (std::uint32_t id : difatIds) EXPECT_EQ(fat[id], kDifat);
    for (std::size_t id = sectors; id < fat.size(); ++id) EXPECT_EQ(fat[id], kFree);

    // Collects the sectors of a chain. Each id is claimed, and so checked against the file's size,
    // before it is used as an index.
    auto follow = [&](std::uint32_t start, int chain) {
        std::string bytes;
        for (std::uint32_t id = start; id != kEnd;) {
            if (!claim(id, chain)) return bytes;
            bytes.append(sector(id));
            id = fat[id];
        }
        return bytes;
    };
    const std::string directory = follow(u32At(file, 48), 3);
    EXPECT_GE(directory.size(), 256u);
    if (directory.size() < 256) return out;
    // Names are UTF-16, so the length is given to keep the zero bytes. Directory entries are 128
    // bytes: the root first, the Workbook stream second.
    EXPECT_EQ(directory.substr(0, 20), std::string("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20));
    EXPECT_EQ(directory[66], 5);                        // root storage
    EXPECT_EQ(u32At(directory, 76), 1u);                // its child: the workbook
    EXPECT_EQ(u32At(directory, 116), kEnd);             // no mini stream
    EXPECT_EQ(directory.substr(128, 16), std::string("W\0o\0r\0k\0b\0o\0o\0k\0", 16));
    // Name length in bytes with the terminator: 8 * 2 + 2.
    EXPECT_EQ(u16At(directory, 128 + 64), 18u);
    EXPECT_EQ(directory[128 + 66], 2);                  // stream
    out.declaredSize = u32At(directory, 128 + 120) | (std::uint64_t{u32At(directory, 128 + 124)} << 32);
    EXPECT_GE(out.declaredSize, 4096u) << "a smaller stream would belong in the mini stream";
    out.stream = follow(u32At(directory, 128 + 116), 4);
    // The chain must have just enough sectors: 4097 bytes round up to 4608, or nine sectors. The
    // resize then cuts the padding off.
    EXPECT_EQ((out.declaredSize + 511) / 512 * 512, out.stream.size());
    out.stream.resize(out.declaredSize);
    for (std::uint32_t id = 0; id < sectors; ++id) EXPECT_NE(owner[id], -1) << "sector " << id << " in no chain";
    return out;
}

// `payload` is a view, so the stream must outlive the records.
struct Record {
    std::uint32_t id;
    std::size_t offset;  // of its header in the stream
    std::string_view payload;
};

// Records from `from` up to and including the next EOF.
inline std::vector<Record> readRecords(std::string_view stream, std::size_t from = 0) {
    std::vector<Record> records;
    while (from + 4 <= stream.size()) {
        const std::uint32_t id = u16At(stream, from);
        const std::uint32_t size = u16At(stream, from + 2);
        EXPECT_LE(size, 8224u);
        EXPECT_LE(from + 4 + size, stream.size());
        // A record that runs past the end is reported and left out, as its payload would be cut
        // short.
        if (from + 4 + size > stream.size()) break;
        records.push_back({id, from, stream.substr(from + 4, size)});
        from += 4 + size;
        if (id == 0x000A) break;
    }
    return records;
}

// Taking each byte as unsigned keeps both digit indexes between 0 and 15.
inline std::string hexBytes(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace karvelo::xlstest
