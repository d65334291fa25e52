// BIFF8 records: exact bytes of single records, the generic CONTINUE split,
// and the shared string table's own splitting and EXTSST.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/formats/xls/biff8_records.h"
#include "core/formats/xls/shared_string_table.h"
#include "xls_reader.h"

namespace karvelo {
namespace {

using namespace std::string_literals;

using xlsread::hexBytes;
using xlsread::readRecords;
using xlsread::u16At;
using xlsread::u32At;

// Runs a writer against an in-memory sink and returns the bytes it produced. Keep the result in a
// named variable while using what readRecords returns, since the records are views into this
// string.
std::string capture(const std::function<void(ByteSink&)>& write) {
    std::string out;
    ByteSink sink([&out](std::string_view b) {
        out.append(b);
        return true;
    });
    write(sink);
    // Passes on whatever the sink still buffers; short records might otherwise be absent from
    // `out`.
    sink.flush();
    return out;
}

// `hex` is the complete record, header included: two bytes of id, two of payload length, low byte
// first. "FD 00 0A 00" is thus id 0x00FD with 10 payload bytes.
struct RecordCase {
    const char* name;
    std::function<void(ByteSink&)> write;
    const char* hex;
};

TEST(Biff8Records, ExactBytes) {
    const RecordCase cases[] = {
        {"LABELSST row 1, column I, string 0x12345, text XF 16",
         [](ByteSink& s) { biff8::writeLabelSst(s, 1, 8, 0x12345); }, "FD 00 0A 00 01 00 08 00 10 00 45 23 01 00"},
        {"DIMENSIONS rows 0..65536, columns 0..9", [](ByteSink& s) { biff8::writeDimensions(s, 65536, 9); },
         "00 02 0E 00 00 00 00 00 00 00 01 00 00 00 09 00 00 00"},
        {"BOUNDSHEET Sheet2 at 0x12345678, visible worksheet, compressed name",
         [](ByteSink& s) { biff8::writeBoundSheet(s, 0x12345678, u"Sheet2"); },
         "85 00 0E 00 78 56 34 12 00 00 06 00 53 68 65 65 74 32"},
        {"BOUNDSHEET 新歌 at 0x12345678: two characters, UTF-16LE",
         [](ByteSink& s) { biff8::writeBoundSheet(s, 0x12345678, u"新歌"); },
         "85 00 0C 00 78 56 34 12 00 00 02 01 B0 65 4C 6B"},
        {"BOF of a worksheet, BIFF8", [](ByteSink& s) { biff8::writeBof(s, biff8::SubstreamType::Worksheet); },
         "09 08 10 00 00 06 10 00 BB 0D CC 07 41 00 00 00 06 00 00 00"},
        {"CODEPAGE 1200", [](ByteSink& s) { biff8::writeCodePage(s); }, "42 00 02 00 B0 04"},
        {"STYLE Normal, built in, on XF 0", [](ByteSink& s) { biff8::writeStyle(s); }, "93 02 04 00 00 80 00 FF"},
        {"EOF", [](ByteSink& s) { biff8::writeEof(s); }, "0A 00 00 00"},
        {"EXTSST: bucket 8, one entry",
         [](ByteSink& s) {
             // The span refers to this entry rather than copying it, so it needs a name that lives
             // until the write is done. Payload length 0A is 2 bytes of bucket size plus 8 for the
             // one entry.
             const biff8::ExtSstEntry e{0x01020304, 12};
             biff8::writeExtSst(s, 8, std::span(&e, 1));
         },
         "FF 00 0A 00 08 00 04 03 02 01 0C 00 00 00"},
    };
    for (const auto& c : cases) EXPECT_EQ(hexBytes(capture(c.write)), c.hex) << c.name;
}

// XFs 0 to 14 are style XFs, 15 and 16 cell XFs. Number 16 is the one that LABELSST cells name. In
// its payload, 00 00 is font 0, 31 00 is format 49 (text), and 01 00 has the style bit clear and
// parent style XF 0.
TEST(Biff8Records, CellXfIsTextFormatOnFontZeroUnderNormal) {
    const std::string xfs = capture([](ByteSink& s) { biff8::writeXfs(s); });  // records view into it
    const auto records = readRecords(xfs);
    ASSERT_EQ(records.size(), 17u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].id, 0xE0u);
        EXPECT_NE(u16At(records[i].payload, 0), 4u) << "font 4 does not exist; XF " << i;
        // The 16-bit word at offset 4 holds the style flag in bit 2 (value 4), so it must be set
        // for exactly the first 15 records.
        EXPECT_EQ((u16At(records[i].payload, 4) & 4) != 0, i < 15) << "style flag of XF " << i;
    }
    EXPECT_EQ(hexBytes(records[16].payload), "00 00 31 00 01 00 20 00 00 04 00 00 00 00 00 00 00 00 C0 20");
}

