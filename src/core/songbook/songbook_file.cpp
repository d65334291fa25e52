// The book in the order of its making: the font is read (its glyphs looked
// up, the codes measured with them) on a second thread while the songs are
// put in order (the draft); then for the options chosen, the layout's first
// pass learns where each section and group starts and how many pages there
// are (the first page's contents, the outline and every footer need them);
// the second writes each page as it is filled.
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
#include "core/songbook/songbook_scope.h"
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

// The outline a reader finds the book by: the contents, each language and
// its groups, the index and its letters.
std::vector<PdfOutlineItem> outlineOf(const SongbookOrder& order, const SongbookPlan& plan,
                                      const std::vector<ContentsEntry>& contents, const SongbookGeometry& geometry) {
    std::vector<PdfOutlineItem> outline;
    outline.push_back({u"目录", 1, geometry.pageHeight, {}});
    for (const ContentsEntry& entry : contents) {
        if (entry.group)
            outline.back().items.push_back({entry.text, entry.page, entry.top, {}});
        else
            outline.push_back({entry.text, entry.page, entry.top, {}});
    }
    if (!order.singers.empty())
        for (std::size_t l = 0; l < order.singers.size(); ++l) {
            const LinePlace at = plan.letterPlaces[l];
            outline.back().items.push_back({std::u16string(1, static_cast<char16_t>(order.singers[l].letter)),
                                            at.page,
                                            geometry.baseline(at.line) + geometry.lineHeight,
                                            {}});
        }
    return outline;
}

}  // namespace

// A book of the draft's songs as the options choose them, laid out once.
struct SongbookDraft::Book {
    const SongbookOrder* order = nullptr;  // the draft's own, or scoped
    SongbookOrder scoped;
    SongbookGeometry geometry;
    SongbookPlan plan;
    int frontPages = 1;
    int pageCount = 1;
};

SongbookDraft::SongbookDraft(const SongList& songs, std::string target) : songs_(songs), target_(std::move(target)) {}
SongbookDraft::~SongbookDraft() = default;

Outcome SongbookDraft::make(const SongList& songs, const std::string& fontPath, const std::string& target,
                            const SongbookProgress& progress, std::unique_ptr<SongbookDraft>& draft) {
    if (songs.rowCount() == 0) return Failure{FailureKind::NoSongsForSongbook, target, {}};
    try {
        std::unique_ptr<SongbookDraft> made(new SongbookDraft(songs, target));
        Outcome opened;
        bool anyEmpty = false;
        std::vector<bool> empty;  // rows
        BackgroundTask opening;
        opening.run([&] {
            opened = PdfFont::open(fontPath, made->font_);
            if (!opened) return;
            made->font_->lookUpAll();
            made->widest_ = widestCode(songs, *made->font_);
            empty = rowsWithNothing(songs, anyEmpty);
        });
        BookSteps steps(progress, songs.rowCount());
        std::optional<SongbookOrder> ordered = orderInSteps(songs, steps);
        opening.wait();
        if (!ordered) return Failure{FailureKind::Cancelled, target, {}};
        // The font is a part of the program: its failure is told for the book.
        if (!opened)
            return Failure{FailureKind::SongbookFontUnreadable, target,
                           opened.failure().path + "：" + failureText(opened.failure())};
        if (anyEmpty) leaveOut(*ordered, empty);
        if (ordered->sections.empty()) return Failure{FailureKind::NoSongsToList, target, {}};
        // The sections in the order a book lists them by default.
        std::vector<TitleSection> sections;
        for (const std::size_t s : usualSections(*ordered)) sections.push_back(std::move(ordered->sections[s]));
        ordered->sections = std::move(sections);
        made->order_ = std::make_unique<SongbookOrder>(std::move(*ordered));
        draft = std::move(made);
        return {};
    } catch (const std::bad_alloc&) {
        return Failure{FailureKind::NoMemoryForSongbook, target, {}};
    } catch (const std::exception& e) {
        return Failure{FailureKind::InternalError, target, e.what()};
    }
}

std::vector<SongbookLanguage> SongbookDraft::languages() const {
    std::vector<SongbookLanguage> languages;
    for (const std::size_t s : usualSections(*order_))
        languages.push_back({order_->sections[s].heading, sectionSongs(order_->sections[s])});
    return languages;
}

