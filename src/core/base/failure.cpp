// The user's words for each kind of failure. The system's reasons are
// English from the C library (or the user's language, as the system gives
// it); the program's own words follow them in English, except where the
// window has always spoken Chinese.
#include "core/base/failure.h"

#include <limits>

namespace karvelo {

std::string failureText(const Failure& failure) {
    switch (failure.kind) {
        case FailureKind::CannotRead:
        case FailureKind::CannotWrite:
            return failure.reason;
        case FailureKind::WriteLeftIncomplete:
            return failure.reason + " (the file was being written in place and is left incomplete)";
        case FailureKind::FileInUse:
            // On Windows the system's reason is in the user's language, and
            // such a user reads Chinese most of all; the advice is what helps.
            return (failure.reason.empty() ? std::string() : failure.reason + "\n") +
                   "文件正被另一个程序使用（例如在表格程序中打开着）。请在那个程序中关闭它，然后再试一次。";
        case FailureKind::ReadOnlyFile:
            return "文件设有只读属性，没有被替换。请去掉它的只读属性，或者另选一个文件名。";
        case FailureKind::NotARegularFile:
            return "a special file that is neither a regular file, a character device nor a pipe: nothing is written";
        case FailureKind::ImportedSongSearchFile:
            return "a song-search file imported in this run, which the export would overwrite: nothing is written";
        case FailureKind::NoMemoryToImport:
            return "not enough memory to import the file";
        case FailureKind::NoMemoryForWorkbook:
            return "not enough memory to build the workbook";
        case FailureKind::SongTextTooLarge:
            return "more than 4 GiB of song text in one file";
        case FailureKind::ListTooLong:
            return "the list cannot hold more than " + std::to_string(std::numeric_limits<int>::max()) + " songs";
        case FailureKind::WorkbookTooLarge:
            return "the workbook would pass 2 GB, the most an .xls file can hold";
        case FailureKind::NoCodesToExport:
            return "导出失败，请检查搜歌文件是否为8位编码";
        case FailureKind::NoSongsForSongbook:
            return "没有歌曲可以导出，请先导入搜歌文件";
        case FailureKind::NoSongbookFont:
            return "the font the songbook is drawn with is missing (looked for " + failure.reason +
                   "); please reinstall Karvelo";
        case FailureKind::NoMemoryForSongbook:
            return "not enough memory to lay out the songbook";
        case FailureKind::InternalError:
            return "internal error: " + failure.reason;
        case FailureKind::Cancelled:
            return "stopped before the file was written";
    }
    return failure.reason;
}

std::string failureLine(const Failure& failure) { return failure.path + ": " + failureText(failure); }

}  // namespace karvelo