// The records take indexes 0, 1, 2, 3 and 5. Index 4 is skipped in BIFF, which is why the XF test
// above refuses it.
TEST(Biff8Records, FontIndexesZeroToThreeAndFive) {
    const std::string fonts = capture([](ByteSink& s) { biff8::writeFonts(s); });
    const auto records = readRecords(fonts);
    EXPECT_EQ(records.size(), 5u) << "Excel wants five FONT records, the fifth being index 5";
}

// A record holds at most 8224 payload bytes, so 20000 splits into 8224 + 8224 + 3552, the later
// parts under id 0x003C.
TEST(Biff8Records, LongPayloadContinues) {
    std::string payload(20000, '\0');
    // A period of 253 does not divide 8224: the second record starts with byte 128, not 0, so a
    // repeated or swapped piece shows up.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 253);
    const std::string out = capture([&](ByteSink& s) { biff8::writeRecord(s, 0x00FC, payload); });
    const auto records = readRecords(out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].id, 0x00FCu);
    EXPECT_EQ(records[1].id, 0x003Cu);
    EXPECT_EQ(records[2].id, 0x003Cu);
    EXPECT_EQ(records[0].payload.size(), 8224u);
    EXPECT_EQ(records[1].payload.size(), 8224u);
    // Comparing the joined payloads also fixes the last record's size at 3552, which has no check
    // of its own.
    EXPECT_EQ(std::string(records[0].payload) + std::string(records[1].payload) + std::string(records[2].payload),
              payload);
}

// A filler string of one-byte characters leaves a chosen amount of room at the
// end of the SST record; the second string then has to break (or move) there.
struct SplitCase {
    const char* name;
    // The 8 bytes are the two counts, the 3 the filler's own header (length and option byte). With
    // 8200 characters 8211 of 8224 bytes are used: 13 remain, or 10 after the next string's
    // header.
    std::size_t fillerChars;  // SST payload before the string: 8 + 3 + fillerChars
    std::u16string text;
    // Counts UTF-16 units, not bytes. 0 is not the same as -1: with 0 the string's header still
    // stands in the SST record.
    int unitsInSst;  // units of `text` in the SST record; -1: the whole string moves on
};

// The narrow form drops the high byte, so `wide` may be false only if every unit is at most 0xFF.
std::string unitsBytes(std::u16string_view text, bool wide) {
    std::string out;
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        if (wide) out += static_cast<char>(u >> 8);
    }
    return out;
}

