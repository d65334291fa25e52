/*
 * Reads a TrueType font, alone or as one face of a collection, to give glyph outlines, advance
 * widths and the glyph for a character. The constructor finds the table directory first, since
 * each table lookup depends on it, then checks the table sizes against the glyph count and keeps
 * what the later queries read. Character lookups walk the cmap subtable chosen there. Reads are
 * bounds-checked, and a fault throws PdfReadError.
 */
#include "truetype_reader.h"

#include <string>

#include "pdf_reader.h"

namespace karvelo::pdfread {
namespace {

[[noreturn]] void fault(const std::string& what) { throw PdfReadError("TrueType: " + what); }

// Big-endian fields, bounds-checked.
std::uint32_t be16(std::string_view bytes, std::size_t at) {
    // The second test catches an offset so large that adding 2 wraps round to a small number.
    if (at + 2 > bytes.size() || at + 2 < at) fault("a field at " + std::to_string(at) + " past the end");
    return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
}
std::uint32_t be32(std::string_view bytes, std::size_t at) { return be16(bytes, at) << 16 | be16(bytes, at + 2); }

std::string_view cut(std::string_view bytes, std::size_t at, std::size_t size, const char* what) {
    // Subtracting only after `at` is known to be in range keeps the check from overflowing, as at
    // + size could.
    if (at > bytes.size() || size > bytes.size() - at) fault(std::string(what) + " past the end of its table");
    return bytes.substr(at, size);
}

}  // namespace

TrueTypeFont::TrueTypeFont(std::string_view bytes, unsigned face) : bytes_(bytes) {
    if (bytes.substr(0, 4) == "ttcf") {
        const std::uint32_t faces = be32(bytes, 8);
        if (face >= faces) fault("no face " + std::to_string(face));
        directory_ = be32(bytes, 12 + 4 * std::size_t{face});
    } else if (face != 0) {
        fault("a single font has face 0 only");
    }
    const std::uint32_t version = be32(bytes, directory_);
    if (version != 0x00010000 && version != 0x74727565) fault("not a TrueType font");
    tables_ = be16(bytes, directory_ + 4);

    const std::string_view maxp = table("maxp");
    glyphs_ = be16(maxp, 4);
    const std::string_view head = table("head");
    if (be32(head, 12) != 0x5F0F3CF5) fault("head's magic number is wrong");
    unitsPerEm_ = be16(head, 18);
    if (unitsPerEm_ == 0) fault("no units per em");
    const std::uint32_t locFormat = be16(head, 50);
    if (locFormat > 1) fault("an unknown loca format");
    longOffsets_ = locFormat == 1;
    loca_ = table("loca");
    glyf_ = table("glyf");
    // loca holds one entry more than there are glyphs, so outline() can read the end of the last
    // one: 10 glyphs with short offsets need 22 bytes.
    if (loca_.size() < (std::size_t{glyphs_} + 1) * (longOffsets_ ? 4 : 2)) fault("loca is shorter than maxp says");
    const std::string_view hhea = table("hhea");
    longMetrics_ = be16(hhea, 34);
    hmtx_ = table("hmtx");
    // The long records take 4 bytes each and the remaining glyphs 2: 3 long records for 5 glyphs
    // need 16 bytes. At least one must exist, or advance() would have no last record to fall back
    // on.
    if (longMetrics_ == 0 || longMetrics_ > glyphs_ ||
        hmtx_.size() < 4 * std::size_t{longMetrics_} + 2 * std::size_t{glyphs_ - longMetrics_})
        fault("hmtx does not fit hhea");

    // A font cut for a PDF may keep no character map.
    const std::string_view cmap = table("cmap");
    if (cmap.empty()) return;
    const std::uint32_t subtables = be16(cmap, 2);
    for (std::uint32_t i = 0; i < subtables; ++i) {
        const std::uint32_t platform = be16(cmap, 4 + 8 * i), encoding = be16(cmap, 6 + 8 * i);
        const std::uint32_t at = be32(cmap, 8 + 8 * i);
        // Only the Windows Unicode subtables are used; if two share a format, the later one
        // replaces the earlier.
        if (platform != 3 || (encoding != 1 && encoding != 10)) continue;
        const std::uint32_t format = be16(cmap, at);
        if (format == 4) cmap4_ = cut(cmap, at, be16(cmap, at + 2), "a format 4 cmap");
        if (format == 12) cmap12_ = cut(cmap, at, be32(cmap, at + 4), "a format 12 cmap");
    }
}

std::string_view TrueTypeFont::table(std::string_view tag) const {
    for (unsigned i = 0; i < tables_; ++i) {
        const std::size_t record = directory_ + 12 + 16 * std::size_t{i};
        if (record + 16 > bytes_.size()) fault("the table directory passes the end");
        if (bytes_.substr(record, 4) != tag) continue;
        // Table offsets count from the start of the file, not from the face's directory.
        const std::uint32_t at = be32(bytes_, record + 8), size = be32(bytes_, record + 12);
        if (at > bytes_.size() || size > bytes_.size() - at) fault("table " + std::string(tag) + " passes the end");
        return bytes_.substr(at, size);
    }
    if (tag == "cmap") return {};
    fault("no table " + std::string(tag));
}

std::string_view TrueTypeFont::outline(unsigned glyph) const {
    if (glyph >= glyphs_) fault("glyph " + std::to_string(glyph) + " of " + std::to_string(glyphs_));
    // Short entries hold half the byte offset, so a stored 50 means byte 100. Equal neighbours
    // give an empty outline.
    const std::size_t from = longOffsets_ ? be32(loca_, 4 * std::size_t{glyph}) : 2 * be16(loca_, 2 * glyph);
    const std::size_t to = longOffsets_ ? be32(loca_, 4 * std::size_t{glyph} + 4) : 2 * be16(loca_, 2 * glyph + 2);
    if (to < from) fault("loca goes back at glyph " + std::to_string(glyph));
    return cut(glyf_, from, to - from, "a glyph's outline");
}

unsigned TrueTypeFont::advance(unsigned glyph) const {
    if (glyph >= glyphs_) fault("glyph " + std::to_string(glyph) + " of " + std::to_string(glyphs_));
    // Glyphs past the long records share the last one's advance: with 3 records, glyph 7 reads
    // record 2, at byte 8.
    return be16(hmtx_, 4 * std::size_t{glyph < longMetrics_ ? glyph : longMetrics_ - 1});
}

unsigned TrueTypeFont::glyphOf(char32_t c) const {
    // A character that format 12 leaves out is not then sought in format 4; glyph 0 means none.
    if (!cmap12_.empty()) return lookUp12(c);
    if (!cmap4_.empty() && c <= 0xFFFF) return lookUp4(c);
    return 0;
}

unsigned TrueTypeFont::lookUp4(char32_t c) const {
    const std::string_view t = cmap4_;
    const std::uint32_t segments = be16(t, 6) / 2;
    // Two bytes of padding follow the end codes: 2 segments put starts at 20, deltas at 24 and
    // ranges at 28.
    const std::size_t ends = 14, starts = ends + 2 * std::size_t{segments} + 2, deltas = starts + 2 * segments,
                      ranges = deltas + 2 * segments;
    for (std::uint32_t s = 0; s < segments; ++s) {
        // Segments are sorted by end code, so the first one ending at or after c is the only
        // candidate.
        if (c > be16(t, ends + 2 * s)) continue;
        const std::uint32_t start = be16(t, starts + 2 * s);
        if (c < start) return 0;
        const std::uint32_t delta = be16(t, deltas + 2 * s), range = be16(t, ranges + 2 * s);
        // The delta works modulo 65536: 0x41 plus 0xFFC3 gives glyph 4.
        if (range == 0) return (c + delta) & 0xFFFF;
        // The range offset counts from its own position in the table: with ranges at 28, segment
        // 0, range 4 and c three past start, the glyph is read at 38.
        const std::uint32_t glyph = be16(t, ranges + 2 * s + range + 2 * (c - start));
        return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
    }
    return 0;
}

unsigned TrueTypeFont::lookUp12(char32_t c) const {
    const std::uint32_t groups = be32(cmap12_, 12);
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::size_t at = 16 + 12 * std::size_t{g};
        const std::uint32_t first = be32(cmap12_, at), last = be32(cmap12_, at + 4);
        if (c < first) return 0;
        // Glyphs run on with the characters: a group from 0x1F600 starting at glyph 200 maps
        // 0x1F603 to 203.
        if (c <= last) return be32(cmap12_, at + 8) + (c - first);
    }
    return 0;
}

}  // namespace karvelo::pdfread
