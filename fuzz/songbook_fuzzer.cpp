// Fuzzer of the songbook: a catalogue's bytes become the song list, the list
// the book (its order, layout, pages, the PDF and its font subset), and the
// book is read back by the strict PDF reader (tests/pdf_reader) and held
// against the order and against the cells themselves:
//  - the file: cross-reference offsets, object numbers, stream lengths, the
//    streams inflated, the page tree; every glyph string of even length,
//    every glyph in the font's widths, its ToUnicode map and its program,
//    each glyph's outline in the subset the same as in the font, each
//    ToUnicode entry the character the font's cmap gives that glyph for;
//  - the order: every song with a code or a title once in the titles, in
//    the section of its language; every song under each singer of its cell
//    once in the index, and under no other; a singer cell that names one
//    singer under one name;
//  - the pages: the songs' lines in the order's order, each code whole (the
//    glyphs the font's cmap gives its characters), titles and singers
//    whole or cut with "…", the contents' pages where the sections start.
//
// The book is made in memory through a ByteSink, as writeSongbook makes it
// into a file: writeSongbook writes only files, and opening the font for
// every book (its whole character map looked up, some milliseconds under
// the sanitizers) would spend most of the run outside the code under test.
// So the font is opened once per input without the look-up of every
// character, and one input in 256 is also written by writeSongbook into a
// file in a RAM folder (/dev/shm) and must come out byte for byte the same.
//
// The font is WenQuanYi Micro Hei cut at start to a few thousand characters
// (ASCII, Latin, punctuation, kana, the book's own words and the first rows
// of code page 936's ideographs), so that the subsetter, which every book
// runs, takes a fraction of a millisecond; characters outside it print as
// the font's missing glyph, as the three the whole font lacks do.
#include <fuzzer/FuzzedDataProvider.h>
#include <hb-subset.h>
#include <hb.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_sink.h"
#include "core/base/text_codec.h"
#include "core/catalogue/song_list.h"
#include "core/catalogue/song_search_file.h"
#include "core/formats/pdf/pdf_document.h"
#include "core/formats/pdf/pdf_font.h"
#include "core/songbook/songbook_file.h"
#include "core/songbook/songbook_geometry.h"
#include "core/songbook/songbook_layout.h"
#include "core/songbook/songbook_order.h"
#include "core/songbook/songbook_pages.h"
#include "core/songbook/songbook_text.h"
#include "gbk_reference.h"
#include "pdf_reader.h"
#include "printable.h"
#include "truetype_reader.h"

namespace {

using karvelo::SongColumn;
using karvelo::SongList;
namespace pdfread = karvelo::pdfread;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "songbook check failed: %s\n", what.c_str());
    std::abort();
}

// ---------------------------------------------------------------------------
// The book's options.
//
// THE PLACE WHERE THE SONGBOOK'S OPTIONS ARE READ FROM THE INPUT. The first
// kOptionBytes bytes of every input are kept for them: paper (A4, A5, B5),
// columns (1 to 3), the type size (9, 10.5, 12 pt), the languages chosen and
// their order, the index (full, compact, none), the binding margin, the
// venue's name. Today the book has none of them: this gives the book as it
// is printed now, whatever the bytes, and the rest of the fuzzer reads its
// measures from what this returns (geometry) and its words from `details`.
// When the options land, read them here from `bytes` and build the geometry
// (and whatever else they choose) from them; the seeds already carry the
// bytes, so the corpus stays valid.
constexpr std::size_t kOptionBytes = 4;

struct BookOptions {
    karvelo::SongbookGeometry geometry;
    karvelo::SongbookDetails details;
};

BookOptions bookOptionsFromInput(const std::array<std::uint8_t, kOptionBytes>& /*bytes*/) { return {}; }
// ---------------------------------------------------------------------------

std::string folder;     // the RAM folder of this process
std::string fontPath;   // the cut font, in it
std::string fontBytes;  // its bytes, for the reference
std::unique_ptr<pdfread::TrueTypeFont> font;
std::vector<std::uint16_t> glyphOfCharacter;  // the font's cmap for the Basic Multilingual Plane
std::vector<long> widthOfGlyph;               // its advances, in thousandths of the size

