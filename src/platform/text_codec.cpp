// Code page 936 through ICU's "windows-936" converter. ICU converters are not
// thread-safe, so each thread keeps its own; the program itself is
// single-threaded, the benchmarks and fuzzers may not be.
//
// Decoding is the hot path of the detail export and of the list's display,
// and a call into ICU per cell costs more than the cell's characters. Code
// page 936 is stateless, so what ICU makes of every single byte and of every
// lead and trail byte pair is asked once and kept in a table; decoding then
// looks characters up. The tests compare the two on random bytes.
#include "platform/text_codec.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <memory>
#include <vector>
#include <stdexcept>

namespace karvelo {
namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

UConverter* gbkConverter() {
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr c(ucnv_open("windows-936", &status));
        if (U_FAILURE(status) || !c)
            throw std::runtime_error("ICU has no windows-936 converter");
        // Invalid input becomes U+FFFD, unmappable output becomes '?'.
        status = U_ZERO_ERROR;
        ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                            &status);
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(c.get(), "?", 1, &status);
        return c;
    }();
    return converter.get();
}

bool isAscii(std::string_view bytes) {
    for (unsigned char b : bytes)
        if (b >= 0x80) return false;
    return true;
}

std::u16string icuDecode(std::string_view bytes) {
    std::u16string out;
    if (bytes.empty()) return out;
    UConverter* c = gbkConverter();
    ucnv_resetToUnicode(c);
    // Every byte yields at most one UTF-16 unit in code page 936.
    out.resize(bytes.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()),
                                         static_cast<int32_t>(out.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) throw std::runtime_error("code page 936 decoding failed");
    out.resize(static_cast<std::size_t>(length));
    return out;
}

inline bool isLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// ICU's reading of each single byte, and of each lead byte followed by any
// byte: either one character for the pair, or the lead's own U+FFFD after
// which the second byte is read afresh (as ICU does with a trail byte that
// does not fit).
class DecodeTable {
public:
    DecodeTable() {
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const std::u16string units = icuDecode(std::string_view(&byte, 1));
            single_[b] = units.size() == 1 ? units[0] : u'\uFFFD';
        }
        // One ICU call per lead byte: the lead followed by every byte, each
        // pair closed by a line feed, which is never part of a character, so
        // the output splits into the pairs' readings at its line feeds.
        pairs_.resize(kPairs);
        std::string probe;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            probe.clear();
            for (int second = 0; second < 256; ++second) {
                probe += static_cast<char>(lead);
                probe += static_cast<char>(second);
                probe += '\n';
            }
            const std::u16string units = icuDecode(probe);
            std::size_t at = 0;
            for (int second = 0; second < 256; ++second) {
                // The pair's reading runs up to the line feed that closes it; a
                // second byte that is itself a line feed reads as one more.
                const std::size_t from = at;
                std::size_t to = units.find(u'\n', from);
                if (second == '\n' && to != std::u16string::npos) to = units.find(u'\n', to + 1);
                if (to == std::u16string::npos) throw std::runtime_error("unexpected code page 936 table");
                Pair& entry = pairs_[pairIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(second))];
                entry.unit = to > from ? units[from] : u'\uFFFD';
                entry.whole = second != '\n' && to - from == 1;
                at = to + 1;
            }
        }
    }

    // Writes the decoding of bytes to out, which has room for one unit a byte.
    char16_t* decode(std::string_view bytes, char16_t* out) const {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* end = p + bytes.size();
        while (p < end) {
            const unsigned char b = *p;
            if (b < 0x80) {
                *out++ = b;
                ++p;
            } else if (isLead(b) && p + 1 < end) {
                const Pair& pair = pairs_[pairIndex(b, p[1])];
                *out++ = pair.unit;
                p += pair.whole ? 2 : 1;
            } else {
                *out++ = single_[b];
                ++p;
            }
        }
        return out;
    }

private:
    struct Pair {
        char16_t unit = u'\uFFFD';
        bool whole = false;  // the pair is one character
    };
    static constexpr std::size_t kPairs = 126 * 256;
    static std::size_t pairIndex(unsigned char lead, unsigned char second) {
        return static_cast<std::size_t>(lead - 0x81) * 256 + second;
    }

    char16_t single_[256];
    std::vector<Pair> pairs_;
};

const DecodeTable& decodeTable() {
    static const DecodeTable table;
    return table;
}

}  // namespace

std::u16string decodeGbk(std::string_view bytes) {
    std::u16string out;
    if (bytes.empty()) return out;
    if (isAscii(bytes)) {  // most cells are codes and numbers
        out.assign(bytes.begin(), bytes.end());
        return out;
    }
    out.resize(bytes.size());  // never more than one unit a byte
    char16_t* end = decodeTable().decode(bytes, out.data());
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

std::u16string decodeGbkWithIcu(std::string_view bytes) { return icuDecode(bytes); }

std::string encodeGbk(std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    UConverter* c = gbkConverter();
    ucnv_resetFromUnicode(c);
    out.resize(text.size() * 2 + 2);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()),
                        reinterpret_cast<const UChar*>(text.data()),
                        static_cast<int32_t>(text.size()), &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) throw std::runtime_error("code page 936 encoding failed");
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string gbkFromUtf8(std::string_view utf8) {
    std::u16string utf16(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                         &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status)) throw std::runtime_error("invalid UTF-8 literal");
    utf16.resize(static_cast<std::size_t>(length));
    return encodeGbk(utf16);
}

std::string utf8FromGbk(std::string_view gbk) {
    const std::u16string utf16 = decodeGbk(gbk);
    std::string out(utf16.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length,
                reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) throw std::runtime_error("UTF-8 conversion failed");
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace karvelo
