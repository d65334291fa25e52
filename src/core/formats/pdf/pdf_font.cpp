// The font through HarfBuzz: its character map and advances for the layout,
// its subsetter for the embedded program. Glyph numbers are kept in the
// subset (the glyphs left out become empty), so a page's CIDs need no map.
#include "core/formats/pdf/pdf_font.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/base/file_io.h"
#include "core/formats/pdf/pdf_file.h"
#include "core/formats/pdf/pdf_libraries.h"
#include "core/formats/pdf/pdf_syntax.h"

namespace karvelo {

namespace {

// Each HarfBuzz object with its one owner, released however the owner's
// scope is left (a failure returned, memory running out). An object exists
// only once the libraries are loaded.
template <typename T, void (*pdf::Libraries::*destroy)(T*)>
struct HarfBuzzRelease {
    void operator()(T* object) const { (pdf::libraries()->*destroy)(object); }
};
template <typename T, void (*pdf::Libraries::*destroy)(T*)>
using HarfBuzzHandle = std::unique_ptr<T, HarfBuzzRelease<T, destroy>>;
using Blob = HarfBuzzHandle<hb_blob_t, &pdf::Libraries::hb_blob_destroy>;
using Face = HarfBuzzHandle<hb_face_t, &pdf::Libraries::hb_face_destroy>;
using Font = HarfBuzzHandle<hb_font_t, &pdf::Libraries::hb_font_destroy>;
using SubsetInput = HarfBuzzHandle<hb_subset_input_t, &pdf::Libraries::hb_subset_input_destroy>;

// The bytes pass through unsigned char so that a high bit does not spread as a sign; only the
// final cast makes the value signed. FF 38 gives 0xFF38, which is -200.
std::int16_t signedBigEndian16(const char* at) {
    return static_cast<std::int16_t>((static_cast<unsigned char>(at[0]) << 8) | static_cast<unsigned char>(at[1]));
}

// Writes exactly four digits, highest first, so 0x41 gives "0041"; bits above the lowest 16 are
// dropped.
void appendHex4(std::string& out, std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// A character as the UTF-16 hex digits a ToUnicode map gives.
void appendUnicodeHex(std::string& out, char32_t c) {
    // Characters above the Basic Multilingual Plane become a surrogate pair: U+1F600 less 0x10000
    // is 0xF600, whose upper bits give D83D and lower ten bits DE00.
    if (c >= 0x10000) {
        appendHex4(out, 0xD800 + ((c - 0x10000) >> 10));
        appendHex4(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        appendHex4(out, c);
    }
}

}  // namespace

// Declared in the order they depend on each other: the font on the face on
// the blob on the mapped file, released the other way round.
struct PdfFont::HarfBuzz {
    const pdf::Libraries* lib = nullptr;
    MappedFile file;
    Blob blob;
    Face face;
    Font font;
};

PdfFont::PdfFont() : hb_(std::make_unique<HarfBuzz>()), cache_(kCached, kUnknown) {}
PdfFont::~PdfFont() = default;

Outcome PdfFont::open(const std::string& path, std::unique_ptr<PdfFont>& font) {
    std::unique_ptr<PdfFont> made(new PdfFont());
    HarfBuzz& hb = *made->hb_;
    std::string why;
    hb.lib = pdf::libraries(&why);
    if (!hb.lib) return Failure{FailureKind::CannotRead, path, why};
    const pdf::Libraries& lib = *hb.lib;
    if (!hb.file.open(path)) return hb.file.failure();
    const std::string_view bytes = hb.file.bytes();
    if (bytes.size() > 0x7FFFFFFF) return Failure{FailureKind::CannotRead, path, "文件太大，不是字体文件"};
    hb.blob.reset(lib.hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr));
    hb.face.reset(lib.hb_face_create(hb.blob.get(), 0));
    if (lib.hb_face_get_glyph_count(hb.face.get()) == 0)
        return Failure{FailureKind::CannotRead, path, "文件不是含有字形的字体"};
    hb.font.reset(lib.hb_font_create(hb.face.get()));
    made->upem_ = std::max(1u, lib.hb_face_get_upem(hb.face.get()));

    char name[128];
    unsigned length = sizeof name;
    lib.hb_ot_name_get_utf8(hb.face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name);
    for (unsigned i = 0; i < length; ++i)  // a PDF name without characters that need escaping
        if (name[i] > ' ' && name[i] < 0x7F && !std::strchr("()<>[]{}/%#", name[i])) made->name_ += name[i];
    if (made->name_.empty()) made->name_ = "Font";

    const auto thousandths = [&made](long units) { return static_cast<int>(units * 1000 / long(made->upem_)); };
    hb_font_extents_t extents{};
    if (lib.hb_font_get_h_extents(hb.font.get(), &extents)) {
        made->ascent_ = thousandths(extents.ascender);
        made->descent_ = thousandths(extents.descender);
    }
    const Blob head(lib.hb_face_reference_table(hb.face.get(), HB_TAG('h', 'e', 'a', 'd')));
    unsigned headLength = 0;
    const char* headBytes = lib.hb_blob_get_data(head.get(), &headLength);
    if (headLength >= 44)
        for (int i = 0; i < 4; ++i) made->box_[i] = thousandths(signedBigEndian16(headBytes + 36 + 2 * i));
    font = std::move(made);
    return {};
}

PdfGlyph PdfFont::lookUp(char32_t c) {
    const pdf::Libraries& lib = *hb_->lib;
    hb_codepoint_t id = 0;
    PdfGlyph glyph;
    if (lib.hb_font_get_nominal_glyph(hb_->font.get(), c, &id) && id <= 0xFFFF)
        glyph.id = static_cast<std::uint16_t>(id);
    const long advance = lib.hb_font_get_glyph_h_advance(hb_->font.get(), glyph.id);
    glyph.width = static_cast<std::uint16_t>(std::clamp(advance * 1000 / long(upem_), 0L, 0xFFFFL));
    if (c < kCached) cache_[c] = std::uint32_t{glyph.id} << 16 | glyph.width;
    return glyph;
}

// Six capitals that tell this subset from another of the same font, as PDF
// asks of a subset font's name: made from the glyphs it holds.
std::string PdfFont::subsetTag() const {
    // Glyphs are taken in rising number, not in order of use, so the same set gives the same tag.
    std::uint32_t hash = 2166136261u;
    for (std::size_t g = 0; g < used_.size(); ++g)
        if (used_[g] != 0) hash = (hash ^ static_cast<std::uint32_t>(g)) * 16777619u;
    std::string tag;
    // Base 26 digits, lowest first: a hash of 27 would give "BBAAAA".
    for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
    return tag;
}

// The font program cut to the glyphs used; empty when the subsetter fails.
std::string PdfFont::subsetProgram() const {
    const pdf::Libraries& lib = *hb_->lib;
    const SubsetInput input(lib.hb_subset_input_create_or_fail());
    if (!input) return {};
    hb_set_t* glyphs = lib.hb_subset_input_glyph_set(input.get());  // the input's own
    for (std::size_t g = 0; g < used_.size(); ++g)
        if (used_[g] != 0) lib.hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
    lib.hb_set_clear(lib.hb_subset_input_unicode_set(input.get()));
    // A PDF reader draws glyphs by number, at print sizes: the outlines and
    // metrics only, no layout tables, character map, names or hinting. Glyph
    // 0 keeps its outline (the font's missing-glyph box, drawn for what the
    // font lacks), which the subsetter otherwise empties.
    lib.hb_subset_input_set_flags(
        input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_set_t* dropped = lib.hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                               HB_TAG('c', 'm', 'a', 'p'), HB_TAG('n', 'a', 'm', 'e'), HB_TAG('p', 'o', 's', 't'),
                               HB_TAG('k', 'e', 'r', 'n'), HB_TAG('g', 'a', 's', 'p'), HB_TAG('h', 'd', 'm', 'x'),
                               HB_TAG('V', 'D', 'M', 'X'), HB_TAG('L', 'T', 'S', 'H')})
        lib.hb_set_add(dropped, tag);
    const Face subset(lib.hb_subset_or_fail(hb_->face.get(), input.get()));
    if (!subset) return {};
    const Blob blob(lib.hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char* bytes = lib.hb_blob_get_data(blob.get(), &length);
    return std::string(bytes, length);
}

// The widths of the glyphs used: runs of consecutive glyphs, "first [w w ...]".
std::string PdfFont::widthArray() const {
    const pdf::Libraries& lib = *hb_->lib;
    std::string widths = "[";
    for (std::size_t g = 0; g < used_.size();) {
        if (used_[g] == 0) {
            ++g;
            continue;
        }
        widths += std::to_string(g) + " [";
        for (; g < used_.size() && used_[g] != 0; ++g) {
            widths += std::to_string(lib.hb_font_get_glyph_h_advance(hb_->font.get(), static_cast<hb_codepoint_t>(g)) *
                                     1000 / long(upem_));
            widths += ' ';
        }
        widths.back() = ']';
        widths += '\n';
    }
    return widths + ']';
}

// The ToUnicode map: each glyph used as the character it copies as, at most
// 100 entries a block as CMaps allow.
std::string PdfFont::toUnicodeMap() const {
    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::size_t> mapped;
    // Starts at 1: glyph 0 is in the subset but stands for no particular character, so it gets no
    // entry.
    for (std::size_t g = 1; g < used_.size(); ++g)
        if (used_[g] != 0) mapped.push_back(g);
    // 250 glyphs make blocks of 100, 100 and 50; with none there is no block at all.
    for (std::size_t start = 0; start < mapped.size(); start += 100) {
        const std::size_t end = std::min(mapped.size(), start + 100);
        map += std::to_string(end - start) + " beginbfchar\n";
        for (std::size_t i = start; i < end; ++i) {
            map += '<';
            appendHex4(map, static_cast<std::uint32_t>(mapped[i]));
            map += "> <";
            // Glyph 36 used for "A" gives the line "<0024> <0041>".
            appendUnicodeHex(map, used_[mapped[i]]);
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

Outcome PdfFont::writeObjects(PdfFile& file, int type0, const std::string& path) {
    use(0, 0xFFFD);  // every font program keeps glyph 0
    const std::string program = subsetProgram();
    if (program.empty()) return Failure{FailureKind::InternalError, path, "字体子集化失败"};

    const int cidFont = file.reserve();
    const int descriptor = file.reserve();
    const int fontFile = file.reserve();
    const int toUnicode = file.reserve();
    const std::string baseFont = subsetTag() + "+" + name_;
    const auto ref = [](int n) {
        std::string reference;
        appendPdfReference(reference, n);
        return reference;
    };
    file.object(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseFont +
                           " /Encoding /Identity-H /DescendantFonts [" + ref(cidFont) + "] /ToUnicode " +
                           ref(toUnicode) + " >>");
    file.object(cidFont,
                "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + baseFont +
                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                    ref(descriptor) + " /CIDToGIDMap /Identity /DW 1000 /W " + widthArray() + " >>");
    file.object(descriptor, "<< /Type /FontDescriptor /FontName /" + baseFont + " /Flags 4 /FontBBox [" +
                                std::to_string(box_[0]) + ' ' + std::to_string(box_[1]) + ' ' +
                                std::to_string(box_[2]) + ' ' + std::to_string(box_[3]) + "] /ItalicAngle 0 /Ascent " +
                                std::to_string(ascent_) + " /Descent " + std::to_string(descent_) + " /CapHeight " +
                                std::to_string(ascent_) + " /StemV 80 /FontFile2 " + ref(fontFile) + " >>");
    file.stream(fontFile, "/Length1 " + std::to_string(program.size()), program);
    file.stream(toUnicode, {}, toUnicodeMap());
    return {};
}

}  // namespace karvelo
