// Fuzzer of the songbook: a catalogue's bytes become the song list, the list
// the book of the options the input's first bytes choose (paper, columns,
// type size, the languages and their order, a full, compact or no singer
// index, a binding margin, the venue's name), and the book is read back by
// the strict PDF reader (tests/pdf_reader) and held against the order,
// against a plain reference of what the options choose, and against the
// cells themselves:
//  - the file: cross-reference offsets, object numbers, stream lengths, the
//    streams inflated, the page tree, every page of the paper chosen; every
//    glyph string of even length, every glyph in the font's widths, its
//    ToUnicode map and its program, each glyph's outline in the subset (the
//    missing glyph's box too) the same as in the font, each ToUnicode entry
//    the character the font's cmap gives that glyph for;
//  - the order: every song with a code or a title once in the titles, in
//    the section of its language, no two sections of one name; every song
//    under each singer of its cell once in the index, and under no other; a
//    singer cell that names one singer under one name; the usual order of
//    the languages (国语 粤语 闽南语 台语 英语 日语 韩语 first);
//  - the scope: the languages named choose the sections of those names, in
//    the order named (a name in traditional spelling its simplified one's, a
//    name the list lacks none, a language named twice refused); the book
//    holds their songs alone, each once in the titles; a full index each
//    once under each of its singers, a compact one each code under its
//    singer, so many a line, in the slot of its place; no index where none;
//  - the pages: the songs' lines in the order's order, in the columns of
//    each page (the binding margin on the inner edge), each code whole (the
//    glyphs the font's cmap gives its characters), titles and singers
//    whole or cut with "…", the contents' page numbers where the sections,
//    their groups and the index start, the count of songs, the venue on the
//    first page and beside the title in every running header, every footer.
//
// The book is put together in memory through a ByteSink, as SongbookDraft
// puts it into a file (the order, the sections in the usual order, those
// chosen, the layout's two passes, the pages, the outline), with one font
// opened once for the process: its every glyph looked up once (as a draft
// does for each list), its uses forgotten before each book (as a draft
// does before each of its books). One input in 256 is also made a draft of
// by SongbookDraft::make from the font's file (a font of its own), whose
// languages and page count must agree with the reference and the layout,
// and which writes a book of other options first and then the book of the
// input's options into a file in a RAM folder (/dev/shm): byte for byte the
// book in memory.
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
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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
#include "core/songbook/songbook_options.h"
#include "core/songbook/songbook_order.h"
#include "core/songbook/songbook_pages.h"
#include "core/songbook/songbook_scope.h"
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

// KARVELO_FUZZ_TIMES=1: the time spent in each step, printed at the end,
// for seeing where a run's time goes.
struct Times {
    bool on = std::getenv("KARVELO_FUZZ_TIMES") != nullptr;
    std::map<std::string, double> seconds;
    std::size_t inputs = 0;
    std::vector<std::pair<double, std::size_t>> each;  // an input's seconds, its pages
    ~Times() {
        if (!on) return;
        std::sort(each.begin(), each.end());
        double all = 0, slowest = 0;
        for (const auto& e : each) all += e.first;
        for (std::size_t i = each.size() * 9 / 10; i < each.size(); ++i) slowest += each[i].first;
        if (!each.empty())
            std::fprintf(stderr,
                         "inputs %zu: median %.3f ms, 90th %.3f ms, slowest %.3f ms (%zu pages); the slowest tenth "
                         "%.0f%% of the time\n",
                         each.size(), each[each.size() / 2].first * 1000, each[each.size() * 9 / 10].first * 1000,
                         each.back().first * 1000, each.back().second, 100 * slowest / all);
        for (const auto& [step, s] : seconds)
            std::fprintf(stderr, "%-12s %8.3f s  %8.3f ms an input\n", step.c_str(), s, s * 1000 / double(inputs));
    }
} stepTimes;

