// A small, strict reader of TrueType fonts (a .ttf, or a face of a .ttc),
// for holding what a PDF embeds against the font it came from: the glyph
// count (maxp), each glyph's outline bytes (loca and glyf), its advance
// (hhea and hmtx), and the character map (cmap: a Windows Unicode subtable
// of format 4 or 12). Every read is bounds-checked; a fault throws
// pdfread::PdfReadError naming it.
#pragma once

#include <cstdint>
#include <string_view>

namespace karvelo::pdfread {

class TrueTypeFont {
public:
    // Reads face `face` of `bytes` (a collection's, or the one of a plain
    // font, face 0), which must outlive this.
    explicit TrueTypeFont(std::string_view bytes, unsigned face = 0);

    unsigned glyphCount() const { return glyphs_; }
    unsigned unitsPerEm() const { return unitsPerEm_; }
    // A glyph's outline as glyf holds it: empty for a glyph without one.
    std::string_view outline(unsigned glyph) const;
    // A glyph's advance, in font units.
    unsigned advance(unsigned glyph) const;
    // The glyph the character map gives `c`; 0 where it gives none.
    unsigned glyphOf(char32_t c) const;

private:
    std::string_view table(std::string_view tag) const;  // empty when the font has none
    unsigned lookUp4(char32_t c) const;
    unsigned lookUp12(char32_t c) const;

    std::string_view bytes_;
    std::size_t directory_ = 0;  // of the face's table directory
    unsigned tables_ = 0;
    unsigned glyphs_ = 0;
    unsigned unitsPerEm_ = 0;
    bool longOffsets_ = false;
    std::string_view loca_, glyf_, hmtx_;
    unsigned longMetrics_ = 0;
    std::string_view cmap4_, cmap12_;  // the subtables used, either may be empty
};

}  // namespace karvelo::pdfread
