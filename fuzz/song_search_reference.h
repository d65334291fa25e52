// The song-search file read the slow, obvious way, byte by byte, for the
// fuzzers' references: a zero byte ends the text; a text with a CR LF ends
// its lines at CR LF alone (its lone CRs and LFs counted), one without at
// every CR and every LF; fields split at "||" left to right, a double-byte
// character (lead 0x81-0xFE, trail 0x40-0xFE but 0x7F) read as one unit;
// lines of at most two fields skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/catalogue/song_columns.h"
#include "core/catalogue/song_search_file.h"

namespace karvelo::fuzzing {

using Row = std::array<std::string_view, karvelo::kSongColumnCount>;

struct ReferenceParse {
    std::int64_t lineCount = 0;
    karvelo::LineEnds lineEnds = karvelo::LineEnds::CrLf;
    std::int64_t strayLineBreaks = 0;
    std::vector<Row> rows;
};

inline bool isLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
inline bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Columns in list order (name, singer, language, category, volume, file,
// quality, version, code) and the file field each comes from, stated here
// apart from the program's table so that the two are checked against each
// other; a column missing here fails to compile.
constexpr auto kFieldOfColumn = std::to_array<std::size_t>({3, 8, 7, 6, 0, 2, 25, 27, 1});
static_assert(kFieldOfColumn.size() == karvelo::kSongColumnCount);

inline ReferenceParse referenceParse(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            text = text.substr(0, i);
            break;
        }
    }
    ReferenceParse out;
    const std::size_t n = text.size();
    auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // A text with a CR LF ends its lines at CR LF alone, and its lone CRs and
    // LFs are counted; one without ends a line at every CR and every LF.
    bool crLf = false;
    for (std::size_t k = 0; k + 1 < n; ++k) crLf = crLf || (byteAt(k) == '\r' && byteAt(k + 1) == '\n');
    out.lineEnds = crLf || (text.find_first_of("\r\n") == std::string_view::npos) ? karvelo::LineEnds::CrLf
                                                                                  : karvelo::LineEnds::LfOrCr;
    if (crLf) {
        for (std::size_t k = 0; k < n; ++k) {
            const bool pairCr = byteAt(k) == '\r' && k + 1 < n && byteAt(k + 1) == '\n';
            const bool pairLf = byteAt(k) == '\n' && k > 0 && byteAt(k - 1) == '\r';
            if ((byteAt(k) == '\r' || byteAt(k) == '\n') && !pairCr && !pairLf) ++out.strayLineBreaks;
        }
    }
    std::size_t i = 0;
    while (i < n) {  // one line per round; nothing is left after a final CR LF
        ++out.lineCount;
        std::vector<std::string_view> fields;
        std::size_t fieldStart = i;
        for (;;) {
            if (i == n) {
                fields.push_back(text.substr(fieldStart, i - fieldStart));
                break;
            }
            if (crLf && byteAt(i) == '\r' && i + 1 < n && byteAt(i + 1) == '\n') {
                fields.push_back(text.substr(fieldStart, i - fieldStart));
                i += 2;
                break;
            }
            if (!crLf && (byteAt(i) == '\r' || byteAt(i) == '\n')) {
                fields.push_back(text.substr(fieldStart, i - fieldStart));
                i += 1;
                break;
            }
            if (isLead(byteAt(i)) && i + 1 < n && isTrail(byteAt(i + 1))) {
                i += 2;  // one double-byte character
            } else if (byteAt(i) == '|' && i + 1 < n && byteAt(i + 1) == '|') {
                fields.push_back(text.substr(fieldStart, i - fieldStart));
                i += 2;
                fieldStart = i;
            } else {
                i += 1;
            }
        }
        if (fields.size() <= 2) continue;
        Row row{};
        for (int c = 0; c < karvelo::kSongColumnCount; ++c) {
            const std::size_t field = kFieldOfColumn[static_cast<std::size_t>(c)];
            if (field < fields.size()) row[static_cast<std::size_t>(c)] = fields[field];
        }
        out.rows.push_back(row);
    }
    return out;
}

}  // namespace karvelo::fuzzing