template <typename F>
auto timed(const char* step, F f) {
    if (!stepTimes.on) return f();
    const auto start = std::chrono::steady_clock::now();
    struct Add {
        const char* step;
        std::chrono::steady_clock::time_point start;
        ~Add() {
            stepTimes.seconds[step] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    } add{step, start};
    return f();
}

std::string folder;     // the RAM folder of this process
std::string fontPath;   // the cut font, in it
std::string fontBytes;  // its bytes, for the reference
std::unique_ptr<pdfread::TrueTypeFont> font;
std::unique_ptr<karvelo::PdfFont> pdfFont;    // the one the books in memory are drawn with
std::vector<std::uint16_t> glyphOfCharacter;  // the font's cmap for the Basic Multilingual Plane
std::vector<long> widthOfGlyph;               // its advances, in thousandths of the size

// ---------------------------------------------------------------------------
// The book's options, from the input's first kOptionBytes bytes:
//  0: bits 0-1 the paper (A4, A5, B5, A4), 2-3 the columns (2, 1, 2, 3),
//     4-5 the type size (9, 10.5, 12, 9 pt), 6-7 the index (full, compact,
//     none, full);
//  1: bits 0-5 the binding margin in half millimetres (past 40: none),
//     6-7 the venue (none, a short name, a long one, one of bytes that are
//     not UTF-8);
//  2: the languages: a bit for each of the first eight in the usual order
//     (none: every language, as the default book);
//  3: how they are named: bits 0-2 turn the list that many places, 3
//     reverses it, 4 names each in traditional spelling where it has one, 5
//     adds a language the list lacks, 6 names the first one twice.
// The languages are chosen once the order is known (chooseLanguages).
constexpr std::size_t kOptionBytes = 4;
using OptionBytes = std::array<std::uint8_t, kOptionBytes>;

struct BookOptions {
    karvelo::SongbookOptions options;
    karvelo::SongbookDetails details;
};

BookOptions bookOptionsFromInput(const OptionBytes& bytes) {
    BookOptions chosen;
    karvelo::SongbookOptions& o = chosen.options;
    static constexpr karvelo::SongbookPaper kPapers[] = {karvelo::SongbookPaper::A4, karvelo::SongbookPaper::A5,
                                                         karvelo::SongbookPaper::B5, karvelo::SongbookPaper::A4};
    static constexpr int kColumns[] = {2, 1, 2, 3};
    static constexpr double kSizes[] = {9, 10.5, 12, 9};
    static constexpr karvelo::SongbookIndex kIndexes[] = {karvelo::SongbookIndex::Full, karvelo::SongbookIndex::Compact,
                                                          karvelo::SongbookIndex::None, karvelo::SongbookIndex::Full};
    o.paper = kPapers[bytes[0] & 3];
    o.columns = kColumns[(bytes[0] >> 2) & 3];
    o.typeSize = kSizes[(bytes[0] >> 4) & 3];
    o.index = kIndexes[bytes[0] >> 6];
    if (const int half = bytes[1] & 0x3F; half <= 40) o.bindingMargin = half * 0.5;
    static const std::string kVenues[] = {
        "", "星光 KTV",
        "金色年华量贩式 KTV（人民路店·二楼 VIP 包房）欢迎光临，祝您欢唱愉快！金色年华量贩式 KTV（人民路店·二楼 VIP "
        "包房）欢迎光临",
        "Caf\xC3\xA9 \xE6\x98\x9F\xFF\xC3 \xED\xA0\x80 \xF0\x9F\x8E\xA4 \xE6\x98"};
    o.venue = kVenues[bytes[1] >> 6];
    return chosen;
}

// The spellings in traditional characters of the languages a book lists first.
std::string traditional(const std::string& name) {
    static const std::map<std::string, std::string> kTraditional = {
        {"国语", "國語"}, {"粤语", "粵語"}, {"闽南语", "閩南語"}, {"台语", "臺語"},
        {"英语", "英語"}, {"日语", "日語"}, {"韩语", "韓語"}};
    const auto found = kTraditional.find(name);
    return found == kTraditional.end() ? name : found->second;
}

// What the options' language bytes name, of the sections in the usual
// order (their headings), and the sections the names choose: each name
// the sections of the heading it was made from, in the order named.
struct LanguageChoice {
    std::vector<std::string> names;
    std::vector<std::size_t> sections;  // of the order in the usual order
    bool refused = false;               // a section named twice
};

LanguageChoice chooseLanguages(const OptionBytes& bytes, const std::vector<std::string>& headings) {
    LanguageChoice choice;
    std::vector<std::size_t> picked;
    for (std::size_t s = 0; s < headings.size() && s < 8; ++s)
        if (bytes[2] & (1u << s)) picked.push_back(s);
    if (bytes[2] == 0) return choice;  // every language
    if (!picked.empty()) {
        std::rotate(picked.begin(), picked.begin() + static_cast<std::ptrdiff_t>((bytes[3] & 7) % picked.size()),
                    picked.end());
        if (bytes[3] & 0x08) std::reverse(picked.begin(), picked.end());
        if (bytes[3] & 0x40) picked.push_back(picked.front());
    }
    for (const std::size_t s : picked) {
        choice.names.push_back(bytes[3] & 0x10 ? traditional(headings[s]) : headings[s]);
        // A name chooses every section of its heading.
        for (std::size_t t = 0; t < headings.size(); ++t)
            if (headings[t] == headings[s]) {
                if (std::find(choice.sections.begin(), choice.sections.end(), t) != choice.sections.end())
                    choice.refused = true;
                choice.sections.push_back(t);
            }
    }
    if (bytes[3] & 0x20) choice.names.push_back("火星语");
    return choice;
}

// ---------------------------------------------------------------------------
// The font.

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
    // The book's own words, the venues', and the first ideographs of code
    // page 936 (lead bytes 0xB0 to 0xB7) and of its traditional forms (0xE0
    // to 0xE3).
    for (const char16_t c :
         std::u16string_view(u"歌本首新速递目录页第共续无名手索引其他外文字一二三四五六七八九十百语国粤"
                             u"閩闽南台英日韩國語粵臺韓年月日星光金色年华量贩式人民路店楼包房欢迎临祝您唱愉快"))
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
    // The missing glyph's box kept, as the book's subset keeps it.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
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
    if (font->outline(0).empty()) fail("the cut font's missing glyph has no outline");
    for (char32_t c = 0; c < 0x10000; ++c) glyphOfCharacter.push_back(static_cast<std::uint16_t>(font->glyphOf(c)));
    for (unsigned g = 0; g < font->glyphCount(); ++g)
        widthOfGlyph.push_back(static_cast<long>(font->advance(g)) * 1000 / font->unitsPerEm());
    if (stepTimes.on)
        std::fprintf(stderr, "the cut font: %zu bytes, %u glyphs\n", fontBytes.size(), font->glyphCount());
    if (!karvelo::PdfFont::open(fontPath, pdfFont)) fail("the cut font does not open");
    pdfFont->lookUpAll();
}

// ---------------------------------------------------------------------------
// The book in memory, put together as SongbookDraft puts it into a file.

struct Book {
    bool written = false;  // false: no book (nothing to list, the languages refused or of no songs)
    std::optional<karvelo::FailureKind> failure;
    std::string file;
    karvelo::SongbookOrder whole;  // the list's order, the rows of nothing left out, in the usual order
    karvelo::SongbookOrder order;  // the book's: the sections chosen, the index of their songs or none
    LanguageChoice choice;
    karvelo::SongbookOptions options;  // the input's, with the languages named
    karvelo::SongbookGeometry geometry;
    std::vector<bool> nothing;  // rows left out: neither a code nor a title
    std::size_t listed = 0;
    int frontPages = 0;
    int pageCount = 0;
    karvelo::SongbookPlan plan;
    std::vector<karvelo::ContentsEntry> contents;
};

// The list's language cells, for a failure's message.
std::string languageCells(const SongList& songs) {
    std::set<std::string_view> cells;
    for (std::size_t row = 0; row < songs.rowCount(); ++row) cells.insert(songs.cell(row, SongColumn::Language));
    std::string out;
    for (const std::string_view cell : cells) out += " [" + karvelo::fuzzing::printable(cell, 40) + "]";
    return out;
}

// The outline, as the book's: the contents, each language and its groups,
// the index and its letters.
std::vector<karvelo::PdfOutlineItem> outlineOf(const Book& book) {
    const karvelo::SongbookGeometry& g = book.geometry;
    std::vector<karvelo::PdfOutlineItem> outline;
    outline.push_back({u"目录", 1, g.pageHeight, {}});
    for (const karvelo::ContentsEntry& entry : book.contents) {
        if (entry.group)
            outline.back().items.push_back({entry.text, entry.page, entry.top, {}});
        else
            outline.push_back({entry.text, entry.page, entry.top, {}});
    }
    for (std::size_t l = 0; l < book.order.singers.size(); ++l) {
        const karvelo::LinePlace at = book.plan.letterPlaces[l];
        outline.back().items.push_back({std::u16string(1, static_cast<char16_t>(book.order.singers[l].letter)),
                                        at.page,
                                        g.baseline(at.line) + g.lineHeight,
                                        {}});
    }
    return outline;
}