void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The characters the cut font keeps.
hb_set_t* keptCharacters() {
    hb_set_t* set = hb_set_create();
    hb_set_add_range(set, 0x20, 0x7E);
    hb_set_add_range(set, 0xA0, 0x24F);     // Latin
    hb_set_add_range(set, 0x370, 0x45F);    // Greek, Cyrillic
    hb_set_add_range(set, 0x2000, 0x206F);  // general punctuation: – …
    hb_set_add_range(set, 0x3000, 0x30FF);  // CJK punctuation, kana
    hb_set_add_range(set, 0xFF00, 0xFFEF);  // full-width forms
    hb_set_add(set, 0xFFFD);
    // The book's own words, and the first ideographs of code page 936
    // (lead bytes 0xB0 to 0xB7) and of its traditional forms (0xE0 to 0xE3).
    for (const char16_t c :
         std::u16string_view(u"歌本首新速递目录页第共续无名手索引其他外文字一二三四五六七八九十百语国粤閩闽"))
        hb_set_add(set, c);
    for (const unsigned lead : {0xB0u, 0xB1u, 0xB2u, 0xB3u, 0xB4u, 0xB5u, 0xB6u, 0xB7u, 0xE0u, 0xE1u, 0xE2u, 0xE3u})
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            for (const char16_t c : karvelo::decodeGbk(std::string_view(pair, 2))) hb_set_add(set, c);
        }
    return set;
}

void makeFont() {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(KARVELO_FUZZ_SONGBOOK_FONT);
    if (blob == nullptr) fail("cannot read the font " KARVELO_FUZZ_SONGBOOK_FONT);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    hb_set_t* kept = keptCharacters();
    hb_set_union(hb_subset_input_unicode_set(input), kept);
    hb_set_destroy(kept);
    hb_face_t* cut = hb_subset_or_fail(face, input);
    if (cut == nullptr) fail("cannot cut the font");
    hb_blob_t* bytes = hb_face_reference_blob(cut);
    unsigned length = 0;
    const char* data = hb_blob_get_data(bytes, &length);
    fontBytes.assign(data, length);
    hb_blob_destroy(bytes);
    hb_face_destroy(cut);
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
    hb_blob_destroy(blob);

    folder = "/dev/shm/karvelo-songbook-fuzzer-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::atexit(removeFolder);
    fontPath = folder + "/font.ttf";
    std::ofstream(fontPath, std::ios::binary).write(fontBytes.data(), static_cast<std::streamsize>(fontBytes.size()));
    font = std::make_unique<pdfread::TrueTypeFont>(fontBytes);
    for (char32_t c = 0; c < 0x10000; ++c) glyphOfCharacter.push_back(static_cast<std::uint16_t>(font->glyphOf(c)));
    for (unsigned g = 0; g < font->glyphCount(); ++g)
        widthOfGlyph.push_back(static_cast<long>(font->advance(g)) * 1000 / font->unitsPerEm());
}

// ---------------------------------------------------------------------------
// The book in memory, put together as writeSongbook puts it into a file.

struct Book {
    bool written = false;  // false: no book (nothing to list)
    std::string file;
    karvelo::SongbookOrder order;
    std::vector<bool> nothing;  // rows left out: neither a code nor a title
    std::size_t listed = 0;
    int frontPages = 0;
    int pageCount = 0;
    karvelo::SongbookPlan plan;
};

Book makeBook(const SongList& songs, const BookOptions& options) {
    Book book;
    const karvelo::SongbookGeometry& geometry = options.geometry;
    book.order = karvelo::orderSongbook(songs);
    if (book.order.stopped) fail("the order stopped by itself");
    std::unique_ptr<karvelo::PdfFont> pdfFont;
    if (!karvelo::PdfFont::open(fontPath, pdfFont)) fail("the cut font does not open");
    const long widest = karvelo::widestCode(songs, *pdfFont);

    book.nothing.resize(songs.rowCount());
    for (std::size_t row = 0; row < songs.rowCount(); ++row)
        book.nothing[row] = !karvelo::hasText(songs.cell(row, SongColumn::Code)) &&
                            !karvelo::hasText(songs.cell(row, SongColumn::Name));
    const auto drop = [&](std::vector<std::size_t>& rows) {
        std::erase_if(rows, [&](std::size_t r) { return book.nothing[r]; });
    };
    for (karvelo::TitleSection& section : book.order.sections) {
        for (karvelo::TitleGroup& group : section.groups) drop(group.rows);
        std::erase_if(section.groups, [](const karvelo::TitleGroup& group) { return group.rows.empty(); });
    }
    std::erase_if(book.order.sections, [](const karvelo::TitleSection& section) { return section.groups.empty(); });
    for (karvelo::SingerGroup& letter : book.order.singers) {
        for (karvelo::SingerEntry& singer : letter.singers) drop(singer.rows);
        std::erase_if(letter.singers, [](const karvelo::SingerEntry& singer) { return singer.rows.empty(); });
    }
    std::erase_if(book.order.singers, [](const karvelo::SingerGroup& letter) { return letter.singers.empty(); });
    if (book.order.sections.empty()) return book;

    for (const karvelo::TitleSection& section : book.order.sections)
        for (const karvelo::TitleGroup& group : section.groups) book.listed += group.rows.size();
    const std::size_t entries = book.order.sections.size() + (book.order.singers.empty() ? 0 : 1);
    book.frontPages = karvelo::frontPageCount(entries, geometry);
    karvelo::SongbookPageSink counting;
    book.plan = karvelo::layOutSongbook(book.order, geometry, book.frontPages + 1, counting);
    book.pageCount = std::max(book.plan.lastPage, book.frontPages);

    karvelo::ByteSink sink(
        [&book](std::string_view bytes) {
            book.file.append(bytes);
            return true;
        },
        std::size_t{1} << 16);
    karvelo::PdfDocument document(sink, {karvelo::decodeHeading(options.details.title), "Karvelo " KARVELO_VERSION,
                                         "zh-CN", geometry.pageWidth, geometry.pageHeight});
    karvelo::SongbookPages pages(document, *pdfFont, songs, book.order, geometry, options.details, widest,
                                 book.pageCount, {});
    if (!pages.writeFront(karvelo::contentsOf(book.order, book.plan), book.listed)) fail("the front pages stopped");
    if (karvelo::layOutSongbook(book.order, geometry, book.frontPages + 1, pages).stopped) fail("the pages stopped");
    if (const karvelo::Outcome finished = document.finish(*pdfFont, "book.pdf"); !finished)
        fail("the document did not finish: " + karvelo::failureText(finished.failure()));
    if (!sink.flush()) fail("the sink failed");
    book.written = true;
    return book;
}