// Builds the expected SST and CONTINUE payloads by hand for each case and compares them whole, so
// a misplaced header or option byte fails as well as a wrong break.
TEST(SharedStringTable, SplitsAcrossContinue) {
    const std::u16string pairs = u"\U0001F600\U0001F600\U0001F600";
    const SplitCase cases[] = {
        {"one-byte form: 10 of 100 characters fit", 8200, std::u16string(100, u'b'), 10},
        {"UTF-16: room 10 after the header, 5 units", 8200, std::u16string(100, u'中'), 5},
        {"UTF-16 breaks at an even offset: room 9, 4 units", 8201, std::u16string(100, u'中'), 4},
        {"header and first unit do not fit (room 3, UTF-16)", 8210, std::u16string(10, u'中'), -1},
        {"header alone does not fit (room 2)", 8211, std::u16string(10, u'b'), -1},
        {"a surrogate pair stays whole: room 4 after header holds 中 only", 8206, u"中" + pairs, 1},
        {"a first character that is a pair needs 4 bytes with the header", 8207, pairs, -1},
        {"empty string at the very end fits in 3 bytes", 8210, u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedStringTable table;
        table.add(std::u16string(c.fillerChars, u'a'));
        table.add(c.text);
        // The third string makes a CONTINUE record necessary even where the second fits
        // completely, and shows that the next string starts right after the second one's end.
        table.add(u"z");
        const std::string out = capture([&](ByteSink& s) { table.write(s, 3, 0); });
        const auto records = readRecords(out);
        ASSERT_GE(records.size(), 3u);
        ASSERT_EQ(records[0].id, 0xFCu);
        ASSERT_EQ(records[1].id, 0x3Cu);

        // One unit above 0xFF puts the whole string in the two-byte form, its Latin characters
        // included.
        const bool wide = std::any_of(c.text.begin(), c.text.end(), [](char16_t u) { return u > 0xFF; });
        const std::string option(1, wide ? '\x01' : '\x00');
        const std::string count = {static_cast<char>(c.text.size() & 0xFF), static_cast<char>(c.text.size() >> 8)};
        // The s suffix keeps the zero bytes; a plain literal would end at the first one. The two
        // counts are total references and distinct strings, both 3 here.
        std::string sst = "\x03\x00\x00\x00\x03\x00\x00\x00"s +
                          std::string{static_cast<char>(c.fillerChars & 0xFF), static_cast<char>(c.fillerChars >> 8)} +
                          '\0' + std::string(c.fillerChars, 'a');
        std::string cont;
        // Header and text move on together, so the continuation begins with the length as for a
        // fresh string.
        if (c.unitsInSst < 0) {
            cont = count + option + unitsBytes(c.text, wide);
        } else {
            const auto in = static_cast<std::size_t>(c.unitsInSst);
            sst += count + option + unitsBytes(std::u16string_view(c.text).substr(0, in), wide);
            // A broken string resumes with its option byte repeated but not its length. In the
            // first case CONTINUE holds 00, the other 90 b's, then z. A string that ended in the
            // SST record adds no option byte.
            if (in < c.text.size()) cont = option + unitsBytes(std::u16string_view(c.text).substr(in), wide);
        }
        cont += "\x01\x00\x00z"s;
        EXPECT_EQ(hexBytes(records[0].payload), hexBytes(sst));
        EXPECT_EQ(hexBytes(records[1].payload), hexBytes(cont));
        EXPECT_EQ(records[2].id, 0xFFu);  // EXTSST follows
    }
}

// An index is given at a text's first appearance and returned for each repeat; the empty string
// takes one too (2).
TEST(SharedStringTable, CountsAndDeduplication) {
    SharedStringTable table;
    const std::u16string texts[] = {u"国语", u"0001", u"国语", u"", u"0001", u"é", u"", u"\u00E9"};
    std::vector<std::uint32_t> indexes;
    for (const auto& t : texts) indexes.push_back(table.add(t));
    // Byte 0xE9 stands for U+00E9, so this must find index 3 and leave the size at 4.
    EXPECT_EQ(table.addLatin1("\xE9"), indexes[5]) << "one-byte and UTF-16 input of the same text";
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(indexes, (std::vector<std::uint32_t>{0, 1, 0, 2, 1, 3, 2, 3}));
    EXPECT_TRUE(table.at(0).wide);
    EXPECT_FALSE(table.at(3).wide) << "é fits one byte";
}

// Far more strings than reserved for, and several blocks of string bytes:
// each doubling of the slot table keeps every string at its index.
TEST(SharedStringTable, KeepsEveryIndexAsItGrows) {
    // The last value exceeds the 20000 strings added, so indexes are also checked with room to
    // spare.
    for (const std::size_t reserved : {std::size_t{0}, std::size_t{3000}, std::size_t{40000}}) {
        SharedStringTable table;
        table.reserve(reserved);
        std::vector<std::u16string> texts;
        for (int i = 0; i < 20000; ++i) {
            std::u16string text =
                (i % 3 == 0 ? u"歌" : u"song ") + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
            // Appends the digits of i in reverse, which keeps every text distinct: 1 gives "1", 10
            // gives "01". For i = 0 nothing is appended, and that text is still the only one
            // without digits.
            for (int n = i; n > 0; n /= 10) text += static_cast<char16_t>(u'0' + n % 10);
            if (i % 97 == 0) text += std::u16string(3000, u'x');
            texts.push_back(std::move(text));
            // `text` has been moved from by now, hence texts.back().
            ASSERT_EQ(table.add(texts.back()), static_cast<std::uint32_t>(i)) << "reserved " << reserved;
        }
        ASSERT_EQ(table.size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Adding a text again must find its old entry; the size check after the loop confirms
            // that no duplicate was stored.
            ASSERT_EQ(table.add(texts[i]), static_cast<std::uint32_t>(i)) << "reserved " << reserved;
            const SharedStringTable::String& s = table.at(static_cast<std::uint32_t>(i));
            ASSERT_EQ(s.characters, texts[i].size());
            for (std::size_t c = 0; c < texts[i].size(); ++c) {
                // Wide strings are stored low byte first: 歌 (U+6B4C) is 4C 6B, read back as 0x4C |
                // 0x6B << 8.
                const unsigned unit = s.wide ? s.bytes[2 * c] | s.bytes[2 * c + 1] << 8 : s.bytes[c];
                ASSERT_EQ(unit, static_cast<unsigned>(texts[i][c])) << "string " << i;
            }
        }
        EXPECT_EQ(table.size(), texts.size());
    }
}

// The limit counts UTF-16 units. 32766 x's and a pair make 32768 units; cutting at 32767 would
// leave half a pair, so the whole pair goes. With 32765 x's the pair just fits and only the y is
// lost.
TEST(SharedStringTable, CutsAt32767UnitsWithoutSplittingAPair) {
    struct Case {
        std::u16string text;
        std::size_t units;
    };
    const Case cases[] = {
        {std::u16string(40000, u'a'), 32767},
        {std::u16string(32767, u'中'), 32767},
        {std::u16string(32766, u'x') + u"\U0001F600", 32766},  // the pair would straddle the limit
        {std::u16string(32765, u'x') + u"\U0001F600" + u"y", 32767},
    };
    for (const auto& c : cases) {
        SharedStringTable table;
        EXPECT_EQ(table.at(table.add(c.text)).characters, c.units);
    }
    SharedStringTable table;
    EXPECT_EQ(table.at(table.addLatin1(std::string(70000, 'q'))).characters, 32767u);
}

// Every EXTSST entry must name where its bucket's first string starts: in the
// stream, and counted from its record's header.
TEST(SharedStringTable, ExtSstPointsAtEachBucketsFirstString) {
    SharedStringTable table;
    std::vector<std::u16string> texts;
    for (int i = 0; i < 3000; ++i) {
        std::u16string t = i % 3 ? std::u16string(static_cast<std::size_t>(i % 97), u'中') : u"s";
        t += static_cast<char16_t>(u'A' + i % 26);
        t += std::u16string(static_cast<std::size_t>(i % 7), u'0' + static_cast<char16_t>(i % 10));
        // The last character differs for each i, so no two texts merge and the table holds exactly
        // 3000 strings. It also makes every string wide.
        t += u"#" + std::u16string(1, static_cast<char16_t>(0x4E00 + i));
        texts.push_back(t);
        table.add(t);
    }
    // The table starts 1000 bytes into the stream.
    const std::string out = capture([&](ByteSink& s) {
        // The leading bytes make a stream position differ from one counted from the table's start,
        // so mixing up the two fails.
        s.put(std::string(1000, 'p'));
        table.write(s, 3000, 0);
    });
    const auto records = readRecords(out, 1000);
    ASSERT_GE(records.size(), 3u);
    const auto& extsst = records.back();
    ASSERT_EQ(extsst.id, 0xFFu);
    // 3000 / 128 + 1 gives buckets of 24 strings, hence 125 entries, and entry e describes string
    // 24 * e.
    const std::uint32_t bucket = u16At(extsst.payload, 0);
    EXPECT_EQ(bucket, 3000u / 128 + 1);
    const std::size_t entries = (extsst.payload.size() - 2) / 8;
    ASSERT_EQ(entries, (3000 + bucket - 1) / bucket);
    for (std::size_t e = 0; e < entries; ++e) {
        const std::uint32_t at = u32At(extsst.payload, 2 + 8 * e);
        const std::uint32_t inRecord = u16At(extsst.payload, 6 + 8 * e);
        // Finds the record whose payload contains the position; the 4 header bytes are excluded,
        // since no string can start there.
        const auto holder = std::find_if(records.begin(), records.end(), [&](const xlsread::Record& r) {
            return at >= r.offset + 4 && at < r.offset + 4 + r.payload.size();
        });
        ASSERT_NE(holder, records.end()) << "entry " << e;
        // The offset includes the 4-byte header. The first string follows the two counts, so its
        // entry has offset 4 + 8 = 12 and stream position 1012.
        EXPECT_EQ(at - holder->offset, inRecord) << "entry " << e;
        // A string starts with its length in units, so the two bytes there must match the bucket's
        // first text. For entry 0 that is 4 units: s, A, # and U+4E00.
        EXPECT_EQ(u16At(out, at), texts[e * bucket].size()) << "entry " << e;
    }
}

}  // namespace
}  // namespace karvelo
