#include "core/songbook/songbook_text.h"

#include <algorithm>
#include <cmath>

#include "core/base/text_codec.h"
#include "core/formats/pdf/pdf_content.h"
#include "core/songbook/text_key.h"

namespace karvelo {
namespace {

// Control characters are drawn as spaces.
char32_t drawn(char32_t c) { return c < 0x20 || c == 0x7F ? U' ' : c; }

bool blank(char32_t c) { return c <= 0x20 || c == 0x7F || c == 0x3000; }

void trimEnd(std::u16string& text) {
    std::size_t end = text.size();
    while (end > 0 && blank(text[end - 1])) --end;
    text.resize(end);
}

}  // namespace

std::string_view withoutLeadingBlanks(std::string_view gbk) {
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto byte = static_cast<unsigned char>(gbk[i]);
        if (byte <= 0x20 || byte == 0x7F) {
            ++i;
        } else if (byte == 0xA1 && i + 1 < gbk.size() && static_cast<unsigned char>(gbk[i + 1]) == 0xA1) {
            i += 2;  // the ideographic space
        } else {
            break;
        }
    }
    return gbk.substr(i);
}

void decodeCell(std::string_view gbk, std::u16string& out) {
    // Bounded first, then the blanks skipped: a cell that begins with
    // kMostBytesShown blanks shows nothing, as the order reads nothing there.
    decodeGbkInto(withoutLeadingBlanks(gbkPrefix(gbk, kMostBytesShown)), out);
    trimEnd(out);
}

std::u16string decodeHeading(std::string_view utf8) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + std::min(utf8.size(), kMostBytesShown);
    const bool bounded = utf8.size() > kMostBytesShown;
    while (p < end) {
        const Utf8Sequence sequence = decodeUtf8Sequence(p, end);
        if (sequence.cutShort && bounded) break;  // a character the bound cuts, not one the text ends inside
        const char32_t c = sequence.length == 0 ? U'\uFFFD' : sequence.value;
        p += sequence.length == 0 ? sequence.bytesSeen : sequence.length;
        if (out.empty() && blank(c)) continue;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    trimEnd(out);
    return out;
}

bool hasText(std::string_view gbk) {
    if (gbk.empty()) return false;
    const auto first = static_cast<unsigned char>(gbk[0]);
    if (first > 0x20 && first != 0x7F && first != 0xA1) return true;  // most cells: no need to decode
    std::u16string text;
    decodeCell(gbk, text);
    return !text.empty();
}

double TextSetter::draw(PdfContent& content, double x, double y, double size, std::u16string_view text, double room,
                        Align align, std::u16string_view suffix) {
    fit(text, suffix, std::lround(room * 1000 / size));
    return place(content, x, y, size, align);
}

double TextSetter::place(PdfContent& content, double x, double y, double size, Align align) {
    if (ids_.empty()) return 0;
    for (std::size_t i = 0; i < ids_.size(); ++i) font_.use(ids_[i], laid_[i].c);
    const double width = static_cast<double>(laidWidth_) * size / 1000;
    if (align == Align::Right) x -= width;
    if (align == Align::Centre) x -= width / 2;
    content.text(x, y, size, ids_);
    return width;
}

double TextSetter::drawCell(PdfContent& content, double x, double y, double size, std::string_view gbk, double room,
                            std::u16string_view ifEmpty) {
    decodeCell(gbk, decoded_);
    return draw(content, x, y, size, decoded_.empty() ? ifEmpty : std::u16string_view(decoded_), room);
}

double TextSetter::drawCellWhole(PdfContent& content, double x, double y, double size, double smallest,
                                 std::string_view gbk, double room, double most) {
    decodeCell(gbk, decoded_);
    if (!fit(decoded_, {}, std::lround(room * 1000 / size))) {
        // Wider than its room: the size that fits, in hundredths of a point
        // as the page gives it, rounded down.
        const double whole = width(decoded_, size);
        size = std::max(smallest, std::floor(size * room / whole * 100) / 100);
        fit(decoded_, {}, std::lround(std::max(room, most) * 1000 / size));
    }
    return place(content, x, y, size, Align::Left);
}

double TextSetter::width(std::u16string_view text, double size) {
    long width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) width += font_.glyph(drawn(characterAt(text, i))).width;
    return static_cast<double>(width) * size / 1000;
}

double TextSetter::cellWidth(std::string_view gbk, double size) {
    decodeCell(gbk, decoded_);
    return width(decoded_, size);
}

long TextSetter::lay(std::u16string_view text, long limit) {
    long width = 0;
    for (std::size_t i = 0; i < text.size() && width <= limit; ++i) {
        const char32_t c = drawn(characterAt(text, i));
        const PdfGlyph glyph = font_.glyph(c);
        ids_.push_back(glyph.id);
        laid_.push_back({glyph.width, c});
        width += glyph.width;
    }
    return width;
}

bool TextSetter::fit(std::u16string_view text, std::u16string_view suffix, long limit) {
    ids_.clear();
    laid_.clear();
    // The text only as far as it could fit: what passes the room is cut anyway.
    const long textWidth = lay(text, limit);
    const std::size_t textGlyphs = laid_.size();
    const long suffixWidth = lay(suffix, 0x7FFFFFFF);
    laidWidth_ = textWidth + suffixWidth;
    if (laidWidth_ <= limit || textGlyphs == 0) return true;
    // Too wide: the text's glyphs from the end give way to "…" before the suffix.
    const PdfGlyph ellipsis = font_.glyph(U'…');
    // A room too small for "…" and the suffix (a narrow column's name
    // "…（续）") keeps the text alone, cut to it, rather than pass it.
    if (!suffix.empty() && ellipsis.width + suffixWidth > limit) return fit(text, {}, limit);
    // Nor "…" alone (a narrow column's singer at 12 pt): nothing, rather
    // than a mark past the room's end.
    if (ellipsis.width > limit) {
        ids_.clear();
        laid_.clear();
        laidWidth_ = 0;
        return false;
    }
    std::size_t kept = 0;
    long keptWidth = 0;
    while (kept < textGlyphs && keptWidth + laid_[kept].width + ellipsis.width + suffixWidth <= limit)
        keptWidth += laid_[kept++].width;
    ids_[kept] = ellipsis.id;
    laid_[kept] = {ellipsis.width, U'…'};
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(kept + 1),
               ids_.begin() + static_cast<std::ptrdiff_t>(textGlyphs));
    laid_.erase(laid_.begin() + static_cast<std::ptrdiff_t>(kept + 1),
                laid_.begin() + static_cast<std::ptrdiff_t>(textGlyphs));
    laidWidth_ = keptWidth + ellipsis.width + suffixWidth;
    return false;
}

}  // namespace karvelo
