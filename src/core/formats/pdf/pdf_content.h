// A page's content stream (PDF 1.7, 8 and 9): the operators that draw text
// in the document's one font and straight lines, one small writer each, each
// appending its operands and operator to the stream it is given, so that a
// test can check one operator's bytes. A writer puts a space before what it
// writes only where PDF needs one: between two numbers or a number and an
// operator, not after white space or before a delimiter.
//
// PdfContent builds one page's stream from them: lines first, text over them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace karvelo {

// The name the pages' resources give the document's one font.
inline constexpr std::string_view kPdfFontResource = "F1";

namespace pdf {

// --- General graphics state (8.4) ---
// w: the line width, in points.
void lineWidth(std::string& out, double width);
// d: the dash pattern, dashes and gaps in points; empty for a solid line.
void dash(std::string& out, std::span<const double> pattern, double phase);

// --- Colour (8.6) ---
// G: the stroking colour, a grey level from 0 (black) to 1 (white).
void strokeGray(std::string& out, double level);
// g: the filling colour, a grey level.
void fillGray(std::string& out, double level);

// --- Path construction and painting (8.5) ---
// m: a new path from (x, y).
void moveTo(std::string& out, double x, double y);
// l: a straight line from the path's current point to (x, y).
void lineTo(std::string& out, double x, double y);
// re: a rectangle from its lower left corner (x, y), `width` wide and `height` high.
void rectangle(std::string& out, double x, double y, double width, double height);
// S: strokes the path.
void stroke(std::string& out);
// f: fills the path.
void fill(std::string& out);

// --- Text objects, state and positioning (9.3, 9.4) ---
// BT: begins a text object.
void beginText(std::string& out);
// ET: ends it.
void endText(std::string& out);
// Tf: the font, by its resource name, and its size in points.
void font(std::string& out, std::string_view resource, double size);
// Td: the next text starts (dx, dy) from where the last one started.
void moveText(std::string& out, double dx, double dy);

// --- Text showing (9.4.3) ---
// Tj: shows glyphs of a font with Identity-H encoding, two bytes each.
void showGlyphs(std::string& out, std::span<const std::uint16_t> glyphs);

// A line end between steps, which readers of the stream find easier to read.
void endLine(std::string& out);

}  // namespace pdf

// One page's content: text in the document's one font, and rules and bands,
// drawn under the text; then the stream, and the builder ready for the next
// page.
class PdfContent {
public:
    // Glyphs at baseline (x, y), in `size` points.
    void text(double x, double y, double size, std::span<const std::uint16_t> glyphs);
    // A rule from (x1, y) to (x2, y), `width` thick, grey; dotted for a
    // contents line's leader. Nothing where x2 <= x1.
    void rule(double x1, double x2, double y, double width, bool dotted = false);
    // A band of grey under the text: the rectangle from (x, y), `width` wide
    // and `height` high, filled with grey `level`.
    void band(double x, double y, double width, double height, double level);
    // The page's stream into `stream` (its room reused), and a fresh page.
    void finish(std::string& stream);

private:
    std::string graphics_;
    std::string text_;
    double size_ = 0;
    long long penX_ = 0;  // where the last text started, in hundredths of a point
    long long penY_ = 0;
};

}  // namespace karvelo
