// Text as the songbook sets it: the song list's cells (code page 936) and the
// book's headings (UTF-8, as the order gives them) decoded into UTF-16 each
// in one step, only as far as a line can show, blanks at either end left
// out; then laid into the font's glyphs in a room of so many points, cut
// with "…" where it would pass it, and drawn aligned into a page's content
// (text, not pictures of it: the glyphs used are recorded for the font's
// subset and its ToUnicode map).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/pdf/pdf_font.h"

namespace karvelo {

class PdfContent;

// No line holds more characters than a cell's first bytes give: the widest
// room (a page's width) takes some 140 of the narrowest at the smallest
// size. Nothing beyond them is decoded or copied, whatever a cell holds.
inline constexpr std::size_t kMostBytesShown = 1024;

// A cell's text (code page 936), as far as a line can show it, without the
// blanks at its ends (spaces, tabs and other control characters, the
// ideographic space).
void decodeCell(std::string_view gbk, std::u16string& out);
// A heading (UTF-8) likewise.
std::u16string decodeHeading(std::string_view utf8);
// The bytes (code page 936) from the first that is not a blank: a lead byte
// of code page 936 is never one of ASCII's, so the characters stay whole.
std::string_view withoutLeadingBlanks(std::string_view gbk);
// Whether a cell holds anything but blanks.
bool hasText(std::string_view gbk);

enum class Align { Left, Right, Centre };

class TextSetter {
public:
    explicit TextSetter(PdfFont& font) : font_(font) {}

    // Draws `text`, then `suffix`, into `content` at baseline y, in `room`
    // points: where both do not fit, the text is cut with "…" and the suffix
    // kept whole; where not even "…" and the suffix fit, the suffix is left
    // out, and where not even "…" fits, nothing is drawn: nothing passes the
    // room. Aligned on x as asked; returns the width drawn.
    double draw(PdfContent& content, double x, double y, double size, std::u16string_view text, double room,
                Align align = Align::Left, std::u16string_view suffix = {});
    // A cell of the song list; `ifEmpty` stands in for a cell without text.
    double drawCell(PdfContent& content, double x, double y, double size, std::string_view gbk, double room,
                    std::u16string_view ifEmpty = {});
    // A cell drawn whole: in `size` where it fits `room`, else in the size
    // that fits it, but not below `smallest`; at `smallest` it takes up to
    // `most` points, and only past that is it cut with "…". Returns the width
    // drawn.
    double drawCellWhole(PdfContent& content, double x, double y, double size, double smallest, std::string_view gbk,
                         double room, double most);
    // The width of `text` in `size` points, whole.
    double width(std::u16string_view text, double size);
    // The width of a cell's text, whole (as far as a line shows it).
    double cellWidth(std::string_view gbk, double size);

private:
    // A glyph laid (its id in ids_, at the same place).
    struct Laid {
        std::uint16_t width;  // thousandths of the size
        char32_t c;           // what the glyph copies as
    };

    // Lays text and suffix into laid_ as draw() says, in `limit`
    // thousandths of the size; false where the text had to be cut.
    bool fit(std::u16string_view text, std::u16string_view suffix, long limit);
    // Lays text into laid_, until its width passes `limit`; its width.
    long lay(std::u16string_view text, long limit);
    // Draws what is laid; its width.
    double place(PdfContent& content, double x, double y, double size, Align align);

    PdfFont& font_;
    std::vector<std::uint16_t> ids_;
    std::vector<Laid> laid_;
    long laidWidth_ = 0;  // thousandths of the size
    std::u16string decoded_;
};

}  // namespace karvelo