Outcome SongbookDraft::plan(const SongbookOptions& options, const std::string& path, Book& book) const {
    std::vector<std::size_t> sections;
    if (Outcome chosen = chooseSections(*order_, options.languages, sections); !chosen)
        return Failure{chosen.failure().kind, path, chosen.failure().reason};
    if (sections.empty()) return Failure{FailureKind::NoSongsInLanguages, path, {}};
    // The draft's order is in the usual order: a book of every language in
    // it, with the full index, is laid out from it as it is.
    bool whole = options.index == SongbookIndex::Full && sections.size() == order_->sections.size();
    for (std::size_t s = 0; whole && s < sections.size(); ++s) whole = sections[s] == s;
    if (whole) {
        book.order = order_.get();
    } else {
        book.scoped = scopedOrder(*order_, sections, options.index);
        book.order = &book.scoped;
    }
    book.geometry = songbookGeometry(options, widest_);
    // Where everything goes: the body after the front pages, whose number
    // depends only on how many lines the contents have.
    std::size_t entries = book.order->singers.empty() ? 0 : 1;
    for (const TitleSection& section : book.order->sections) entries += 1 + section.groups.size();
    book.frontPages = frontPageCount(entries, book.geometry);
    SongbookPageSink counting;
    book.plan = layOutSongbook(*book.order, book.geometry, book.frontPages + 1, counting);
    book.pageCount = std::max(book.plan.lastPage, book.frontPages);
    return {};
}

Outcome SongbookDraft::countPages(const SongbookOptions& options, int& pages) const {
    try {
        Book book;
        if (Outcome planned = plan(options, target_, book); !planned) return planned;
        pages = book.pageCount;
        return {};
    } catch (const std::bad_alloc&) {
        return Failure{FailureKind::NoMemoryForSongbook, target_, {}};
    }
}

Outcome SongbookDraft::write(const std::string& path, const SongbookDetails& details, const SongbookOptions& options,
                             const SongbookProgress& progress) {
    try {
        Book book;
        if (Outcome planned = plan(options, path, book); !planned) return planned;
        const SongbookOrder& order = *book.order;
        std::size_t listed = 0;  // each song once in the titles
        for (const TitleSection& section : order.sections) listed += sectionSongs(section);
        std::size_t total = listed;
        for (const SingerGroup& group : order.singers)
            for (const SingerEntry& singer : group.singers) total += singer.rows.size();
        BookSteps steps(progress, songs_.rowCount());
        const Failure stopped{FailureKind::Cancelled, path, {}};
        if (!steps.ordering(1, 1)) return stopped;

        font_->forgetUses();  // a book of its own glyphs, whatever was written before
        AtomicFileWriter out(path);
        if (!out.open()) return out.failure();
        ByteSink sink([&out](std::string_view bytes) { return out.write(bytes); });
        const SongbookGeometry& geometry = book.geometry;
        PdfDocument document(sink,
                             {decodeHeading(details.title), "Karvelo " KARVELO_VERSION, "zh-CN", geometry.pageWidth,
                              geometry.pageHeight},
                             book.pageCount);
        SongbookPages pages(document, *font_, songs_, order, geometry, details, options.venue, widest_, book.pageCount,
                            [&](std::size_t placed) { return steps.placing(placed, total); });
        const std::vector<ContentsEntry> contents = contentsOf(order, book.plan, geometry);
        if (!pages.writeFront(contents, listed)) return stopped;
        if (layOutSongbook(order, geometry, book.frontPages + 1, pages).stopped) return stopped;
        if (Outcome finished = document.finish(*font_, path, outlineOf(order, book.plan, contents, geometry));
            !finished) {
            out.discard();
            return finished;
        }
        if (!sink.flush()) {
            out.discard();
            return out.failure();
        }
        if (!out.commit()) return out.failure();
        return {};
    } catch (const std::bad_alloc&) {
        return Failure{FailureKind::NoMemoryForSongbook, path, {}};
    } catch (const std::exception& e) {
        return Failure{FailureKind::InternalError, path, e.what()};
    }
}

Outcome writeSongbook(const SongList& songs, const std::string& path, const SongbookDetails& details,
                      const SongbookOptions& options, const SongbookProgress& progress) {
    std::unique_ptr<SongbookDraft> draft;
    if (Outcome made = SongbookDraft::make(songs, details.fontPath, path, progress, draft); !made) return made;
    return draft->write(path, details, options, progress);
}

std::string songbookDate(int year, int month, int day) {
    return std::to_string(year) + "年" + std::to_string(month) + "月" + std::to_string(day) + "日";
}

}  // namespace karvelo
