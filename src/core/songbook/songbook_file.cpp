// The songbook's pages. Every line of a column has one height, so the layout
// is a count of lines: it runs twice over the order, once to learn where each
// section starts and how many pages there are (the first page's contents and
// every footer need both), then to write each page as it is filled.
#include "core/songbook/songbook_file.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/base/file_io.h"
#include "core/base/text_codec.h"
#include "core/catalogue/song_list.h"
#include "core/formats/pdf/pdf_file.h"
#include "core/formats/pdf/pdf_font.h"
#include "core/formats/pdf/pdf_pages.h"
#include "core/songbook/songbook_order.h"

namespace karvelo {
namespace {

// A4 portrait, in points.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 40;  // left and right
constexpr double kGutter = 20;  // between the columns
constexpr double kColumnWidth = (kPageWidth - 2 * kMargin - kGutter) / 2;

// Lines of a column: their baselines from the top down.
constexpr double kFirstBaseline = 778;
constexpr double kLineHeight = 12.5;
constexpr int kLinesPerColumn = 58;
constexpr int kSectionTitleLines = 3;  // a section's title, across both columns

constexpr double kHeaderBaseline = 808;
constexpr double kHeaderRule = 800;
constexpr double kFooterBaseline = 30;

constexpr double kSongSize = 9;
constexpr double kHeadingSize = 11;
constexpr double kSectionSize = 16;
constexpr double kHeaderSize = 9;

// A song's line: its code, then title and singer sharing what is left.
constexpr double kCodeRoom = 42;
constexpr double kFieldGap = 6;
constexpr double kTitleRoom = (kColumnWidth - kCodeRoom - 2 * kFieldGap) * 0.6;
constexpr double kSingerRoom = kColumnWidth - kCodeRoom - 2 * kFieldGap - kTitleRoom;
constexpr double kIndexIndent = 10;  // the index's songs under their singer
// No line holds more characters than a cell's first bytes give: the widest
// room (a column) takes some 140 of the narrowest.
constexpr std::size_t kMostBytesShown = 1024;

// The first page: title, date, count, then the contents; further contents
// pages from the top.
constexpr double kContentsFirstBaseline = 540;
constexpr double kContentsMoreBaseline = 790;
constexpr double kContentsStep = 18;
constexpr double kContentsLastBaseline = 60;
constexpr double kContentsSize = 11;

constexpr int entriesFrom(double baseline) {
    return static_cast<int>((baseline - kContentsLastBaseline) / kContentsStep) + 1;
}

struct Place {
    int page = 0;
    int column = 0;
    int line = 0;
    double x() const { return kMargin + column * (kColumnWidth + kGutter); }
    double y() const { return kFirstBaseline - line * kLineHeight; }
};

// Fills columns line by line, a page's two columns after each other; tells
// `pages` where each page begins and ends.
template <typename Pages>
class Flow {
public:
    Flow(Pages& pages, int firstPage) : pages_(pages), page_(firstPage - 1) {}

    int page() const { return page_; }

    // A new page whose first `reserved` lines, in both columns, are kept for
    // a title.
    void newPage(int reserved) {
        if (started_) pages_.endPage(page_);
        started_ = true;
        ++page_;
        column_ = 0;
        top_ = line_ = reserved;
        pages_.beginPage(page_);
    }

    // One line, with room kept for `keep` lines after it in the same column.
    Place line(int keep) { return take(1, keep); }

    // A heading: a line left empty above it unless it opens a column, and
    // room for `keep` lines under it.
    Place heading(int keep) {
        if (line_ != top_ && line_ + 2 + keep > kLinesPerColumn) nextColumn();
        return take(line_ == top_ ? 1 : 2, keep);
    }

    // Whether the next line starts a new column.
    bool columnFull() const { return line_ != top_ && line_ + 1 > kLinesPerColumn; }

    void finish() {
        if (started_) pages_.endPage(page_);
    }

private:
    Place take(int lines, int keep) {
        if (line_ != top_ && line_ + lines + keep > kLinesPerColumn) nextColumn();
        const Place at{page_, column_, line_ + lines - 1};
        line_ += lines;
        return at;
    }
    void nextColumn() {
        if (column_ == 0) {
            column_ = 1;
            line_ = top_;
        } else {
            newPage(0);
        }
    }