// ---------------------------------------------------------------------------
// The references: text as the book must show it, in the font's glyphs.

using Glyphs = std::vector<std::uint16_t>;

bool blank(char32_t c) { return c <= 0x20 || c == 0x7F || c == 0x3000; }

std::u32string characters(std::u16string_view units) {
    std::u32string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        out += c;
    }
    return out;
}

std::u32string trimmed(std::u32string text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// A cell as a line shows it: blanks looked for among its first 1,024
// bytes, then 1,024 bytes from its first that is not one decoded, the
// blanks at either end left out. So a cell that begins with 1,024 blanks
// shows what follows them, blanks and all, which the order (readText) does not read: the
// page decodes past the 1,024 bytes the README promises (the core test
// SongbookFaults.DISABLED_CellShowsNothingPastItsFirstBytes). This follows
// the page as it is, so that the fuzzer finds what else there is; the index
// is held to what the order reads.
std::u32string cellText(std::string_view gbk) {
    std::size_t i = 0;
    const std::size_t look = std::min<std::size_t>(gbk.size(), 1024);
    while (i < look) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b <= 0x20 || b == 0x7F) {
            ++i;
        } else if (b == 0xA1 && i + 1 < gbk.size() && static_cast<unsigned char>(gbk[i + 1]) == 0xA1) {
            i += 2;
        } else {
            break;
        }
    }
    std::u32string text = characters(karvelo::fuzzing::expectedText(gbk.substr(i, 1024)));
    if (i < look) return trimmed(std::move(text));
    while (!text.empty() && blank(text.back())) text.pop_back();  // those after the first 1,024 bytes stay
    return text;
}

// A cell as the order reads it: its first 1,024 bytes, decoded, without the
// blanks at either end.
std::u32string readText(std::string_view gbk) {
    return trimmed(characters(karvelo::fuzzing::expectedText(gbk.substr(0, 1024))));
}

// UTF-8 (a heading the order made) likewise, the invalid bytes as U+FFFD.
std::u32string headingText(std::string_view utf8) {
    return trimmed(characters(karvelo::utf16FromUtf8WithIcu(utf8.substr(0, 1024))));
}

Glyphs glyphsOf(const std::u32string& text) {
    Glyphs glyphs;
    for (char32_t c : text) {
        if (c < 0x20 || c == 0x7F) c = U' ';  // control characters are drawn as spaces
        glyphs.push_back(c < 0x10000 ? glyphOfCharacter[c] : static_cast<std::uint16_t>(font->glyphOf(c)));
    }
    return glyphs;
}
Glyphs glyphsOf(std::u16string_view text) { return glyphsOf(characters(text)); }

long widthOf(const Glyphs& glyphs) {  // thousandths of the size
    long width = 0;
    for (const std::uint16_t g : glyphs) width += widthOfGlyph.at(g);
    return width;
}

// Whether a run shows `text` then `suffix`, or the text cut with "…" before
// the suffix.
bool showsCut(const Glyphs& run, const Glyphs& text, const Glyphs& suffix = {}) {
    if (run.size() < suffix.size() || !std::equal(suffix.begin(), suffix.end(), run.end() - suffix.size()))
        return false;
    const Glyphs shown(run.begin(), run.end() - static_cast<std::ptrdiff_t>(suffix.size()));
    if (shown == text) return true;
    static const std::uint16_t ellipsis = static_cast<std::uint16_t>(font->glyphOf(U'…'));
    return !shown.empty() && shown.back() == ellipsis && shown.size() <= text.size() &&
           std::equal(shown.begin(), shown.end() - 1, text.begin());
}

