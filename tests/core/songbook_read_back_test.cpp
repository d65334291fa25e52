// Real songbooks, in the program's own font, read back by the strict PDF
// reader (tests/pdf_reader), which the songbook's fuzzer checks every book
// with: the file's structure, the page tree, the glyph runs against the
// font's widths, ToUnicode map and embedded subset. Then what the pages show:
// each code once in the titles and once under each of its singers, titles cut
// with "…" where they pass their room, characters the font lacks as its
// missing glyph. And the reader itself: a book broken in each of the ways it
// checks must be refused, naming the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/file_io.h"
#include "core/base/text_codec.h"
#include "core/catalogue/song_list.h"
#include "core/songbook/songbook_file.h"
#include "core/songbook/songbook_text.h"
#include "pdf_reader.h"
#include "scratch_folder.h"
#include "truetype_reader.h"

using namespace karvelo;
using karvelo::testing::ScratchFolder;
namespace pdfread = karvelo::pdfread;

namespace {

std::string fontPath() {
    std::string path;
    EXPECT_TRUE(findSongbookFont(runningProgramFolder(), "book.pdf", path));
    return path;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) appendUtf8(out, characterAt(text, i));
    return out;
}

struct Song {
    std::string code, title, singer, language;  // UTF-8
};

// The book of `songs`, written by writeSongbook into a scratch folder.
std::string bookOf(const std::vector<Song>& songs, const std::string& folderName) {
    SongBatch batch;
    for (const Song& s : songs)
        batch.addRow({gbkFromUtf8(s.title), gbkFromUtf8(s.singer), gbkFromUtf8(s.language), "", "0", "f.mpg", "", "",
                      gbkFromUtf8(s.code)});
    SongList list;
    list.append(std::move(batch));
    ScratchFolder folder(folderName);
    const std::filesystem::path path = folder / "book.pdf";
    const std::u8string name = path.u8string();
    const Outcome written = writeSongbook(list, std::string(name.begin(), name.end()), {"2027年1月1日", fontPath()});
    EXPECT_TRUE(written) << (written ? "" : failureText(written.failure()));
    return readAll(path);
}

// Every text run of every page, as its ToUnicode map reads it.
std::vector<std::string> textsOf(const pdfread::PdfFile& pdf) {
    std::vector<std::string> texts;
    for (const pdfread::PdfPage& page : pdf.pages)
        for (const pdfread::PdfTextRun& run : page.runs) texts.push_back(utf8(pdfread::textOf(pdf, run)));
    return texts;
}

std::size_t countOf(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

std::vector<Song> manySongs() {
    std::vector<Song> songs;
    const char* const singers[] = {"邓丽君", "张学友", "刘德华/张学友", "Beyond", "陈奕迅"};
    for (int i = 0; i < 300; ++i)
        songs.push_back(
            {std::to_string(10000000 + i), "歌" + std::to_string(i), singers[i % 5], i % 3 ? "国语" : "粤语"});
    return songs;
}

}  // namespace

struct ReadBackCase {
    const char* name;
    std::vector<Song> songs;
    // Texts a page must show, each so many times.
    std::vector<std::pair<std::string, std::size_t>> shown;
};

class SongbookReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(SongbookReadBack, IsWellFormedAndShowsTheList) {
    const ReadBackCase& c = GetParam();
    const std::string file = bookOf(c.songs, "songbook-read-back");
    pdfread::PdfFile pdf;
    try {
        pdf = pdfread::readPdf(file);
    } catch (const pdfread::PdfReadError& e) {
        FAIL() << "unreadable: " << e.what();
    }
    ASSERT_EQ(pdf.fonts.size(), 1u);
    for (const pdfread::PdfPage& page : pdf.pages) {
        EXPECT_EQ(page.width, 595.28);
        EXPECT_EQ(page.height, 841.89);
    }

    // The subset keeps each glyph used as the font has it, and maps it to a
    // character the font draws with it.
    const std::string font = readAll(fontPath());
    const pdfread::TrueTypeFont whole(font);
    const pdfread::PdfFontRead& used = pdf.fonts.begin()->second;
    const pdfread::TrueTypeFont subset(used.program);
    for (const auto& [glyph, width] : used.widths) {
        EXPECT_EQ(subset.outline(glyph).empty(), whole.outline(glyph).empty()) << "glyph " << glyph;
        EXPECT_EQ(subset.outline(glyph).substr(0, 10), whole.outline(glyph).substr(0, 10)) << "glyph " << glyph;
        EXPECT_EQ(width, whole.advance(glyph) * 1000 / whole.unitsPerEm()) << "glyph " << glyph;
    }
    for (const auto& [glyph, units] : used.toUnicode) {
        std::size_t i = 0;
        EXPECT_EQ(whole.glyphOf(characterAt(units, i)), glyph) << utf8(units);
    }

