// The code page 936 tables text_codec reads and writes with, generated at
// build time from ICU's "windows-936" converter (tools/gbk_table).
#pragma once

#include <cstdint>

namespace karvelo::gbk_tables {

// Lead bytes run from 0x81 to 0xFE.
constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLeadBytes = 126;

// What each byte reads as on its own.
extern const char16_t kSingle[256];

// What a lead byte followed by any byte reads as, at (lead - 0x81) * 256 +
// second: the low 16 bits are a UTF-16 unit; bit 16 is set when the two
// bytes are that one character, clear when the unit (U+FFFD) is the lead's
// alone and the second byte is to be read afresh.
using PairReading = std::uint32_t;
constexpr PairReading kWholePair = 0x10000;
extern const PairReading kPairs[kLeadBytes * 256];

// The bytes of each UTF-16 unit: below 0x100 one byte, else the lead byte in
// the high half and the trail byte in the low; kLeftOut for none. '?' where
// the code page has no such character; surrogates are left to the caller.
constexpr std::uint16_t kLeftOut = 0xFFFF;
extern const std::uint16_t kEncode[65536];

// The characters beyond the Basic Multilingual Plane that encode as nothing
// (the default-ignorable ones), as ranges from first to last; every other
// one encodes as '?'.
struct LeftOut {
    char32_t first;
    char32_t last;
};
extern const LeftOut kLeftOutBeyondBmp[];
extern const unsigned kLeftOutRanges;

// GB 18030's four-byte codes of the Basic Multilingual Plane, 81 30 81 30
// to 84 31 A4 39, numbered from 0 (bytes 0x81-0xFE, 0x30-0x39, 0x81-0xFE,
// 0x30-0x39, the last running fastest): what each reads as. As in ICU's
// gb18030, except the 81 codes that it gives private-use characters whose
// two-byte codes code page 936 holds: those read as the characters GB 18030
// moved onto these two-byte codes (ḿ, CJK radicals, vertical forms, ...).
constexpr unsigned kFourByteBmpCodes = 39420;
extern const char16_t kFourByteBmp[kFourByteBmpCodes];

// The number of the four-byte code of each UTF-16 unit that code page 936
// does not hold, else kNoFourByteCode (the units it holds, the surrogates).
constexpr std::uint16_t kNoFourByteCode = 0xFFFF;
extern const std::uint16_t kFourByteOf[65536];

}  // namespace karvelo::gbk_tables