    Pages& pages_;
    int page_;
    int column_ = 0;
    int line_ = 0;
    int top_ = 0;
    bool started_ = false;
};

// Walks the book's body in order, placing every line.
template <typename Pages>
void layOut(const SongbookOrder& order, Pages& pages, int firstPage) {
    Flow<Pages> flow(pages, firstPage);
    for (std::size_t s = 0; s < order.sections.size(); ++s) {
        flow.newPage(kSectionTitleLines);
        pages.section(s, flow.page());
        for (const TitleGroup& group : order.sections[s].groups) {
            pages.heading(group.heading, flow.heading(1));
            for (std::size_t i = 0; i < group.rows.size(); ++i) {
                pages.ahead(group.rows, i);
                pages.song(group.rows[i], flow.line(0));
            }
        }
    }
    if (!order.singers.empty()) {
        flow.newPage(kSectionTitleLines);
        pages.index(flow.page());
        for (const SingerGroup& group : order.singers) {
            pages.letter(group.letter, flow.heading(2));
            for (const SingerEntry& singer : group.singers) {
                pages.singer(singer.nameRow, flow.line(1), false);
                for (std::size_t i = 0; i < singer.rows.size(); ++i) {
                    pages.ahead(singer.rows, i);
                    // A singer's songs that go on in the next column go on under the name again.
                    if (flow.columnFull()) pages.singer(singer.nameRow, flow.line(1), true);
                    pages.indexSong(singer.rows[i], flow.line(0));
                }
            }
        }
    }
    flow.finish();
}

// The first pass: where sections start, how many pages.
struct PageCount {
    std::vector<int> sectionPages;
    int indexPage = 0;
    int lastPage = 0;

    void beginPage(int) {}
    void endPage(int page) { lastPage = page; }
    void section(std::size_t, int page) { sectionPages.push_back(page); }
    void index(int page) { indexPage = page; }
    void heading(const std::string&, Place) {}
    void ahead(const std::vector<std::size_t>&, std::size_t) {}
    void song(std::size_t, Place) {}
    void letter(char, Place) {}
    void singer(std::size_t, Place, bool) {}
    void indexSong(std::size_t, Place) {}
};

struct Stopped {};

std::u16string utf16(std::string_view utf8) { return decodeGbk(gbkFromUtf8(utf8)); }

enum class Align { Left, Right, Centre };

// One page's content stream: text in the one font, and rules.
class PageContent {
public:
    explicit PageContent(PdfFont& font) : font_(font) {}

    // Draws `text` at baseline y, cut with "…" to `room` points; aligned
    // on x as asked. Returns the width drawn.
    double text(double x, double y, double size, std::u16string_view text, double room, Align align = Align::Left) {
        const double width = fit(text, size, room);
        if (glyphs_.empty()) return 0;
        if (align == Align::Right) x -= width;
        if (align == Align::Centre) x -= width / 2;
        if (size != size_) {
            text_ += "/F1 ";
            appendPdfNumber(text_, size);
            text_ += " Tf\n";
            size_ = size;
        }
        // Moves relative to the last text's start, in hundredths of a point
        // so that no rounding adds up over a page.
        const long long toX = std::llround(x * 100), toY = std::llround(y * 100);
        appendPdfNumber(text_, static_cast<double>(toX - penX_) / 100);
        text_ += ' ';
        appendPdfNumber(text_, static_cast<double>(toY - penY_) / 100);
        text_ += " Td(";
        penX_ = toX;
        penY_ = toY;
        // Two bytes a glyph.
        for (const Drawn& g : glyphs_) {
            font_.use(g.glyph.id, g.c);
            appendPdfStringByte(text_, static_cast<unsigned char>(g.glyph.id >> 8));
            appendPdfStringByte(text_, static_cast<unsigned char>(g.glyph.id & 0xFF));
        }
        text_ += ")Tj\n";
        return width;
    }
    double text(double x, double y, double size, std::string_view gbk, double room, Align align = Align::Left) {
        decodeGbkInto(gbk.substr(0, kMostBytesShown), decoded_);
        return text(x, y, size, decoded_, room, align);
    }

