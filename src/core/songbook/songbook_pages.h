// The songbook's pages as they are drawn: the first pages (title, date, the
// number of songs, the contents), and the body as the layout places it
// (songbook_layout.h): each section's title, the groups' headings, the
// songs' lines, the index's letters and singers, each heading that goes on
// from the column before marked "（续）"; on every page but the first a
// running header (the section and the groups on the page, "歌手索引" and the
// letters, or "目录"; the venue and the book's title), on every page the
// footer "第 N 页 / 共 M 页". Every contents entry is a link to its page.
// Each page goes to the document as soon as it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/pdf/pdf_content.h"
#include "core/formats/pdf/pdf_document.h"
#include "core/songbook/songbook_geometry.h"
#include "core/songbook/songbook_layout.h"
#include "core/songbook/songbook_text.h"

namespace karvelo {

class PdfFont;
class SongList;
struct SongbookDetails;

// A line of the contents: a section, a group of its titles (indented under
// it), or the index, and the page it starts on, `top` there (the heading's
// top, where a link leads); the suffix (a section's count of songs) is never
// cut.
struct ContentsEntry {
    std::u16string text;
    std::u16string suffix;
    int page = 0;
    double top = 0;
    bool group = false;
};

// The contents of a book laid out as `plan` says.
std::vector<ContentsEntry> contentsOf(const SongbookOrder& order, const SongbookPlan& plan,
                                      const SongbookGeometry& geometry);
// The first pages a book with `entries` lines of contents takes.
int frontPageCount(std::size_t entries, const SongbookGeometry& geometry);

// The widest code of the list, in thousandths of the type size: the codes'
// room is made for it.
long widestCode(const SongList& songs, PdfFont& font);

class SongbookPages final : public SongbookPageSink {
public:
    // Called after each page with the songs placed so far (each song counts
    // once in the titles and once in the index); false stops the book.
    using PageWritten = std::function<bool(std::size_t placed)>;

    // `widest`: widestCode() of the songs; `venue` (UTF-8) on the first
    // page and in the running header, where not empty.
    SongbookPages(PdfDocument& document, PdfFont& font, const SongList& songs, const SongbookOrder& order,
                  const SongbookGeometry& geometry, const SongbookDetails& details, std::string_view venue, long widest,
                  int pageCount, PageWritten pageWritten);

    // The first pages: title, date, count, contents. False when stopped.
    bool writeFront(const std::vector<ContentsEntry>& entries, std::size_t songs);

    void beginPage(int page) override;
    bool endPage(int page, const PageSpan& span) override;
    void sectionTitle(std::size_t section, int page) override;
    void indexTitle(int page) override;
    void groupHeading(std::size_t section, std::size_t group, bool continued, LinePlace at) override;
    void rowsAhead(std::span<const std::size_t> rows) override;
    void song(std::size_t row, LinePlace at) override;
    void letterHeading(std::size_t letter, bool continued, LinePlace at) override;
    void singer(std::size_t letter, std::size_t singer, bool continued, LinePlace at) override;
    void indexSong(std::size_t row, LinePlace at) override;
    void singerCodes(std::size_t letter, std::size_t singer, std::span<const std::size_t> rows, bool named,
                     bool continued, LinePlace at) override;

private:
    struct SongCells {
        std::size_t row;
        std::string_view code, title, singer;
    };
    // Rows come in the book's order, not the list's, so nearly every row's
    // cells wait on memory. Looked up a window of rows at a time, in a loop
    // that does nothing else, the waits overlap.
    static constexpr std::size_t kWindow = 256;

    SongCells cellsOf(std::size_t row);
    void fillWindow();
    double x(LinePlace at) const { return geometry_.columnX(at.page, at.column); }
    double y(LinePlace at) const { return geometry_.baseline(at.line); }
    // A heading over a column, lifted off the line below it by its rule.
    void drawHeading(std::u16string_view text, bool continued, LinePlace at);
    // The running header: what the page holds, the book's title.
    void drawHeader(std::u16string_view text);
    // A song's code, title and singer from x: the code whole, the others
    // in what it leaves of their rooms (`room`: the whole line's).
    void drawSong(const SongCells& cells, double x, double y, double titleRoom, double room, bool withSinger);
    // A singer's name as the index prints it, into name_.
    void makeName(std::size_t letter, std::size_t singer);
    // The footer, then the page to the document. False when stopped.
    bool writePage(int page);

    PdfDocument& document_;
    const SongList& songs_;
    const SongbookOrder& order_;
    const SongbookGeometry geometry_;
    const std::u16string title_;
    const std::u16string venue_;
    const std::u16string songsWord_;
    const std::string date_;
    const int pageCount_;
    const PageWritten pageWritten_;
    PdfContent content_;
    TextSetter setter_;
    double codeRoom_;
    double titleRoom_;
    std::u16string section_;  // the section's (or the index's) title
    std::u16string header_;   // the running header being made
    std::u16string name_;     // a singer's name
    std::u16string brand_;    // the running header's right: the venue, the title
    std::size_t placed_ = 0;
    int page_ = 1;                        // the page being drawn
    std::vector<PdfLink> links_;          // its links
    std::string stream_;                  // the page's content stream
    std::span<const std::size_t> ahead_;  // the rows to come
    std::size_t next_ = 0;                // of ahead_: the row the next line is expected for
    std::vector<SongCells> window_;       // ahead_'s rows from windowStart_ on
    std::size_t windowStart_ = 0;
};

}  // namespace karvelo