std::string hex(const Glyphs& glyphs) {
    std::string out;
    for (std::size_t i = 0; i < glyphs.size() && i < 24; ++i) out += std::to_string(glyphs[i]) + ' ';
    if (glyphs.size() > 24) out += "... (" + std::to_string(glyphs.size()) + ")";
    return out;
}

// ---------------------------------------------------------------------------
// The book read back.

long long hundredths(double v) { return std::llround(v * 100); }

struct Line {
    std::vector<const pdfread::PdfTextRun*> runs;  // in x order
};

// What the body's pages show, in reading order: a page's columns left to
// right, each top down.
struct BodyItem {
    enum Kind { SectionTitle, Heading, Singer, SongLine } kind;
    int page = 0;
    int column = 0;
    const pdfread::PdfTextRun* run = nullptr;  // the title, heading or name
    Line line;                                 // a song's
};

std::vector<BodyItem> bodyOf(const pdfread::PdfFile& pdf, const Book& book, const karvelo::SongbookGeometry& g) {
    std::vector<BodyItem> items;
    for (int page = book.frontPages + 1; page <= book.pageCount; ++page) {
        struct Key {
            int column, line, kind;
            long long x;
            bool operator<(const Key& o) const {
                return std::tie(column, line, kind, x) < std::tie(o.column, o.line, o.kind, o.x);
            }
        };
        std::map<Key, const pdfread::PdfTextRun*> placed;
        for (const pdfread::PdfTextRun& run : pdf.pages[static_cast<std::size_t>(page - 1)].runs) {
            const long long x = hundredths(run.x), y = hundredths(run.y);
            if (y == hundredths(g.headerBaseline) || y == hundredths(g.footerBaseline)) continue;
            int column = -1;
            for (int c = 0; c < g.columns; ++c)
                if (x >= hundredths(g.columnX(c)) && x < hundredths(g.columnX(c) + g.columnWidth())) column = c;
            if (column < 0) fail("page " + std::to_string(page) + ": text outside the columns");
            int line = -1, kind = -1;
            for (int l = 0; l < g.linesPerColumn; ++l) {
                if (y == hundredths(g.baseline(l))) line = l, kind = 1;
                if (y == hundredths(g.baseline(l) + g.headingLift)) line = l, kind = 0;
            }
            if (line < 0) fail("page " + std::to_string(page) + ": text off the lines, at y " + std::to_string(y));
            if (run.size == g.sectionSize) column = -1;  // across the page, before its columns
            if (!placed.emplace(Key{column, line, kind, x}, &run).second)
                fail("page " + std::to_string(page) + ": two texts at one place");
        }
        int lastColumn = -2, lastLine = -1;
        for (const auto& [key, run] : placed) {
            if (key.column == -1) {
                items.push_back({BodyItem::SectionTitle, page, 0, run, {}});
                continue;
            }
            if (key.kind == 0) {
                items.push_back({BodyItem::Heading, page, key.column, run, {}});
            } else if (run->size == g.singerSize && key.x == hundredths(g.columnX(key.column) + 2)) {
                items.push_back({BodyItem::Singer, page, key.column, run, {}});
            } else {
                if (run->size > g.songSize) fail("page " + std::to_string(page) + ": a song's text too large");
                if (items.empty() || items.back().kind != BodyItem::SongLine || key.column != lastColumn ||
                    key.line != lastLine || items.back().page != page)
                    items.push_back({BodyItem::SongLine, page, key.column, nullptr, {}});
                items.back().line.runs.push_back(run);
            }
            lastColumn = key.column;
            lastLine = key.line;
        }
    }
    return items;
}