    // A rule from (x1, y) to (x2, y); dotted for a contents line's leader.
    void rule(double x1, double x2, double y, double width, bool dotted = false) {
        if (x2 <= x1) return;
        graphics_ += dotted ? "[0.8 2.2] 0 d " : "[] 0 d ";
        appendPdfNumber(graphics_, width);
        graphics_ += " w ";
        appendPdfNumber(graphics_, x1);
        graphics_ += ' ';
        appendPdfNumber(graphics_, y);
        graphics_ += " m ";
        appendPdfNumber(graphics_, x2);
        graphics_ += ' ';
        appendPdfNumber(graphics_, y);
        graphics_ += " l S\n";
    }

    // The page's stream into `stream` (its room reused), and a fresh page.
    void finish(std::string& stream) {
        stream = "0.4 G\n";
        stream += graphics_;
        stream += "0 g BT\n";
        stream += text_;
        stream += "ET\n";
        graphics_.clear();
        text_.clear();
        size_ = 0;
        penX_ = penY_ = 0;
    }

private:
    struct Drawn {
        PdfGlyph glyph;
        char32_t c;
    };

    // Lays text into glyphs_, cut with "…" where it passes `room`; its width.
    double fit(std::u16string_view text, double size, double room) {
        glyphs_.clear();
        const long limit = std::lround(room * 1000 / size);
        long width = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t c = characterAt(text, i);
            if (c < 0x20 || c == 0x7F) c = ' ';
            const PdfGlyph glyph = font_.glyph(c);
            if (width + glyph.width > limit) {
                const PdfGlyph ellipsis = font_.glyph(U'…');
                while (!glyphs_.empty() && width + ellipsis.width > limit) {
                    width -= glyphs_.back().glyph.width;
                    glyphs_.pop_back();
                }
                glyphs_.push_back({ellipsis, U'…'});
                width += ellipsis.width;
                break;
            }
            glyphs_.push_back({glyph, c});
            width += glyph.width;
        }
        return static_cast<double>(width) * size / 1000;
    }

    PdfFont& font_;
    std::vector<Drawn> glyphs_;
    std::u16string decoded_;
    std::string graphics_;
    std::string text_;
    double size_ = 0;
    long long penX_ = 0;  // where the last text started, in hundredths of a point
    long long penY_ = 0;
};

struct ContentsEntry {
    std::u16string text;
    int page = 0;
};

// Objects every page refers to.
struct SharedObjects {
    int catalog = 0;
    int pages = 0;
    int font = 0;
    int info = 0;
};

// The second pass: writes each page as it is filled.
class PageWriter {
public:
    PageWriter(PdfFile& file, PdfFont& font, const SharedObjects& shared, const SongList& songs,
               const SongbookOrder& order, int pageCount, std::size_t total, const SongbookProgress& progress)
        : content_(font),
          pages_(file, shared.pages),
          songs_(songs),
          order_(order),
          pageCount_(pageCount),
          total_(total),
          progress_(progress) {}

    // Waits for the last pages to be written; the page objects in order.
    std::vector<int> finish() { return pages_.finish(); }

    void beginPage(int) { firstLetter_ = 0; }
    void endPage(int page) {
        std::u16string header = header_;
        if (inIndex_ && firstLetter_ != 0) {
            header += u"  ";
            header += static_cast<char16_t>(firstLetter_);
            if (letter_ != firstLetter_) {
                header += u"–";
                header += static_cast<char16_t>(letter_);
            }
        }
        if (!header.empty()) {
            content_.text(kMargin, kHeaderBaseline, kHeaderSize, header, kPageWidth / 2);
            content_.text(kPageWidth - kMargin, kHeaderBaseline, kHeaderSize, title_, kPageWidth / 2, Align::Right);
            content_.rule(kMargin, kPageWidth - kMargin, kHeaderRule, 0.5);
        }
        writePage(page);
    }

