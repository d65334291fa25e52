// The catalogue a venue had before, for telling which songs are new: the
// previous song-search file, read as the import reads one (any encoding and
// line ends), or a code file an earlier code export wrote (one code per
// CR LF line), which knows the codes alone. Which of the two a file is, its
// content tells: a song-search file has song lines ("||" fields), a code
// file none. Neither one (an empty file, a workbook) is said to be so.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/failure.h"
#include "core/catalogue/song_list.h"

namespace karvelo {

struct PreviousCatalogue {
    // The previous songs in file order; read from a code file, each row holds
    // its code and empty cells.
    SongList songs;
    bool codesOnly = false;
};

struct PreviousCatalogueRead {
    // CannotRead, NotACatalogueOrCodes, NoMemoryToImport or SongTextTooLarge;
    // the catalogue is then empty.
    std::optional<Failure> failure;
    PreviousCatalogue previous;
};

// The rows of a code file's codes, one per line in file order (an empty
// line an empty code), when `bytes` are a code file's: at least one line,
// every line ended by CR LF, and no lone CR or LF, zero byte or "||" in any.
// Nothing otherwise. Throws std::bad_alloc and std::length_error as
// SongBatch does.
std::optional<SongBatch> codeFileRows(std::string_view bytes);

// Reads the previous file at `path`; the file is only read.
PreviousCatalogueRead readPreviousCatalogue(const std::string& path);

}  // namespace karvelo
