#include "core/formats/pdf/pdf_syntax.h"

#include <cmath>

namespace karvelo {

// Numbers are written into a buffer of their own and appended at once: a
// page's stream takes some ten a line.
void appendPdfInteger(std::string& out, std::uint64_t value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(at, static_cast<std::size_t>(end - at));
}

namespace {

// The two digits of 0 to 99.
constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// The part after the point is exact: for |scaled| of 1 or more the whole part
// is within a factor of two of it, and below 1 it is 0.
long long pdfHundredths(double value) {
    const double scaled = value * 100;
    if (!(std::fabs(scaled) < 0x1p52)) return std::llround(scaled);  // whole already, or not a number
    const auto whole = static_cast<long long>(scaled);               // towards zero
    const double rest = scaled - static_cast<double>(whole);
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

char* putPdfNumber(char* at, double value) { return putPdfHundredths(at, pdfHundredths(value)); }

char* putPdfHundredths(char* at, long long hundredths) {
    if (hundredths < 0) {
        *at++ = '-';
        hundredths = -hundredths;
    }
    auto whole = static_cast<std::uint64_t>(hundredths / 100);
    const int fraction = static_cast<int>(hundredths % 100);
    if (whole < 1000) {  // a place on the page, as nearly every number is
        const auto low = static_cast<std::size_t>(whole % 100);
        if (whole >= 100) *at++ = static_cast<char>('0' + whole / 100);
        if (whole >= 10) *at++ = kTwoDigits[2 * low];
        *at++ = kTwoDigits[2 * low + 1];
    } else {
        char digits[kPdfNumberRoom];
        char* from = digits + sizeof digits;
        do {
            *--from = static_cast<char>('0' + whole % 10);
            whole /= 10;
        } while (whole != 0);
        while (from < digits + sizeof digits) *at++ = *from++;
    }
    if (fraction != 0) {
        *at++ = '.';
        *at++ = kTwoDigits[2 * fraction];
        if (fraction % 10 != 0) *at++ = kTwoDigits[2 * fraction + 1];
    }
    return at;
}

void appendPdfNumber(std::string& out, double value) {
    char text[kPdfNumberRoom];
    out.append(text, static_cast<std::size_t>(putPdfNumber(text, value) - text));
}

void appendPdfReference(std::string& out, int object) {
    appendPdfInteger(out, static_cast<std::uint64_t>(object));
    out += " 0 R";
}

void appendPdfLiteralString(std::string& out, std::string_view bytes) {
    out += '(';
    for (const char c : bytes) appendPdfStringByte(out, static_cast<unsigned char>(c));
    out += ')';
}

std::string pdfTextString(std::u16string_view text) {
    bool ascii = true;
    for (const char16_t c : text) ascii = ascii && c >= 0x20 && c < 0x7F;
    std::string out = "(";
    const auto put = [&out](unsigned char byte) { appendPdfStringByte(out, byte); };
    if (ascii) {
        for (const char16_t c : text) put(static_cast<unsigned char>(c));
    } else {
        put(0xFE);
        put(0xFF);
        for (const char16_t c : text) {
            put(static_cast<unsigned char>(c >> 8));
            put(static_cast<unsigned char>(c & 0xFF));
        }
    }
    out += ')';
    return out;
}

}  // namespace karvelo
