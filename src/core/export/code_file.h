// The code file: one song code per line, each followed by CR LF, the last
// line included. The codes are the bytes read from the song-search files,
// unchanged (code page 936, invalid sequences included), with no byte-order
// mark and nothing after the last CR LF.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/failure.h"
#include "core/songs/song_list.h"

namespace karvelo {

// The line of one code: its bytes and CR LF.
void appendCodeLine(std::string_view code, std::string& out);

// Writes, all or nothing, the code lines of rows [0, n) for each n of
// `exports` in turn, rows past the list's end left out: the codes a run's
// code exports have gathered, since each goes through the list from its first
// row and the list only grows. The bytes go to a temporary file beside `path`
// that replaces the target only when complete. No exports, or none with rows,
// give a file of zero bytes; a caller that treats an empty list as a failure
// (FailureKind::NoCodesToExport) checks rowCount() first. On failure an
// existing file is left untouched, no temporary file remains and the failure
// names the file and the system's reason.
Outcome writeCodesFile(const SongList& songs, std::span<const std::size_t> exports, const std::string& path);

// One export of every row.
inline Outcome writeCodesFile(const SongList& songs, const std::string& path) {
    const std::size_t everyRow[] = {songs.rowCount()};
    return writeCodesFile(songs, everyRow, path);
}

}  // namespace karvelo
