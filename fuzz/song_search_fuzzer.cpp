// Differential fuzzer for the song-search parser. The input is the text of a
// song-search file, with CR LF line ends or others. It is parsed four ways: by parseSongSearchText, by the
// piece-wise reading loop with tiny pieces and short reads, by the same loop
// on two to four parts of the text side by side (one input in eight), and by
// the plain reference parser below, which walks the bytes one by one the
// slow, obvious way. Line counts and every cell must agree.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue/song_search_file.h"
#include "core/catalogue/song_search_reader.h"
#include "song_search_text.h"

namespace {

using karvelo::kSongColumnCount;
using karvelo::SongSearchParse;
using karvelo::testing::textOpener;

using Row = std::array<std::string_view, kSongColumnCount>;

struct ReferenceParse {
    std::int64_t lineCount = 0;
    karvelo::LineEnds lineEnds = karvelo::LineEnds::CrLf;
    std::int64_t strayLineBreaks = 0;
    std::vector<Row> rows;
};

bool isLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Columns in list order (name, singer, language, category, volume, file,
// quality, version, code) and the file field each comes from, stated here
// apart from the program's table so that the two are checked against each
// other; a column missing here fails to compile.
constexpr auto kFieldOfColumn = std::to_array<std::size_t>({3, 8, 7, 6, 0, 2, 25, 27, 1});
static_assert(kFieldOfColumn.size() == kSongColumnCount);

ReferenceParse referenceParse(std::string_view text) {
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
        for (int c = 0; c < kSongColumnCount; ++c) {
            const std::size_t field = kFieldOfColumn[static_cast<std::size_t>(c)];
            if (field < fields.size()) row[static_cast<std::size_t>(c)] = fields[field];
        }
        out.rows.push_back(row);
    }
    return out;
}

std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

void check(const char* how, const SongSearchParse& got, const ReferenceParse& want) {
    auto fail = [how](const std::string& what) {
        std::fprintf(stderr, "song-search mismatch (%s): %s\n", how, what.c_str());
        std::abort();
    };
    if (got.lineEnds != want.lineEnds) fail("line ends differ");
    if (got.strayLineBreaks != want.strayLineBreaks)
        fail("lone line breaks " + std::to_string(got.strayLineBreaks) + ", expected " +
             std::to_string(want.strayLineBreaks));
    if (got.lineCount != want.lineCount)
        fail("line count " + std::to_string(got.lineCount) + ", expected " + std::to_string(want.lineCount));
    if (got.songs.rowCount() != want.rows.size())
        fail("row count " + std::to_string(got.songs.rowCount()) + ", expected " + std::to_string(want.rows.size()));
    for (std::size_t r = 0; r < want.rows.size(); ++r) {
        for (int c = 0; c < kSongColumnCount; ++c) {
            const std::string_view cell = got.songs.cell(r, c);
            const std::string_view expected = want.rows[r][static_cast<std::size_t>(c)];
            if (cell != expected)
                fail("row " + std::to_string(r) + " column " + std::to_string(c) + ": \"" + printable(cell) +
                     "\", expected \"" + printable(expected) + "\"");
        }
    }
}

// Piece sizes and read lengths for the piece-wise run, picked by the input's
// last byte so that the fuzzer can steer them. Most runs read whole pieces, as
// a file does (a read limit of 0: none); one in eight reads only a few bytes
// at a time.
constexpr std::array<std::size_t, 8> kPieceSizes = {1, 2, 3, 4, 7, 16, 64, 255};
constexpr std::array<std::size_t, 8> kReadLimits = {0, 0, 0, 0, 0, 0, 0, 5};

SongSearchParse readInPieces(std::string_view text, std::size_t pieceSize, std::size_t readLimit) {
    auto parse = karvelo::readSongSearchPieces(textOpener(text, readLimit), pieceSize);
    if (!parse) {
        std::fprintf(stderr, "the piece-wise reader failed on a source that cannot fail\n");
        std::abort();
    }
    return std::move(*parse);
}

// The same, cut into parts read side by side on threads of their own.
SongSearchParse readInParts(std::string_view text, int parts, std::size_t pieceSize, std::size_t readLimit) {
    auto parse = karvelo::readSongSearchParts(textOpener(text, readLimit), text.size(), parts, pieceSize);
    if (!parse) {
        std::fprintf(stderr, "the reader in parts failed on sources that cannot fail\n");
        std::abort();
    }
    return std::move(*parse);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ReferenceParse want = referenceParse(text);
    check("whole text", karvelo::parseSongSearchText(text), want);
    const unsigned selector = size ? data[size - 1] : 0;
    const std::size_t piece = kPieceSizes[selector % kPieceSizes.size()];
    const std::size_t limit = kReadLimits[(selector / kPieceSizes.size()) % kReadLimits.size()];
    const SongSearchParse pieces = readInPieces(text, piece, limit);
    const std::string how = "pieces of " + std::to_string(piece) + " bytes, reads of at most " +
                            (limit ? std::to_string(limit) : std::string("any")) + " bytes";
    check(how.c_str(), pieces, want);
    // Threads cost far more than a parse of a short text: one input in eight.
    if (size % 8 == 0) {
        const int parts = 2 + static_cast<int>(selector / 64) % 3;
        check((std::to_string(parts) + " parts, " + how).c_str(), readInParts(text, parts, piece, limit), want);
    }
    return 0;
}
