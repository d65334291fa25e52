// The book in the order of its making: the font is read (its glyphs looked
// up, the codes measured with them) on a second thread while the songs are
// put in order; the
// layout's first pass learns where each section starts and how many pages
// there are (the first page's contents and every footer need both); the
// second writes each page as it is filled.
#include "core/songbook/songbook_file.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "core/base/background_task.h"
#include "core/base/file_io.h"
#include "core/catalogue/song_list.h"
#include "core/formats/pdf/pdf_document.h"
#include "core/formats/pdf/pdf_font.h"
#include "core/songbook/songbook_layout.h"
#include "core/songbook/songbook_order.h"
#include "core/songbook/songbook_pages.h"
#include "core/songbook/songbook_text.h"

namespace karvelo {
namespace {

// Rows with neither a code nor a title list nothing one could order or
// find: the book leaves them out (1,000 rows of empty fields made 9 pages of
// blank lines).
std::vector<bool> rowsWithNothing(const SongList& songs, bool& any) {
    std::vector<bool> nothing(songs.rowCount());
    any = false;
    for (std::size_t row = 0; row < songs.rowCount(); ++row) {
        nothing[row] = !hasText(songs.cell(row, SongColumn::Code)) && !hasText(songs.cell(row, SongColumn::Name));
        any = any || nothing[row];
    }
    return nothing;
}

void leaveOut(SongbookOrder& order, const std::vector<bool>& nothing) {
    const auto drop = [&](std::vector<std::size_t>& rows) {
        std::erase_if(rows, [&](std::size_t r) { return nothing[r]; });
    };
    for (TitleSection& section : order.sections) {
        for (TitleGroup& group : section.groups) drop(group.rows);
        std::erase_if(section.groups, [](const TitleGroup& group) { return group.rows.empty(); });
    }
    std::erase_if(order.sections, [](const TitleSection& section) { return section.groups.empty(); });
    for (SingerGroup& letter : order.singers) {
        for (SingerEntry& singer : letter.singers) drop(singer.rows);
        std::erase_if(letter.singers, [](const SingerEntry& singer) { return singer.rows.empty(); });
    }
    std::erase_if(order.singers, [](const SingerGroup& letter) { return letter.singers.empty(); });
}

// The book's steps as the progress counts them: a step a song for the
// order, then two for the pages (placing a song in the titles and in the
// index), whatever the index leaves out.
class BookSteps {
public:
    BookSteps(const SongbookProgress& report, std::size_t songs) : report_(report), songs_(songs) {}

    // `done` of the order's `total`.
    bool ordering(std::size_t done, std::size_t total) { return tell(total == 0 ? 0 : done * songs_ / total); }
    // Songs `placed` of `total` placed on the pages.
    bool placing(std::size_t placed, std::size_t total) {
        return tell(songs_ + (total == 0 ? 2 * songs_ : placed * (2 * songs_) / total));
    }

private:
    bool tell(std::size_t done) { return !report_ || report_(done, 3 * songs_); }

    const SongbookProgress& report_;
    const std::size_t songs_;
};

// The songs in the book's order: for 3,000,000 songs its keys and sorts
// take some seconds, in which it tells its progress every few thousand songs,
// so that the window draws and takes its events from the start; a stop asked
// meanwhile is answered as the pages' is.
std::optional<SongbookOrder> orderInSteps(const SongList& songs, BookSteps& steps) {
    if (!steps.ordering(0, 1)) return std::nullopt;
    SongbookOrder order =
        orderSongbook(songs, [&](std::size_t done, std::size_t total) { return steps.ordering(done, total); });
    if (order.stopped || !steps.ordering(1, 1)) return std::nullopt;
    return order;
}

Outcome writeBook(const SongList& songs, const std::string& path, const SongbookDetails& details,
                  const SongbookProgress& progress) {
    const SongbookGeometry geometry;
    std::unique_ptr<PdfFont> font;
    Outcome opened;
    long widest = 0;  // code
    bool anyEmpty = false;
    std::vector<bool> empty;  // rows
    BackgroundTask opening;
    opening.run([&] {
        opened = PdfFont::open(details.fontPath, font);
        if (!opened) return;
        font->lookUpAll();
        widest = widestCode(songs, *font);
        empty = rowsWithNothing(songs, anyEmpty);
    });
    BookSteps steps(progress, songs.rowCount());
    std::optional<SongbookOrder> ordered = orderInSteps(songs, steps);
    opening.wait();
    const Failure stopped{FailureKind::Cancelled, path, {}};
    if (!ordered) return stopped;
    SongbookOrder& order = *ordered;
    // The font is a part of the program: its failure is told for the book.
    if (!opened)
        return Failure{FailureKind::SongbookFontUnreadable, path,
                       opened.failure().path + "：" + failureText(opened.failure())};

    if (anyEmpty) leaveOut(order, empty);
    empty = {};
    if (order.sections.empty()) return Failure{FailureKind::NoSongsToList, path, {}};

    std::size_t listed = 0;  // each song once in the titles
    for (const TitleSection& section : order.sections)
        for (const TitleGroup& group : section.groups) listed += group.rows.size();
    std::size_t total = listed;
    for (const SingerGroup& group : order.singers)
        for (const SingerEntry& singer : group.singers) total += singer.rows.size();

    // Where everything goes: the body after the front pages, whose number
    // depends only on how many sections there are.
    const std::size_t entries = order.sections.size() + (order.singers.empty() ? 0 : 1);
    const int frontPages = frontPageCount(entries, geometry);
    SongbookPageSink counting;
    const SongbookPlan plan = layOutSongbook(order, geometry, frontPages + 1, counting);
    const int pageCount = std::max(plan.lastPage, frontPages);

    AtomicFileWriter out(path);
    if (!out.open()) return out.failure();
    ByteSink sink([&out](std::string_view bytes) { return out.write(bytes); });
    PdfDocument document(sink, {decodeHeading(details.title), "Karvelo " KARVELO_VERSION, "zh-CN", geometry.pageWidth,
                                geometry.pageHeight});
    SongbookPages pages(document, *font, songs, order, geometry, details, widest, pageCount,
                        [&](std::size_t placed) { return steps.placing(placed, total); });
    if (!pages.writeFront(contentsOf(order, plan), listed)) return stopped;
    if (layOutSongbook(order, geometry, frontPages + 1, pages).stopped) return stopped;
    if (Outcome finished = document.finish(*font, path); !finished) {
        out.discard();
        return finished;
    }
    if (!sink.flush()) {
        out.discard();
        return out.failure();
    }
    if (!out.commit()) return out.failure();
    return {};
}

}  // namespace

Outcome writeSongbook(const SongList& songs, const std::string& path, const SongbookDetails& details,
                      const SongbookProgress& progress) {
    if (songs.rowCount() == 0) return Failure{FailureKind::NoSongsForSongbook, path, {}};
    try {
        return writeBook(songs, path, details, progress);
    } catch (const std::bad_alloc&) {
        return Failure{FailureKind::NoMemoryForSongbook, path, {}};
    } catch (const std::exception& e) {
        return Failure{FailureKind::InternalError, path, e.what()};
    }
}

std::string songbookDate(int year, int month, int day) {
    return std::to_string(year) + "年" + std::to_string(month) + "月" + std::to_string(day) + "日";
}

}  // namespace karvelo
