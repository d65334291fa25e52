#include "core/export/code_file.h"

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

bool writeCodesFile(const SongList& songs, const std::string& path, FileError* error) {
    AtomicFileWriter writer(path);
    bool ok = writer.open();
    std::string piece;
    piece.reserve(kPieceBytes + 64);
    const std::size_t rows = songs.rowCount();
    for (std::size_t row = 0; ok && row < rows; ++row) {
        appendCodeLine(songs.cell(row, SongColumn::Code), piece);
        if (piece.size() >= kPieceBytes) {
            ok = writer.write(piece);
            piece.clear();
        }
    }
    ok = ok && writer.write(piece) && writer.commit();
    if (!ok && error) *error = writer.error();
    return ok;
}

}  // namespace karvelo
