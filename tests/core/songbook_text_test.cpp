// Text as the songbook sets it: cells and headings decoded as far as a line
// shows, blanks at the ends left out; text fitted to its room with "…", a
// suffix kept whole; the glyphs drawn recorded for the font.
#include "core/songbook/songbook_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/file_io.h"
#include "core/base/text_codec.h"
#include "core/formats/pdf/pdf_content.h"
#include "core/songbook/songbook_font.h"

namespace karvelo {
namespace {

std::u16string cell(std::string_view gbk) {
    std::u16string out;
    decodeCell(gbk, out);
    return out;
}

TEST(SongbookText, CellsAndHeadingsAsALineShowsThem) {
    struct Case {
        const char* name;
        std::string gbk;
        std::u16string shown;
        bool hasText;
    };
    const Case cases[] = {
        {"plain", gbkFromUtf8("海阔天空"), u"海阔天空", true},
        {"spaces and a tab around", gbkFromUtf8("  海阔天空\t "), u"海阔天空", true},
        {"ideographic spaces", gbkFromUtf8("\u3000海阔 天空\u3000"), u"海阔 天空", true},
        {"control characters",
         std::string("\x01\x1F"
                     "abc\x7F"),
         u"abc", true},
        {"empty", "", u"", false},
        {"blanks only", gbkFromUtf8(" \u3000\t "), u"", false},
        {"a character whose first byte is the ideographic space's", gbkFromUtf8("、歌"), u"、歌", true},
        {"not GBK", std::string("\x81\x20x"), u"\uFFFD x", true},
        {"a character outside code page 936, as GB 18030 writes it", toGb18030("\xE9\xBE\xA6语", SourceEncoding::Utf8),
         u"\u9FA6语", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell(c.gbk), c.shown);
        EXPECT_EQ(hasText(c.gbk), c.hasText);
    }
    // A cell of any size: only its first bytes are decoded, the blanks among
    // them left out (300 spaces, 李's two bytes, then 722 of the x's).
    const std::string huge = std::string(300, ' ') + gbkFromUtf8("李") + std::string(50'000'000, 'x');
    const std::u16string shown = cell(huge);
    EXPECT_EQ(shown.size(), kMostBytesShown - 300 - 1);
    EXPECT_EQ(shown.substr(0, 2), u"李x");

    EXPECT_EQ(decodeHeading("龦语"), u"龦语");  // one step from UTF-8: no code page between
    EXPECT_EQ(decodeHeading(" 国语 "), u"国语");
    EXPECT_EQ(decodeHeading("\xF0\x9F\x8E\xA4 K"), u"\U0001F3A4 K");
    EXPECT_EQ(decodeHeading("a\xFF"), u"a\uFFFD");
    std::string long_ = std::string(kMostBytesShown - 1, 'a') + "语";  // the bound cuts 语
    EXPECT_EQ(decodeHeading(long_), std::u16string(kMostBytesShown - 1, u'a'));
}

class SongbookTextSetter : public ::testing::Test {
protected:
    void SetUp() override {
        std::string path;
        ASSERT_TRUE(findSongbookFont(runningProgramFolder(), "book.pdf", path));
        ASSERT_TRUE(PdfFont::open(path, font));
    }
    // The text drawn, as the characters it copies as (the stream's glyphs
    // mapped back through the font).
    std::u16string drawn(std::u16string_view text, double room, std::u16string_view suffix = {}) {
        TextSetter setter(*font);
        PdfContent content;
        width = setter.draw(content, 0, 0, 10, text, room, Align::Left, suffix);
        std::string stream;
        content.finish(stream);
        std::u16string characters;
        const std::size_t open = stream.find('('), close = stream.rfind(")Tj");
        if (open == std::string::npos) return characters;
        // Glyph ids, unescaped, back to characters through a map of the text's own.
        std::string bytes;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (stream[i] != '\\') {
                bytes += stream[i];
                continue;
            }
            ++i;
            bytes += stream[i] == 'n' ? '\n' : stream[i] == 'r' ? '\r' : stream[i];
        }
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto id = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                                       static_cast<unsigned char>(bytes[i + 1]));
            for (const char16_t c : std::u16string(text) + std::u16string(suffix) + u"…")
                if (font->glyph(c).id == id) {
                    characters += c;
                    break;
                }
        }
        return characters;
    }
    std::unique_ptr<PdfFont> font;
    double width = 0;
};

// CJK characters are 1,000 thousandths wide: 10 points at size 10.
TEST_F(SongbookTextSetter, CutsWithAnEllipsisAndKeepsTheSuffixWhole) {
    struct Case {
        const char* name;
        std::u16string text;
        double room;
        std::u16string suffix;
        std::u16string drawn;
    };
    const Case cases[] = {
        {"fits", u"张学友", 30, u"", u"张学友"},
        {"cut", u"张学友张学友", 40, u"", u"张学友…"},
        {"fits with its suffix", u"张学友", 60, u"（续）", u"张学友（续）"},
        {"cut before its suffix", u"张学友张学友张学友", 80, u"（续）", u"张学友张…（续）"},
        {"nothing of it but the ellipsis", u"张学友", 45, u"（续）", u"…（续）"},
        // Not even "…" and the suffix fit: the suffix goes (a narrow
        // column's continued name), the text as it fits alone.
        {"no room for its suffix", u"张学友张学友", 35, u"（续）", u"张学…"},
        {"no room for its suffix, whole alone", u"张学友", 30, u"（续）", u"张学友"},
        {"no room even for the ellipsis", u"张学友", 8, u"（续）", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawn(c.text, c.room, c.suffix), c.drawn);
        EXPECT_LE(width, c.room + 1e-9);
    }
}

// A code is drawn whole: smaller where it is wider than its room, at the
// smallest size over as much as it may take, cut only past that. Digits are
// 550 thousandths wide.
TEST_F(SongbookTextSetter, DrawsACellWholeInASmallerSize) {
    struct Case {
        const char* name;
        std::string code;
        double room;
        double most;
        std::string size;  // as the stream sets it
        double width;      // drawn
    };
    const Case cases[] = {
        {"fits", "12345678", 42, 200, "/F1 9 Tf", 39.6},
        {"smaller", "1234567890123", 50, 200, "/F1 6.99 Tf", 49.97},  // 13 digits: 7,150 thousandths
        {"smallest, over more room", std::string(20, '9'), 50, 200, "/F1 6 Tf", 66},
        {"smallest, cut past the most it may take", std::string(80, '9'), 50, 200, "/F1 6 Tf", 197.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextSetter setter(*font);
        PdfContent content;
        const double drawn = setter.drawCellWhole(content, 0, 0, 9, 6, c.code, c.room, c.most);
        EXPECT_NEAR(drawn, c.width, 0.01);
        std::string stream;
        content.finish(stream);
        EXPECT_NE(stream.find(c.size + "\n"), std::string::npos) << stream.substr(0, 40);
    }
}

}  // namespace
}  // namespace karvelo
