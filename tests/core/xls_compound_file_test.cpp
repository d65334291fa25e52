// The compound-file container: sizing of FAT and DIFAT at their boundaries,
// the header's bytes, and files read back by the test's own reader.
#include <gtest/gtest.h>

#include <string>

#include "core/formats/xls/compound_file_writer.h"
#include "xls_reader.h"

namespace karvelo {
namespace {

using xlsread::readCompoundFile;

std::string pattern(std::uint64_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 512) % 251 + 1);
    return bytes;
}

std::string writeCompound(const std::string& content) {
    const auto layout = planCompoundFile(content.size());
    EXPECT_TRUE(layout);
    std::string file;
    ByteSink sink(
        [&file](std::string_view b) {
            file.append(b);
            return true;
        },
        4096);
    CompoundFileWriter writer(sink, *layout);
    writer.begin();
    sink.put(content);
    EXPECT_TRUE(writer.finish());
    EXPECT_TRUE(sink.flush());
    EXPECT_EQ(file.size(), layout->fileSize());
    return file;
}

// Stream sizes at which the FAT passes the header's 109 slots, and where the
// first DIFAT sector (127 more) is full. A sector count n needs FAT entries
// for n + FAT + DIFAT + 1 directory sector, 128 per FAT sector.
struct SizingCase {
    std::uint64_t content;
    std::uint32_t fatSectors;
    std::uint32_t difatSectors;
};

class CompoundSizing : public testing::TestWithParam<SizingCase> {};

TEST_P(CompoundSizing, FatAndDifatCoverEverySectorExactlyOnce) {
    const SizingCase c = GetParam();
    const auto layout = planCompoundFile(c.content);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->fatSectors, c.fatSectors);
    EXPECT_EQ(layout->difatSectors, c.difatSectors);

    const std::string content = pattern(c.content);
    const auto read = readCompoundFile(writeCompound(content));
    EXPECT_EQ(read.fatSectors, c.fatSectors);
    EXPECT_EQ(read.difatSectors, c.difatSectors);
    ASSERT_GE(read.stream.size(), content.size());
    EXPECT_TRUE(read.stream.compare(0, content.size(), content) == 0);
    EXPECT_EQ(read.stream.find_first_not_of('\0', content.size()), std::string::npos) << "padding must be zero";
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, CompoundSizing,
    testing::Values(SizingCase{1, 1, 0},          // padded to 4096: 8 sectors
                    SizingCase{4097, 1, 0},       // 9 sectors
                    SizingCase{126 * 512, 1, 0},  // 126 + FAT + directory = 128
                    SizingCase{127 * 512, 2, 0},
                    SizingCase{13841 * 512 + 1, 109, 0},  // 13842 sectors: the last that 109 FAT sectors hold
                    SizingCase{13843 * 512, 110, 1},      // one more sector brings FAT 110 and a DIFAT sector
                    SizingCase{29970 * 512, 236, 1},      // 109 + 127 FAT sectors, DIFAT full
                    SizingCase{29970 * 512 + 1, 237, 2}));

TEST(CompoundFile, HeaderBytes) {
    const auto layout = planCompoundFile(13843 * 512);
    ASSERT_TRUE(layout);
    const auto header = compoundHeader(*layout);
    const std::string_view h(reinterpret_cast<const char*>(header.data()), header.size());
    // Signature, CLSID, versions 0x3E/3, byte order, sector shifts 9/6, reserved,
    // no directory sector count in version 3, 110 FAT sectors, directory after
    // stream (13843), FAT (110) and DIFAT (1): sector 13954.
    EXPECT_EQ(xlsread::hexBytes(h.substr(0, 56)),
              "D0 CF 11 E0 A1 B1 1A E1 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "3E 00 03 00 FE FF 09 00 06 00 00 00 00 00 00 00 00 00 00 00 6E 00 00 00 "
              "82 36 00 00 00 00 00 00");
    // Mini-stream cutoff 4096, no mini FAT, DIFAT at 13953 (1 sector), first FAT ids.
    EXPECT_EQ(xlsread::hexBytes(h.substr(56, 28)),
              "00 10 00 00 FE FF FF FF 00 00 00 00 81 36 00 00 01 00 00 00 13 36 00 00 14 36 00 00");
    EXPECT_EQ(xlsread::u32At(h, 76 + 4 * 108), 13843u + 108);
}

TEST(CompoundFile, RejectsStreamsPastTwoGigabytes) {
    EXPECT_TRUE(planCompoundFile(2'000'000'000));
    EXPECT_FALSE(planCompoundFile(0x7FFFFFFF));
    EXPECT_FALSE(planCompoundFile(std::uint64_t{1} << 40));
}

TEST(CompoundFile, FinishRefusesAStreamOfTheWrongSize) {
    for (const std::uint64_t written : {5000u, 5002u}) {
        const auto layout = planCompoundFile(5001);
        ASSERT_TRUE(layout);
        ByteSink sink([](std::string_view) { return true; });
        CompoundFileWriter writer(sink, *layout);
        writer.begin();
        sink.putZeros(written);
        EXPECT_FALSE(writer.finish()) << written;
    }
}

}  // namespace
}  // namespace karvelo
