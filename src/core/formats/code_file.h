// The code file: one song code per line, each followed by CR LF, the last
// line included. The codes are the bytes read from the song-search files,
// unchanged (code page 936, invalid sequences included), with no byte-order
// mark and nothing after the last CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/failure.h"
#include "core/catalogue/song_list.h"

namespace karvelo {

// The line of one code: its bytes and CR LF.
void appendCodeLine(std::string_view code, std::string& out);

class AtomicFileWriter;

// Writes the code lines of rows [0, rows) of the list, in row order, each
// once, into `writer`, which the caller has opened, and commits: the file
// then holds exactly those lines (no rows, a file of zero bytes). Opening
// first lets a caller learn that the target cannot be written before it
// shows any row as exported. On failure an existing file is left untouched,
// no temporary file remains and the failure names the file and the system's
// reason.
Outcome writeCodeLines(const SongList& songs, std::size_t rows, AtomicFileWriter& writer);

// The same for every row of the list, all or nothing, the file opened here.
// A caller that treats an empty list as a failure
// (FailureKind::NoCodesToExport) checks rowCount() first.
Outcome writeCodesFile(const SongList& songs, const std::string& path);

}  // namespace karvelo
