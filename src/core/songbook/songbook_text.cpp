#include "core/songbook/songbook_text.h"

#include <cmath>

#include "core/base/text_codec.h"
#include "core/formats/pdf/pdf_content.h"

namespace karvelo {

void decodeCell(std::string_view gbk, std::u16string& out) { decodeGbkInto(gbk.substr(0, kMostBytesShown), out); }

std::u16string bookText(std::string_view utf8) { return decodeGbk(gbkFromUtf8(utf8)); }

double TextSetter::draw(PdfContent& content, double x, double y, double size, std::u16string_view text, double room,
                        Align align) {
    const double width = fit(text, size, room);
    if (glyphs_.empty()) return 0;
    if (align == Align::Right) x -= width;
    if (align == Align::Centre) x -= width / 2;
    for (std::size_t i = 0; i < glyphs_.size(); ++i) font_.use(glyphs_[i], characters_[i]);
    content.text(x, y, size, glyphs_);
    return width;
}

double TextSetter::drawCell(PdfContent& content, double x, double y, double size, std::string_view gbk, double room,
                            Align align) {
    decodeCell(gbk, decoded_);
    return draw(content, x, y, size, decoded_, room, align);
}

double TextSetter::fit(std::u16string_view text, double size, double room) {
    glyphs_.clear();
    characters_.clear();
    const long limit = std::lround(room * 1000 / size);
    long width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = characterAt(text, i);
        if (c < 0x20 || c == 0x7F) c = ' ';
        const PdfGlyph glyph = font_.glyph(c);
        if (width + glyph.width > limit) {
            const PdfGlyph ellipsis = font_.glyph(U'…');
            while (!glyphs_.empty() && width + ellipsis.width > limit) {
                width -= font_.glyph(characters_.back()).width;
                glyphs_.pop_back();
                characters_.pop_back();
            }
            glyphs_.push_back(ellipsis.id);
            characters_.push_back(U'…');
            width += ellipsis.width;
            break;
        }
        glyphs_.push_back(glyph.id);
        characters_.push_back(c);
        width += glyph.width;
    }
    return static_cast<double>(width) * size / 1000;
}

}  // namespace karvelo