Book makeBook(const SongList& songs, const OptionBytes& bytes, const BookOptions& options) {
    Book book;
    book.whole = karvelo::orderSongbook(songs);
    if (book.whole.stopped) fail("the order stopped by itself");
    const long widest = karvelo::widestCode(songs, *pdfFont);

    book.nothing.resize(songs.rowCount());
    for (std::size_t row = 0; row < songs.rowCount(); ++row)
        book.nothing[row] = !karvelo::hasText(songs.cell(row, SongColumn::Code)) &&
                            !karvelo::hasText(songs.cell(row, SongColumn::Name));
    const auto drop = [&](std::vector<std::size_t>& rows) {
        std::erase_if(rows, [&](std::size_t r) { return book.nothing[r]; });
    };
    karvelo::SongbookOrder& whole = book.whole;
    for (karvelo::TitleSection& section : whole.sections) {
        for (karvelo::TitleGroup& group : section.groups) drop(group.rows);
        std::erase_if(section.groups, [](const karvelo::TitleGroup& group) { return group.rows.empty(); });
    }
    std::erase_if(whole.sections, [](const karvelo::TitleSection& section) { return section.groups.empty(); });
    for (karvelo::SingerGroup& letter : whole.singers) {
        for (karvelo::SingerEntry& singer : letter.singers) drop(singer.rows);
        std::erase_if(letter.singers, [](const karvelo::SingerEntry& singer) { return singer.rows.empty(); });
    }
    std::erase_if(whole.singers, [](const karvelo::SingerGroup& letter) { return letter.singers.empty(); });
    if (whole.sections.empty()) {
        book.failure = karvelo::FailureKind::NoSongsToList;
        return book;
    }
    std::vector<karvelo::TitleSection> usual;
    for (const std::size_t s : karvelo::usualSections(whole)) usual.push_back(whole.sections[s]);
    if (usual.size() != whole.sections.size()) fail("the usual order has not every section once");
    whole.sections = std::move(usual);

    // The languages chosen, named from the headings.
    std::vector<std::string> headings;
    for (const karvelo::TitleSection& section : whole.sections) headings.push_back(section.heading);
    book.choice = chooseLanguages(bytes, headings);
    book.options = options.options;
    book.options.languages = book.choice.names;
    std::vector<std::size_t> sections;
    const karvelo::Outcome chosen = karvelo::chooseSections(whole, book.choice.names, sections);
    if (book.choice.refused) {
        if (chosen || chosen.failure().kind != karvelo::FailureKind::SongbookLanguagesRefused)
            fail("a language named twice is not refused");
        book.failure = karvelo::FailureKind::SongbookLanguagesRefused;
        return book;
    }
    if (!chosen) fail("the languages refused: " + karvelo::failureText(chosen.failure()));
    if (book.choice.names.empty()) {
        for (std::size_t s = 0; s < whole.sections.size(); ++s) book.choice.sections.push_back(s);
    }
    if (sections != book.choice.sections) {
        std::string named, of, got, expected;
        for (const std::string& name : book.choice.names) named += " [" + karvelo::fuzzing::printable(name, 40) + "]";
        for (const karvelo::TitleSection& section : whole.sections)
            of += " [" + karvelo::fuzzing::printable(section.heading, 40) + "]";
        for (const std::size_t t : sections) got += " " + std::to_string(t);
        for (const std::size_t t : book.choice.sections) expected += " " + std::to_string(t);
        fail("the languages named" + named + " choose the sections" + got + ", not" + expected + ", of" + of);
    }
    if (sections.empty()) {
        book.failure = karvelo::FailureKind::NoSongsInLanguages;
        return book;
    }
    bool everything = options.options.index == karvelo::SongbookIndex::Full && sections.size() == whole.sections.size();
    for (std::size_t s = 0; everything && s < sections.size(); ++s) everything = sections[s] == s;
    book.order = everything ? whole : karvelo::scopedOrder(whole, sections, options.options.index);

    book.geometry = karvelo::songbookGeometry(options.options, widest);
    const karvelo::SongbookGeometry& geometry = book.geometry;
    std::size_t entries = book.order.singers.empty() ? 0 : 1;
    for (const karvelo::TitleSection& section : book.order.sections) {
        entries += 1 + section.groups.size();
        for (const karvelo::TitleGroup& group : section.groups) book.listed += group.rows.size();
    }
    book.frontPages = karvelo::frontPageCount(entries, geometry);
    karvelo::SongbookPageSink counting;
    book.plan = karvelo::layOutSongbook(book.order, geometry, book.frontPages + 1, counting);
    book.pageCount = std::max(book.plan.lastPage, book.frontPages);

    pdfFont->forgetUses();
    karvelo::ByteSink sink(
        [&book](std::string_view bytes) {
            book.file.append(bytes);
            return true;
        },
        std::size_t{1} << 16);
    karvelo::PdfDocument document(sink,
                                  {karvelo::decodeHeading(options.details.title), "Karvelo " KARVELO_VERSION, "zh-CN",
                                   geometry.pageWidth, geometry.pageHeight},
                                  book.pageCount);
    karvelo::SongbookPages pages(document, *pdfFont, songs, book.order, geometry, options.details,
                                 options.options.venue, widest, book.pageCount, {});
    book.contents = karvelo::contentsOf(book.order, book.plan, geometry);
    if (!pages.writeFront(book.contents, book.listed)) fail("the front pages stopped");
    if (karvelo::layOutSongbook(book.order, geometry, book.frontPages + 1, pages).stopped) fail("the pages stopped");
    if (const karvelo::Outcome finished = document.finish(*pdfFont, "book.pdf", outlineOf(book)); !finished)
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

// A cell's first 1,024 bytes, cut between two characters: a lead byte of
// code page 936 with the byte after it, or GB 18030's four-byte code (lead,
// digit, lead, digit), is one character, every other byte one.
std::string_view firstBytes(std::string_view gbk) {
    constexpr std::size_t kMost = 1024;
    if (gbk.size() <= kMost) return gbk;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(i < gbk.size() ? gbk[i] : '\0'); };
    const auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto isDigit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    std::size_t i = 0;
    for (;;) {
        std::size_t length = 1;
        if (isLead(at(i)) && isDigit(at(i + 1)) && isLead(at(i + 2)) && isDigit(at(i + 3)))
            length = 4;
        else if (isLead(at(i)))
            length = 2;
        if (i + length > kMost) return gbk.substr(0, i);
        i += length;
    }
}

// A cell as a line shows it and as the order reads it: its first bytes
// decoded, the blanks at either end left out.
std::u32string cellText(std::string_view gbk) {
    return trimmed(characters(karvelo::fuzzing::expectedText(firstBytes(gbk))));
}

// The cells of the input's list as cellText reads them, each read once
// (the checks look at every cell several times).
class CellTexts {
public:
    void reset(const SongList& songs) {
        songs_ = &songs;
        texts_.assign(songs.rowCount() * karvelo::kSongColumnCount, std::nullopt);
    }
    // Everything read freed before the input's run ends: libFuzzer runs an
    // input again, and looks for a leak, where a run frees less than it
    // takes.
    void clear() {
        songs_ = nullptr;
        std::vector<std::optional<std::u32string>>().swap(texts_);
    }
    const std::u32string& operator()(std::size_t row, SongColumn column) {
        std::optional<std::u32string>& text =
            texts_.at(row * karvelo::kSongColumnCount + static_cast<std::size_t>(column));
        if (!text) text = cellText(songs_->cell(row, column));
        return *text;
    }

private:
    const SongList* songs_ = nullptr;
    std::vector<std::optional<std::u32string>> texts_;
} texts;

