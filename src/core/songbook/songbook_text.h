// Text as the songbook sets it: the song list's cells and the book's own
// words decoded into UTF-16, then laid into the font's glyphs in a room of
// so many points, cut with "…" where it would pass it, and drawn aligned
// into a page's content (text, not pictures of it: the glyphs used are
// recorded for the font's subset and its ToUnicode map).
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
// room (a column) takes some 140 of the narrowest.
inline constexpr std::size_t kMostBytesShown = 1024;

// A cell's text (code page 936), as far as a line can show it.
void decodeCell(std::string_view gbk, std::u16string& out);
// The book's own words (UTF-8).
std::u16string bookText(std::string_view utf8);

enum class Align { Left, Right, Centre };

class TextSetter {
public:
    explicit TextSetter(PdfFont& font) : font_(font) {}

    // Draws `text` into `content` at baseline y, cut with "…" to `room`
    // points, aligned on x as asked. Returns the width drawn.
    double draw(PdfContent& content, double x, double y, double size, std::u16string_view text, double room,
                Align align = Align::Left);
    // The same for a cell of the song list.
    double drawCell(PdfContent& content, double x, double y, double size, std::string_view gbk, double room,
                    Align align = Align::Left);

private:
    // Lays text into glyphs_, cut with "…" where it passes `room`; its width.
    double fit(std::u16string_view text, double size, double room);

    PdfFont& font_;
    std::vector<std::uint16_t> glyphs_;
    std::vector<char32_t> characters_;  // what each glyph copies as
    std::u16string decoded_;
};

}  // namespace karvelo
