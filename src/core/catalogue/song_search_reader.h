// The piece-wise reading loop behind readSongSearchFile
// (song_search_reader.cpp), open to any byte source and any piece size so that
// tests and the fuzzer can cut a text into tiny pieces and check that the
// result equals parseSongSearchText's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/catalogue/song_search_file.h"

namespace karvelo {

// Fills up to `size` bytes at `buffer`; returns how many (fewer is fine), 0 at
// the end of the text, or -1 when reading failed.
using SongSearchSource = std::function<long long(char* buffer, std::size_t size)>;

// The piece size readSongSearchFile reads with: on one thread, and on each
// thread when it reads a file in parts.
inline constexpr std::size_t kSongSearchReadPiece = std::size_t{4} << 20;
inline constexpr std::size_t kSongSearchPartPiece = std::size_t{1} << 20;

// Gives a source that reads the text from byte `offset` on, or an empty
// function when it cannot. Sources of one opener are used by several threads
// at once, each source by one.
using SongSearchOpener = std::function<SongSearchSource(std::uint64_t offset)>;

// Reads the text from open(0) into a buffer of `pieceSize` bytes (doubled
// while one line does not fit) and parses every whole line as it arrives.
// The first line end met tells how lines end; when it is a lone LF or CR and
// a CR LF turns up later, the text is read again from open(0) with CR LF
// line ends. Nothing when a source failed. Same exceptions as
// parseSongSearchText.
std::optional<SongSearchParse> readSongSearchPieces(const SongSearchOpener& open, std::size_t pieceSize);

// Reads a text of about `size` bytes in `partCount` parts, each cut at a line
// end (the kind the first line end of the text shows; read again with CR LF
// line ends when a part finds one in a text that began otherwise) and read
// and parsed on a thread of its own with pieces of `pieceSize` bytes, and
// joins them in order. The result equals readSongSearchPieces's over the
// whole text; nothing when a source failed.
std::optional<SongSearchParse> readSongSearchParts(const SongSearchOpener& open, std::uint64_t size, int partCount,
                                                   std::size_t pieceSize);

// How many parts readSongSearchFile cuts a file of `size` bytes into: one per
// processor, but at most eight, and none smaller than 32 MiB.
int songSearchPartsFor(std::uint64_t size);

}  // namespace karvelo
