// The piece-wise reading loop behind readSongSearchFile, open to any byte
// source and any piece size so that tests and the fuzzer can cut a text into
// tiny pieces and check that the result equals parseSongSearchText's.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/songs/song_search_file.h"

namespace karvelo {

// Fills up to `size` bytes at `buffer`; returns how many (fewer is fine), 0 at
// the end of the text, or -1 when reading failed.
using SongSearchSource = std::function<long long(char* buffer, std::size_t size)>;

// The piece size readSongSearchFile reads with.
inline constexpr std::size_t kSongSearchReadPiece = std::size_t{4} << 20;

// Reads the text from `source` into a buffer of `pieceSize` bytes (doubled
// while one line does not fit) and parses every whole line as it arrives.
// Nothing when the source failed. Same exceptions as parseSongSearchText.
std::optional<SongSearchParse> readSongSearchPieces(const SongSearchSource& source, std::size_t pieceSize);

// parseSongSearchText by the scanner every processor runs (the one used where
// the processor lacks AVX-512BW), whatever this one has: tests and the fuzzer
// check both scanners.
SongSearchParse parseSongSearchTextPortable(std::string_view text);

}  // namespace karvelo
