#include "core/formats/pdf/pdf_content.h"

#include "core/formats/pdf/pdf_syntax.h"

namespace karvelo {
namespace pdf {
namespace {

// A space before a number or an operator where the stream's last byte would
// otherwise run into it: after anything but white space or an opening
// delimiter. What starts with a delimiter itself (a string, an array, a
// name) needs none.
bool needsSpace(const std::string& out) {
    if (out.empty()) return false;
    switch (out.back()) {
        case ' ':
        case '\n':
        case '\r':
        case '(':
        case '[':
        case '<':
            return false;
        default:
            return true;
    }
}

void separate(std::string& out) {
    if (needsSpace(out)) out += ' ';
}

void number(std::string& out, double value) {
    separate(out);
    appendPdfNumber(out, value);
}

void op(std::string& out, std::string_view name) {
    separate(out);
    out += name;
}

// Td and Tj put at `at` rather than appended: nearly every line of a page is
// the two of them, written at once (PdfContent::text).
constexpr std::size_t kMoveTextRoom = 2 * kPdfNumberRoom + 6;
char* putMoveText(char* at, bool space, long long dx, long long dy) {  // hundredths
    if (space) *at++ = ' ';
    at = putPdfHundredths(at, dx);
    *at++ = ' ';
    at = putPdfHundredths(at, dy);
    *at++ = ' ';
    *at++ = 'T';
    *at++ = 'd';
    return at;
}

// Room for n glyphs: each byte escaped, the brackets, the operator.
constexpr std::size_t glyphsRoom(std::size_t n) { return 4 * n + 4; }
char* putGlyphs(char* at, std::span<const std::uint16_t> glyphs) {
    *at++ = '(';
    for (const std::uint16_t glyph : glyphs) {
        at = putPdfStringByte(at, static_cast<unsigned char>(glyph >> 8));
        at = putPdfStringByte(at, static_cast<unsigned char>(glyph & 0xFF));
    }
    *at++ = ')';
    *at++ = 'T';
    *at++ = 'j';
    return at;
}

}  // namespace

void lineWidth(std::string& out, double width) {
    number(out, width);
    op(out, "w");
}

void dash(std::string& out, std::span<const double> pattern, double phase) {
    out += '[';
    for (const double length : pattern) number(out, length);
    out += ']';
    number(out, phase);
    op(out, "d");
}

void strokeGray(std::string& out, double level) {
    number(out, level);
    op(out, "G");
}

void fillGray(std::string& out, double level) {
    number(out, level);
    op(out, "g");
}

void moveTo(std::string& out, double x, double y) {
    number(out, x);
    number(out, y);
    op(out, "m");
}

void lineTo(std::string& out, double x, double y) {
    number(out, x);
    number(out, y);
    op(out, "l");
}

void rectangle(std::string& out, double x, double y, double width, double height) {
    number(out, x);
    number(out, y);
    number(out, width);
    number(out, height);
    op(out, "re");
}

void stroke(std::string& out) { op(out, "S"); }

void fill(std::string& out) { op(out, "f"); }

void beginText(std::string& out) { op(out, "BT"); }

void endText(std::string& out) { op(out, "ET"); }

void font(std::string& out, std::string_view resource, double size) {
    out += '/';
    out += resource;
    number(out, size);
    op(out, "Tf");
}

void moveText(std::string& out, double dx, double dy) {
    char text[kMoveTextRoom];
    out.append(text, static_cast<std::size_t>(putMoveText(text, needsSpace(out), pdfHundredths(dx), pdfHundredths(dy)) -
                                              text));
}

void showGlyphs(std::string& out, std::span<const std::uint16_t> glyphs) {
    const std::size_t start = out.size();
    out.resize(start + glyphsRoom(glyphs.size()));
    out.resize(static_cast<std::size_t>(putGlyphs(out.data() + start, glyphs) - out.data()));
}

void endLine(std::string& out) { out += '\n'; }

}  // namespace pdf

void PdfContent::text(double x, double y, double size, std::span<const std::uint16_t> glyphs) {
    if (size != size_) {
        pdf::font(text_, kPdfFontResource, size);
        pdf::endLine(text_);
        size_ = size;
    }
    // Moves relative to the last text's start, in hundredths of a point so
    // that no rounding adds up over a page.
    const long long toX = pdfHundredths(x), toY = pdfHundredths(y);
    const long long dx = toX - penX_, dy = toY - penY_;
    penX_ = toX;
    penY_ = toY;
    // A line's text, as nearly all are, at once; a longer one operator by operator.
    constexpr std::size_t kShort = 48;
    if (glyphs.size() <= kShort) {
        char line[pdf::kMoveTextRoom + pdf::glyphsRoom(kShort) + 1];
        char* at = pdf::putMoveText(line, pdf::needsSpace(text_), dx, dy);
        at = pdf::putGlyphs(at, glyphs);
        *at++ = '\n';
        text_.append(line, static_cast<std::size_t>(at - line));
        return;
    }
    pdf::moveText(text_, static_cast<double>(dx) / 100, static_cast<double>(dy) / 100);
    pdf::showGlyphs(text_, glyphs);
    pdf::endLine(text_);
}

void PdfContent::rule(double x1, double x2, double y, double width, bool dotted) {
    if (x2 <= x1) return;
    static constexpr double kDots[] = {0.8, 2.2};
    pdf::dash(graphics_, dotted ? std::span<const double>(kDots) : std::span<const double>(), 0);
    pdf::lineWidth(graphics_, width);
    pdf::moveTo(graphics_, x1, y);
    pdf::lineTo(graphics_, x2, y);
    pdf::stroke(graphics_);
    pdf::endLine(graphics_);
}

void PdfContent::band(double x, double y, double width, double height, double level) {
    pdf::fillGray(graphics_, level);
    pdf::rectangle(graphics_, x, y, width, height);
    pdf::fill(graphics_);
    pdf::endLine(graphics_);
}

void PdfContent::finish(std::string& stream) {
    // Rules in grey, text in black.
    stream.clear();
    pdf::strokeGray(stream, 0.4);
    pdf::endLine(stream);
    stream += graphics_;
    pdf::fillGray(stream, 0);
    pdf::beginText(stream);
    pdf::endLine(stream);
    stream += text_;
    pdf::endText(stream);
    pdf::endLine(stream);
    graphics_.clear();
    text_.clear();
    size_ = 0;
    penX_ = penY_ = 0;
}

}  // namespace karvelo
