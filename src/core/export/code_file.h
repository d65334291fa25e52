// The code file: one song code per line, each followed by CR LF, the last
// line included. The codes are the bytes read from the song-search files,
// unchanged (code page 936, invalid sequences included), with no byte-order
// mark and nothing after the last CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/platform/failure.h"
#include "core/songs/song_list.h"

namespace karvelo {

// The line of one code: its bytes and CR LF.
void appendCodeLine(std::string_view code, std::string& out);

// The lines of rows [first, end) in row order; rows past the list's end are
// left out.
std::string codeLines(const SongList& songs, std::size_t first, std::size_t end);

// Writes the code lines of every row to `path`, all or nothing: the bytes go
// to a temporary file beside it that replaces the target only when complete.
// An empty list gives a file of zero bytes; a caller that treats an empty
// list as a failure (FailureKind::NoCodesToExport) checks rowCount() first.
// On failure an existing file is left untouched, no temporary file remains
// and the failure names the file and the system's reason.
Outcome writeCodesFile(const SongList& songs, const std::string& path);

}  // namespace karvelo
