// The code file: one song code per line, each followed by CR LF, the last
// line included. The codes are the bytes read from the song-search files,
// unchanged (code page 936, invalid sequences included), with no byte-order
// mark and nothing after the last CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/platform/file_io.h"
#include "core/songs/song_list.h"

namespace karvelo {

// Shown instead of writing a file when a code export has nothing to show in
// its log (UTF-8; the window shows it, the batch tool prints it).
inline constexpr std::string_view kCodeExportFailureUtf8 =
    "导出失败，请检查搜歌文件是否为8位编码";

// The line of one code: its bytes and CR LF.
void appendCodeLine(std::string_view code, std::string& out);

// Writes the code lines of every row to `path`, all or nothing: the bytes go
// to a temporary file beside it that replaces the target only when complete.
// An empty list gives a file of zero bytes; a caller that treats an empty
// list as a failure checks rowCount() first. On failure an existing file is
// left untouched, no temporary file remains and `error` (when given) names
// the file and the system's reason.
bool writeCodesFile(const SongList& songs, const std::string& path, FileError* error);

}  // namespace karvelo
