// Code page 936 through ICU's "windows-936" converter. ICU converters are not
// thread-safe, so each thread keeps its own; the program itself is
// single-threaded, the benchmarks and fuzzers may not be.
#include "platform/text_codec.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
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

}  // namespace

std::u16string decodeGbk(std::string_view bytes) {
    std::u16string out;
    if (bytes.empty()) return out;
    if (isAscii(bytes)) {  // most cells are codes and numbers: skip ICU
        out.assign(bytes.begin(), bytes.end());
        return out;
    }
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
