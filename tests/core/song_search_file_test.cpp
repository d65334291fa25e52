/*
 * Tests the reading of song search texts into rows, from strings in memory and from files written
 * to a scratch folder. The parse of a whole string is first checked against rows spelled out by
 * hand. It then serves as the reference for the readers that take the same text in pieces, in
 * parts or from a file, and expectSameParse compares the two. Sources with a read limit stand in
 * for files, so a cut can fall at any byte. Further tests cover how the encoding is told, how read
 * errors are passed on, how batches join in a list and how many parts a file size gives.
 */
#include "core/catalogue/song_search_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text_codec.h"
#include "core/catalogue/song_search_encoding.h"
#include "core/catalogue/song_search_reader.h"
#include "scratch_folder.h"
#include "song_search_text.h"

using namespace karvelo;
using karvelo::testing::ScratchFolder;
using karvelo::testing::textOpener;
using karvelo::testing::textSource;

namespace {

// A line of `count` fields "f0", "f1", ... with field k replaced where given.
std::string line(int count, std::vector<std::pair<int, std::string>> replace = {}) {
    // For example, line(3, {{1, "x"}}) gives "f0||x||f2". An index outside the count has no
    // effect, and of two entries for one field the last wins. No line end is added, so each test
    // chooses its own.
    std::string s;
    for (int k = 0; k < count; ++k) {
        if (k) s += "||";
        std::string field = "f";
        field += std::to_string(k);  // in two steps: MinGW's GCC 12 warns falsely on "f" + std::string
        for (const auto& [index, text] : replace)
            if (index == k) field = text;
        s += field;
    }
    return s;
}

using Row = std::vector<std::string>;

// Copies one row's cells into strings, so that whole rows can be compared and printed. It works
// for whatever type offers cell(row, column).
template <typename Rows>
Row rowOf(const Rows& rows, std::size_t r) {
    Row row;
    for (int c = 0; c < kSongColumnCount; ++c) row.emplace_back(rows.cell(r, c));
    return row;
}

// Compares line counts, line end kind, stray breaks and all cells; the encoding and the number of
// invalid sequences are not compared. The row counts are asserted before any cell is read. That
// assertion leaves only this function, and the calling test goes on.
void expectSameParse(const SongSearchParse& got, const SongSearchParse& want) {
    EXPECT_EQ(got.lineCount, want.lineCount);
    EXPECT_EQ(got.lineEnds, want.lineEnds);
    EXPECT_EQ(got.strayLineBreaks, want.strayLineBreaks);
    ASSERT_EQ(got.songs.rowCount(), want.songs.rowCount());
    for (std::size_t r = 0; r < want.songs.rowCount(); ++r) EXPECT_EQ(rowOf(got.songs, r), rowOf(want.songs, r));
}

// Columns 0-8 hold fields 3, 8, 7, 6, 0, 2, 25, 27, 1.
const Row kMapped = {"f3", "f8", "f7", "f6", "f0", "f2", "f25", "f27", "f1"};

// kMapped with the volume cell (field 0) given.
Row withVolume(const std::string& volume) {
    // Works on a copy, so kMapped stays as it is for the other cases.
    Row row = kMapped;
    row[static_cast<std::size_t>(SongColumn::Volume)] = volume;
    return row;
}

// A text with the lines it must count and the rows it must give. The two differ where a line is
// empty or has too few fields to be a song.
struct Case {
    const char* name;
    std::string text;
    std::int64_t lines;
    std::vector<Row> rows;
};

}  // namespace