    // The first pages: title, date, count, contents.
    void writeFront(const std::vector<ContentsEntry>& entries, const SongbookDetails& details, std::size_t songs) {
        int page = 1;
        double y = kContentsFirstBaseline;
        const double middle = kPageWidth / 2;
        title_ = utf16(details.title);
        content_.text(middle, 680, 40, title_, kPageWidth, Align::Centre);
        content_.text(middle, 630, 12, utf16(details.date), kPageWidth, Align::Centre);
        content_.text(middle, 610, 12, u"共 " + utf16(std::to_string(songs) + " " + details.countWords), kPageWidth,
                      Align::Centre);
        content_.text(kMargin, 570, 14, std::u16string_view(u"目录"), kPageWidth);
        content_.rule(kMargin, kPageWidth - kMargin, 562, 0.5);
        for (const ContentsEntry& entry : entries) {
            if (y < kContentsLastBaseline) {
                writePage(page++);
                y = kContentsMoreBaseline;
            }
            const std::u16string number = utf16(std::to_string(entry.page));
            const double right = kPageWidth - kMargin - 10;
            const double numberWidth = content_.text(right, y, kContentsSize, number, 60, Align::Right);
            const double textWidth =
                content_.text(kMargin + 10, y, kContentsSize, entry.text, right - kMargin - 10 - numberWidth - 30);
            content_.rule(kMargin + 10 + textWidth + 6, right - numberWidth - 6, y + 1, 0.8, true);
            y -= kContentsStep;
        }
        writePage(page);
    }

    // A section's title, across the top of its first page; the running
    // header of its pages.
    void section(std::size_t s, int) {
        header_ = utf16(order_.sections[s].heading);
        content_.text(kMargin, kFirstBaseline - kLineHeight, kSectionSize, header_, kPageWidth - 2 * kMargin);
    }
    void index(int) {
        inIndex_ = true;
        header_ = u"歌手索引";
        content_.text(kMargin, kFirstBaseline - kLineHeight, kSectionSize, header_, kPageWidth - 2 * kMargin);
    }
    void heading(const std::string& text, Place at) { drawHeading(utf16(text), at); }
    // Rows come in the book's order, not the list's, so nearly every row's
    // cells wait on memory. Looked up a window of rows at a time, in a loop
    // that does nothing else, the waits overlap.
    void ahead(const std::vector<std::size_t>& rows, std::size_t i) {
        if (i % kWindow == 0) {
            window_.clear();
            for (std::size_t k = i; k < rows.size() && k < i + kWindow; ++k) {
                const std::size_t row = rows[k];
                const SongCells cells{row, songs_.cell(row, SongColumn::Code), songs_.cell(row, SongColumn::Name),
                                      songs_.cell(row, SongColumn::Singer)};
                __builtin_prefetch(cells.code.data());
                __builtin_prefetch(cells.singer.data());
                window_.push_back(cells);
            }
        }
        current_ = i % kWindow;
    }
    void song(std::size_t row, Place at) {
        const SongCells cells = cellsOf(row);
        const double x = at.x();
        content_.text(x, at.y(), kSongSize, cells.code, kCodeRoom);
        content_.text(x + kCodeRoom + kFieldGap, at.y(), kSongSize, cells.title, kTitleRoom);
        content_.text(x + kCodeRoom + kTitleRoom + 2 * kFieldGap, at.y(), kSongSize, cells.singer, kSingerRoom);
        ++placed_;
    }
    void letter(char letter, Place at) {
        letter_ = letter;
        if (firstLetter_ == 0) firstLetter_ = letter;
        drawHeading(std::u16string(1, static_cast<char16_t>(letter)), at);
    }
    void singer(std::size_t row, Place at, bool continued) {
        if (firstLetter_ == 0) firstLetter_ = letter_;  // a letter's singers go on from the page before
        std::u16string name = decodeGbk(songs_.cell(row, SongColumn::Singer));
        if (continued) name += u"（续）";
        content_.text(at.x(), at.y(), kSongSize + 0.5, name, kColumnWidth);
    }
    void indexSong(std::size_t row, Place at) {
        if (firstLetter_ == 0) firstLetter_ = letter_;
        const SongCells cells = cellsOf(row);
        const double x = at.x() + kIndexIndent;
        content_.text(x, at.y(), kSongSize, cells.code, kCodeRoom);
        content_.text(x + kCodeRoom + kFieldGap, at.y(), kSongSize, cells.title,
                      kColumnWidth - kIndexIndent - kCodeRoom - kFieldGap);
        ++placed_;
    }

private:
    struct SongCells {
        std::size_t row;
        std::string_view code, title, singer;
    };
    static constexpr std::size_t kWindow = 256;

