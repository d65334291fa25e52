#include "core/formats/code_file.h"

#include <algorithm>

#include "core/base/file_io.h"

namespace karvelo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Large lists are written in pieces of about this size, so a million codes
// do not need a second copy of the whole file in memory.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

}  // namespace

void appendCodeLine(std::string_view code, std::string& out) {
    out.append(code);
    out.append(kLineEnd);
}

Outcome writeCodeLines(const SongList& songs, std::size_t rows, AtomicFileWriter& writer) {
    rows = std::min(rows, songs.rowCount());
    bool ok = true;
    std::string piece;
    piece.reserve(kPieceBytes + 64);
    for (std::size_t row = 0; ok && row < rows; ++row) {
        appendCodeLine(songs.cell(row, SongColumn::Code), piece);
        if (piece.size() >= kPieceBytes) {
            ok = writer.write(piece);
            piece.clear();
        }
    }
    if (ok && writer.write(piece) && writer.commit()) return {};
    writer.discard();
    return writer.failure();
}

Outcome writeCodesFile(const SongList& songs, const std::string& path) {
    AtomicFileWriter writer(path);
    if (!writer.open()) return writer.failure();
    return writeCodeLines(songs, songs.rowCount(), writer);
}

}  // namespace karvelo
