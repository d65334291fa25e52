// Bytes as a fuzzer's message shows them: printable ASCII as it is, every
// other byte (and the backslash) as \xNN; past `most` bytes, their count.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace karvelo::fuzzing {

inline std::string printable(std::string_view bytes, std::size_t most = std::string_view::npos) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    if (bytes.size() > most) out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

}  // namespace karvelo::fuzzing
