// Which songs of the list are new against the catalogue the venue had
// before. A song is known by its code (the code column, byte for byte):
//  - new: the list's rows whose code the previous catalogue lacks, in list
//    order;
//  - removed: the previous catalogue's rows whose code the list lacks, in
//    its order;
//  - changed: codes in both whose other cells differ, the list's first row
//    of the code against the previous catalogue's first (none when the
//    previous catalogue knows codes alone);
//  - repeated: codes that stand in more than one row of the list (a server
//    holds one song per code).
// One hash of codes for each side; every row is looked up once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/catalogue/song_columns.h"

namespace karvelo {

class SongList;
struct PreviousCatalogue;

struct CatalogueChange {
    std::size_t row;        // in the list
    std::size_t oldRow;     // in the previous catalogue
    std::uint32_t columns;  // bit c set: column c differs
    bool differs(int column) const { return (columns >> column & 1u) != 0; }
};

struct CatalogueComparison {
    std::vector<std::size_t> newRows;
    std::vector<std::size_t> removedRows;  // rows of the previous catalogue
    std::vector<CatalogueChange> changes;  // in list order
    // The rows of every repeated code, a code's rows together in list order,
    // the codes in the order they first stand in the list.
    std::vector<std::size_t> repeatedRows;
    std::size_t repeatedCodes = 0;
};

// The columns compared for a change: every one but the code.
inline constexpr std::uint32_t kComparedColumns =
    ((1u << kSongColumnCount) - 1) & ~(1u << static_cast<int>(SongColumn::Code));

// Throws std::bad_alloc when memory runs out.
CatalogueComparison compareCatalogues(const SongList& list, const PreviousCatalogue& previous);

// A new list of the given rows of `list`, in that order (the new songs, for
// the exports and the window's list of them). Throws std::bad_alloc.
SongList songsOfRows(const SongList& list, const std::vector<std::size_t>& rows);

}  // namespace karvelo