// A song's line: the code whole where there is one, then the title (or
// "（无歌名）") and, in the titles, the singer, whole or cut.
void checkSongLine(const SongList& songs, std::size_t row, const Line& line, double left, double room, bool withSinger,
                   const std::string& where) {
    const std::u32string code = cellText(songs.cell(row, SongColumn::Code));
    std::size_t next = 0;
    const auto runAt = [&](std::size_t i) { return i < line.runs.size() ? line.runs[i] : nullptr; };
    if (!code.empty()) {
        const pdfread::PdfTextRun* run = runAt(next++);
        if (run == nullptr || hundredths(run->x) != hundredths(left)) fail(where + ": no code where the line starts");
        const Glyphs want = glyphsOf(code);
        if (run->glyphs != want) {
            // Only a code wider than the line at the smallest size may be cut.
            if (!showsCut(run->glyphs, want) || widthOf(want) * 6 <= std::lround(room * 1000))
                fail(where + ": the code is not whole: " + hex(run->glyphs) + " expected " + hex(want));
        }
        if (run->size < 6 || run->size > 9) fail(where + ": a code in " + std::to_string(run->size) + " pt");
    }
    if (next < line.runs.size() && hundredths(line.runs[next]->x) <= hundredths(left))
        fail(where + ": something stands where the code goes");
    std::u32string title = cellText(songs.cell(row, SongColumn::Name));
    if (title.empty()) title = U"（无歌名）";
    const std::u32string singer = withSinger ? cellText(songs.cell(row, SongColumn::Singer)) : std::u32string();
    // A code wider than its room pushes the title on; the title's room may
    // then be gone, and the singer's stays.
    const pdfread::PdfTextRun* run = runAt(next);
    if (run != nullptr && showsCut(run->glyphs, glyphsOf(title))) {
        ++next;
    } else if (run == nullptr ? code.empty() : code.empty() || singer.empty()) {
        fail(where + ": the title " + (run ? hex(run->glyphs) : "(none)") + " expected " + hex(glyphsOf(title)));
    }
    if (!singer.empty()) {
        if (const pdfread::PdfTextRun* singerRun = runAt(next)) {
            if (!showsCut(singerRun->glyphs, glyphsOf(singer)))
                fail(where + ": the singer " + hex(singerRun->glyphs) + " expected " + hex(glyphsOf(singer)));
            ++next;
        }
    }
    if (next < line.runs.size()) fail(where + ": more on the line than a song's cells");
}

// A singer cell that plainly names one singer: letters, digits and Chinese
// characters only, nothing that cuts it or that its reading leaves out.
bool namesOneSinger(std::string_view gbk) {
    const std::u32string text = readText(gbk);
    if (text.empty()) return false;
    for (const char32_t c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= 0x4E00 && c <= 0x9FA5)))
            return false;
    return true;
}

// How many singers a cell could name at most: one more than its cuts.
std::size_t mostSingers(std::string_view gbk) {
    const std::u32string text = cellText(gbk);
    std::size_t cuts = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == '/' || c == '&' || c == U'、' || c == U'／' || c == U'＆') ++cuts;
        if ((c == 'f' || c == 'F') && i + 5 <= text.size()) ++cuts;  // "feat." in any case
    }
    return cuts + 1;
}

void checkOrder(const SongList& songs, const Book& book) {
    const karvelo::SongbookOrder& order = book.order;
    // The titles: every listed row once; rows of the same language cell in one section.
    std::vector<int> sectionOf(songs.rowCount(), -1);
    std::size_t listed = 0;
    for (std::size_t s = 0; s < order.sections.size(); ++s) {
        std::set<std::string> headings;
        for (const karvelo::TitleGroup& group : order.sections[s].groups) {
            if (!headings.insert(group.heading).second) fail("a heading twice in a section");
            if (group.heading != karvelo::countHeading(group.characters)) fail("a group under another count's heading");
            for (const std::size_t row : group.rows) {
                if (row >= songs.rowCount()) fail("a row past the list");
                if (sectionOf[row] != -1) fail("row " + std::to_string(row) + " twice in the titles");
                sectionOf[row] = static_cast<int>(s);
                ++listed;
            }
        }
    }
    std::map<std::string_view, int> sectionOfLanguage;
    for (std::size_t row = 0; row < songs.rowCount(); ++row) {
        const bool listedRow = !cellText(songs.cell(row, SongColumn::Code)).empty() ||
                               !cellText(songs.cell(row, SongColumn::Name)).empty();
        if (listedRow != (sectionOf[row] != -1))
            fail("row " + std::to_string(row) + (listedRow ? " is missing from the titles" : " is listed, empty"));
        if (!listedRow) continue;
        const auto [known, added] =
            sectionOfLanguage.emplace(songs.cell(row, SongColumn::Language).substr(0, 1024), sectionOf[row]);
        if (!added && known->second != sectionOf[row]) fail("one language in two sections");
    }
    if (listed != book.listed) fail("the count of songs listed");

    // The index: each row under a singer once; a row under no more singers
    // than its cell could name; a plain name under one singer.
    std::vector<std::size_t> timesIndexed(songs.rowCount(), 0);
    std::map<std::string_view, std::pair<std::size_t, std::size_t>> entryOfName;
    char letterBefore = 0;
    for (std::size_t l = 0; l < order.singers.size(); ++l) {
        const karvelo::SingerGroup& letter = order.singers[l];
        const char c = letter.letter;
        if (!((c >= 'A' && c <= 'Z') || c == '#')) fail("an index letter " + std::to_string(c));
        const auto rank = [](char x) { return x == '#' ? 'Z' + 1 : x; };
        if (letterBefore != 0 && rank(c) <= rank(letterBefore)) fail("the index's letters out of order");
        letterBefore = c;
        for (std::size_t s = 0; s < letter.singers.size(); ++s) {
            std::set<std::size_t> rows;
            for (const std::size_t row : letter.singers[s].rows) {
                if (row >= songs.rowCount() || sectionOf[row] == -1) fail("an index row not in the titles");
                if (!rows.insert(row).second) fail("row " + std::to_string(row) + " twice under one singer");
                if (cellText(songs.cell(row, SongColumn::Singer)).empty()) fail("a row without a singer in the index");
                ++timesIndexed[row];
                const std::string_view cell = songs.cell(row, SongColumn::Singer);
                if (namesOneSinger(cell)) {
                    const auto [known, added] = entryOfName.emplace(cell.substr(0, 1024), std::pair{l, s});
                    if (!added && known->second != std::pair{l, s}) fail("one singer's name under two singers");
                }
            }
        }
    }
    for (std::size_t row = 0; row < songs.rowCount(); ++row) {
        const std::string_view cell = songs.cell(row, SongColumn::Singer);
        if (sectionOf[row] == -1) continue;
        if (timesIndexed[row] > mostSingers(cell))
            fail("row " + std::to_string(row) + " under more singers than named");
        if (namesOneSinger(cell) && timesIndexed[row] != 1)
            fail("row " + std::to_string(row) + " of one singer (\"" + karvelo::fuzzing::printable(cell, 80) +
                 "\") is in the index " + std::to_string(timesIndexed[row]) + " times");
    }
}

