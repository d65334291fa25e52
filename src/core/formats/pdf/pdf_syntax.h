// How a PDF file spells its values (PDF 1.7, 7.3): integers, real numbers,
// literal strings, text strings and references to objects. The one place
// that knows them; the file's structure (pdf_file.h), the content operators
// (pdf_content.h) and the dictionaries (pdf_objects.h) write through these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace karvelo {

// A whole number in decimal digits.
void appendPdfInteger(std::string& out, std::uint64_t value);

// A number in hundredths, value * 100 rounded as std::llround rounds it
// (halves away from zero) without the call into the library: a page's stream
// holds some ten numbers a line, each written from its hundredths.
long long pdfHundredths(double value);

// A number as PDF writes it: at most two decimals, no trailing zeros.
void appendPdfNumber(std::string& out, double value);
// The same written at `at`, which has room for kPdfNumberRoom bytes;
// returns where the next byte goes.
inline constexpr std::size_t kPdfNumberRoom = 24;
char* putPdfNumber(char* at, double value);
// The same of a number given in hundredths.
char* putPdfHundredths(char* at, long long hundredths);

// "N 0 R": a reference to object N (every object here is of generation 0).
void appendPdfReference(std::string& out, int object);

// One byte inside a literal string "(...)": the brackets and the backslash
// escaped, and the line ends, which a reader would take for its own. Written
// at `at`, which has room for two bytes; returns where the next goes.
inline char* putPdfStringByte(char* at, unsigned char byte) {
    switch (byte) {
        case '(':
        case ')':
        case '\\':
            *at++ = '\\';
            *at++ = static_cast<char>(byte);
            return at;
        case '\n':
            *at++ = '\\';
            *at++ = 'n';
            return at;
        case '\r':
            *at++ = '\\';
            *at++ = 'r';
            return at;
        default:
            *at++ = static_cast<char>(byte);
            return at;
    }
}

// The same appended to `out`.
inline void appendPdfStringByte(std::string& out, unsigned char byte) {
    char escaped[2];
    out.append(escaped, static_cast<std::size_t>(putPdfStringByte(escaped, byte) - escaped));
}

// Bytes as a literal string "(...)", escaped as above.
void appendPdfLiteralString(std::string& out, std::string_view bytes);

// Text as a PDF text string: "(...)" in UTF-16BE with its byte order mark
// when it is not all printable ASCII, special characters escaped.
std::string pdfTextString(std::u16string_view text);

}  // namespace karvelo
