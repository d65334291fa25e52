#include "core/formats/pdf/pdf_syntax.h"

#include <cmath>

namespace karvelo {

void appendPdfInteger(std::string& out, std::uint64_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out += digits[--n];
}

void appendPdfNumber(std::string& out, double value) {
    long long hundredths = std::llround(value * 100);
    if (hundredths < 0) {
        out += '-';
        hundredths = -hundredths;
    }
    appendPdfInteger(out, static_cast<std::uint64_t>(hundredths / 100));
    const int fraction = static_cast<int>(hundredths % 100);
    if (fraction == 0) return;
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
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