    const std::vector<std::string> texts = textsOf(pdf);
    for (const auto& [text, times] : c.shown) EXPECT_EQ(countOf(texts, text), times) << text;
}

const ReadBackCase kReadBackCases[] = {
    // 300 songs: two sections over several pages, a duet under both singers.
    {"two_sections_and_the_index",
     manySongs(),
     {{"10000000", 2}, {"10000002", 3}, {"10000299", 2}, {"歌手索引", 2}, {"刘德华/张学友", 60}, {"刘德华", 1}}},
    // A title wider than its room ends in "…"; a character the font lacks
    // (☉) is its missing glyph, which copies as nothing the map names.
    {"cut_and_missing",
     {{"1", std::string(60, 'W'), "某", "国语"}, {"2", "太阳☉", "某", "国语"}},
     // "2" is also the page number, in the contents, of the one section and
     // of each of its two groups (二字歌 and 外文歌, both on page 2); the
     // footer's "第 2 页 / 共 3 页" and "共 2 首歌" are runs of their own.
     {{"1", 2}, {"2", 5}, {"太阳\uFFFD", 2}}},
};

INSTANTIATE_TEST_SUITE_P(Books, SongbookReadBack, ::testing::ValuesIn(kReadBackCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The title cut to its room: what it keeps, then "…".
TEST(SongbookReadBack, CutTitlesEndInAnEllipsis) {
    const std::string file = bookOf({{"1", std::string(200, 'W'), "某", "国语"}}, "songbook-cut");
    const std::vector<std::string> texts = textsOf(pdfread::readPdf(file));
    const auto cut = std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("WW"); });
    ASSERT_NE(cut, texts.end());
    EXPECT_TRUE(cut->ends_with("…")) << *cut;
    EXPECT_LT(cut->size(), 200u);
    EXPECT_EQ(cut->find_first_not_of('W'), cut->size() - std::string("…").size());
}

// The reader refuses a book broken in each way it checks.
struct BrokenCase {
    const char* name;
    std::function<void(std::string&)> breakIt;
    const char* fault;  // a part of its message
};

void replaceFirst(std::string& file, const std::string& from, const std::string& to) {
    const std::size_t at = file.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    file.replace(at, from.size(), to);
}

// The first page's content stream made `content`, uncompressed, the object
// padded with spaces to the bytes it took, so that every offset still holds.
void withContent(std::string& file, const std::string& content) {
    const std::size_t data = file.find(">>\nstream\n") + 10;
    const std::size_t dictionary = file.rfind("<<", data);
    const std::size_t end = file.find("\nendstream", data);
    ASSERT_TRUE(data != std::string::npos && end != std::string::npos);
    const std::size_t room = end - dictionary;
    // "<< /Length L >>\nstream\n" and L bytes of data fill the room.
    std::string object;
    for (std::size_t digits = 1; digits < 12 && object.empty(); ++digits) {
        const std::size_t length = room - 22 - digits;
        if (std::to_string(length).size() == digits) object = "<< /Length " + std::to_string(length) + " >>\nstream\n";
    }
    ASSERT_FALSE(object.empty());
    const std::size_t padded = room - object.size();
    ASSERT_GE(padded, content.size());
    object += content + std::string(padded - content.size(), ' ');
    file.replace(dictionary, room, object);
}

const BrokenCase kBrokenCases[] = {
    {"an_offset_one_byte_off",
     [](std::string& f) {
         const std::size_t entry = f.find(" 00000 n", f.rfind("\nxref\n")) - 10;
         f[entry + 9] = static_cast<char>(f[entry + 9] == '9' ? '0' : f[entry + 9] + 1);
     },
     "object"},
    // Each break keeps the file's size, so that every other offset holds.
    {"a_stream_longer_than_its_length",
     [](std::string& f) {
         for (std::size_t at = f.find("/Length "); at != std::string::npos; at = f.find("/Length ", at + 1)) {
             const std::size_t last = f.find(' ', at + 8) - 1;
             if (f[last] > '0') {
                 --f[last];
                 return;
             }
         }
     },
     "/Length"},
    {"a_stream_that_does_not_inflate",
     [](std::string& f) {
         const std::size_t data = f.find("stream\n") + 7;
         f[data + 4] = static_cast<char>(f[data + 4] ^ 0x55);
     },
     "inflate"},
    {"a_page_left_out_of_its_tree",
     [](std::string& f) {
         const std::size_t kid = f.find("/Kids [\n") + 8;
         const std::size_t end = f.find('\n', kid);
         f.replace(kid, end - kid, std::string(end - kid, ' '));
     },
     "Count"},
    {"a_reference_to_nothing", [](std::string& f) { replaceFirst(f, "/Parent 2 0 R", "/Parent 2 1 R"); }, "object 2"},
    {"no_end", [](std::string& f) { f.resize(f.size() - 6); }, "%%EOF"},
    {"a_glyph_string_of_odd_length", [](std::string& f) { withContent(f, "BT /F1 9 Tf (\\0\\0\\0) Tj ET"); }, "odd"},
    {"a_glyph_the_font_lacks", [](std::string& f) { withContent(f, "BT /F1 9 Tf <FFFE> Tj ET"); }, "no width"},
    {"text_outside_a_text_object", [](std::string& f) { withContent(f, "/F1 9 Tf <0000> Tj"); }, "outside"},
    {"an_operator_a_songbook_has_not", [](std::string& f) { withContent(f, "q BT /F1 9 Tf <0000> Tj ET Q"); }, "\"q\""},
    {"a_font_not_in_the_resources", [](std::string& f) { withContent(f, "BT /F2 9 Tf <0000> Tj ET"); }, "/F2"},
};