// Checks the parser against literal results. A line needs three fields to become a row: "a||b"
// counts as a line and gives none, while "v||c||file" fills volume, code and file and leaves the
// other cells empty.
TEST(SongSearchFile, ParsesLinesAndFields) {
    const std::string crlf = "\r\n";
    // The run takes bytes 9 to 149, so the block from 64 to 127 holds nothing but lead bytes. With
    // 141 of them, 70 pairs form and the last byte takes the '|' as its trail. Only the "||" after
    // that separates, and a parser that lost count at a block edge would split one byte early.
    const std::string oddLeadRun = std::string(9, 'x') + std::string(141, '\xB8') + "|";  // through a whole block
    // Separators are taken from the left without overlap: "a|||b||c" splits into "a", "|b" and
    // "c". In the case of empty fields, a "||" before a line whose own first field is empty gives
    // two empty fields, so f1 lands in field 2 and later ones move up by one.
    const Case cases[] = {
        {"empty file", "", 0, {}},
        {"one song, no final CR LF", line(28), 1, {kMapped}},
        {"final CR LF adds no line", line(28) + crlf, 1, {kMapped}},
        {"empty line counts but adds no row", line(28) + crlf + crlf + line(28), 3, {kMapped, kMapped}},
        {"fields past 27 are ignored", line(40), 1, {kMapped}},
        {"'||' alone is skipped", "||", 1, {}},
        {"one separator is skipped", "a||b" + crlf + "c", 2, {}},
        {"three fields: missing cells empty", "v||c||file", 1, {{"", "", "", "", "v", "file", "", "", "c"}}},
        {"27 fields: version cell empty", line(27), 1, {{"f3", "f8", "f7", "f6", "f0", "f2", "f25", "", "f1"}}},
        {"empty fields keep their place",
         "||" + line(27, {{0, ""}}).substr(0),
         1,
         {{"f2", "f7", "f6", "f5", "", "f1", "f24", "f26", ""}}},
        {"spaces and odd codes stay",
         line(28, {{1, " 1234 "}, {3, "  name"}}),
         1,
         {{"  name", "f8", "f7", "f6", "f0", "f2", "f25", "f27", " 1234 "}}},
        {"lone LF stays in a line of CR LF lines",
         line(11) + "\n" + line(18, {{0, "x"}}) + crlf,
         1,
         {{"f3", "f8", "f7", "f6", "f0", "f2", "f15", "f17", "f1"}}},
        {"lone CR stays in the line", line(2) + "\r" + crlf + "\r", 2, {}},
        {"a zero byte ends the text", line(28) + std::string("\0", 1) + crlf + line(28), 1, {kMapped}},
        {"separators do not overlap", "a|||b||c", 1, {{"", "", "", "", "a", "c", "", "", "|b"}}},
        // The scanner takes the text in blocks of 64 bytes: marks and runs
        // across the edge between two blocks.
        {"CR at a block's last byte, LF in the next", std::string(63, 'x') + crlf + line(28), 2, {kMapped}},
        {"'||||' from an even byte to the next block",
         line(28, {{0, std::string(62, 'x') + "||"}}),
         1,
         {{"f2", "f7", "f6", "f5", std::string(62, 'x'), "f1", "f24", "f26", ""}}},
        {"trail '|' first in a block",
         line(28, {{0, std::string(63, 'x') + "\x81|"}}),
         1,
         {withVolume(std::string(63, 'x') + "\x81|")}},
        {"odd run of 141 lead bytes, then a trail '|'", line(28, {{0, oddLeadRun}}), 1, {withVolume(oddLeadRun)}},
        {"lead bytes are 0x81-0xFE",
         line(28, {{0, "\x80"}, {1, "\xFF"}, {2, "\x81|"}, {3, "\xFE|"}}),
         1,
         {{"\xFE|", "f8", "f7", "f6", "\x80", "\x81|", "f25", "f27", "\xFF"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SongSearchParse parse = parseSongSearchText(c.text);
        EXPECT_EQ(parse.lineCount, c.lines);
        // Asserted, because the loop below takes rows by the index of the expected ones.
        ASSERT_EQ(parse.songs.rowCount(), c.rows.size());
        for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(rowOf(parse.songs, r), c.rows[r]);
    }
}

TEST(SongSearchFile, LineEndsOfEveryKind) {
    // A text with any CR LF ends its lines there alone and counts the lone
    // CRs and LFs left in its lines; one without ends a line at each LF and
    // each CR. Whole, in pieces of every size and in parts, the same.
    const std::string crlf = "\r\n";
    const std::string song = line(28);
    const Row joined = {"f3", "f8", "f7", "f6", "f0", "f2", "f25", "f27\nf0", "f1"};  // song + "\n" + song
    const Row joinedCr = {"f3", "f8", "f7", "f6", "f0", "f2", "f25", "f27\rf0", "f1"};
    // The kind of line end and the number of stray breaks belong to the result, along with lines
    // and rows. The rows are spelled out only where a stray break has stayed inside a cell.
    struct LineEndCase {
        const char* name;
        std::string text;
        std::int64_t lines;
        std::size_t rows;
        LineEnds lineEnds;
        std::int64_t strays;
        std::vector<Row> firstRows = {};  // where they differ from kMapped
    };
    // The kind is decided by the text as a whole: a lone LF early on is a line end until a CR LF
    // turns up later, and then it is part of a cell. In CR CR LF the first CR is the stray one and
    // stays at the end of the version cell. A text without any break counts as CR LF. Breaks after
    // a zero byte neither decide the kind nor count as stray.
    const LineEndCase cases[] = {
        {"CR LF only", song + crlf + song + crlf, 2, 2, LineEnds::CrLf, 0},
        {"LF only", song + "\n" + song + "\n" + song, 3, 3, LineEnds::LfOrCr, 0},
        {"CR only", song + "\r" + song + "\r", 2, 2, LineEnds::LfOrCr, 0},
        {"LF and CR, no CR LF", song + "\n" + song + "\r" + song, 3, 3, LineEnds::LfOrCr, 0},
        {"LF CR is two line ends", song + "\n\r" + song, 3, 2, LineEnds::LfOrCr, 0},
        {"CR LF with a stray LF", song + crlf + song + "\n" + song + crlf, 2, 2, LineEnds::CrLf, 1, {kMapped, joined}},
        {"CR LF with a stray CR", song + "\r" + song + crlf + song, 2, 2, LineEnds::CrLf, 1, {joinedCr, kMapped}},
        {"lone LF first, a CR LF later", song + "\n" + song + crlf + song, 2, 2, LineEnds::CrLf, 1, {joined, kMapped}},
        {"CR CR LF",
         song + "\r\r\n" + song,
         2,
         2,
         LineEnds::CrLf,
         1,
         {{"f3", "f8", "f7", "f6", "f0", "f2", "f25", "f27\r", "f1"}, kMapped}},
        {"CR LF text ending in a lone CR",
         song + crlf + song + "\r",
         2,
         2,
         LineEnds::CrLf,
         1,
         {kMapped, {"f3", "f8", "f7", "f6", "f0", "f2", "f25", "f27\r", "f1"}}},
        {"CR LF text, lone CR as the last byte of a block", std::string(62, 'x') + crlf + std::string(63, 'y') + "\r",
         2, 0, LineEnds::CrLf, 1},
        {"CR LF text, lone CR last in a block, text goes on",
         std::string(62, 'x') + crlf + std::string(63, 'y') + "\ry" + crlf, 2, 0, LineEnds::CrLf, 1},
        {"trailing LF adds no line", song + "\n", 1, 1, LineEnds::LfOrCr, 0},
        {"trailing CR adds no line", song + "\r", 1, 1, LineEnds::LfOrCr, 0},
        {"leading breaks are empty lines", "\n\r" + song, 3, 1, LineEnds::LfOrCr, 0},
        {"empty lines only", "\n\n\r", 3, 0, LineEnds::LfOrCr, 0},
        {"no line end at all", song, 1, 1, LineEnds::CrLf, 0},
        {"a CR LF after a zero byte is not looked at", song + "\n" + song + std::string(1, '\0') + crlf + song, 2, 2,
         LineEnds::LfOrCr, 0},
        {"a lone LF after a zero byte is not counted", song + crlf + song + std::string(1, '\0') + "\n", 2, 2,
         LineEnds::CrLf, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SongSearchParse whole = parseSongSearchText(c.text);
        EXPECT_EQ(whole.lineCount, c.lines);
        EXPECT_EQ(whole.songs.rowCount(), c.rows);
        EXPECT_EQ(whole.lineEnds, c.lineEnds);
        EXPECT_EQ(whole.strayLineBreaks, c.strays);
        // Cases without expected rows skip this loop; their rows are checked by number alone.
        for (std::size_t r = 0; r < c.firstRows.size() && r < whole.songs.rowCount(); ++r)
            EXPECT_EQ(rowOf(whole.songs, r), c.firstRows[r]);
        // Sizes from one byte to one more than the text put a piece edge at each place in it,
        // between CR and LF too, and end with a piece that takes it all.
        for (std::size_t piece = 1; piece <= c.text.size() + 1; ++piece) {
            // A source may return fewer bytes than asked for. Limits of 1 and 3 force that, and
            // the last one allows a full read.
            for (const std::size_t readLimit : {std::size_t{1}, std::size_t{3}, c.text.size() + 1}) {
                SCOPED_TRACE(::testing::Message() << "pieces of " << piece << ", reads of " << readLimit);
                const auto parse = readSongSearchPieces(textOpener(c.text, readLimit), piece);
                ASSERT_TRUE(parse);
                expectSameParse(*parse, whole);
            }
        }
        // With texts this short, a part can begin in the middle of a line or of a line end. A CR
        // LF in one part must also change how the breaks in the other parts are read.
        for (const int parts : {2, 3, 7}) {
            for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
                SCOPED_TRACE(::testing::Message() << parts << " parts, pieces of " << piece);
                const auto parse = readSongSearchParts(textOpener(c.text, 2), c.text.size(), parts, piece);
                ASSERT_TRUE(parse);
                expectSameParse(*parse, whole);
            }
        }
    }
}

// The bytes alone cannot settle the question, as some Chinese words in GBK are valid UTF-8 too.
// The cases therefore fix the judgement on both sides: likely characters make a text UTF-8, while
// valid but unlikely ones, such as the Armenian letters, do not.
TEST(SongSearchFile, TellsUtf8FromGbk) {
    // GBK texts whose bytes happen to be valid UTF-8 (小 D0 A1, 牛 C5 A3,
    // 猫 C3 A8, 山 C9 BD, 水 CB AE, 雪 D1 A9, 夜 D2 B9) stay GBK.
    const auto gbk = [](const char* utf8) { return gbkFromUtf8(utf8); };
    const std::string song = line(28, {{3, "NAME"}});
    // The word NAME occurs once in the line, as the other fields are an f and a number, so the
    // first match is the right one.
    const auto withName = [&](const std::string& name) {
        std::string text = song;
        return text.replace(text.find("NAME"), 4, name);
    };
    // cut says that the text is a sample which may stop in the middle of a character. utf8 is the
    // answer expected.
    struct EncodingCase {
        const char* name;
        std::string text;
        bool cut;
        bool utf8;
    };
    // Damage is weighed, not forbidden. Three UTF-8 characters with one in GBK still read as
    // UTF-8, but one UTF-8 character followed by two in GBK does not. An unfinished character at
    // the end changes nothing, whether the text is a sample or the whole file.
    const EncodingCase cases[] = {
        {"ASCII only", song, false, false},
        {"empty", "", false, false},
        {"GBK Chinese", withName(gbk("歌曲")), false, false},
        {"GBK 小牛 valid as UTF-8", withName(gbk("小牛")), false, false},
        {"GBK lines valid as UTF-8",
         withName(gbk("小猫")) + "\r\n" + withName(gbk("山水")) + "\r\n" + withName(gbk("雪夜")) + "\r\n" +
             withName(gbk("牛")),
         false, false},
        {"GBK 猫 (è as UTF-8) between separators", withName(gbk("猫")), false, false},
        {"UTF-8 Chinese", withName("小幸运"), false, true},
        {"UTF-8 Chinese cut inside a character, at the end of a sample", withName("小幸运") + "\xE5\xB0", true, true},
        {"UTF-8 cut inside a character at the end of the file", withName("小幸运") + "\xE5\xB0", false, true},
        {"UTF-8 Japanese", withName("カラオケ"), false, true},
        {"UTF-8 Korean", withName("노래방"), false, true},
        {"UTF-8 Latin letters", withName("Beyoncé") + "\r\n" + withName("Señorita"), false, true},
        {"UTF-8 beyond the BMP", withName("\U00020000歌"), false, true},
        {"UTF-8 fullwidth and punctuation", withName("（Ｌｉｖｅ）“爱”…"), false, true},
        {"UTF-8 mostly unlikely characters", withName("ՀԱՅ"), false, false},
        {"UTF-8 with one GBK character", withName("小幸运") + gbk("歌"), false, true},
        {"three UTF-8 songs and one GBK line",
         withName("月亮代表我的心") + "\r\n" + withName("甜蜜蜜") + "\r\n" + withName("小城故事") + "\r\n" +
             withName(gbk("我只在乎你")),
         false, true},
        {"more invalid sequences than UTF-8 characters", withName("小") + gbk("歌曲"), false, false},
        {"GBK whose first characters read as UTF-8 (浣犲ソ as 你好)", withName(gbk("浣犲ソ世界")), false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(readsAsUtf8(c.text, c.cut), c.utf8) << c.name;
}

// Writes the same two songs in several encodings and reads each file back. Whatever the file held,
// the cells come out in GBK, with four-byte GB 18030 codes for characters that GBK lacks.
TEST(SongSearchFile, FilesInOtherEncodingsAreReadAsGbk) {
    // What the file holds as UTF-8, then the file's bytes in each encoding.
    const std::string crlf = "\r\n";
    // Two lines with codes 00000001 and 00000002. The second name is a plain b, so damage in the
    // first name that swallowed a line end would show in the second row.
    const auto text = [&](const std::string& name, const std::string& end) {
        return line(28, {{1, "00000001"}, {3, name}}) + end + line(28, {{1, "00000002"}, {3, "b"}}) + end;
    };
    // Turns UTF-8 into UTF-16 bytes of either order for the test files. It checks nothing and
    // would read past the end of a text that stops inside a character, so it is called on valid
    // text only.
    const auto utf16 = [](const std::string& utf8, bool big) {
        // The text is valid UTF-8: its characters, then their units.
        std::u16string units;
        for (std::size_t i = 0; i < utf8.size();) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            // The shift leaves just the payload bits of the lead byte: for three bytes 0x7F >> 3
            // is 0x0F, so E5 gives 5. With B0 and 8F adding six bits each, the result is U+5C0F,
            // which is 小.
            char32_t c = length == 1 ? b : b & (0x7F >> length);
            for (int k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            i += static_cast<std::size_t>(length);
            // Characters beyond the BMP need a surrogate pair: U+20000 less 0x10000 is 0x10000,
            // whose upper ten bits give D840 and lower ten bits DC00.
            if (c >= 0x10000) {
                units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                units += static_cast<char16_t>(c);
            }
        }
        std::string out;
        for (char16_t unit : units) {
            // Each unit is split by value, so the result does not depend on the byte order of the
            // machine.
            const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
            out += big ? high : low;
            out += big ? low : high;
        }
        return out;
    };
    // The last character lies beyond the BMP and has no GBK code. Written out as GBK it has
    // already become a '?', which the reader keeps; from UTF-8 or UTF-16 it arrives as the
    // four-byte code 95 32 82 36.
    const std::string sample = text("小幸运\U00020000", crlf);
    struct FileCase {
        const char* name;
        std::string bytes;
        SongSearchEncoding encoding;
        LineEnds lineEnds;
        std::string firstName;     // GBK bytes
        std::int64_t invalid = 0;  // sequences read as U+FFFD
    };
    const std::string replacement = "\x84\x31\xA4\x37";  // U+FFFD in GB 18030
    std::string withLoneSurrogate = utf16(text("ab", crlf), false);
    // Puts the unit D800, low byte first, before the a of "ab". What follows is no low surrogate,
    // so the unit stands alone. The lengths are given because both strings hold zero bytes.
    withLoneSurrogate.insert(withLoneSurrogate.find(std::string("a\0b\0", 4)), std::string("\x00\xD8", 2));
    const std::string big5 = "\xA4\x70\xA9\xAF";  // 小姐 in Big5: read as GBK, as ever
    // The count of invalid sequences follows the replacements: a character cut after two of its
    // three bytes is one sequence, while the two GBK bytes of 歌 inside UTF-8 are two.
    const FileCase cases[] = {
        {"GBK", gbkFromUtf8(sample), SongSearchEncoding::Gbk, LineEnds::CrLf, gbkFromUtf8("小幸运") + "?"},
        {"UTF-8", sample, SongSearchEncoding::Utf8, LineEnds::CrLf, gbkFromUtf8("小幸运") + "\x95\x32\x82\x36"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + sample, SongSearchEncoding::Utf8WithBom, LineEnds::CrLf,
         gbkFromUtf8("小幸运") + "\x95\x32\x82\x36"},
        {"UTF-8 with BOM, LF line ends", "\xEF\xBB\xBF" + text("Café", "\n"), SongSearchEncoding::Utf8WithBom,
         LineEnds::LfOrCr, "Caf\xA8\xA6"},
        {"UTF-16 LE", "\xFF\xFE" + utf16(sample, false), SongSearchEncoding::Utf16LittleEndian, LineEnds::CrLf,
         gbkFromUtf8("小幸运") + "\x95\x32\x82\x36"},
        {"UTF-16 BE, CR line ends", "\xFE\xFF" + utf16(text("カラオケ", "\r"), true),
         SongSearchEncoding::Utf16BigEndian, LineEnds::LfOrCr, gbkFromUtf8("カラオケ")},
        {"GBK valid as UTF-8", gbkFromUtf8(text("小牛", crlf)), SongSearchEncoding::Gbk, LineEnds::CrLf,
         gbkFromUtf8("小牛")},
        {"Big5", text(big5, crlf), SongSearchEncoding::Gbk, LineEnds::CrLf, big5},
        {"UTF-8 with a title cut inside a character", text("小幸运\xE5\xB0", crlf), SongSearchEncoding::Utf8,
         LineEnds::CrLf, gbkFromUtf8("小幸运") + replacement, 1},
        {"UTF-8 with a title in GBK", text("小幸运" + gbkFromUtf8("歌"), crlf), SongSearchEncoding::Utf8,
         LineEnds::CrLf, gbkFromUtf8("小幸运") + replacement + replacement, 2},
        {"UTF-16 LE with a lone surrogate", "\xFF\xFE" + withLoneSurrogate, SongSearchEncoding::Utf16LittleEndian,
         LineEnds::CrLf, replacement + "ab", 1},
    };
    const ScratchFolder folder("FilesInOtherEncodingsAreReadAsGbk");
    const auto file = folder / "encoded-song-search.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope closes the stream before the file is read. Binary mode keeps Windows
            // from turning each LF into CR LF, which would change the line ends under test.
            std::ofstream out(file, std::ios::binary);
            out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        }
        const SongSearchRead read = readSongSearchFile(file.string());
        ASSERT_FALSE(read.failure);
        EXPECT_EQ(read.parse.encoding, c.encoding);
        EXPECT_EQ(read.parse.invalidSequences, c.invalid);
        // Any number of invalid sequences gives a single warning, and a file without them gives
        // none.
        EXPECT_EQ(importWarnings(read.parse).size(), c.invalid ? 1u : 0u);
        EXPECT_EQ(read.parse.lineEnds, c.lineEnds);
        // Two lines in all cases, so LF, CR and CR LF are recognized in each encoding used with
        // them.
        EXPECT_EQ(read.parse.lineCount, 2);
        ASSERT_EQ(read.parse.songs.rowCount(), 2u);
        EXPECT_EQ(read.parse.songs.cell(0, SongColumn::Name), c.firstName);
        EXPECT_EQ(read.parse.songs.cell(0, SongColumn::Volume), "f0");  // no mark glued to the first field
        EXPECT_EQ(read.parse.songs.cell(1, SongColumn::Code), "00000002");
    }
}

TEST(SongSearchFile, Utf8StartOfALargerGbkFileIsNoUtf8File) {
    // A start that reads as UTF-8 for more than the sample the encoding is
    // told from, then more GBK than that: the whole file decides, and it is
    // GBK.
    std::string text;
    while (text.size() < (std::size_t{300} << 10)) text += line(28, {{3, "小幸运"}}) + "\r\n";
    while (text.size() < (std::size_t{2} << 20)) text += line(28, {{3, gbkFromUtf8("歌曲名字")}}) + "\r\n";
    // By now the text holds at least 300 KiB of lines with UTF-8 names, followed by lines with GBK
    // names up to at least 2 MiB.
    const ScratchFolder folder("Utf8StartOfALargerGbkFileIsNoUtf8File");
    const auto file = folder / "mixed-song-search.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const SongSearchRead read = readSongSearchFile(file.string());
    ASSERT_FALSE(read.failure);
    EXPECT_EQ(read.parse.encoding, SongSearchEncoding::Gbk);
    // The reference parses the raw bytes. Equality means that the UTF-8 names at the start were
    // kept as they were, and that nothing from a first reading as UTF-8 is left in the result.
    expectSameParse(read.parse, parseSongSearchText(text));
}

TEST(SongSearchFile, DoubleByteTrail7CNeverFormsSeparator) {
    // 東 is 0x96 0x7C and 瑋 0xAC 0x7C in code page 936: a byte-wise search
    // would see "東||" as "\x96" + "||" + "|".
    const std::string dong = gbkFromUtf8("東");
    // The name ends in the trail byte 7C, so in the line three bars follow each other: the first
    // belongs to 東 and the other two are the separator.
    const std::string name = gbkFromUtf8("劉德華") + gbkFromUtf8("東");
    const std::string singer = gbkFromUtf8("張學友瑋");
    const std::string text = line(28, {{3, name}, {8, singer}, {1, dong}, {27, dong}});
    const SongSearchParse parse = parseSongSearchText(text);
    ASSERT_EQ(parse.songs.rowCount(), 1u);
    EXPECT_EQ(rowOf(parse.songs, 0), (Row{name, singer, "f7", "f6", "f0", "f2", "f25", dong, dong}));

    // A '|' after a lead byte whose partner is invalid stays a separator, and
    // an even run of double-byte characters before "||" is not mistaken.
    const std::string even = gbkFromUtf8("歌曲");
    // The literal is split after the escape because a hex escape takes all hex digits that follow,
    // and the a would become part of it.
    const SongSearchParse p2 = parseSongSearchText(even + "||" +
                                                   "\x81"
                                                   "a||x");
    // Three fields are just enough for a row, so a separator missed or found too often would show
    // here.
    ASSERT_EQ(p2.songs.rowCount(), 1u);
    EXPECT_EQ(p2.songs.cell(0, SongColumn::Volume), even);
    EXPECT_EQ(p2.songs.cell(0, SongColumn::Code),
              "\x81"
              "a");
    EXPECT_EQ(p2.songs.cell(0, SongColumn::File), "x");
}

// Cells are byte strings, not checked text: what the file holds between two separators comes out
// unchanged, even if it is no valid GBK.
TEST(SongSearchFile, CellsKeepTheFilesBytes) {
    // The digit 0 is 0x30, below the range of trail bytes, so the 0x81 before it has no partner.
    // The separator that follows must still be found.
    const std::string odd =
        "\x80\xFF\x81"
        "0";  // euro, invalid byte, lead without a partner
    const std::string text = line(28, {{1, "0001" + odd}, {3, odd}});
    const SongSearchParse parse = parseSongSearchText(text);
    ASSERT_EQ(parse.songs.rowCount(), 1u);
    EXPECT_EQ(parse.songs.cell(0, SongColumn::Code), "0001" + odd);
    EXPECT_EQ(parse.songs.cell(0, SongColumn::Name), odd);
}

// Row numbers run on across batches: rows 0 and 1 come from the first one, the empty batch adds
// none, and row 2 is the first of the third.
TEST(SongList, AppendsBatchesInOrder) {
    SongList list;
    list.append(parseSongSearchText(line(28) + "\r\n" + line(28, {{3, "b"}})).songs);
    list.append(parseSongSearchText("").songs);
    SongBatch batch;
    // The cells are given in column order, the name first and the code last.
    batch.addRow({"n", "s", "l", "c", "v", "f", "q", "r", "code"});
    list.append(std::move(batch));
    ASSERT_EQ(list.rowCount(), 3u);
    EXPECT_EQ(list.cell(0, SongColumn::Name), "f3");
    EXPECT_EQ(list.cell(1, SongColumn::Name), "b");
    EXPECT_EQ(list.cell(1, SongColumn::Version), "f27");
    EXPECT_EQ(list.cell(2, SongColumn::Name), "n");
    EXPECT_EQ(list.cell(2, SongColumn::Code), "code");
    EXPECT_EQ(list.cell(3, SongColumn::Name), "");  // past the end: empty
}

// The text source of these tests and of the fuzzer (song_search_text.h):
// reads of at most the limit, a limit of 0 being none, from any offset.
TEST(SongSearchTextSource, ReadsUpToTheLimitAndZeroSetsNone) {
    const std::string text = "0123456789";
    // from is the offset the source starts at, readLimit the most it gives at once, and room the
    // size of the caller's buffer.
    struct Case {
        std::size_t from, readLimit, room;
        std::vector<std::string> reads;  // up to and with the empty read at the end
    };
    // Each read gives the smallest of limit, room and what is left: a limit of 3 with room for 2
    // yields pairs. Starting at the end or beyond it gives an empty read, not an error.
    const Case cases[] = {
        {0, 0, 64, {"0123456789", ""}},
        {0, 0, 4, {"0123", "4567", "89", ""}},
        {0, 3, 64, {"012", "345", "678", "9", ""}},
        {0, 3, 2, {"01", "23", "45", "67", "89", ""}},
        {0, 11, 64, {"0123456789", ""}},
        {7, 0, 64, {"789", ""}},
        {10, 1, 64, {""}},
        {99, 0, 64, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << ", limit " << c.readLimit << ", room " << c.room);
        const SongSearchSource source = textSource(text, c.from, c.readLimit);
        std::vector<std::string> reads;
        // Filled with question marks, so a source that reports more bytes than it wrote would show
        // them in the result.
        std::string buffer(c.room, '?');
        // The loop ends after the first empty read. The bound on the number of reads is for a
        // source that never reports its end.
        for (long long got = 1; got > 0 && reads.size() <= text.size() + 1;) {
            got = source(buffer.data(), buffer.size());
            // A negative result has to stop the test here, as the cast below would make a huge
            // length of it.
            ASSERT_GE(got, 0);
            reads.emplace_back(buffer.data(), static_cast<std::size_t>(got));
        }
        EXPECT_EQ(reads, c.reads);
    }
}

TEST(SongSearchFile, TinyPiecesReadLikeTheWholeText) {
    // The reading loop carries an unfinished line to the next piece: a CR LF,
    // a "||" or a double-byte character cut between pieces, a zero byte in a
    // later piece and short reads must all give what one whole parse gives.
    const std::string crlf = "\r\n";
    // The third text packs the awkward bytes together: a trail byte 7C before bars, a lead byte
    // directly before a separator, and a stray CR and LF. In the fourth, a zero byte ends the text
    // after a line longer than any piece used here.
    const std::string texts[] = {
        "",
        line(28) + crlf + line(3) + crlf + crlf + "a||b" + crlf,
        line(28, {{3, gbkFromUtf8("東") + "|"}, {8, "\x81"}}) + "\r" + crlf + "\n" + line(30),
        line(28) + crlf + line(28, {{1, std::string(300, 'x')}}) + std::string("\0", 1) + crlf + line(28),
    };
    for (const auto& text : texts) {
        const SongSearchParse whole = parseSongSearchText(text);
        // Pieces of one byte cut every pair, separator and line end in two; 64 is also the size of
        // the parser's blocks.
        for (const std::size_t piece : {1, 2, 3, 7, 64}) {
            for (const std::size_t readLimit : {std::size_t{1}, std::size_t{5}, text.size() + 1}) {
                SCOPED_TRACE(::testing::Message() << "text of " << text.size() << " bytes, pieces of " << piece
                                                  << ", reads of " << readLimit);
                const auto parse = readSongSearchPieces(textOpener(text, readLimit), piece);
                ASSERT_TRUE(parse);
                expectSameParse(*parse, whole);
            }
        }
    }
    // A failing source fails the read.
    EXPECT_FALSE(readSongSearchPieces(
        [](std::uint64_t) -> SongSearchSource { return [](char*, std::size_t) { return -1LL; }; }, 4));
}

// Texts whose lines are cut at every kind of place when split into parts.
std::vector<std::string> partTexts() {
    // The texts are shared out differently by each number of parts, so that cuts fall in long
    // lines, between line ends and around zero bytes.
    const std::string crlf = "\r\n";
    std::string mixed;
    for (int i = 0; i < 12; ++i) {
        // The second field grows by seven bytes a line, from 0 to 77, which moves the line starts
        // about. The name ends in 7C and is followed by two separators, so an empty field comes
        // after it and the later fields move up by one.
        mixed += line(28, {{1, std::string(static_cast<std::size_t>(i * 7), 'c')}, {3, gbkFromUtf8("東") + "||"}});
        // The endings take turns: a stray CR before CR LF, a stray LF before CR LF, and an empty
        // line.
        mixed += i % 3 == 0 ? "\r" + crlf : i % 3 == 1 ? "\n" + crlf : crlf + crlf;
    }
    return {
        "",
        crlf,
        line(28),
        line(28) + crlf + line(3) + crlf + crlf + "a||b" + crlf,
        line(28, {{3, gbkFromUtf8("東") + "|"}, {8, "\x81"}}) + "\r" + crlf + "\n" + line(30),
        line(28) + crlf + line(28, {{1, std::string(300, 'x')}}) + std::string("\0", 1) + crlf + line(28),
        line(28) + crlf + std::string(1, '\0') + crlf + line(28) + crlf + line(28) + crlf,
        line(28, {{1, std::string(500, 'y')}}) + crlf + line(28),  // one line longer than most parts
        mixed,
        mixed + std::string(1, '\0') + mixed,
    };
}

TEST(SongSearchFile, PartsReadOnThreadsJoinLikeTheWholeText) {
    // However many parts a text is cut into and however small the pieces and
    // reads, the joined parse is the whole text's: a part starts at a line
    // start, a zero byte in one part ends the text for the parts after it.
    for (const std::string& text : partTexts()) {
        const SongSearchParse whole = parseSongSearchText(text);
        // Sixteen parts are more than the empty text or the lone CR LF have bytes, so parts with
        // nothing to read must be harmless.
        for (const int parts : {1, 2, 3, 5, 16}) {
            for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
                SCOPED_TRACE(::testing::Message()
                             << "text of " << text.size() << " bytes, " << parts << " parts, pieces of " << piece);
                // Each part opens a source of its own at its own offset, so no reading position is
                // shared between threads. The limit of 5 makes the larger pieces need several
                // reads.
                const SongSearchOpener open = [&](std::uint64_t offset) {
                    return textSource(text, static_cast<std::size_t>(offset), 5);
                };
                const auto parse = readSongSearchParts(open, text.size(), parts, piece);
                ASSERT_TRUE(parse);
                expectSameParse(*parse, whole);
            }
        }
    }
}

// A read error in any part must fail the whole read, not yield the songs of the parts that went
// well.
TEST(SongSearchFile, PartsFailWhenAnySourceFails) {
    std::string text;
    // A line of 28 plain fields is 128 bytes, or 130 with its end, so the text has 5200. The bad
    // bytes tried are 10, 2600 and 5195.
    for (int i = 0; i < 40; ++i) text += line(28) + "\r\n";
    // The byte that cannot be read lies in the first, a middle or the last part.
    for (const std::size_t bad : {std::size_t{10}, text.size() / 2, text.size() - 5}) {
        SCOPED_TRACE(bad);
        const SongSearchOpener open = [&](std::uint64_t offset) -> SongSearchSource {
            // The position is captured by value and the lambda is mutable, so each source moves on
            // by itself. The text and the bad offset are captured by reference and must outlive
            // the read.
            return [&, at = static_cast<std::size_t>(offset)](char* buffer, std::size_t size) mutable -> long long {
                // The inner minimum keeps the subtraction from wrapping when the position is past
                // the end; the result is then 0, the sign of the end.
                const std::size_t take = std::min(size, text.size() - std::min(at, text.size()));
                // Fails only if this read would contain the bad byte. With nothing left to take
                // the range is empty, so the end of the text is not an error.
                if (at <= bad && bad < at + take) return -1;
                std::copy_n(text.data() + at, take, buffer);
                at += take;
                return static_cast<long long>(take);
            };
        };
        EXPECT_FALSE(readSongSearchParts(open, text.size(), 3, 64));
    }
    // A part whose source cannot be opened.
    EXPECT_FALSE(readSongSearchParts([](std::uint64_t) { return SongSearchSource(); }, 100, 2, 64));
}

// Goes through a real file and the part count that readSongSearchFile chooses, where the tests
// above set parts and pieces by hand.
TEST(SongSearchFile, LargeFileReadsLikeTheWholeText) {
    // Large enough to be read in parts where there are several processors:
    // some thousand lines of different lengths, over and over.
    std::string lines;
    // Name lengths repeat after 97 lines and every fifth line carries a stray CR, so lines rarely
    // start at round offsets and the stray breaks of all parts have to add up.
    for (int i = 0; i < 4000; ++i) {
        const std::string name = gbkFromUtf8("東方") + std::string(static_cast<std::size_t>(i % 97), 'x');
        lines += line(28, {{1, std::to_string(i)}, {3, name}}) + (i % 5 == 0 ? "\r\r\n" : "\r\n");
    }
    // Filled until its size calls for two parts. On a single processor that never happens, and the
    // limit of 80 MiB ends the loop; the file is then read in one part and the comparison still
    // holds.
    std::string text;
    while (songSearchPartsFor(text.size()) < 2 && text.size() < (std::size_t{80} << 20)) text += lines;
    const ScratchFolder folder("LargeFileReadsLikeTheWholeText");
    const auto file = folder / "large-song-search.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const SongSearchRead read = readSongSearchFile(file.string());
    ASSERT_FALSE(read.failure);
    expectSameParse(read.parse, parseSongSearchText(text));
}

// A file is read in one part per processor, at most eight, each of at least
// 32 MiB; a processor count the system does not tell counts as one part.
TEST(SongSearchFile, PartsPerFileSize) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // hardware_concurrency returns 0 when the number is unknown, and a minimum of 0 would then be
    // expected for each size.
    const std::uint64_t processors = std::max(1u, std::thread::hardware_concurrency());
    struct Case {
        std::uint64_t size;
        std::uint64_t bySize;  // the parts the size alone allows
    };
    // Part counts round down, so one byte below 64 MiB still gives one part, and an empty file
    // gives one rather than none. The largest size checks that the count is capped before it is
    // narrowed to a smaller type.
    const Case cases[] = {
        {0, 1},
        {1, 1},
        {32 * kMiB, 1},
        {64 * kMiB - 1, 1},
        {64 * kMiB, 2},
        {96 * kMiB, 3},
        {256 * kMiB, 8},
        {288 * kMiB, 9},
        {std::uint64_t{1} << 40, 32768},
        {~std::uint64_t{0}, ~std::uint64_t{0} / (32 * kMiB)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The expected count depends on the machine: 256 MiB allows eight parts, which four
        // processors bring down to four, while 288 MiB allows nine and is held at eight however
        // many there are.
        EXPECT_EQ(static_cast<std::uint64_t>(songSearchPartsFor(c.size)),
                  std::min<std::uint64_t>({c.bySize, processors, 8}));
    }
}