    // The row's cells, from the window ahead() filled.
    SongCells cellsOf(std::size_t row) const {
        if (current_ < window_.size() && window_[current_].row == row) return window_[current_];
        return {row, songs_.cell(row, SongColumn::Code), songs_.cell(row, SongColumn::Name),
                songs_.cell(row, SongColumn::Singer)};
    }

    // A heading over a column, lifted off the line below it by its rule.
    void drawHeading(std::u16string_view text, Place at) {
        content_.text(at.x(), at.y() + 1.5, kHeadingSize, text, kColumnWidth);
        content_.rule(at.x(), at.x() + kColumnWidth, at.y() - 2.5, 0.5);
    }

    void writePage(int page) {
        content_.text(kPageWidth / 2, kFooterBaseline, kHeaderSize,
                      u"第 " + utf16(std::to_string(page)) + u" 页 / 共 " + utf16(std::to_string(pageCount_)) + u" 页",
                      kPageWidth, Align::Centre);
        content_.finish(stream_);
        stream_ = pages_.add(std::move(stream_));
        if (progress_ && !progress_(placed_, total_)) throw Stopped{};
    }

    PageContent content_;
    PdfPages pages_;
    const SongList& songs_;
    const SongbookOrder& order_;
    const int pageCount_;
    const std::size_t total_;
    const SongbookProgress& progress_;
    std::u16string header_;
    std::u16string title_;  // the book's, set with the first page
    bool inIndex_ = false;
    char letter_ = 0;
    char firstLetter_ = 0;
    std::size_t placed_ = 0;
    std::string stream_;  // the page's content stream
    std::vector<SongCells> window_;
    std::size_t current_ = 0;
};

std::vector<ContentsEntry> contentsOf(const SongbookOrder& order, const PageCount& count) {
    std::vector<ContentsEntry> entries;
    for (std::size_t s = 0; s < order.sections.size(); ++s) {
        std::size_t songs = 0;
        for (const TitleGroup& group : order.sections[s].groups) songs += group.rows.size();
        entries.push_back(
            {utf16(order.sections[s].heading + "（" + std::to_string(songs) + " 首）"), count.sectionPages[s]});
    }
    if (!order.singers.empty()) entries.push_back({u"歌手索引", count.indexPage});
    return entries;
}

int frontPagesFor(std::size_t entries) {
    constexpr std::size_t first = entriesFrom(kContentsFirstBaseline);
    constexpr std::size_t more = entriesFrom(kContentsMoreBaseline);
    if (entries <= first) return 1;
    return 1 + static_cast<int>((entries - first + more - 1) / more);
}

// The font, read (and its glyphs looked up) on a thread of its own while the
// songs are put in order.
class FontOpening {
public:
    explicit FontOpening(const std::string& path) : path_(path) {
        try {
            thread_ = std::thread([this] { open(); });
        } catch (const std::system_error&) {
            open();
        }
    }
    ~FontOpening() { wait(); }
    // The font, or what kept it from being read.
    Outcome take(std::unique_ptr<PdfFont>& font) {
        wait();
        if (thrown_) std::rethrow_exception(thrown_);
        font = std::move(font_);
        return opened_;
    }

private:
    void open() {
        try {
            opened_ = PdfFont::open(path_, font_);
            if (opened_) font_->lookUpAll();
        } catch (...) {
            thrown_ = std::current_exception();
        }
    }
    void wait() {
        if (thread_.joinable()) thread_.join();
    }

