// The user's words for each kind of failure, in Chinese, the language of
// the window and of its users. The system's reasons are the system's own:
// the C library's in the program's locale (English in the C locale), on
// Windows the system's in the user's language.
#include "core/base/failure.h"

#include <limits>

namespace karvelo {

// Turns the kind into a whole text; path is left to failureLine. Each enumerator has its own case
// and there is no default, so a compiler that checks switches over enums can point out a kind
// added without words here.
std::string failureText(const Failure& failure) {
    switch (failure.kind) {
        // The system's words stand alone here, so an empty reason gives an empty text.
        case FailureKind::CannotRead:
        case FailureKind::CannotWrite:
            return failure.reason;
        // AtomicFileWriter keeps the first failure's reason and changes only the kind when
        // restoring fails, so the words before the bracket usually tell why the write stopped, not
        // why the old bytes stayed lost.
        case FailureKind::WriteLeftIncomplete:
            return failure.reason + "（文件是在原处写入的，原来的内容未能恢复，文件现在不完整）";
        // The line break comes only with a reason; without one the text is the advice alone.
        case FailureKind::FileInUse:
            // On Windows the system's reason is in the user's language; the
            // advice is what helps.
            return (failure.reason.empty() ? std::string() : failure.reason + "\n") +
                   "文件正被另一个程序使用（例如在表格程序中打开着）。请在那个程序中关闭它，然后再试一次。";
        // The reason is not shown: AtomicFileWriter::open() leaves it empty for this kind, so the
        // text has to be complete by itself.
        case FailureKind::ReadOnlyFile:
            return "文件设有只读属性，没有被替换。请去掉它的只读属性，或者另选一个文件名。";
        case FailureKind::NotARegularFile:
            return "这是一个特殊文件（不是普通文件、字符设备或管道），没有写入任何内容。";
        case FailureKind::ImportedSongSearchFile:
            return "这是本次导入的搜歌文件，导出会覆盖它，所以没有写入任何内容。请另选一个文件名。";
        case FailureKind::NoMemoryToImport:
            return "内存不足，无法导入这个文件。";
        case FailureKind::NoSongsInFile:
            return "没有导入任何歌曲：这个文件里没有搜歌文件的歌曲行";
        case FailureKind::NoMemoryForWorkbook:
            return "内存不足，无法生成工作簿。";
        case FailureKind::SongTextTooLarge:
            return "一个文件里的歌曲文字超过了 4 GiB。";
        // The limit is taken from int itself, so the text follows the platform: with a 32-bit int
        // it reads 2147483647.
        case FailureKind::ListTooLong:
            return "歌曲列表最多只能容纳 " + std::to_string(std::numeric_limits<int>::max()) + " 首歌曲。";
        case FailureKind::WorkbookTooLarge:
            return "工作簿会超过 2 GB，这是一个 .xls 文件最多能容纳的大小。";
        case FailureKind::NoCodesToExport:
            return "导出失败，请检查搜歌文件是否为8位编码";
        case FailureKind::NoSongsForSongbook:
            return "没有歌曲可以导出，请先导入搜歌文件";
        case FailureKind::NoSongsToList:
            return "列表里的歌曲都既没有编码也没有歌名，歌本里没有可以列出的歌曲。";
        case FailureKind::NoSongbookFont:
            return "找不到绘制歌本所用的字体（查找过：" + failure.reason + "）。请重新安装 Karvelo。";
        case FailureKind::SongbookFontUnreadable:
            return "绘制歌本所用的字体无法读取（" + failure.reason + "）。请重新安装 Karvelo。";
        case FailureKind::NoMemoryForSongbook:
            return "内存不足，无法排版歌本。";
        // In the refused options, reason is the value to quote back: "A3" gives “A3” at the end.
        // The permitted values are fixed text, so a change to what an option accepts has to be
        // made here too.
        case FailureKind::SongbookPaperRefused:
            return "歌本的纸张只能是 A4、A5 或 B5，不能是“" + failure.reason + "”。";
        case FailureKind::SongbookColumnsRefused:
            return "歌本每页只能分 1、2 或 3 栏，不能是“" + failure.reason + "”。";
        case FailureKind::SongbookTypeSizeRefused:
            return "歌本的字号只能是 9（小五）、10.5（五号）或 12（小四）磅，不能是“" + failure.reason + "”。";
        case FailureKind::SongbookIndexRefused:
            return "歌手索引只能是 full（完整）、compact（紧凑）或 none（不印），不能是“" + failure.reason + "”。";
        case FailureKind::SongbookMarginRefused:
            return "装订边距只能是 0 到 20 毫米，不能是“" + failure.reason + "”。";
        case FailureKind::SongbookLanguagesRefused:
            return "语种之间用逗号隔开，每个语种只写一次，不能有空的语种：“" + failure.reason + "”。";
        case FailureKind::UnknownSongbookLanguage:
            return "列表里没有语种“" + failure.reason + "”，歌本没有写入。";
        case FailureKind::NoSongsInLanguages:
            return "所选的语种里没有歌曲，歌本没有写入。";
        case FailureKind::NoSongsToCompare:
            return "没有歌曲可以对比，请先导入搜歌文件";
        case FailureKind::NotACatalogueOrCodes:
            return "这个文件既不是搜歌文件，也不是导出的编码文件（每行一个编码），无法对比。";
        case FailureKind::PreviousIsImported:
            return "这是本次导入的搜歌文件，不能和它自己对比。请选择上一次的搜歌文件或导出的编码文件。";
        case FailureKind::PreviousAsTarget:
            return "这是对比所用的上一次的文件，导出会覆盖它，所以没有写入任何内容。请另选一个文件名。";
        case FailureKind::NoNewSongs:
            return "没有新歌：与上一次的文件相比，列表里没有新的歌曲编码。";
        case FailureKind::InternalError:
            return "程序内部错误：" + failure.reason;
        case FailureKind::Cancelled:
            return "文件写入之前已经停止。";
    }
    // Reached only by a value that is no enumerator, such as one made by a cast.
    return failure.reason;
}

// For example, CannotRead with path "a.txt" and reason "No such file or directory" gives "a.txt:
// No such file or directory". No line end is added.
std::string failureLine(const Failure& failure) { return failure.path + ": " + failureText(failure); }

}  // namespace karvelo
