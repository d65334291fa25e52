#include "core/export/code_file.h"

#include <algorithm>

#include "core/platform/file_io.h"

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

Outcome writeCodesFile(const SongList& songs, std::span<const std::size_t> exports, const std::string& path) {
    AtomicFileWriter writer(path);
    bool ok = writer.open();
    std::string piece;
    piece.reserve(kPieceBytes + 64);
    for (const std::size_t exported : exports) {
        const std::size_t rows = std::min(exported, songs.rowCount());
        for (std::size_t row = 0; ok && row < rows; ++row) {
            appendCodeLine(songs.cell(row, SongColumn::Code), piece);
            if (piece.size() >= kPieceBytes) {
                ok = writer.write(piece);
                piece.clear();
            }
        }
    }
    if (ok && writer.write(piece) && writer.commit()) return {};
    return writer.failure();
}

}  // namespace karvelo
