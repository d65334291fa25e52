// The previous file is tried as a song-search file first, by the import's
// own reader, so that it is read as fast and in the same encodings; only a
// file without a single song line is looked at as a code file.
#include "core/catalogue/previous_catalogue.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "core/base/file_io.h"
#include "core/catalogue/song_search_file.h"

namespace karvelo {

std::optional<SongBatch> codeFileRows(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    SongBatch rows;
    std::array<std::string_view, kSongColumnCount> cells{};
    std::size_t at = 0;
    while (at < bytes.size()) {
        const void* found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        if (found == nullptr) return std::nullopt;  // the last line has no CR LF
        const auto lineFeed = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (lineFeed == at || bytes[lineFeed - 1] != '\r') return std::nullopt;  // a lone LF
        const std::string_view code = bytes.substr(at, lineFeed - 1 - at);
        if (code.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos ||
            code.find("||") != std::string_view::npos)
            return std::nullopt;
        cells[static_cast<int>(SongColumn::Code)] = code;
        rows.addRow(cells);
        at = lineFeed + 1;
    }
    rows.shrinkToFit();
    return rows;
}

PreviousCatalogueRead readPreviousCatalogue(const std::string& path) {
    PreviousCatalogueRead result;
    SongSearchRead read = readSongSearchFile(path);
    if (read.failure) {
        result.failure = std::move(read.failure);
        return result;
    }
    if (read.parse.songs.rowCount() > 0) {
        result.previous.songs = std::move(read.parse.songs);
        return result;
    }
    // No song line: a code file, or no catalogue at all. A code file holds
    // some ten bytes a song, so it is read whole.
    MappedFile file;
    if (!file.open(path)) {
        result.failure = file.failure();
        return result;
    }
    try {
        std::optional<SongBatch> codes = codeFileRows(file.bytes());
        if (!codes) {
            result.failure = Failure{FailureKind::NotACatalogueOrCodes, path, {}};
            return result;
        }
        result.previous.songs.append(std::move(*codes));
        result.previous.codesOnly = true;
    } catch (const std::bad_alloc&) {
        result.failure = Failure{FailureKind::NoMemoryToImport, path, {}};
    } catch (const std::length_error&) {
        result.failure = Failure{FailureKind::SongTextTooLarge, path, {}};
    }
    return result;
}

}  // namespace karvelo
