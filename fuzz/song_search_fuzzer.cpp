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
#include "printable.h"
#include "song_search_reference.h"
#include "song_search_text.h"

namespace {

using karvelo::kSongColumnCount;
using karvelo::SongSearchParse;
using karvelo::fuzzing::printable;
using karvelo::fuzzing::ReferenceParse;
using karvelo::fuzzing::referenceParse;
using karvelo::testing::textOpener;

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
