// The book's measures, as one value handed to the layout and the pages: the
// paper, the columns, the lines of a column, the type sizes and where the
// page's fixed parts stand. Points throughout, y from the bottom of the page.
// The default is the book as it was first printed: A4, two columns, songs
// in 9 pt; songbookGeometry() (songbook_options.h) makes the measures of
// other paper, columns and type sizes.
#pragma once

#include <algorithm>

namespace karvelo {

struct SongbookGeometry {
    // The paper (A4 portrait), and the columns across it.
    double pageWidth = 595.28;
    double pageHeight = 841.89;
    double margin = 40;  // left and right
    double gutter = 20;  // between two columns
    int columns = 2;
    // Added to the inner edge for binding: on the left of odd pages (the
    // front of a sheet printed on both sides), on the right of even ones.
    double binding = 0;

    // The lines of a column: every line has one height, their baselines
    // from the top down; a section's title keeps the first lines across
    // every column of its first page.
    double firstBaseline = 778;
    double lineHeight = 12.5;
    int linesPerColumn = 58;
    int sectionTitleLines = 3;

    // Type sizes.
    double songSize = 9;
    double headingSize = 11;   // a heading over a column: a count of characters, a letter
    double sectionSize = 16;   // a section's title
    double headerSize = 9;     // the running header and the footer
    double singerSize = 10;    // a singer's name in the index, over their songs
    double singerBand = 0.88;  // the grey behind it, the whole column wide

    // The running header over its rule, the footer.
    double headerBaseline = 808;
    double headerRule = 800;
    double footerBaseline = 30;

    // A song's line: its code, then title and singer sharing what is left.
    // Every code prints whole, as the room's system takes it: the codes'
    // room is the book's widest code, at least codeRoom and at most
    // codeShare of the column; a code wider than that is drawn smaller, down
    // to smallestCodeSize, and past that over the title's room.
    double codeRoom = 42;
    double codeShare = 0.3;
    double smallestCodeSize = 6;
    double fieldGap = 6;
    double titleShare = 0.6;  // of the room after the code
    double indexIndent = 10;  // the index's songs under their singer
    // A compact index: each singer's codes beside the name, so many a line
    // (0: the full index, each song on a line of its own), the name in the
    // share of the column the codes leave, at least nameShare.
    int compactCodes = 0;
    double compactCodeRoom = 42;
    double compactNameShare = 0.4;

    // The first page: the title, the date and the count over the contents;
    // further contents pages from the body's first line, where the largest
    // entry of any type size stays clear of the header's rule.
    double venueBaseline = 730;  // the venue's name, where it is given
    double venueSize = 20;
    double titleBaseline = 680;
    double titleSize = 40;
    double dateBaseline = 630;
    double countBaseline = 610;
    double dateSize = 12;
    double contentsTitleBaseline = 570;
    double contentsTitleSize = 14;
    double contentsTitleRule = 562;
    double contentsFirstBaseline = 540;
    double contentsMoreBaseline = 778;
    double contentsStep = 18;
    double contentsLastBaseline = 60;
    double contentsSize = 11;
    double contentsIndent = 10;       // an entry from the margins, either side
    double contentsNumberRoom = 60;   // its page number's
    double contentsLeastLeader = 30;  // the dots between the entry and its number, at least
    double leaderGap = 6;             // between the dots and the words either side

    // Lines: rules under the header and the headings, the contents' dotted leaders.
    double ruleWidth = 0.5;
    double leaderWidth = 0.8;
    double headingLift = 1.5;      // a heading's text above its line's baseline
    double headingRuleDrop = 2.5;  // its rule below it

    // The text's left and right edges on a page (from 1).
    double left(int page) const { return margin + (page % 2 == 1 ? binding : 0); }
    double right(int page) const { return pageWidth - margin - (page % 2 == 0 ? binding : 0); }
    double columnWidth() const { return (pageWidth - 2 * margin - binding - (columns - 1) * gutter) / columns; }
    double columnX(int page, int column) const { return left(page) + column * (columnWidth() + gutter); }
    // The codes' room in the titles for a book whose widest code is `widest`
    // thousandths of the type size.
    double codeRoomFor(long widest) const {
        return std::clamp(static_cast<double>(widest) * songSize / 1000, codeRoom,
                          std::max(codeRoom, columnWidth() * codeShare));
    }
    double baseline(int line) const { return firstBaseline - line * lineHeight; }
    // How many contents entries a page holds from `baseline` down.
    int contentsEntriesFrom(double baseline) const {
        return static_cast<int>((baseline - contentsLastBaseline) / contentsStep) + 1;
    }
};

}  // namespace karvelo
