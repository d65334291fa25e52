// A TrueType font (a .ttf, or the first face of a .ttc) as a PDF writer uses
// it: each character's glyph and width, the glyphs a document has used, and
// at the end the font's objects: a Type0 font with Identity-H encoding over a
// CIDFontType2 whose CIDs are the font's glyph numbers, its widths, a
// ToUnicode map (so readers search and copy the text) and the font program
// cut by HarfBuzz's subsetter to the glyphs used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"

namespace karvelo {

class PdfFile;

struct PdfGlyph {
    std::uint16_t id = 0;     // 0: the font has no glyph for the character
    std::uint16_t width = 0;  // advance in thousandths of the font size
};

class PdfFont {
public:
    // Reads the font file; a file that cannot be read, or is not a font
    // HarfBuzz reads with glyphs, is a failure naming the file.
    static Outcome open(const std::string& path, std::unique_ptr<PdfFont>& font);
    ~PdfFont();
    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;

    // The glyph of character c; glyphs of the Basic Multilingual Plane are
    // looked up once.
    PdfGlyph glyph(char32_t c) {
        if (c < kCached) {
            const std::uint32_t known = cache_[c];
            if (known != kUnknown) return {static_cast<std::uint16_t>(known >> 16), static_cast<std::uint16_t>(known)};
        }
        return lookUp(c);
    }
    // Looks up every glyph of the Basic Multilingual Plane at once, as
    // glyph() would one by one (a few milliseconds, best spent on another
    // thread than the one that lays out text).
    void lookUpAll() {
        for (char32_t c = 0; c < kCached; ++c)
            if (cache_[c] == kUnknown) lookUp(c);
    }
    // Records that the document draws `glyph` for character c; the first
    // character recorded for a glyph is the one it copies as.
    void use(std::uint16_t glyph, char32_t c) {
        if (glyph >= used_.size()) used_.resize(glyph + std::size_t{1}, 0);
        if (used_[glyph] == 0) used_[glyph] = c == 0 ? 0xFFFD : c;
    }

    // Forgets the glyphs recorded: the next document starts afresh.
    void forgetUses() { used_.clear(); }

    // Writes the font's objects, `type0` being the number pages refer to.
    // Fails when the subsetter fails.
    Outcome writeObjects(PdfFile& file, int type0, const std::string& path);

    // The font's PostScript name, as the font gives it.
    const std::string& name() const { return name_; }
    // Ascender and descender (negative), thousandths of the size.
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }

private:
    static constexpr char32_t kCached = 0x10000;
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFF;
    struct HarfBuzz;

    PdfFont();
    PdfGlyph lookUp(char32_t c);
    std::string subsetTag() const;
    std::string subsetProgram() const;
    std::string widthArray() const;
    std::string toUnicodeMap() const;

    std::unique_ptr<HarfBuzz> hb_;
    std::vector<std::uint32_t> cache_;  // glyph << 16 | width
    std::vector<char32_t> used_;        // by glyph: the character it copies as, 0 when unused
    std::string name_;
    unsigned upem_ = 1000;
    int ascent_ = 800;
    int descent_ = -200;
    int box_[4] = {0, -200, 1000, 800};
};

}  // namespace karvelo
