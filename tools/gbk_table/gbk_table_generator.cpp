// Writes the code page 936 tables that karvelo_core decodes and encodes
// with: what ICU's "windows-936" converter makes of every single byte, of
// every lead byte followed by any byte, and of every UTF-16 unit; and what
// ICU's "gb18030" converter makes of the four-byte codes of the Basic
// Multilingual Plane, which GB 18030 adds to code page 936. Run on the
// build machine, so that every build of the program, Windows' included (which
// has no ICU), reads and writes GBK exactly as ICU does.
//
// usage: gbk_table_generator OUTPUT.cpp
#include <unicode/uclean.h>
#include <unicode/ucnv.h>
#include <unicode/uversion.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "table_writing.h"

namespace {

using karvelo::table_writing::ArrayWriter;
using karvelo::table_writing::hex;

// The converter as karvelo_core's reference uses it: invalid input becomes
// U+FFFD, a character the code page cannot hold becomes '?'.
class Converter {
public:
    explicit Converter(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        c_ = ucnv_open(name, &status);
        if (U_FAILURE(status) || !c_) throw std::runtime_error(std::string("ICU has no ") + name + " converter");
        status = U_ZERO_ERROR;
        ucnv_setToUCallBack(c_, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(c_, "?", 1, &status);
        if (U_FAILURE(status)) throw std::runtime_error("cannot set the substitution character");
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() { ucnv_close(c_); }

    std::u16string decode(const std::string& bytes) {
        std::u16string out(bytes.size() + 1, u'\0');
        ucnv_resetToUnicode(c_);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(c_, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                             bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        if (U_FAILURE(status)) throw std::runtime_error("decoding failed");
        out.resize(static_cast<std::size_t>(length));
        return out;
    }

    std::string encode(const std::u16string& text) {
        std::string out(text.size() * 4 + 4, '\0');
        ucnv_resetFromUnicode(c_);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            ucnv_fromUChars(c_, out.data(), static_cast<int32_t>(out.size()),
                            reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status)) throw std::runtime_error("encoding failed");
        out.resize(static_cast<std::size_t>(length));
        return out;
    }

private:
    UConverter* c_ = nullptr;
};

// The four bytes of GB 18030's four-byte code number `index`, counted from
// 81 30 81 30 (each byte running 0x81-0xFE, 0x30-0x39, 0x81-0xFE, 0x30-0x39).
std::string fourBytes(unsigned index) {
    std::string bytes(4, '\0');
    bytes[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    bytes[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    bytes[1] = static_cast<char>(0x30 + index % 10);
    bytes[0] = static_cast<char>(0x81 + index / 10);
    return bytes;
}

// The BMP's four-byte codes read through ICU's gb18030 converter, and for
// each UTF-16 unit that code page 936 does not hold (it writes '?' or nothing
// for it, or bytes that read back as another character) its four-byte code.
// The tables decode and encode alike: every such unit reads back as itself.
void writeFourByteTables(std::ostream& out, Converter& cp936) {
    Converter gb18030("gb18030");
    ArrayWriter array(out);
    constexpr unsigned kCount = 39420;  // 81 30 81 30 to 84 31 A4 39: U+0080 to U+FFFF
    std::u16string reading(kCount, u'\0');
    // Every code reads as one character; U+FFFD only from its own code.
    const std::string replacement = gb18030.encode(u"\uFFFD");
    for (unsigned index = 0; index < kCount; ++index) {
        const std::u16string units = gb18030.decode(fourBytes(index));
        if (units.size() != 1 || (units[0] == 0xFFFD && fourBytes(index) != replacement) ||
            (units[0] >= 0xD800 && units[0] <= 0xDFFF))
            throw std::runtime_error("unexpected reading of four-byte code " + std::to_string(index));
        reading[index] = units[0];
    }
    const auto indexOf = [](const std::string& code) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(code[i])); };
        return (((byte(0) - 0x81) * 10 + byte(1) - 0x30) * 126 + byte(2) - 0x81) * 10 + byte(3) - 0x30;
    };

    // GB 18030 gives a few characters (ḿ, CJK radicals, vertical forms, ...)
    // the two-byte codes that code page 936 reads as private-use characters,
    // and those private-use characters four-byte codes. Here such a character
    // takes its private-use partner's four-byte code instead, which then
    // reads as the character (as in GB 18030's first edition): the private-
    // use character keeps its two bytes, and nothing is lost.
    std::vector<unsigned> fourByteOf(65536, 0xFFFF);
    for (unsigned u = 0; u < 65536; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const std::u16string unit(1, static_cast<char16_t>(u));
        const std::string bytes = cp936.encode(unit);
        const bool held = !bytes.empty() && (bytes != "?" || u == '?') && cp936.decode(bytes) == unit;
        if (held) continue;
        const std::string code = gb18030.encode(unit);
        if (code.size() == 4) {
            const unsigned index = indexOf(code);
            if (index >= kCount || reading[index] != u)
                throw std::runtime_error("unexpected four-byte code of U+" + hex(u));
            fourByteOf[u] = index;
        } else if (code.size() == 2) {
            const std::u16string partner = cp936.decode(code);
            const std::string partnerCode = gb18030.encode(partner);
            if (partner.size() != 1 || partner[0] < 0xE000 || partner[0] > 0xF8FF || partnerCode.size() != 4)
                throw std::runtime_error("unexpected two-byte code of U+" + hex(u));
            const unsigned index = indexOf(partnerCode);
            if (index >= kCount || reading[index] != partner[0])
                throw std::runtime_error("unexpected four-byte code of U+" + hex(partner[0]));
            fourByteOf[u] = index;
            reading[index] = static_cast<char16_t>(u);
        }
    }

    out << "const char16_t kFourByteBmp[kFourByteBmpCodes] = {";
    for (unsigned index = 0; index < kCount; ++index) array.add(reading[index]);
    array.close();
    out << "const std::uint16_t kFourByteOf[65536] = {";
    for (unsigned u = 0; u < 65536; ++u) array.add(fourByteOf[u]);
    array.close();
}

void writeTables(std::ostream& out) {
    Converter icu("windows-936");
    out << "// Generated at build time by gbk_table_generator from ICU " << U_ICU_VERSION
        << "'s windows-936 converter. Do not edit.\n"
           "#include \"core/base/gbk_tables.h\"\n\n"
           "namespace karvelo::gbk_tables {\n\n";
    ArrayWriter array(out);

    out << "const char16_t kSingle[256] = {";
    for (int b = 0; b < 256; ++b) {
        const std::u16string units = icu.decode(std::string(1, static_cast<char>(b)));
        array.add(units.size() == 1 ? units[0] : 0xFFFDu);
    }
    array.close();

    // A lead byte and the byte after it read either as one character, or as
    // the lead's own U+FFFD, after which the second byte is read afresh. Each
    // pair alone, then followed by a line feed (never part of a character),
    // tells the two apart: a pair read as one character leaves one unit (two
    // with the line feed), one whose second byte is read afresh more.
    out << "const PairReading kPairs[kLeadBytes * 256] = {";
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int second = 0; second < 256; ++second) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(second)};
            const std::u16string units = icu.decode(pair);
            const std::u16string followed = icu.decode(pair + '\n');
            const bool whole = units.size() == 1 && followed.size() == 2;
            if (!whole && !(followed.size() == 3 && followed[1] == icu.decode(pair.substr(1))[0]))
                throw std::runtime_error("unexpected reading of a lead byte pair");
            array.add(static_cast<unsigned>(units[0]) | (whole ? 0x10000u : 0u));
        }
    array.close();

    // Characters are encoded alone: code page 936 keeps no state. ICU writes
    // '?' for one it cannot hold, except for the default-ignorable ones
    // (soft hyphen, variation selectors, ...), which it leaves out.
    // Surrogates are encoded by the library itself, from the list of the
    // characters outside the Basic Multilingual Plane that ICU leaves out.
    out << "const std::uint16_t kEncode[65536] = {";
    for (unsigned u = 0; u < 65536; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) {
            array.add('?');
            continue;
        }
        const std::string bytes = icu.encode(std::u16string(1, static_cast<char16_t>(u)));
        const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
        if (bytes.empty())
            array.add(0xFFFF);
        else if (bytes.size() == 1)
            array.add(byte(0));
        else if (bytes.size() == 2 && byte(0) >= 0x81 && byte(0) <= 0xFE)
            array.add(byte(0) << 8 | byte(1));
        else
            throw std::runtime_error("unexpected encoding of U+" + hex(u));
    }
    array.close();

    out << "const LeftOut kLeftOutBeyondBmp[] = {";
    bool inRange = false;
    unsigned ranges = 0;
    for (char32_t c = 0x10000; c <= 0x110000; ++c) {
        std::string bytes = "?";
        if (c <= 0x10FFFF) {
            const char16_t pair[] = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                     static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
            bytes = icu.encode(std::u16string(pair, 2));
            if (!bytes.empty() && bytes != "?") throw std::runtime_error("unexpected encoding of U+" + hex(c));
        }
        if (bytes.empty() != inRange) {
            out << (inRange ? " " : (ranges % 4 == 0 ? "\n    {" : " {")) << c - (inRange ? 1 : 0)
                << (inRange ? "}," : ",");
            ranges += inRange ? 1 : 0;
            inRange = !inRange;
        }
    }
    array.close();
    out << "const unsigned kLeftOutRanges = " << ranges << ";\n\n";

    writeFourByteTables(out, icu);

    // Half a surrogate pair is a '?' of its own.
    for (const std::u16string& text : {std::u16string(u"\xD800"), std::u16string(u"\xDC00"),
                                       std::u16string(u"\xD800"
                                                      u"a"),
                                       std::u16string(u"a\xDFFF\xD800")}) {
        std::string expected;
        for (char16_t u : text) expected += u < 0x80 ? static_cast<char>(u) : '?';
        if (icu.encode(text) != expected) throw std::runtime_error("unexpected encoding of a lone surrogate");
    }
    out << "}  // namespace karvelo::gbk_tables\n";
}

}  // namespace

int main(int argc, char** argv) {
    return karvelo::table_writing::runGenerator(argc, argv, "gbk_table_generator", writeTables, [] { u_cleanup(); });
}
