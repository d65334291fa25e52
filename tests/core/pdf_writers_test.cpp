// The PDF writers of formats/pdf: exact bytes of each content operator, each
// dictionary of the document and the values they spell; a page's content
// stream as PdfContent builds it; the file's cross-reference table. Whole
// books are read back by other programs' readers (tests/songbook).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/byte_sink.h"
#include "core/formats/pdf/pdf_content.h"
#include "core/formats/pdf/pdf_file.h"
#include "core/formats/pdf/pdf_objects.h"
#include "core/formats/pdf/pdf_syntax.h"

namespace karvelo {
namespace {

using namespace std::string_literals;

// One row of a writer table: a name for the failure trace, a call that appends to a string, and
// the bytes expected of it. The object cases leave the last member empty, because their test
// writes into an empty string alone.
struct WriterCase {
    const char* name;
    std::function<void(std::string&)> write;
    std::string bytes;  // written into an empty stream
    std::string after;  // written after a number, "1"
};

// Runs each operator writer on three starts: an empty stream, one ending in the digit 1 and one
// ending in a line end. After the digit a writer must put a space if its first byte would run into
// the number, so 0.5 w becomes "1 0.5 w". A bracket, a slash or a parenthesis ends the number by
// itself, which is why "1[0.8 2.2] 0 d" has no space.
TEST(PdfContentOperators, ExactBytes) {
    const std::vector<double> dots{0.8, 2.2};
    // Chosen byte by byte: 0x2829 is the two brackets, 0x5C0A a backslash and a line feed, 0x0D41
    // a carriage return and the letter A. The high byte of a glyph is written first, so 0x0102
    // gives 01 02, and those two need no escape.
    const std::uint16_t glyphs[] = {0x0102, 0x2829, 0x5C0A, 0x0D41};
    const WriterCase cases[] = {
        {"w", [](std::string& out) { pdf::lineWidth(out, 0.5); }, "0.5 w", "1 0.5 w"},
        {"d dotted", [&](std::string& out) { pdf::dash(out, dots, 0); }, "[0.8 2.2] 0 d", "1[0.8 2.2] 0 d"},
        {"d solid", [](std::string& out) { pdf::dash(out, {}, 0); }, "[] 0 d", "1[] 0 d"},
        {"G", [](std::string& out) { pdf::strokeGray(out, 0.4); }, "0.4 G", "1 0.4 G"},
        {"g", [](std::string& out) { pdf::fillGray(out, 0); }, "0 g", "1 0 g"},
        {"m", [](std::string& out) { pdf::moveTo(out, 40, 562.5); }, "40 562.5 m", "1 40 562.5 m"},
        {"l", [](std::string& out) { pdf::lineTo(out, 555.28, -3); }, "555.28 -3 l", "1 555.28 -3 l"},
        {"re", [](std::string& out) { pdf::rectangle(out, 40, 700.25, 247.64, 12.5); }, "40 700.25 247.64 12.5 re",
         "1 40 700.25 247.64 12.5 re"},
        {"S", [](std::string& out) { pdf::stroke(out); }, "S", "1 S"},
        {"f", [](std::string& out) { pdf::fill(out); }, "f", "1 f"},
        {"BT", [](std::string& out) { pdf::beginText(out); }, "BT", "1 BT"},
        {"ET", [](std::string& out) { pdf::endText(out); }, "ET", "1 ET"},
        {"Tf", [](std::string& out) { pdf::font(out, "F1", 10.5); }, "/F1 10.5 Tf", "1/F1 10.5 Tf"},
        {"Td", [](std::string& out) { pdf::moveText(out, 207.64, -12.5); }, "207.64 -12.5 Td", "1 207.64 -12.5 Td"},
        // Two bytes a glyph; the bytes that read as brackets, a backslash or
        // a line end are escaped.
        {"Tj", [&](std::string& out) { pdf::showGlyphs(out, glyphs); }, "(\x01\x02\\(\\)\\\\\\n\\rA)Tj",
         "1(\x01\x02\\(\\)\\\\\\n\\rA)Tj"},
        {"Tj, no glyphs", [](std::string& out) { pdf::showGlyphs(out, {}); }, "()Tj", "1()Tj"},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string empty;
        c.write(empty);
        EXPECT_EQ(empty, c.bytes);
        // A digit is the hard case for the separator: without one, "1" and "0.5 w" would read as
        // the number 10.5.
        std::string after = "1";
        c.write(after);
        EXPECT_EQ(after, c.after);
        std::string line = "x\n";  // nothing needed after a line end
        c.write(line);
        EXPECT_EQ(line, "x\n" + c.bytes);
    }
}

// A page: the rules and bands first, in grey, then the text in black; each text moves
// from where the last one started, in hundredths of a point, so no rounding
// adds up; the font is set again only when the size changes.
TEST(PdfContent, PageStream) {
    // The calls below put text before rules and bands, while the expected stream has them the
    // other way round. So the content must keep the two apart until finish joins them.
    PdfContent content;
    const std::uint16_t one[] = {0x0041};
    const std::uint16_t two[] = {0x0042, 0x0043};
    // With the next call this shows where rounding happens. 40.004 becomes 40 and 88.006 becomes
    // 88.01, so the move between them is 48.01; rounding the plain difference 48.002 would give 48
    // and leave the second text a hundredth off.
    content.text(40.004, 778, 9, one);
    content.text(88.006, 778, 9, two);
    // The move back is -48.01, the exact opposite of the last one, and the place is 40 again. The
    // size changes from 9 to 11, so a Tf comes before this move.
    content.text(40, 765.5, 11, one);
    // The arguments are the left end, the right end, the height and the line width; 763.004 is
    // written as 763.
    content.rule(40, 287.64, 763.004, 0.5);
    content.rule(50, 40, 700, 0.5);  // backwards: nothing
    // The last argument asks for a dotted line, which the stream spells as the dash array [0.8
    // 2.2].
    content.rule(60, 500, 540.5, 0.8, true);
    content.band(40, 700, 247.64, 12.5, 0.9);
    // finish has to replace what the string holds, so this text must not show up in the result.
    std::string stream = "left over";
    content.finish(stream);
    // The s suffix is needed: the glyph codes hold zero bytes, and a plain literal turned into a
    // string would end at the first of them.
    EXPECT_EQ(stream,
              "0.4 G\n"
              "[] 0 d 0.5 w 40 763 m 287.64 763 l S\n"
              "[0.8 2.2] 0 d 0.8 w 60 540.5 m 500 540.5 l S\n"
              "0.9 g 40 700 247.64 12.5 re f\n"
              "0 g BT\n"
              "/F1 9 Tf\n"
              "40 778 Td(\x00\x41)Tj\n"
              "48.01 0 Td(\x00\x42\x00\x43)Tj\n"
              "/F1 11 Tf\n"
              "-48.01 -12.5 Td(\x00\x41)Tj\n"
              "ET\n"s);
    // And the next page from scratch.
    content.text(40, 778, 9, one);
    // Nothing of the first page may remain: size 9 is set anew, the first move is counted from the
    // origin, and no rule or band comes back.
    content.finish(stream);
    EXPECT_EQ(stream, "0.4 G\n0 g BT\n/F1 9 Tf\n40 778 Td(\x00\x41)Tj\nET\n"s);
}

// Compares each dictionary byte for byte, since key order and spacing are part of what the writers
// promise. The one array of numbers serves as page kids in the page tree and as link annotations
// in the page.
TEST(PdfObjects, ExactBytes) {
    const int kids[] = {6, 8, 10};
    // A zero object number or count leaves its key out, as the lone outline item shows: no Prev,
    // Next, First, Last or Count. A closed item's three entries are written as Count -3, which in
    // PDF means that they are hidden until it is opened.
    const WriterCase cases[] = {
        {"catalog", [](std::string& out) { pdf::catalog(out, 2, "zh-CN"); },
         "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /D >>] >> /Lang (zh-CN) "
         "/ViewerPreferences << /DisplayDocTitle true >> >>",
         ""},
        {"catalog with an outline, shown", [](std::string& out) { pdf::catalog(out, 2, "zh-CN", 9); },
         "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /PageMode /UseOutlines /PageLabels << /Nums [0 << /S /D >>] "
         ">> /Lang (zh-CN) /ViewerPreferences << /DisplayDocTitle true >> >>",
         ""},
        {"page tree", [&](std::string& out) { pdf::pageTree(out, kids, 595.28, 841.89, 3); },
         "<< /Type /Pages /Count 3 /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> "
         "/Kids [\n6 0 R\n8 0 R\n10 0 R\n] >>",
         ""},
        {"page", [](std::string& out) { pdf::page(out, 2, 5); }, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>", ""},
        {"page with links", [&](std::string& out) { pdf::page(out, 2, 5, kids); },
         "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [6 0 R 8 0 R 10 0 R] >>", ""},
        {"link", [](std::string& out) { pdf::link(out, 50, 535.5, 545.28, 553.5, 12, 790.5); },
         "<< /Type /Annot /Subtype /Link /Rect [50 535.5 545.28 553.5] /Border [0 0 0] "
         "/Dest [12 0 R /XYZ null 790.5 null] >>",
         ""},
        {"outlines", [](std::string& out) { pdf::outlines(out, 7, 11, 3); },
         "<< /Type /Outlines /First 7 0 R /Last 11 0 R /Count 3 >>", ""},
        {"outline item with items, closed",
         [](std::string& out) { pdf::outlineItem(out, u"国语", 4, 7, 11, 8, 10, 3, 12, 790.5); },
         "<< /Title (\xFE\xFF\x56\xFD\x8B\xED) /Parent 4 0 R /Prev 7 0 R /Next 11 0 R /First 8 0 R /Last 10 0 R "
         "/Count -3 /Dest [12 0 R /XYZ null 790.5 null] >>",
         ""},
        {"outline item alone", [](std::string& out) { pdf::outlineItem(out, u"A", 4, 0, 0, 0, 0, 0, 12, 700); },
         "<< /Title (A) /Parent 4 0 R /Dest [12 0 R /XYZ null 700 null] >>", ""},
        {"info", [](std::string& out) { pdf::info(out, u"歌本", "Karvelo 1.3.0.0"); },
         "<< /Title (\xFE\xFF\x6B\x4C\x67\x2C) /Producer (Karvelo 1.3.0.0) >>", ""},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        c.write(out);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(PdfSyntax, TextStringsNumbersAndReferences) {
    struct Case {
        std::u16string text;
        std::string written;
    };
    // Text of ASCII characters stays one byte each. Anything else becomes UTF-16 with the high
    // byte first, behind the mark FE FF: 歌 is U+6B4C and gives 6B 4C.
    const Case strings[] = {
        {u"Karvelo", "(Karvelo)"},
        {u"a(b)\\c", "(a\\(b\\)\\\\c)"},
        {u"歌", std::string("(\xFE\xFF\x6B\x4C)")},
        {u"\u2929", std::string("(\xFE\xFF\\)\\))")},  // UTF-16 bytes that read as brackets are escaped too
    };
    for (const Case& c : strings) EXPECT_EQ(pdfTextString(c.text), c.written);
    struct Number {
        double value;
        std::string written;
    };
    // At most two decimals are written and trailing zeros are dropped. 9.999 is 999.9 hundredths,
    // rounds to 1000 and is written as 10; -0.004 rounds to nothing and must not keep its minus
    // sign.
    const Number numbers[] = {{0, "0"},      {595.28, "595.28"}, {12.5, "12.5"}, {-3.5, "-3.5"},
                              {9.999, "10"}, {0.004, "0"},       {-0.004, "0"},  {0.1, "0.1"}};
    for (const Number& n : numbers) {
        std::string out;
        appendPdfNumber(out, n.value);
        EXPECT_EQ(out, n.written) << n.value;
    }
    std::string reference;
    appendPdfReference(reference, 12);
    EXPECT_EQ(reference, "12 0 R");
}

// Writes a small file through a sink into memory, then follows it as a PDF reader would: from the
// end to the table, and from each table entry to its object.
TEST(PdfFile, CrossReferenceFindsEveryObject) {
    std::string bytes;
    {
        // Returning true tells the sink that the piece was taken.
        ByteSink sink([&bytes](std::string_view piece) {
            bytes += piece;
            return true;
        });
        PdfFile file(sink);
        // The declarators are evaluated from left to right, so the numbers are 1 to 4 in this
        // order. The literal "/Pages 2 0 R" below and the trailer's Root 1 and Info 3 depend on
        // it.
        const int catalog = file.reserve(), pages = file.reserve(), info = file.reserve(), content = file.reserve();
        // Object 4 goes out first, so offsets do not rise with the numbers, and a table filled in
        // order of writing would be caught.
        file.stream(content, {}, std::string(5000, 'x'));  // written before the objects that refer to it
        file.object(pages, "<< /Type /Pages /Count 0 /Kids [] >>");
        file.object(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
        file.object(info, "<< /Title " + pdfTextString(u"歌本 (1)") + " >>");
        file.finish(catalog, info);
        ASSERT_TRUE(sink.flush());
    }
    // The 10 skips the word startxref and its line end. The last occurrence is taken, as the
    // pointer belongs at the end of the file.
    const std::size_t table = std::stoul(bytes.substr(bytes.rfind("startxref\n") + 10));
    ASSERT_EQ(bytes.compare(table, 5, "xref\n"), 0);
    std::istringstream entries(bytes.substr(table + 5));
    int first = -1, count = 0;
    entries >> first >> count;
    EXPECT_EQ(first, 0);
    // Four objects and the free entry 0 make five.
    ASSERT_EQ(count, 5);
    std::string offset, generation, kind;
    entries >> offset >> generation >> kind;
    EXPECT_EQ(kind, "f");
    for (int n = 1; n < count; ++n) {
        entries >> offset >> generation >> kind;
        EXPECT_EQ(kind, "n");
        // " 0 obj" is six characters, so for object 1 the seven bytes at its offset must read "1 0
        // obj".
        EXPECT_EQ(bytes.substr(std::stoul(offset), std::to_string(n).size() + 6), std::to_string(n) + " 0 obj") << n;
    }
    EXPECT_NE(bytes.find("/Filter /FlateDecode /Length "), std::string::npos);
    EXPECT_NE(bytes.find("trailer\n<< /Size 5 /Root 1 0 R /Info 3 0 R >>\n"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("%%EOF\n"));
}

}  // namespace
}  // namespace karvelo