// UTF-8's first 1,024 bytes, less a character the bound cuts: from its lead
// byte on, where the bytes up to the bound could begin it (each in the range
// UTF-8 allows there). Bytes that could not are shown, as U+FFFD.
std::string_view firstUtf8Bytes(std::string_view utf8) {
    constexpr std::size_t kMost = 1024;
    if (utf8.size() <= kMost) return utf8;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    for (std::size_t lead = kMost - 1; lead > kMost - 4; --lead) {
        const unsigned char b = at(lead);
        if (b >= 0x80 && b <= 0xBF) continue;  // a trail byte: its lead is further back
        if (b < 0xC2 || b > 0xF4) break;
        const std::size_t length = b <= 0xDF ? 2 : b <= 0xEF ? 3 : 4;
        if (lead + length <= kMost) break;
        for (std::size_t i = lead + 1; i < kMost; ++i) {
            unsigned char low = 0x80, high = 0xBF;
            if (i == lead + 1) {
                if (b == 0xE0) low = 0xA0;
                if (b == 0xED) high = 0x9F;
                if (b == 0xF0) low = 0x90;
                if (b == 0xF4) high = 0x8F;
            }
            if (at(i) < low || at(i) > high) return utf8.substr(0, kMost);
        }
        return utf8.substr(0, lead);
    }
    return utf8.substr(0, kMost);
}

// UTF-8 (a heading the order made) likewise, the invalid bytes as U+FFFD.
std::u32string headingText(std::string_view utf8) {
    return trimmed(characters(karvelo::utf16FromUtf8WithIcu(firstUtf8Bytes(utf8))));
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

// Whether a run shows a singer's name again atop a column: marked "（续）",
// or, in a room (points, at `size`) too small for even "…（续）", the name
// alone, cut to the room.
bool showsContinuedName(const Glyphs& run, const Glyphs& named, const Glyphs& continued, double room, double size) {
    if (showsCut(run, named, continued)) return true;
    const long ellipsis = widthOf(glyphsOf(std::u16string_view(u"…")));
    return ellipsis + widthOf(continued) > std::lround(room * 1000 / size) && showsCut(run, named);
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
    int line = 0;
    const pdfread::PdfTextRun* run = nullptr;  // the title, heading or name
    Line songLine;                             // a song's, or a compact index's codes
};

std::vector<BodyItem> bodyOf(const pdfread::PdfFile& pdf, const Book& book) {
    const karvelo::SongbookGeometry& g = book.geometry;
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
                if (x >= hundredths(g.columnX(page, c)) && x < hundredths(g.columnX(page, c) + g.columnWidth()))
                    column = c;
            if (column < 0) fail("page " + std::to_string(page) + ": text outside the columns");
            int line = -1, kind = -1;
            for (int l = 0; l < g.linesPerColumn; ++l) {
                if (y == hundredths(g.baseline(l))) line = l, kind = 1;
                if (y == hundredths(g.baseline(l) + g.headingLift)) line = l, kind = 0;
            }
            if (line < 0) fail("page " + std::to_string(page) + ": text off the lines, at y " + std::to_string(y));
            if (hundredths(run.size) == hundredths(g.sectionSize)) column = -1;  // across the page, before its columns
            if (!placed.emplace(Key{column, line, kind, x}, &run).second)
                fail("page " + std::to_string(page) + ": two texts at one place");
        }
        int lastColumn = -2, lastLine = -1;
        for (const auto& [key, run] : placed) {
            if (key.column == -1) {
                items.push_back({BodyItem::SectionTitle, page, 0, key.line, run, {}});
                continue;
            }
            if (key.kind == 0) {
                items.push_back({BodyItem::Heading, page, key.column, key.line, run, {}});
            } else if (hundredths(run->size) == hundredths(g.singerSize) &&
                       key.x == hundredths(g.columnX(page, key.column) + 2)) {
                items.push_back({BodyItem::Singer, page, key.column, key.line, run, {}});
            } else {
                if (hundredths(run->size) > hundredths(g.songSize))
                    fail("page " + std::to_string(page) + ": a song's text too large");
                if (items.empty() || items.back().kind != BodyItem::SongLine || key.column != lastColumn ||
                    key.line != lastLine || items.back().page != page)
                    items.push_back({BodyItem::SongLine, page, key.column, key.line, nullptr, {}});
                items.back().songLine.runs.push_back(run);
            }
            lastColumn = key.column;
            lastLine = key.line;
        }
    }
    return items;
}

// Whether a code cut with "…" may be: only one wider than `room` points
// at the smallest size.
bool mayBeCut(const Glyphs& code, double room) { return widthOf(code) * 6 > std::lround(room * 1000); }

// A song's line: the code whole where there is one, then the title (or
// "（无歌名）") and, in the titles, the singer, whole or cut.
void checkSongLine(std::size_t row, const Line& line, double left, double room, bool withSinger, double songSize,
                   const std::string& where) {
    const std::u32string& code = texts(row, SongColumn::Code);
    std::size_t next = 0;
    const auto runAt = [&](std::size_t i) { return i < line.runs.size() ? line.runs[i] : nullptr; };
    if (!code.empty()) {
        const pdfread::PdfTextRun* run = runAt(next++);
        if (run == nullptr || hundredths(run->x) != hundredths(left)) fail(where + ": no code where the line starts");
        const Glyphs want = glyphsOf(code);
        // Only a code wider than the line at the smallest size may be cut.
        if (run->glyphs != want && (!showsCut(run->glyphs, want) || !mayBeCut(want, room)))
            fail(where + ": the code is not whole: " + hex(run->glyphs) + " expected " + hex(want));
        if (hundredths(run->size) < 600 || hundredths(run->size) > hundredths(songSize))
            fail(where + ": a code in " + std::to_string(run->size) + " pt");
    }
    if (next < line.runs.size() && hundredths(line.runs[next]->x) <= hundredths(left))
        fail(where + ": something stands where the code goes");
    std::u32string title = texts(row, SongColumn::Name);
    if (title.empty()) title = U"（无歌名）";
    const std::u32string singer = withSinger ? texts(row, SongColumn::Singer) : std::u32string();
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
bool namesOneSinger(std::size_t row) {
    const std::u32string& text = texts(row, SongColumn::Singer);
    if (text.empty()) return false;
    for (const char32_t c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= 0x4E00 && c <= 0x9FA5)))
            return false;
    return true;
}

// How many singers a cell could name at most: one more than its cuts.
std::size_t mostSingers(std::size_t row) {
    const std::u32string& text = texts(row, SongColumn::Singer);
    std::size_t cuts = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == '/' || c == '&' || c == U'、' || c == U'／' || c == U'＆') ++cuts;
        if ((c == 'f' || c == 'F') && i + 5 <= text.size()) ++cuts;  // "feat." in any case
    }
    return cuts + 1;
}

std::size_t songsOf(const karvelo::TitleSection& section) {
    std::size_t songs = 0;
    for (const karvelo::TitleGroup& group : section.groups) songs += group.rows.size();
    return songs;
}