class PdfReaderRefuses : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(PdfReaderRefuses, ABrokenBook) {
    static const std::string book = bookOf({{"1", "歌", "某", "国语"}, {"2", "歌二", "某", "粤语"}}, "songbook-broken");
    std::string file = book;
    GetParam().breakIt(file);
    try {
        pdfread::readPdf(file);
        FAIL() << "read";
    } catch (const pdfread::PdfReadError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().fault), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Books, PdfReaderRefuses, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A literal string's escapes undone, up to its closing bracket.
TEST(PdfReader, ReadsALiteralString) {
    std::size_t at = 0;
    EXPECT_EQ(pdfread::readLiteralString("a\\)b\\101(c)\\n) rest", at), "a)bA(c)\n");
    EXPECT_EQ(at, 14u);
}

// A cell is read from its first 1,024 bytes, as much as any line shows
// (README, "The songbook"); the order reads no more. A cell that begins with
// 1,024 blanks has nothing there: the page printed the bytes after them, as
// decodeCell skipped blanks among the first 1,024 bytes and then decoded
// 1,024 bytes from the first that was not one, so that a title of 1,024
// spaces and "X" printed "X" where the order read no title, and a singer cell
// so made was printed on the song's line but had no place in the index.
// Found by songbook_fuzzer; decodeCell now bounds the cell (cut between two
// characters, as the order's gbkPrefix) before it skips the blanks.
TEST(SongbookFaults, CellShowsNothingPastItsFirstBytes) {
    std::u16string shown;
    decodeCell(std::string(1030, ' ') + "X", shown);
    EXPECT_EQ(utf8(shown), "");
    EXPECT_FALSE(hasText(std::string(1024, ' ') + "X"));
    // Blanks and text inside the bound: the text, whatever follows.
    decodeCell(std::string(1023, ' ') + "X" + std::string(100, 'Y'), shown);
    EXPECT_EQ(utf8(shown), "X");
    EXPECT_TRUE(hasText(std::string(1023, ' ') + "X"));
    // A character the bound would cut is left out whole: 1,023 spaces, then
    // 歌 (two bytes) ends past it.
    decodeCell(std::string(1023, ' ') + gbkFromUtf8("歌"), shown);
    EXPECT_EQ(utf8(shown), "");
    decodeCell(std::string(1022, ' ') + gbkFromUtf8("歌歌"), shown);
    EXPECT_EQ(utf8(shown), "歌");
}

// A character the font lacks prints as the font's missing glyph, its box
// (README, "The songbook": ☉ U+2609, ɑ U+0251, ɡ U+0261). The page draws
// glyph 0 for it, and the font's glyph 0 is a box; but the subsetter was not
// asked to keep glyph 0's outline, which HarfBuzz otherwise empties, so the
// book printed nothing there: a title of such characters read blank. Found
// by songbook_fuzzer; PdfFont::subsetProgram (src/core/formats/pdf/pdf_font.cpp)
// now asks for it (HB_SUBSET_FLAGS_NOTDEF_OUTLINE), and the read-back above
// holds glyph 0's outline to the font's as every other glyph's.
TEST(SongbookFaults, MissingGlyphPrintsTheFontsBox) {
    const pdfread::PdfFile pdf = pdfread::readPdf(bookOf({{"1", "☉", "某", "国语"}}, "songbook-notdef"));
    const std::string font = readAll(fontPath());
    const pdfread::TrueTypeFont whole(font);
    ASSERT_FALSE(whole.outline(0).empty());
    const pdfread::TrueTypeFont subset(pdf.fonts.begin()->second.program);
    EXPECT_FALSE(subset.outline(0).empty());
    EXPECT_EQ(subset.outline(0).substr(0, 10), whole.outline(0).substr(0, 10));
}