    std::string path_;
    std::unique_ptr<PdfFont> font_;
    Outcome opened_;
    std::exception_ptr thrown_;
    std::thread thread_;
};

Outcome writeBook(const SongList& songs, const std::string& path, const SongbookDetails& details,
                  const SongbookProgress& progress) {
    FontOpening opening(details.fontPath);
    const SongbookOrder order = orderSongbook(songs);
    std::unique_ptr<PdfFont> opened;
    // The font is a part of the program: its failure is told for the book.
    if (Outcome read = opening.take(opened); !read)
        return Failure{FailureKind::SongbookFontUnreadable, path,
                       read.failure().path + "：" + failureText(read.failure())};
    PdfFont& font = *opened;
    std::size_t total = 0;
    for (const TitleSection& section : order.sections)
        for (const TitleGroup& group : section.groups) total += group.rows.size();
    for (const SingerGroup& group : order.singers)
        for (const SingerEntry& singer : group.singers) total += singer.rows.size();

    // Where everything goes: the body after the front pages, whose number
    // depends only on how many sections there are.
    PageCount count;
    const std::size_t entries = order.sections.size() + (order.singers.empty() ? 0 : 1);
    const int frontPages = frontPagesFor(entries);
    layOut(order, count, frontPages + 1);
    const int pageCount = std::max(count.lastPage, frontPages);

    AtomicFileWriter out(path);
    if (!out.open()) return out.failure();
    ByteSink sink([&out](std::string_view bytes) { return out.write(bytes); });
    PdfFile file(sink);
    SharedObjects shared;
    shared.catalog = file.reserve();
    shared.pages = file.reserve();
    shared.font = file.reserve();
    shared.info = file.reserve();

    PageWriter writer(file, font, shared, songs, order, pageCount, total, progress);
    writer.writeFront(contentsOf(order, count), details, songs.rowCount());
    layOut(order, writer, frontPages + 1);

    const std::vector<int> pages = writer.finish();
    if (Outcome fonts = font.writeObjects(file, shared.font, path); !fonts) {
        out.discard();
        return fonts;
    }
    std::string kids;
    for (const int page : pages) kids += std::to_string(page) + " 0 R\n";
    std::string box;
    appendPdfNumber(box, kPageWidth);
    box += ' ';
    appendPdfNumber(box, kPageHeight);
    file.object(shared.pages, "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /MediaBox [0 0 " + box +
                                  "] /Resources << /Font << /F1 " + std::to_string(shared.font) +
                                  " 0 R >> >> /Kids [\n" + kids + "] >>");
    file.object(shared.catalog, "<< /Type /Catalog /Pages " + std::to_string(shared.pages) +
                                    " 0 R /Lang (zh-CN) /ViewerPreferences << /DisplayDocTitle true >> >>");
    file.object(shared.info,
                "<< /Title " + pdfTextString(utf16(details.title)) + " /Producer (Karvelo " KARVELO_VERSION ") >>");
    file.finish(shared.catalog, shared.info);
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
    } catch (const Stopped&) {
        return Failure{FailureKind::Cancelled, path, {}};
    } catch (const std::bad_alloc&) {
        return Failure{FailureKind::NoMemoryForSongbook, path, {}};
    } catch (const std::exception& e) {
        return Failure{FailureKind::InternalError, path, e.what()};
    }
}

std::string songbookDate(int year, int month, int day) {
    return std::to_string(year) + "年" + std::to_string(month) + "月" + std::to_string(day) + "日";
}

Outcome findSongbookFont(const std::string& programFolder, const std::string& target, std::string& fontPath) {
    // Beside the program, in the system's own spelling of a path.
    std::filesystem::path beside(std::u8string(programFolder.begin(), programFolder.end()));
    beside /= u8"fonts";
    beside /= u8"wqy-microhei.ttc";
    const std::u8string besideText = beside.u8string();
    std::vector<std::string> places{std::string(besideText.begin(), besideText.end())};
#ifndef _WIN32
    places.push_back("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
#endif
    std::string lookedIn;
    for (const std::string& place : places) {
        if (fileIdentity(place)) {
            fontPath = place;
            return {};
        }
        lookedIn += (lookedIn.empty() ? "" : ", ") + place;
    }
    return Failure{FailureKind::NoSongbookFont, target, lookedIn};
}

}  // namespace karvelo