// The list's order, the rows of nothing left out, in the usual order of
// the languages.
void checkOrder(const SongList& songs, const Book& book) {
    const karvelo::SongbookOrder& order = book.whole;
    // The titles: every listed row once; rows of the same language cell in
    // one section; no two sections of one name.
    std::vector<int> sectionOf(songs.rowCount(), -1);
    std::size_t listed = 0;
    std::set<std::string> sectionNames;
    for (std::size_t s = 0; s < order.sections.size(); ++s) {
        if (!sectionNames.insert(order.sections[s].heading).second)
            fail("two sections named \"" + karvelo::fuzzing::printable(order.sections[s].heading, 80) +
                 "\", of the language cells" + languageCells(songs));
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
    // The languages a book lists first, in their order (a name that reads
    // alike, 國語 or "(国语)", among them in its place).
    static const std::string kFirst[] = {"国语", "粤语", "闽南语", "台语", "英语", "日语", "韩语"};
    std::size_t rank = 0;
    for (std::size_t s = 0; s < order.sections.size(); ++s) {
        const std::string& heading = order.sections[s].heading;
        const auto found = std::find_if(std::begin(kFirst), std::end(kFirst), [&](const std::string& first) {
            return heading == first || heading == traditional(first);
        });
        if (found == std::end(kFirst)) continue;
        const auto r = static_cast<std::size_t>(found - std::begin(kFirst)) + 1;
        if (r < rank) {
            std::string all;
            for (const karvelo::TitleSection& section : order.sections)
                all += " [" + karvelo::fuzzing::printable(section.heading, 40) + "]";
            fail("the usual order puts " + heading + " after a language it goes before:" + all);
        }
        rank = r;
    }
    std::map<std::string_view, int> sectionOfLanguage;
    for (std::size_t row = 0; row < songs.rowCount(); ++row) {
        const bool listedRow = !texts(row, SongColumn::Code).empty() || !texts(row, SongColumn::Name).empty();
        if (listedRow != (sectionOf[row] != -1))
            fail("row " + std::to_string(row) + (listedRow ? " is missing from the titles" : " is listed, empty"));
        if (!listedRow) continue;
        const auto [known, added] =
            sectionOfLanguage.emplace(songs.cell(row, SongColumn::Language).substr(0, 1024), sectionOf[row]);
        if (!added && known->second != sectionOf[row]) fail("one language in two sections");
    }

    // The index: each row under a singer once; a row under no more singers
    // than its cell could name; a plain name under one singer.
    std::vector<std::size_t> timesIndexed(songs.rowCount(), 0);
    std::map<std::string_view, std::pair<std::size_t, std::size_t>> entryOfName;
    char letterBefore = 0;
    for (std::size_t l = 0; l < order.singers.size(); ++l) {
        const karvelo::SingerGroup& letter = order.singers[l];
        const char c = letter.letter;
        if (!((c >= 'A' && c <= 'Z') || c == '#')) fail("an index letter " + std::to_string(c));
        const auto rankOf = [](char x) { return x == '#' ? 'Z' + 1 : x; };
        if (letterBefore != 0 && rankOf(c) <= rankOf(letterBefore)) fail("the index's letters out of order");
        letterBefore = c;
        for (std::size_t s = 0; s < letter.singers.size(); ++s) {
            std::set<std::size_t> rows;
            for (const std::size_t row : letter.singers[s].rows) {
                if (row >= songs.rowCount() || sectionOf[row] == -1) fail("an index row not in the titles");
                if (!rows.insert(row).second) fail("row " + std::to_string(row) + " twice under one singer");
                if (texts(row, SongColumn::Singer).empty()) fail("a row without a singer in the index");
                ++timesIndexed[row];
                const std::string_view cell = songs.cell(row, SongColumn::Singer);
                if (namesOneSinger(row)) {
                    const auto [known, added] = entryOfName.emplace(firstBytes(cell), std::pair{l, s});
                    if (!added && known->second != std::pair{l, s}) fail("one singer's name under two singers");
                }
            }
        }
    }
    for (std::size_t row = 0; row < songs.rowCount(); ++row) {
        const std::string_view cell = songs.cell(row, SongColumn::Singer);
        if (sectionOf[row] == -1) continue;
        if (timesIndexed[row] > mostSingers(row)) fail("row " + std::to_string(row) + " under more singers than named");
        if (namesOneSinger(row) && timesIndexed[row] != 1)
            fail("row " + std::to_string(row) + " of one singer (\"" + karvelo::fuzzing::printable(cell, 80) +
                 "\") is in the index " + std::to_string(timesIndexed[row]) + " times");
    }
}

// The book's order against the scope the options choose: the sections
// chosen, in the order named; the index of their songs alone (each of
// their rows under each of its singers, the singers and letters in the
// whole index's order), or none.
void checkScope(const Book& book, karvelo::SongbookIndex index) {
    const karvelo::SongbookOrder& order = book.order;
    if (order.sections.size() != book.choice.sections.size()) fail("the book has other sections than chosen");
    std::set<std::size_t> chosenRows;
    for (std::size_t s = 0; s < order.sections.size(); ++s) {
        const karvelo::TitleSection& want = book.whole.sections[book.choice.sections[s]];
        const karvelo::TitleSection& got = order.sections[s];
        if (got.heading != want.heading || got.groups.size() != want.groups.size())
            fail("section " + std::to_string(s) + " is not the language chosen");
        for (std::size_t g = 0; g < got.groups.size(); ++g) {
            if (got.groups[g].heading != want.groups[g].heading || got.groups[g].rows != want.groups[g].rows)
                fail("section " + std::to_string(s) + ", group " + std::to_string(g) + " holds other songs");
            chosenRows.insert(want.groups[g].rows.begin(), want.groups[g].rows.end());
        }
    }
    if (index == karvelo::SongbookIndex::None) {
        if (!order.singers.empty()) fail("an index where none was chosen");
        return;
    }
    std::size_t l = 0;
    for (const karvelo::SingerGroup& letter : book.whole.singers) {
        std::vector<const karvelo::SingerEntry*> kept;
        std::vector<std::vector<std::size_t>> keptRows;
        for (const karvelo::SingerEntry& singer : letter.singers) {
            std::vector<std::size_t> rows;
            for (const std::size_t row : singer.rows)
                if (chosenRows.contains(row)) rows.push_back(row);
            if (rows.empty()) continue;
            kept.push_back(&singer);
            keptRows.push_back(std::move(rows));
        }
        if (kept.empty()) continue;
        if (l >= order.singers.size() || order.singers[l].letter != letter.letter ||
            order.singers[l].singers.size() != kept.size())
            fail("the index's letter " + std::string(1, letter.letter) + " is not the chosen songs'");
        for (std::size_t s = 0; s < kept.size(); ++s) {
            const karvelo::SingerEntry& got = order.singers[l].singers[s];
            if (got.rows != keptRows[s] || got.nameRow != kept[s]->nameRow ||
                got.otherSpelling != kept[s]->otherSpelling || got.part != kept[s]->part)
                fail("the index's singer " + std::to_string(s) + " of " + std::string(1, letter.letter) +
                     " is not the chosen songs'");
        }
        ++l;
    }
    if (l != order.singers.size()) fail("the index has letters of no song chosen");
}

void checkFont(const pdfread::PdfFile& pdf) {
    if (pdf.fonts.size() != 1) fail("the pages use " + std::to_string(pdf.fonts.size()) + " fonts");
    const pdfread::PdfFontRead& read = pdf.fonts.begin()->second;
    const pdfread::TrueTypeFont program(read.program);
    // The subset keeps each glyph used as the font draws it: the same
    // outline's header (its contours and box; the hinting is left out),
    // the missing glyph's box among them.
    if (!read.widths.contains(0)) fail("the font's widths leave the missing glyph out");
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

std::u16string digits(long long n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

// A singer's name as the index prints it: the cell, or the part of it
// that names this singer, and the other spelling beside it.
Glyphs nameOf(const SongList& songs, const karvelo::SingerEntry& singer) {
    const std::u32string& cell = texts(singer.nameRow, SongColumn::Singer);
    const std::u32string part = headingText(karvelo::singerName(songs, singer));
    std::u32string name = !part.empty() && part != cell ? part : cell;
    if (!singer.otherSpelling.empty()) name += U"（" + headingText(singer.otherSpelling) + U"）";
    return glyphsOf(name);
}

// Past the headings (of letters, continued or not) at `at`.
void skipHeadings(const std::vector<BodyItem>& body, std::size_t& at) {
    while (at < body.size() && body[at].kind == BodyItem::Heading) ++at;
}

// The singer's name that comes next in an index, shown whole or cut; `at`
// goes past it.
const BodyItem* singerNameAt(const std::vector<BodyItem>& body, std::size_t& at, const Glyphs& named) {
    skipHeadings(body, at);
    if (at >= body.size() || body[at].kind != BodyItem::Singer) fail("the body lacks a singer's name");
    if (!showsCut(body[at].run->glyphs, named))
        fail("a singer's name " + hex(body[at].run->glyphs) + " expected " + hex(named));
    return &body[at++];
}

// The full index: each singer's name, then their songs (code and title),
// the name again atop each column they go on in, marked "（续）".
void checkFullIndex(const SongList& songs, const Book& book, const std::vector<BodyItem>& body, std::size_t& at) {
    const karvelo::SongbookGeometry& g = book.geometry;
    const Glyphs continued = glyphsOf(std::u16string_view(u"（续）"));
    for (const karvelo::SingerGroup& letter : book.order.singers)
        for (const karvelo::SingerEntry& singer : letter.singers) {
            const Glyphs named = nameOf(songs, singer);
            const BodyItem* name = singerNameAt(body, at, named);
            for (const std::size_t row : singer.rows) {
                // A singer's songs going on atop a column: the name again,
                // marked "（续）".
                skipHeadings(body, at);
                if (at < body.size() && body[at].kind == BodyItem::Singer) {
                    if (!showsContinuedName(body[at].run->glyphs, named, continued, g.columnWidth() - 4, g.singerSize))
                        fail("a singer's name again, not marked continued: " + hex(body[at].run->glyphs));
                    if (body[at].page == name->page && body[at].column == name->column)
                        fail("a singer's name twice in one column");
                    name = &body[at++];
                }
                skipHeadings(body, at);
                if (at >= body.size() || body[at].kind != BodyItem::SongLine)
                    fail("the body lacks a song of the index");
                const BodyItem& line = body[at++];
                if (line.page != name->page || line.column != name->column)
                    fail("a singer's song in a column without the singer's name");
                checkSongLine(row, line.songLine, g.columnX(line.page, line.column) + g.indexIndent,
                              g.columnWidth() - g.indexIndent, false, g.songSize,
                              "index page " + std::to_string(line.page) + ", row " + std::to_string(row));
            }
        }
}

// The compact index: each singer's name, their codes beside it so many a
// line, each in the slot of its place among the singer's songs, the
// name again, marked "（续）", atop each column the codes go on in. A song
// without a code has its slot, empty.
void checkCompactIndex(const SongList& songs, const Book& book, const std::vector<BodyItem>& body, std::size_t& at) {
    const karvelo::SongbookGeometry& g = book.geometry;
    if (g.compactCodes < 1) fail("a compact index of no codes a line");
    const auto perLine = static_cast<std::size_t>(g.compactCodes);
    const double step = g.compactCodeRoom + g.fieldGap;
    const double codesWidth = static_cast<double>(perLine) * step - g.fieldGap;
    if (codesWidth > g.columnWidth() * (1 - g.compactNameShare) + 1e-6) fail("the codes leave the name no room");
    const double nameRoom = g.columnWidth() - codesWidth - g.fieldGap - 2;
    const Glyphs continued = glyphsOf(std::u16string_view(u"（续）"));
    std::vector<const karvelo::SingerEntry*> singers;
    for (const karvelo::SingerGroup& letter : book.order.singers)
        for (const karvelo::SingerEntry& singer : letter.singers) singers.push_back(&singer);
    for (std::size_t s = 0; s < singers.size(); ++s) {
        const karvelo::SingerEntry& singer = *singers[s];
        const Glyphs named = nameOf(songs, singer);
        const BodyItem* name = singerNameAt(body, at, named);
        const BodyItem* first = name;
        std::size_t codes = 0;
        for (const std::size_t row : singer.rows) codes += texts(row, SongColumn::Code).empty() ? 0 : 1;
        // The codes shown, each with its line, up to the next singer's name.
        std::vector<std::pair<const BodyItem*, const pdfread::PdfTextRun*>> shown;
        for (;;) {
            skipHeadings(body, at);
            if (at >= body.size()) break;
            const BodyItem& item = body[at];
            if (item.kind == BodyItem::Singer) {
                // The name again atop a column, or the next singer's.
                if (!showsContinuedName(item.run->glyphs, named, continued, nameRoom, g.singerSize) ||
                    (item.page == name->page && item.column == name->column))
                    break;
                // A name the room cuts as it cuts the next singer's, with
                // no room for the mark, once this singer's codes are all
                // shown: the next singer's, unless the next singer's name
                // follows it in its column, past any letter's heading (this
                // singer's last line then holds only songs without a code).
                if (shown.size() >= codes && s + 1 < singers.size() &&
                    showsCut(item.run->glyphs, nameOf(songs, *singers[s + 1]))) {
                    std::size_t next = at + 1;
                    skipHeadings(body, next);
                    const bool nextFollows = next < body.size() && body[next].kind == BodyItem::Singer &&
                                             body[next].page == item.page && body[next].column == item.column;
                    if (!nextFollows) break;
                }
                name = &body[at++];
                continue;
            }
            if (item.kind != BodyItem::SongLine) break;
            if (item.page != name->page || item.column != name->column)
                fail("a singer's codes in a column without the singer's name");
            for (const pdfread::PdfTextRun* run : item.songLine.runs) shown.emplace_back(&item, run);
            ++at;
        }
        std::size_t k = 0;
        const BodyItem* lineBefore = nullptr;
        std::size_t chunkBefore = 0;
        for (std::size_t j = 0; j < singer.rows.size(); ++j) {
            const std::size_t row = singer.rows[j];
            const std::u32string& code = texts(row, SongColumn::Code);
            if (code.empty()) continue;
            const std::string where = "the compact index's code of row " + std::to_string(row);
            if (k >= shown.size()) fail(where + ": not shown");
            const auto [line, run] = shown[k++];
            const std::size_t slot = j % perLine, chunk = j / perLine;
            const double left = g.columnX(line->page, line->column) + g.columnWidth() - codesWidth;
            const double codeX = left + static_cast<double>(slot) * step;
            if (hundredths(run->x) != hundredths(codeX)) fail(where + ": not in the slot of its place");
            if (chunk == 0 && (line->page != first->page || line->column != first->column || line->line != first->line))
                fail(where + ": the first codes not beside the singer's name");
            if (lineBefore != nullptr && (chunk == chunkBefore) != (line == lineBefore))
                fail(where + ": so many codes a line not kept");
            lineBefore = line;
            chunkBefore = chunk;
            // The last code of a line may go on to the line's end, and
            // only past it, at the smallest size, be cut.
            const bool last = slot + 1 == perLine || j + 1 == singer.rows.size();
            const double room =
                last ? g.columnX(line->page, line->column) + g.columnWidth() - codeX : g.compactCodeRoom;
            const Glyphs want = glyphsOf(code);
            if (run->glyphs != want &&
                (!showsCut(run->glyphs, want) || !mayBeCut(want, std::max(room, g.compactCodeRoom))))
                fail(where + ": not whole: " + hex(run->glyphs) + " expected " + hex(want));
            if (hundredths(run->size) < 600 || hundredths(run->size) > hundredths(g.songSize))
                fail(where + ": in " + std::to_string(run->size) + " pt");
        }
        if (k != shown.size()) fail("a compact index shows more codes than the singer's songs have");
    }
}

void checkPages(const SongList& songs, const Book& book, const pdfread::PdfFile& pdf, const BookOptions& options) {
    const karvelo::SongbookGeometry& g = book.geometry;
    const karvelo::SongbookOptions& o = options.options;
    if (pdf.pages.size() != static_cast<std::size_t>(book.pageCount))
        fail(std::to_string(pdf.pages.size()) + " pages, the layout made " + std::to_string(book.pageCount));
    // The paper chosen, as the table of papers gives it.
    const karvelo::PaperSize* paper = nullptr;
    for (const karvelo::PaperSize& size : karvelo::kPaperSizes)
        if (size.paper == o.paper) paper = &size;
    if (paper == nullptr) fail("a paper not in the table");
    for (const pdfread::PdfPage& page : pdf.pages)
        if (hundredths(page.width) != hundredths(paper->width) || hundredths(page.height) != hundredths(paper->height))
            fail("a page of another size than " + std::string(paper->name));
    if (g.columns != o.columns || g.songSize != o.typeSize) fail("the book's measures are not those chosen");

    // Every page's footer, "第 N 页 / 共 M 页"; the first page's count of
    // songs and the venue; every other page's running header, ending in
    // the venue and the title.
    const auto runsAt = [&](std::size_t p, double y) {
        std::vector<const pdfread::PdfTextRun*> runs;
        for (const pdfread::PdfTextRun& run : pdf.pages[p].runs)
            if (hundredths(run.y) == hundredths(y)) runs.push_back(&run);
        return runs;
    };
    const std::u32string title = headingText(options.details.title), venue = headingText(o.venue);
    const Glyphs brand = glyphsOf(venue.empty() ? title : venue + U"  " + title);
    for (std::size_t p = 0; p < pdf.pages.size(); ++p) {
        const Glyphs footer =
            glyphsOf(u"第 " + digits(static_cast<long long>(p + 1)) + u" 页 / 共 " + digits(book.pageCount) + u" 页");
        const auto footers = runsAt(p, g.footerBaseline);
        if (std::none_of(footers.begin(), footers.end(), [&](const auto* run) { return run->glyphs == footer; }))
            fail("page " + std::to_string(p + 1) + " has not its footer");
        if (p == 0) continue;
        const auto header = runsAt(p, g.headerBaseline);
        if (std::none_of(header.begin(), header.end(), [&](const auto* run) { return showsCut(run->glyphs, brand); }))
            fail("page " + std::to_string(p + 1) + "'s running header has not the venue and the title");
    }
    const Glyphs count = glyphsOf(u"共 " + digits(static_cast<long long>(book.listed)) + u" " +
                                  karvelo::decodeHeading(options.details.songsWord));
    if (std::none_of(pdf.pages[0].runs.begin(), pdf.pages[0].runs.end(),
                     [&](const pdfread::PdfTextRun& run) { return run.glyphs == count; }))
        fail("the first page does not count the songs listed");
    const auto venues = runsAt(0, g.venueBaseline);
    if (venue.empty() != venues.empty() ||
        (!venue.empty() && (venues.size() != 1 || !showsCut(venues[0]->glyphs, glyphsOf(venue)))))
        fail("the first page does not show the venue");

    // The titles' lines in the order's order, then the index's.
    const std::vector<BodyItem> body = bodyOf(pdf, book);
    std::size_t at = 0;
    const auto next = [&](BodyItem::Kind kind, const char* what) -> const BodyItem& {
        while (at < body.size() && body[at].kind == BodyItem::Heading && kind != BodyItem::Heading) ++at;
        if (at >= body.size() || body[at].kind != kind) fail(std::string("the body lacks ") + what);
        return body[at++];
    };
    for (std::size_t s = 0; s < book.order.sections.size(); ++s) {
        const BodyItem& sectionTitle = next(BodyItem::SectionTitle, "a section's title");
        if (sectionTitle.page != book.plan.sectionPages[s]) fail("a section not on the page the plan says");
        if (!showsCut(sectionTitle.run->glyphs, glyphsOf(headingText(book.order.sections[s].heading))))
            fail("section " + std::to_string(s) + "'s title");
        for (const karvelo::TitleGroup& group : book.order.sections[s].groups)
            for (const std::size_t row : group.rows) {
                const BodyItem& line = next(BodyItem::SongLine, "a song of the titles");
                checkSongLine(row, line.songLine, g.columnX(line.page, line.column), g.columnWidth(), true, g.songSize,
                              "page " + std::to_string(line.page) + ", row " + std::to_string(row));
            }
    }
    if (!book.order.singers.empty()) {
        const BodyItem& indexTitle = next(BodyItem::SectionTitle, "the index's title");
        if (indexTitle.page != book.plan.indexPage) fail("the index not on the page the plan says");
        if (indexTitle.run->glyphs != glyphsOf(std::u16string_view(u"歌手索引"))) fail("the index's title");
        if (o.index == karvelo::SongbookIndex::Compact)
            checkCompactIndex(songs, book, body, at);
        else
            checkFullIndex(songs, book, body, at);
    }
    while (at < body.size() && body[at].kind == BodyItem::Heading) ++at;
    if (at != body.size()) fail("the body shows more than the order holds");

    // The contents: each section's page number where its title stands, and
    // under it each group's where its heading stands (in the songs' type),
    // then the index's.
    std::vector<std::pair<bool, long long>> numbers;  // a group's, the page
    for (int page = 1; page <= book.frontPages; ++page)
        for (const pdfread::PdfTextRun& run : pdf.pages[static_cast<std::size_t>(page - 1)].runs) {
            const std::u16string text = pdfread::textOf(pdf, run);
            const bool group = hundredths(run.size) == hundredths(g.songSize);
            if ((!group && hundredths(run.size) != hundredths(g.contentsSize)) || text.empty() ||
                !std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
                continue;
            numbers.emplace_back(group, std::stoll(std::string(text.begin(), text.end())));
        }
    std::vector<std::pair<bool, long long>> starts;
    for (std::size_t s = 0; s < book.order.sections.size(); ++s) {
        starts.emplace_back(false, book.plan.sectionPages[s]);
        for (const karvelo::LinePlace& place : book.plan.groupPlaces[s]) starts.emplace_back(true, place.page);
    }
    if (!book.order.singers.empty()) starts.emplace_back(false, book.plan.indexPage);
    if (numbers != starts) fail("the contents' page numbers are not where the sections and groups start");
    // Where the groups start: their headings, on those pages.
    for (std::size_t s = 0; s < book.order.sections.size(); ++s)
        for (std::size_t gr = 0; gr < book.plan.groupPlaces[s].size(); ++gr) {
            const karvelo::LinePlace place = book.plan.groupPlaces[s][gr];
            const Glyphs heading = glyphsOf(headingText(book.order.sections[s].groups[gr].heading));
            const auto headings =
                runsAt(static_cast<std::size_t>(place.page - 1), g.baseline(place.line) + g.headingLift);
            if (std::none_of(headings.begin(), headings.end(), [&](const auto* run) {
                    return hundredths(run->x) == hundredths(g.columnX(place.page, place.column)) &&
                           showsCut(run->glyphs, heading);
                }))
                fail("a group's heading not where the contents say");
        }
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

// One input in 256: the draft the window makes of the list, its languages
// and page count, a book of the usual options written first, then the
// input's book into a file: the book in memory, byte for byte.
void checkDraft(const SongList& songs, const Book& book, const BookOptions& options) {
    const std::string path = folder + "/book.pdf";
    std::unique_ptr<karvelo::SongbookDraft> draft;
    const karvelo::Outcome made = karvelo::SongbookDraft::make(songs, fontPath, path, {}, draft);
    if (!made) {
        if (book.failure != karvelo::FailureKind::NoSongsToList || made.failure().kind != *book.failure)
            fail("no draft: " + karvelo::failureText(made.failure()));
        return;
    }
    if (book.failure == karvelo::FailureKind::NoSongsToList) fail("a draft of a list of nothing to list");
    const std::vector<karvelo::SongbookLanguage> languages = draft->languages();
    if (languages.size() != book.whole.sections.size()) fail("the draft has other languages than the order");
    for (std::size_t s = 0; s < languages.size(); ++s)
        if (languages[s].name != book.whole.sections[s].heading ||
            languages[s].songs != songsOf(book.whole.sections[s]))
            fail("the draft's language " + std::to_string(s) + " is not the order's");
    // The batch tool's check of the names given: each a language of the
    // list (the one the list lacks not), none twice.
    const karvelo::Outcome known = karvelo::languagesKnown(songs, book.options.languages);
    std::optional<karvelo::FailureKind> unknown;
    std::set<std::string> seen;
    for (const std::string& name : book.options.languages) {
        if (name == "火星语") {
            unknown = karvelo::FailureKind::UnknownSongbookLanguage;
            break;
        }
        if (!seen.insert(traditional(name)).second) {
            unknown = karvelo::FailureKind::SongbookLanguagesRefused;
            break;
        }
    }
    if (known ? unknown.has_value() : unknown != known.failure().kind) {
        std::string names;
        for (const std::string& name : book.options.languages) names += " [" + karvelo::fuzzing::printable(name) + "]";
        fail("languagesKnown: " + (known ? std::string("known") : karvelo::failureText(known.failure())) + "; names" +
             names + "; cells" + languageCells(songs));
    }

    int pages = 0;
    const karvelo::Outcome counted = draft->countPages(book.options, pages);
    if (counted ? !book.written : !book.failure || counted.failure().kind != *book.failure)
        fail("the draft counts a book the book in memory is not, or the other way round");
    if (counted && pages != book.pageCount)
        fail("the draft counts " + std::to_string(pages) + " pages, the book has " + std::to_string(book.pageCount));
    // A book of other options first, as the window writes one after another.
    if (const karvelo::Outcome usual = draft->write(path, options.details, {}); !usual)
        fail("the usual book not written: " + karvelo::failureText(usual.failure()));
    const karvelo::Outcome written = draft->write(path, options.details, book.options);
    if (static_cast<bool>(written) != book.written) fail("the draft and the book in memory disagree on writing a book");
    if (!written && written.failure().kind != *book.failure)
        fail("the draft refuses the book otherwise: " + karvelo::failureText(written.failure()));
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (book.written && file != book.file) fail("the draft wrote other bytes than the book in memory");
    std::filesystem::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeFont();
    return 0;
}

int testOneInput(const std::uint8_t* data, std::size_t size, std::size_t& pages);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t pages = 0;
    if (!stepTimes.on) return testOneInput(data, size, pages);
    const auto start = std::chrono::steady_clock::now();
    testOneInput(data, size, pages);
    stepTimes.each.emplace_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), pages);
    return 0;
}

int testOneInput(const std::uint8_t* data, std::size_t size, std::size_t& pages) {
    if (size < kOptionBytes + 2) return 0;
    OptionBytes optionBytes{};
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

    SongList songs = timed("list", [&] { return songsOf(text, how & 1); });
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

    ++stepTimes.inputs;
    texts.reset(songs);
    struct Cleared {
        ~Cleared() { texts.clear(); }
    } cleared;
    const Book book = timed("book", [&] { return makeBook(songs, optionBytes, options); });
    // One input in 256, by a hash of all its bytes: a byte that chose it
    // would keep the corpus's inputs on that path, at a draft's cost each.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    if (hash % 256 == 0) timed("draft", [&] { checkDraft(songs, book, options); });
    if (book.failure == karvelo::FailureKind::NoSongsToList) {
        for (std::size_t row = 0; row < songs.rowCount(); ++row)
            if (!texts(row, SongColumn::Code).empty() || !texts(row, SongColumn::Name).empty())
                fail("no book, but row " + std::to_string(row) + " has a code or a title");
        return 0;
    }
    timed("order", [&] { checkOrder(songs, book); });
    if (!book.written) return 0;  // the languages refused, or of no songs: held to the reference in makeBook
    checkScope(book, options.options.index);
    pdfread::PdfFile pdf;
    timed("read", [&] {
        try {
            pdf = pdfread::readPdf(book.file);
        } catch (const pdfread::PdfReadError& e) {
            fail(std::string("unreadable: ") + e.what());
        }
    });
    if (std::getenv("KARVELO_FUZZ_DUMP") != nullptr) dump(pdf);
    timed("font", [&] { checkFont(pdf); });
    timed("pages", [&] { checkPages(songs, book, pdf, options); });
    pages = static_cast<std::size_t>(book.pageCount);
    return 0;
}
