// Code page 936 and UTF-8 through ICU itself, call by call: the reference
// text_codec's tables are tested against. ICU converters are not
// thread-safe, so each thread keeps its own.
#include "core/base/text_codec.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace karvelo {
namespace {

// Stateless deleter, so each thread's ConverterPtr closes its converter when the thread ends, or
// at once if setup throws.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Opens the converter on a thread's first call and hands back the same one afterwards. The pointer
// is borrowed: callers must neither close it nor pass it to another thread. If setup throws,
// nothing is kept and the next call tries again.
UConverter* gbkConverter() {
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr c(ucnv_open("windows-936", &status));
        if (U_FAILURE(status) || !c) throw std::runtime_error("ICU has no windows-936 converter");
        // Invalid input becomes U+FFFD, unmappable output becomes '?'.
        status = U_ZERO_ERROR;
        ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
        // ICU calls do nothing when handed a failed status, so it is cleared before each step.
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(c.get(), "?", 1, &status);
        return c;
    }();
    return converter.get();
}

// Kept per thread like gbkConverter(), but separate from it, so the two encoders share no
// conversion state.
UConverter* gb18030Converter() {
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr c(ucnv_open("gb18030", &status));
        if (U_FAILURE(status) || !c) throw std::runtime_error("ICU has no gb18030 converter");
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(c.get(), "?", 1, &status);
        return c;
    }();
    return converter.get();
}

}  // namespace

std::string encodeGb18030WithIcu(std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    UConverter* c = gb18030Converter();
    ucnv_resetFromUnicode(c);
    // A UTF-16 unit needs at most four bytes, and a surrogate pair takes four for its two units.
    // The extra four leave room for ICU's terminating zero: 3 units get 16 bytes.
    out.resize(text.size() * 4 + 4);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), reinterpret_cast<const UChar*>(text.data()),
                        static_cast<int32_t>(text.size()), &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) throw std::runtime_error("GB 18030 encoding failed");
    // The length ICU returns leaves out the terminator, so this trims the spare room.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::u16string decodeGbkWithIcu(std::string_view bytes) {
    std::u16string out;
    if (bytes.empty()) return out;
    UConverter* c = gbkConverter();
    ucnv_resetToUnicode(c);
    // Every byte yields at most one UTF-16 unit in code page 936.
    out.resize(bytes.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                         bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    // Pure ASCII fills the buffer exactly: "abc" gives 3 units in 3, with no room for a
    // terminator. ICU reports that as a warning, and the text is complete.
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) throw std::runtime_error("code page 936 decoding failed");
    // Two-byte characters leave units over: C5 A3 is 2 bytes but one unit.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string encodeGbkWithIcu(std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    UConverter* c = gbkConverter();
    ucnv_resetFromUnicode(c);
    // Two bytes for each unit, plus room for the terminator. A surrogate pair is outside the code
    // page and shrinks to a single '?'.
    out.resize(text.size() * 2 + 2);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), reinterpret_cast<const UChar*>(text.data()),
                        static_cast<int32_t>(text.size()), &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) throw std::runtime_error("code page 936 encoding failed");
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Needs no converter, hence no per-thread state. Empty input passes through and comes back empty.
std::u16string utf16FromUtf8WithIcu(std::string_view utf8) {
    // UTF-16 never needs more units than UTF-8 has bytes: a four-byte sequence becomes two units,
    // an invalid byte at most one U+FFFD.
    std::u16string utf16(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &length,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) throw std::runtime_error("UTF-8 conversion failed");
    utf16.resize(static_cast<std::size_t>(length));
    return utf16;
}

}  // namespace karvelo
