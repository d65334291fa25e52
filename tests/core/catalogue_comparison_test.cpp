// The comparison with the previous catalogue, one table of cases: new,
// removed and changed songs (each column in turn), repeated codes, a code
// file as the previous file, the previous song-search file in UTF-8 or with
// LF line ends, the same file on both sides, an empty list, and files that
// are neither a catalogue nor a code file. Each case goes through files, as
// the window and the batch tool read them.
#include "core/catalogue/catalogue_comparison.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/base/text_codec.h"
#include "core/catalogue/previous_catalogue.h"
#include "core/catalogue/song_search_file.h"
#include "scratch_folder.h"

using namespace karvelo;
using karvelo::testing::ScratchFolder;
namespace fs = std::filesystem;

namespace {

// A song as "code|name|singer|language|category|volume|file|quality|version"
// (UTF-8); cells left out are "x".
std::string songLine(const std::string& song) {
    // At the last cell find gives npos, and the count npos - at runs past the end, so substr takes
    // the rest of the text. An empty song therefore still has one cell, an empty code.
    std::vector<std::string> cells;
    std::size_t at = 0;
    for (;;) {
        const std::size_t bar = song.find('|', at);
        cells.push_back(song.substr(at, bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    // A short song is filled up here: "9|x" becomes code 9, name x and x in each further column.
    // Two short songs thus agree in the columns both leave out.
    cells.resize(kSongColumnCount, "x");
    std::vector<std::string> fields(28, "f");
    // The numbers are places in the line counted from 0, and the last, 27, is why a line has 28
    // fields. The table needs an entry for each list column. "00000001|ab|c" becomes
    // x||00000001||x||ab||f||f||x||x||c and then fillers up to the version's x, so a reader that
    // mixed up two places would show in the expected columns.
    const int fieldOf[] = {1, 3, 8, 7, 6, 0, 2, 25, 27};  // code, then the columns in list order but the code
    for (int i = 0; i < kSongColumnCount; ++i) fields[fieldOf[i]] = cells[i];
    std::string line;
    for (std::size_t f = 0; f < fields.size(); ++f) line += (f ? "||" : "") + fields[f];
    return line;
}

// How the strings of a case become the bytes of its previous file. The first three pass each
// string through songLine, while Codes and Bytes take it as it stands.
enum class Form { Gbk, Utf8, LfLineEnds, Codes, Bytes };

// No songs give no bytes in any form, which is how the cases of an empty list and an empty
// previous file get their files.
std::string fileOf(const std::vector<std::string>& songs, Form form) {
    std::string text;
    for (const std::string& song : songs) {
        switch (form) {
            case Form::Gbk:
                text += gbkFromUtf8(songLine(song)) + "\r\n";
                break;
            case Form::Utf8:
                text += songLine(song) + "\r\n";
                break;
            case Form::LfLineEnds:
                text += gbkFromUtf8(songLine(song)) + "\n";
                break;
            case Form::Codes:
                // The string is the whole line, so an empty one leaves a bare CR LF: a row with an
                // empty code.
                text += song + "\r\n";
                break;
            case Form::Bytes:
                // No line end is added, so a case can leave out the last CR LF or use line ends
                // that a code file may not have.
                text += song;
                break;
        }
    }
    return text;
}

// One row of the table. The form applies to the previous file alone; the list is written in GBK
// whatever it says.
struct Case {
    const char* name;
    std::vector<std::string> list;
    std::vector<std::string> previous;
    Form form;
    // One code for each new row, in list order, so a new code that stands in two rows is expected
    // twice.
    std::vector<std::string> newCodes;
    // In the order of the previous file's rows, not sorted: previous c, b, a against a list of b
    // gives 00000003 before 00000001.
    std::vector<std::string> removedCodes;
    std::vector<std::string> changes;       // "code: column, column" by workbook title
    // Rows of one code must stand next to each other, because the test counts the distinct codes
    // by looking only at the one before.
    std::vector<std::string> repeatedRows;  // "code@row" grouped by code
    // When set, the previous file must be refused with this kind, and the test ends before it
    // looks at the expected codes, changes and repeats.
    std::optional<FailureKind> failure = std::nullopt;
};

// These three strings have to stay above kCases: the globals of a file are initialised in the
// order they are defined, and the table copies them while it is built.
const std::string a = "00000001|月亮代表我的心|邓丽君|国语|怀旧|0|1.mpg|高清|MV";
const std::string b = "00000002|海阔天空|Beyond|粤语|摇滚|0|2.mpg|高清|演唱会";
const std::string c = "00000003|后来|刘若英|国语|流行|-2|3.mpg|标清|MV";

// In the case of repeated codes, rows 0 and 2 share 00000001. Row 0 equals the previous song, so
// the other title in row 2 is no change. For 00000002 row 1 is compared, and its filled-up cells
// differ from the previous song in all eight columns. The workbook's bytes are given with their
// length, 14, since a string made from the pointer alone would end at the first zero byte.
const Case kCases[] = {
    {"same catalogue", {a, b, c}, {a, b, c}, Form::Gbk, {}, {}, {}, {}},
    {"new songs in list order", {c, a, b}, {a}, Form::Gbk, {"00000003", "00000002"}, {}, {}, {}},
    {"removed songs in the previous order", {b}, {c, b, a}, Form::Gbk, {}, {"00000003", "00000001"}, {}, {}},
    {"a title changed",
     {"00000001|月亮代表我的心（live）|邓丽君|国语|怀旧|0|1.mpg|高清|MV", b},
     {a, b},
     Form::Gbk,
     {},
     {},
     {"00000001: 歌曲名字"},
     {}},
    {"each other column changed",
     {"00000001|月亮代表我的心|邓丽君2|国语2|怀旧2|-3|1.avi|超清|卡拉OK"},
     {a},
     Form::Gbk,
     {},
     {},
     {"00000001: 歌手名字, 歌曲语种, 歌曲类别, 音量衰减, 歌曲文件, 歌曲质量, 歌曲版本"},
     {}},
    {"cells that move between columns are a change",
     {"00000001|ab|c"},
     {"00000001|a|bc"},
     Form::Gbk,
     {},
     {},
     {"00000001: 歌曲名字, 歌手名字"},
     {}},
    {"codes are bytes: a space or a leading zero is another code",
     {"0000001|x", "00000001 |x"},
     {"00000001|x"},
     Form::Gbk,
     {"0000001", "00000001 "},
     {"00000001"},
     {},
     {}},
    {"repeated codes, the first row compared",
     {a, "00000002|甲", "00000001|月亮代表我的心（另一版）", "00000002|乙", c, "00000002|丙"},
     {a, b},
     Form::Gbk,
     {"00000003"},
     {},
     {"00000002: 歌曲名字, 歌手名字, 歌曲语种, 歌曲类别, 音量衰减, 歌曲文件, 歌曲质量, 歌曲版本"},
     {"00000001@0", "00000001@2", "00000002@1", "00000002@3", "00000002@5"}},
    {"a repeated new code is new in every row",
     {"9|x", "9|y"},
     {a},
     Form::Gbk,
     {"9", "9"},
     {"00000001"},
     {},
     {"9@0", "9@1"}},
    {"a code file: removed codes alone, nothing changed",
     {"00000001|其他的歌名", c},
     {"00000001", "00000002"},
     Form::Codes,
     {"00000003"},
     {"00000002"},
     {},
     {}},
    {"a code file with an empty code", {"|x", a}, {"", "00000002"}, Form::Codes, {"00000001"}, {"00000002"}, {}, {}},
    // Its one row holds no byte at all: the comparison read its code from a
    // null pointer (UndefinedBehaviorSanitizer stopped it).
    {"a code file of one empty code", {a}, {""}, Form::Codes, {"00000001"}, {""}, {}, {}},
    {"the previous file in UTF-8", {a, b}, {a}, Form::Utf8, {"00000002"}, {}, {}, {}},
    {"the previous file with LF line ends", {a, b, c}, {c, a}, Form::LfLineEnds, {"00000002"}, {}, {}, {}},
    {"an empty list", {}, {a, b}, Form::Gbk, {}, {"00000001", "00000002"}, {}, {}},
    {"an empty previous file", {a}, {}, Form::Bytes, {}, {}, {}, {}, FailureKind::NotACatalogueOrCodes},
    {"a workbook as the previous file",
     {a},
     {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0\r\n", 14)},
     Form::Bytes,
     {},
     {},
     {},
     {},
     FailureKind::NotACatalogueOrCodes},
    {"codes with LF line ends are no code file",
     {a},
     {"00000001\n00000002\n"},
     Form::Bytes,
     {},
     {},
     {},
     {},
     FailureKind::NotACatalogueOrCodes},
    {"a code file cut short of its last CR LF",
     {a},
     {"00000001\r\n00000002"},
     Form::Bytes,
     {},
     {},
     {},
     {},
     FailureKind::NotACatalogueOrCodes},
};

// The rows must be row numbers of this very list. Their order is kept, so a comparison with the
// table checks the order too.
std::vector<std::string> codesOf(const SongList& songs, const std::vector<std::size_t>& rows) {
    std::vector<std::string> codes;
    for (const std::size_t row : rows) codes.emplace_back(songs.cell(row, SongColumn::Code));
    return codes;
}

// Units are converted one at a time, without joining surrogate pairs. That is enough for the
// column titles the table expects, whose characters are one unit each.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) appendUtf8(out, unit);
    return out;
}

// Binary mode keeps Windows from turning LF into CR LF. The stream is a temporary, destroyed at
// the end of the statement, so the bytes are in the file before anything reads it.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace

// GoogleTest makes a new fixture object for each case, so each constructs its own ScratchFolder
// for the two files.
class CatalogueComparisonCase : public ::testing::TestWithParam<Case> {
protected:
    ScratchFolder scratch{"catalogue_comparison"};
};

TEST_P(CatalogueComparisonCase, FindsWhatIsNew) {
    const Case& test = GetParam();
    writeFile(scratch / "list.txt", fileOf(test.list, Form::Gbk));
    writeFile(scratch / "previous.txt", fileOf(test.previous, test.form));
    const std::string previousPath = (scratch / "previous.txt").string();
    // Built from the case again and not read back from the file, so the check below also proves
    // that the file was written as intended.
    const std::string before = fileOf(test.previous, test.form);

    SongSearchRead list = readSongSearchFile((scratch / "list.txt").string());
    ASSERT_FALSE(list.failure);
    PreviousCatalogueRead previous = readPreviousCatalogue(previousPath);
    std::ifstream again(scratch / "previous.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), before);  // only read
    // A refused file must name the path exactly as it was passed in and leave no songs behind.
    if (test.failure) {
        ASSERT_TRUE(previous.failure);
        EXPECT_EQ(previous.failure->kind, *test.failure);
        EXPECT_EQ(previous.failure->path, previousPath);
        EXPECT_EQ(previous.previous.songs.rowCount(), 0u);
        return;
    }
    ASSERT_FALSE(previous.failure) << failureLine(*previous.failure);
    EXPECT_EQ(previous.previous.codesOnly, test.form == Form::Codes);

    // A reference into list, which must outlive each use of the rows below.
    const SongList& songs = list.parse.songs;
    const CatalogueComparison comparison = compareCatalogues(songs, previous.previous);
    // New rows are numbers in the list, removed rows numbers in the previous songs; looking one up
    // in the other list would give other codes.
    EXPECT_EQ(codesOf(songs, comparison.newRows), test.newCodes);
    EXPECT_EQ(codesOf(previous.previous.songs, comparison.removedRows), test.removedCodes);
    std::vector<std::string> changes;
    for (const CatalogueChange& change : comparison.changes) {
        EXPECT_EQ(songs.cell(change.row, SongColumn::Code),
                  previous.previous.songs.cell(change.oldRow, SongColumn::Code));
        // The line ends in a colon only until the first title is added, which decides between a
        // space and a comma: "00000001:", then "00000001: 歌曲名字", then "00000001: 歌曲名字, 歌手名字".
        std::string line = std::string(songs.cell(change.row, SongColumn::Code)) + ":";
        for (int column = 0; column < kSongColumnCount; ++column)
            if (change.differs(column))
                line += std::string(line.back() == ':' ? " " : ", ") + utf8(kSongColumns[column].workbookTitle);
        changes.push_back(line);
    }
    EXPECT_EQ(changes, test.changes);
    std::vector<std::string> repeated;
    for (const std::size_t row : comparison.repeatedRows)
        repeated.push_back(std::string(songs.cell(row, SongColumn::Code)) + "@" + std::to_string(row));
    EXPECT_EQ(repeated, test.repeatedRows);
    // Counts codes, not rows: 00000001@0, 00000001@2 and three rows of 00000002 make two. The part
    // before the @ is added only when it differs from the last one kept.
    std::vector<std::string> distinct;
    for (const std::string& r : test.repeatedRows)
        if (distinct.empty() || r.substr(0, r.find('@')) != distinct.back())
            distinct.push_back(r.substr(0, r.find('@')));
    EXPECT_EQ(comparison.repeatedCodes, distinct.size());

    // The new songs as a list of their own, every cell as it was.
    const SongList fresh = songsOfRows(songs, comparison.newRows);
    // Stops the test on a mismatch, because the loop uses the row numbers of the new list as
    // places in newRows.
    ASSERT_EQ(fresh.rowCount(), comparison.newRows.size());
    for (std::size_t r = 0; r < fresh.rowCount(); ++r)
        for (int column = 0; column < kSongColumnCount; ++column)
            EXPECT_EQ(fresh.cell(r, column), songs.cell(comparison.newRows[r], column));
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogueComparisonCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // GoogleTest wants names of letters, digits and underscores, each
                             // used once, so "a title changed" becomes a_title_changed. Case names
                             // must still differ after that. The cast is there because isalnum is
                             // undefined for negative char values.
                             std::string name;
                             for (const char ch : std::string(param.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(CodeFileRows, TellsACodeFileByItsLines) {
    EXPECT_EQ(codeFileRows("1\r\n2\r\n")->rowCount(), 2u);
    EXPECT_EQ(codeFileRows("\r\n")->rowCount(), 1u);  // one empty code
    // None of these is a code file: no bytes, a last line without CR LF, a stray CR or LF within a
    // line, an LF after the last CR LF, the separator of song fields, and a zero byte, which needs
    // the explicit length 4 to get into the string.
    for (const std::string& bytes :
         {std::string(), std::string("1\r\n2"), std::string("1\r\r\n"), std::string("1\n\r\n"), std::string("1\r\n\n"),
          std::string("a||b\r\n"), std::string("1\0\r\n", 4)})
        EXPECT_FALSE(codeFileRows(bytes)) << bytes;
}

// Rows whose every cell is empty hold no byte at all, and such a list may
// have no text behind its cells: the comparison looked their codes up and
// compared the rows from null pointers (UndefinedBehaviorSanitizer stopped
// both). The same empty song on both sides is neither new nor changed.
TEST(CatalogueComparison, RowsWithoutAnyByte) {
    // Value-initialised string views have a null data pointer and size 0, which a view of "" would
    // not have.
    const std::array<std::string_view, kSongColumnCount> empty{};
    SongBatch listed, before;
    listed.addRow(empty);
    before.addRow(empty);
    SongList list;
    list.append(std::move(listed));
    PreviousCatalogue previous;
    previous.songs.append(std::move(before));
    const CatalogueComparison comparison = compareCatalogues(list, previous);
    EXPECT_TRUE(comparison.newRows.empty());
    EXPECT_TRUE(comparison.removedRows.empty());
    EXPECT_TRUE(comparison.changes.empty());
    EXPECT_EQ(comparison.repeatedCodes, 0u);
}
