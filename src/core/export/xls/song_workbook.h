// The detail workbook export: every song of the list, all nine columns, as
// text cells of an .xls file under a header row of the export's own titles.
// Used by the window's export flow and by the batch tool.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/failure.h"

namespace karvelo {

class SongList;

// Called once per song row after the row is taken in; false stops the export.
using XlsRowProgress = std::function<bool(std::size_t rowsDone)>;

// Titles of columns A-I, in list column order.
inline constexpr std::array<std::u16string_view, 9> kSongWorkbookHeader = {
    u"歌曲名字", u"歌手名字", u"歌曲语种", u"歌曲类别", u"音量衰减",
    u"歌曲文件", u"歌曲质量", u"歌曲版本", u"歌曲编码"};

// Writes the workbook to path, all or nothing: on failure or cancellation an
// existing file at path stays untouched and no temporary file remains. A
// progress callback that stops the export gives FailureKind::Cancelled.
Outcome writeSongWorkbook(const SongList& songs, const std::string& path, const XlsRowProgress& progress = {});

// The same workbook from rows already in UTF-16 (tests and fuzzing).
Outcome writeTextWorkbook(std::span<const std::array<std::u16string_view, 9>> rows, const std::string& path,
                          const XlsRowProgress& progress = {});

}  // namespace karvelo