void checkFont(const pdfread::PdfFile& pdf) {
    if (pdf.fonts.size() != 1) fail("the pages use " + std::to_string(pdf.fonts.size()) + " fonts");
    const pdfread::PdfFontRead& read = pdf.fonts.begin()->second;
    const pdfread::TrueTypeFont program(read.program);
    // The subset keeps each glyph used as the font draws it: the same
    // outline's header (its contours and box; the hinting is left out).
    for (const auto& [glyph, width] : read.widths) {
        const std::string_view kept = program.outline(glyph), original = font->outline(glyph);
        if (kept.empty() != original.empty() || kept.substr(0, 10) != original.substr(0, 10))
            fail("glyph " + std::to_string(glyph) + "'s outline differs from the font's");
        if (width != widthOfGlyph.at(glyph))
            fail("glyph " + std::to_string(glyph) + "'s width differs from the font's");
    }
    for (const auto& [glyph, units] : read.toUnicode) {
        const std::u32string c = characters(units);
        if (c.size() != 1 || glyphsOf(c)[0] != glyph)
            fail("the ToUnicode map gives glyph " + std::to_string(glyph) + " a character the font draws otherwise");
    }
}

void checkPages(const SongList& songs, const Book& book, const pdfread::PdfFile& pdf, const BookOptions& options) {
    const karvelo::SongbookGeometry& g = options.geometry;
    if (pdf.pages.size() != static_cast<std::size_t>(book.pageCount))
        fail(std::to_string(pdf.pages.size()) + " pages, the layout made " + std::to_string(book.pageCount));
    for (const pdfread::PdfPage& page : pdf.pages)
        if (hundredths(page.width) != hundredths(g.pageWidth) || hundredths(page.height) != hundredths(g.pageHeight))
            fail("a page of another size");
    // Every page's footer, "第 N 页 / 共 M 页"; the first page's count of songs.
    const auto digits = [](long long n) {
        const std::string text = std::to_string(n);
        return std::u16string(text.begin(), text.end());
    };
    for (std::size_t p = 0; p < pdf.pages.size(); ++p) {
        const Glyphs footer =
            glyphsOf(u"第 " + digits(static_cast<long long>(p + 1)) + u" 页 / 共 " + digits(book.pageCount) + u" 页");
        const auto& runs = pdf.pages[p].runs;
        if (std::none_of(runs.begin(), runs.end(), [&](const pdfread::PdfTextRun& run) {
                return hundredths(run.y) == hundredths(g.footerBaseline) && run.glyphs == footer;
            }))
            fail("page " + std::to_string(p + 1) + " has not its footer");
    }
    const Glyphs count = glyphsOf(u"共 " + digits(static_cast<long long>(book.listed)) + u" " +
                                  karvelo::decodeHeading(options.details.songsWord));
    if (std::none_of(pdf.pages[0].runs.begin(), pdf.pages[0].runs.end(),
                     [&](const pdfread::PdfTextRun& run) { return run.glyphs == count; }))
        fail("the first page does not count the songs listed");
    const std::vector<BodyItem> body = bodyOf(pdf, book, g);

    // The titles' lines in the order's order, then the index's.
    std::size_t at = 0;
    const auto next = [&](BodyItem::Kind kind, const char* what) -> const BodyItem& {
        while (at < body.size() && body[at].kind == BodyItem::Heading && kind != BodyItem::Heading) ++at;
        if (at >= body.size() || body[at].kind != kind) fail(std::string("the body lacks ") + what);
        return body[at++];
    };
    for (std::size_t s = 0; s < book.order.sections.size(); ++s) {
        const BodyItem& title = next(BodyItem::SectionTitle, "a section's title");
        if (title.page != book.plan.sectionPages[s]) fail("a section not on the page the plan says");
        if (!showsCut(title.run->glyphs, glyphsOf(headingText(book.order.sections[s].heading))))
            fail("section " + std::to_string(s) + "'s title");
        for (const karvelo::TitleGroup& group : book.order.sections[s].groups)
            for (const std::size_t row : group.rows) {
                const BodyItem& line = next(BodyItem::SongLine, "a song of the titles");
                checkSongLine(songs, row, line.line, g.columnX(line.column), g.columnWidth(), true,
                              "page " + std::to_string(line.page) + ", row " + std::to_string(row));
            }
    }
    if (!book.order.singers.empty()) {
        const BodyItem& title = next(BodyItem::SectionTitle, "the index's title");
        if (title.page != book.plan.indexPage) fail("the index not on the page the plan says");
        if (title.run->glyphs != glyphsOf(std::u16string_view(u"歌手索引"))) fail("the index's title");
        const Glyphs continued = glyphsOf(std::u16string_view(u"（续）"));
        for (const karvelo::SingerGroup& letter : book.order.singers)
            for (const karvelo::SingerEntry& singer : letter.singers) {
                const BodyItem* name = &next(BodyItem::Singer, "a singer's name");
                for (const std::size_t row : singer.rows) {
                    // A singer's songs going on atop a column: the name
                    // again, marked "（续）".
                    while (at < body.size() && body[at].kind == BodyItem::Heading) ++at;
                    if (at < body.size() && body[at].kind == BodyItem::Singer) {
                        const Glyphs& again = body[at].run->glyphs;
                        if (again.size() < continued.size() ||
                            !std::equal(continued.rbegin(), continued.rend(), again.rbegin()))
                            fail("a singer's name again, not marked continued");
                        if (body[at].page == name->page && body[at].column == name->column)
                            fail("a singer's name twice in one column");
                        name = &body[at++];
                    }
                    const BodyItem& line = next(BodyItem::SongLine, "a song of the index");
                    if (line.page != name->page || line.column != name->column)
                        fail("a singer's song in a column without the singer's name");
                    checkSongLine(songs, row, line.line, g.columnX(line.column) + g.indexIndent,
                                  g.columnWidth() - g.indexIndent, false,
                                  "index page " + std::to_string(line.page) + ", row " + std::to_string(row));
                }
            }
    }
    while (at < body.size() && body[at].kind == BodyItem::Heading) ++at;
    if (at != body.size()) fail("the body shows more than the order holds");

    // The contents: each section's page number where its title stands.
    std::vector<long long> numbers;
    for (int page = 1; page <= book.frontPages; ++page)
        for (const pdfread::PdfTextRun& run : pdf.pages[static_cast<std::size_t>(page - 1)].runs) {
            const std::u16string text = pdfread::textOf(pdf, run);
            if (hundredths(run.size) != hundredths(g.contentsSize) || text.empty() ||
                !std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
                continue;
            numbers.push_back(std::stoll(std::string(text.begin(), text.end())));
        }
    std::vector<long long> starts(book.plan.sectionPages.begin(), book.plan.sectionPages.end());
    if (!book.order.singers.empty()) starts.push_back(book.plan.indexPage);
    if (numbers != starts) fail("the contents' page numbers are not where the sections start");
}

// Every page's text, for reading a reproducer: KARVELO_FUZZ_DUMP=1.
void dump(const pdfread::PdfFile& pdf) {
    for (std::size_t p = 0; p < pdf.pages.size(); ++p)
        for (const pdfread::PdfTextRun& run : pdf.pages[p].runs) {
            std::string utf8;
            for (const char32_t c : characters(pdfread::textOf(pdf, run))) karvelo::appendUtf8(utf8, c);
            std::fprintf(stderr, "page %zu  x %.2f y %.2f  %.2f pt  [%s] %s\n", p + 1, run.x, run.y, run.size,
                         hex(run.glyphs).c_str(), utf8.c_str());
        }
}

// The import's conversion of a UTF-8 catalogue, or the bytes as they are.
SongList songsOf(std::string_view text, bool utf8) {
    karvelo::SongSearchParse parse =
        utf8 ? karvelo::parseSongSearchText(karvelo::toGb18030(text, karvelo::SourceEncoding::Utf8, nullptr))
             : karvelo::parseSongSearchText(text);
    return std::move(parse.songs);
}

// One cell stretched to around `size` bytes: past what a line shows and
// what the order reads (1,024 bytes), the other cells as they came.
SongList stretched(const SongList& songs, std::size_t row, int column, std::size_t size) {
    karvelo::SongBatch batch;
    std::string longCell;
    for (std::size_t r = 0; r < songs.rowCount(); ++r) {
        std::array<std::string_view, karvelo::kSongColumnCount> cells;
        for (int c = 0; c < karvelo::kSongColumnCount; ++c) cells[static_cast<std::size_t>(c)] = songs.cell(r, c);
        if (r == row) {
            longCell = std::string(cells[static_cast<std::size_t>(column)]);
            if (longCell.empty()) longCell = " ";
            while (longCell.size() < size) longCell += longCell;
            longCell.resize(size);
            cells[static_cast<std::size_t>(column)] = longCell;
        }
        batch.addRow(cells);
    }
    SongList out;
    out.append(std::move(batch));
    return out;
}

// The same rows again and again, one column numbered: many languages,
// singers or codes from a short input.
SongList repeated(const SongList& songs, std::size_t times, int column) {
    karvelo::SongBatch batch;
    for (std::size_t k = 0; k < times; ++k)
        for (std::size_t r = 0; r < songs.rowCount(); ++r) {
            std::array<std::string_view, karvelo::kSongColumnCount> cells;
            for (int c = 0; c < karvelo::kSongColumnCount; ++c) cells[static_cast<std::size_t>(c)] = songs.cell(r, c);
            const std::string numbered = std::string(cells[static_cast<std::size_t>(column)]) + std::to_string(k);
            cells[static_cast<std::size_t>(column)] = numbered;
            batch.addRow(cells);
        }
    SongList out;
    out.append(std::move(batch));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeFont();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, kOptionBytes> optionBytes{};
    if (size < kOptionBytes + 2) return 0;
    std::copy(data, data + kOptionBytes, optionBytes.begin());
    BookOptions options = bookOptionsFromInput(optionBytes);
    const std::uint8_t how = data[kOptionBytes], which = data[kOptionBytes + 1];
    const std::string_view text(reinterpret_cast<const char*>(data) + kOptionBytes + 2, size - kOptionBytes - 2);
    if (how & 0x80) {  // the words of the new songs' book
        options.details.title = "新歌速递";
        options.details.songsWord = "首新歌";
    }
    options.details.date = "2027年1月1日";
    options.details.fontPath = fontPath;

    SongList songs = songsOf(text, how & 1);
    if (songs.rowCount() == 0) return 0;
    // Columns that steer the book: name, singer, language, code.
    static constexpr int kSteering[] = {0, 1, 2, 8};
    const int column = kSteering[which & 3];
    if ((how & 0x06) == 0x02)  // past the bytes read and shown
        songs = stretched(songs, (which >> 2) % songs.rowCount(), column, 1000 + (which >> 2) % 64);
    else if ((how & 0x06) == 0x04)
        songs = stretched(songs, (which >> 2) % songs.rowCount(), column, 2100 + 37 * (which >> 2));
    // Many copies (8, 16 or 32) of a few rows: columns and pages of one
    // group, singers over many columns, more languages than the first
    // page's contents hold (a section a page: the book stays of some dozen
    // pages).
    if (const int k = (how >> 3) & 7; k >= 5 && songs.rowCount() <= 4)
        songs = repeated(songs, std::size_t{1} << (k - 2), column);

    const Book book = makeBook(songs, options);
    if (which == 0xFF) {
        // The file as writeSongbook writes it: the same bytes.
        const std::string path = folder + "/book.pdf";
        const karvelo::Outcome written = karvelo::writeSongbook(songs, path, options.details);
        if (static_cast<bool>(written) != book.written)
            fail("writeSongbook and the book in memory disagree on writing a book");
        if (book.written) {
            std::ifstream in(path, std::ios::binary);
            const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (file != book.file) fail("writeSongbook wrote other bytes than the book in memory");
            std::filesystem::remove(path);
        }
    }
    if (!book.written) {
        for (std::size_t row = 0; row < songs.rowCount(); ++row)
            if (!cellText(songs.cell(row, SongColumn::Code)).empty() ||
                !cellText(songs.cell(row, SongColumn::Name)).empty())
                fail("no book, but row " + std::to_string(row) + " has a code or a title");
        return 0;
    }
    checkOrder(songs, book);
    pdfread::PdfFile pdf;
    try {
        pdf = pdfread::readPdf(book.file);
    } catch (const pdfread::PdfReadError& e) {
        fail(std::string("unreadable: ") + e.what());
    }
    if (std::getenv("KARVELO_FUZZ_DUMP") != nullptr) dump(pdf);
    checkFont(pdf);
    checkPages(songs, book, pdf, options);
    return 0;
}
