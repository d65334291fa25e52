// The songbook's file: the font's cover of code page 936, where the font is
// found, and a book that fails or stops leaving the old file.
// What the pages say is read back by other programs' readers
// (tests/songbook).
#include "core/songbook/songbook_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/file_io.h"
#include "core/base/text_codec.h"
#include "core/catalogue/song_list.h"
#include "core/formats/pdf/pdf_font.h"
#include "core/formats/pdf/pdf_syntax.h"
#include "scratch_folder.h"

using namespace karvelo;
using karvelo::testing::ScratchFolder;

namespace {

std::string fontPath() {
    std::string path;
    EXPECT_TRUE(findSongbookFont(runningProgramFolder(), "book.pdf", path));
    return path;
}

// In C++20 u8string() gives char8_t units, which do not convert to std::string, so they are copied
// one by one. Unlike path::string(), this gives UTF-8 on Windows too.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string, so it never equals "old".
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The stream is a temporary, closed at the end of this statement, so the bytes are in the file
// before the caller goes on. A file already there is replaced.
void writeAll(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

SongList songs(int count) {
    SongBatch batch;
    for (int i = 0; i < count; ++i)
        batch.addRow({gbkFromUtf8("歌" + std::to_string(i)), gbkFromUtf8(i % 2 ? "邓丽君" : "张学友"),
                      gbkFromUtf8("国语"), "", "0", "f.mpg", "", "", std::to_string(10000000 + i)});
    SongList list;
    list.append(std::move(batch));
    return list;
}

}  // namespace

// Every character code page 936 has, outside its private-use areas, has a
// glyph in the songbook's font (WenQuanYi Micro Hei), except three: the sun
// sign and the pinyin letters ɑ and ɡ, drawn as the font's missing-glyph box.
TEST(SongbookFont, CoversCodePage936) {
    std::unique_ptr<PdfFont> font;
    ASSERT_TRUE(PdfFont::open(fontPath(), font));
    std::vector<char32_t> missing;
    int characters = 0;
    // Bytes that the decoder does not read as exactly one character are passed over, as are U+FFFD
    // and the private-use range E000 to F8FF. The loops below can thus try every pair without
    // knowing which ones are assigned.
    const auto check = [&](std::string_view bytes) {
        const std::u16string text = decodeGbk(bytes);
        if (text.size() != 1 || text[0] == 0xFFFD || (text[0] >= 0xE000 && text[0] < 0xF900)) return;
        ++characters;
        // Glyph 0 is the missing-glyph box in TrueType and OpenType fonts.
        if (font->glyph(text[0]).id == 0) missing.push_back(text[0]);
    };
    for (int c = 0x20; c < 0x7F; ++c) check(std::string(1, static_cast<char>(c)));
    // 126 lead bytes with 190 trail bytes each make 23940 pairs, to which the loop above adds 95
    // ASCII characters.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) check(std::string{static_cast<char>(lead), static_cast<char>(trail)});
    // The characters stay in the order they were scanned, and the comparison below depends on that
    // order.
    std::string list;
    for (const char32_t c : missing) appendUtf8(list, c);
    // A decoder that turned down much of the page would leave its characters unchecked; this lower
    // bound shows it.
    EXPECT_GT(characters, 21000);
    EXPECT_EQ(list, "☉ɑɡ") << missing.size() << " of " << characters << " characters have no glyph";
}

TEST(Songbook, FailuresAndStopsKeepTheOldFile) {
    ScratchFolder folder("songbook");
    const std::filesystem::path target = folder / "book.pdf";
    writeAll(target, "old");
    const std::string path = utf8(target);
    const SongList list = songs(400);
    struct Case {
        const char* name;
        SongbookDetails details;
        SongbookProgress progress;
        const SongList* songs;
        FailureKind kind;
    };
    const SongList empty;
    SongBatch blank;  // rows with neither a code nor a title: nothing to list
    for (int i = 0; i < 100; ++i)
        blank.addRow({" ", gbkFromUtf8("张学友"), gbkFromUtf8("国语"), "", "0", "f.mpg", "", "", ""});
    SongList nothingToList;
    nothingToList.append(std::move(blank));
    const Case cases[] = {
        {"no songs", {"2026年1月1日", fontPath()}, {}, &empty, FailureKind::NoSongsForSongbook},
        {"nothing to list", {"2026年1月1日", fontPath()}, {}, &nothingToList, FailureKind::NoSongsToList},
        {"no font", {"2026年1月1日", utf8(folder / "none.ttf")}, {}, &list, FailureKind::SongbookFontUnreadable},
        {"not a font", {"2026年1月1日", path}, {}, &list, FailureKind::SongbookFontUnreadable},
        {"stopped before the songs are put in order",
         {"2026年1月1日", fontPath()},
         [](std::size_t, std::size_t) { return false; },
         &list,
         FailureKind::Cancelled},
        {"stopped at the third page",
         {"2026年1月1日", fontPath()},
         [reports = 0](std::size_t, std::size_t) mutable { return ++reports < 2 + 3; },
         &list,
         FailureKind::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome written = writeSongbook(*c.songs, path, c.details, {}, c.progress);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.failure().kind, c.kind);
        EXPECT_EQ(written.failure().path, path);  // the book's failure, whatever file caused it
        EXPECT_EQ(readAll(target), "old");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    }
    // Then the book itself, its progress told from the start: as the songs
    // are put in order (a step a song), then after each page (two steps a
    // song, for the titles and the index).
    std::vector<std::size_t> done;
    const Outcome written =
        writeSongbook(list, path, {"2026年1月1日", fontPath()}, {}, [&](std::size_t step, std::size_t total) {
            EXPECT_EQ(total, 1200u);
            done.push_back(step);
            return true;
        });
    ASSERT_TRUE(written) << failureLine(written.failure());
    ASSERT_GE(done.size(), 3u);
    EXPECT_EQ(done[0], 0u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), 1200u);
    // Past the order's reports, one after each page; the first page, the
    // contents, places no song.
    const auto placing = std::upper_bound(done.begin(), done.end(), 400u);
    const std::string book = readAll(target);
    EXPECT_TRUE(book.starts_with("%PDF-1.7\n"));
    const std::size_t tree = book.find("/Type /Pages /Count ");
    ASSERT_NE(tree, std::string::npos);
    EXPECT_EQ(std::stoul(book.substr(tree + 20, 12)), done.end() - placing + 1);
}

// The book's title is the caller's: a book of new songs names itself so.
TEST(Songbook, TitledAsTheCallerSays) {
    ScratchFolder folder("songbook-title");
    const std::string path = utf8(folder / "new.pdf");
    SongbookDetails details{"2026年1月1日", fontPath(), "新歌速递", "首新歌"};
    ASSERT_TRUE(writeSongbook(songs(10), path, details));
    EXPECT_NE(readAll(path).find("/Title " + pdfTextString(u"新歌速递") + " "), std::string::npos);
}

TEST(Songbook, FontFoundBesideTheProgramFirst) {
    ScratchFolder folder("songbook-font");
    std::filesystem::create_directory(folder / "fonts");
    writeAll(folder / "fonts" / "wqy-microhei.ttc", "font");
    std::string path;
    ASSERT_TRUE(findSongbookFont(utf8(folder.path()), "book.pdf", path));
    EXPECT_EQ(path, utf8(folder / "fonts" / "wqy-microhei.ttc"));
}
