// What code page 936 bytes read as, for the fuzzers' references: ICU's own
// decoder, not the table the program decodes with; GB 18030's four-byte
// codes (lead, digit, lead, digit), which that decoder does not know, as the
// codec reads them (its tests compare those with ICU's gb18030 converter).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/text_codec.h"

namespace karvelo::fuzzing {

inline std::u16string expectedText(std::string_view bytes) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto isDigit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    std::u16string out;
    std::size_t run = 0;  // where the bytes ICU reads in one go begin
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (at(i) < 0x80 || !isLead(at(i)) || i + 1 == bytes.size()) {
            ++i;
        } else if (bytes.size() - i >= 4 && isDigit(at(i + 1)) && isLead(at(i + 2)) && isDigit(at(i + 3))) {
            out += decodeGbkWithIcu(bytes.substr(run, i - run));
            out += decodeGbk(bytes.substr(i, 4));
            i += 4;
            run = i;
        } else {
            // ICU reads the pair as one character, or the lead alone.
            const std::string pair = std::string(bytes.substr(i, 2)) + '\n';
            i += decodeGbkWithIcu(pair).size() == 2 ? 2 : 1;
        }
    }
    return out + decodeGbkWithIcu(bytes.substr(run));
}

}  // namespace karvelo::fuzzing
