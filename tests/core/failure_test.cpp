/*
 * Checks the words in which failures are reported and the two states of an Outcome. A table pairs
 * a failure kind and its reason with the text expected for them. The first test builds a Failure
 * from each row, compares the text alone and the line with the path in front, and gathers the
 * kinds to prove that the table has no gap and no repeat. A new kind therefore needs a row here.
 */
#include "core/base/failure.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace karvelo;

namespace {

// The reason goes into the Failure, and the text is what must come out, without the path. Some
// kinds show the reason alone, some set it into a sentence, as "A3" in the one about paper sizes,
// and those with fixed words have an empty reason.
struct Words {
    FailureKind kind;
    const char* reason;
    const char* text;
};

// Every kind once: the words the window shows behind its heading and the
// batch tool prints behind the file name.
const Words kWords[] = {
    {FailureKind::CannotRead, "Input/output error", "Input/output error"},
    {FailureKind::CannotWrite, "No space left on device", "No space left on device"},
    {FailureKind::WriteLeftIncomplete, "File too large",
     "File too large（文件是在原处写入的，原来的内容未能恢复，文件现在不完整）"},
    {FailureKind::NotARegularFile, "", "这是一个特殊文件（不是普通文件、字符设备或管道），没有写入任何内容。"},
    {FailureKind::FileInUse, "另一个程序正在使用此文件，进程无法访问",
     "另一个程序正在使用此文件，进程无法访问\n"
     "文件正被另一个程序使用（例如在表格程序中打开着）。请在那个程序中关闭它，然后再试一次。"},
    {FailureKind::ReadOnlyFile, "", "文件设有只读属性，没有被替换。请去掉它的只读属性，或者另选一个文件名。"},
    {FailureKind::ImportedSongSearchFile, "",
     "这是本次导入的搜歌文件，导出会覆盖它，所以没有写入任何内容。请另选一个文件名。"},
    {FailureKind::NoMemoryToImport, "", "内存不足，无法导入这个文件。"},
    {FailureKind::NoSongsInFile, "", "没有导入任何歌曲：这个文件里没有搜歌文件的歌曲行"},
    {FailureKind::NoMemoryForWorkbook, "", "内存不足，无法生成工作簿。"},
    {FailureKind::SongTextTooLarge, "", "一个文件里的歌曲文字超过了 4 GiB。"},
    {FailureKind::ListTooLong, "", "歌曲列表最多只能容纳 2147483647 首歌曲。"},
    {FailureKind::WorkbookTooLarge, "", "工作簿会超过 2 GB，这是一个 .xls 文件最多能容纳的大小。"},
    {FailureKind::NoCodesToExport, "", "导出失败，请检查搜歌文件是否为8位编码"},
    {FailureKind::NoSongsForSongbook, "", "没有歌曲可以导出，请先导入搜歌文件"},
    {FailureKind::NoSongsToList, "", "列表里的歌曲都既没有编码也没有歌名，歌本里没有可以列出的歌曲。"},
    {FailureKind::NoSongbookFont, "fonts/wqy-microhei.ttc",
     "找不到绘制歌本所用的字体（查找过：fonts/wqy-microhei.ttc）。请重新安装 Karvelo。"},
    {FailureKind::SongbookFontUnreadable, "fonts/wqy-microhei.ttc：文件不是含有字形的字体",
     "绘制歌本所用的字体无法读取（fonts/wqy-microhei.ttc：文件不是含有字形的字体）。请重新安装 Karvelo。"},
    {FailureKind::NoMemoryForSongbook, "", "内存不足，无法排版歌本。"},
    {FailureKind::SongbookPaperRefused, "A3", "歌本的纸张只能是 A4、A5 或 B5，不能是“A3”。"},
    {FailureKind::SongbookColumnsRefused, "4", "歌本每页只能分 1、2 或 3 栏，不能是“4”。"},
    {FailureKind::SongbookTypeSizeRefused, "11",
     "歌本的字号只能是 9（小五）、10.5（五号）或 12（小四）磅，不能是“11”。"},
    {FailureKind::SongbookIndexRefused, "short",
     "歌手索引只能是 full（完整）、compact（紧凑）或 none（不印），不能是“short”。"},
    {FailureKind::SongbookMarginRefused, "25", "装订边距只能是 0 到 20 毫米，不能是“25”。"},
    {FailureKind::SongbookLanguagesRefused, "国语,,粤语",
     "语种之间用逗号隔开，每个语种只写一次，不能有空的语种：“国语,,粤语”。"},
    {FailureKind::UnknownSongbookLanguage, "法语", "列表里没有语种“法语”，歌本没有写入。"},
    {FailureKind::NoSongsInLanguages, "", "所选的语种里没有歌曲，歌本没有写入。"},
    {FailureKind::NoSongsToCompare, "", "没有歌曲可以对比，请先导入搜歌文件"},
    {FailureKind::NotACatalogueOrCodes, "", "这个文件既不是搜歌文件，也不是导出的编码文件（每行一个编码），无法对比。"},
    {FailureKind::PreviousIsImported, "",
     "这是本次导入的搜歌文件，不能和它自己对比。请选择上一次的搜歌文件或导出的编码文件。"},
    {FailureKind::PreviousAsTarget, "",
     "这是对比所用的上一次的文件，导出会覆盖它，所以没有写入任何内容。请另选一个文件名。"},
    {FailureKind::NoNewSongs, "", "没有新歌：与上一次的文件相比，列表里没有新的歌曲编码。"},
    {FailureKind::InternalError, "工作簿的内容与事先测算的布局不符", "程序内部错误：工作簿的内容与事先测算的布局不符"},
    {FailureKind::Cancelled, "", "文件写入之前已经停止。"},
};

}  // namespace

TEST(Failure, EveryKindHasItsWords) {
    // A set, so that a kind listed twice counts once and shows as a difference from the number of
    // rows.
    std::set<int> kinds;
    for (const Words& w : kWords) {
        SCOPED_TRACE(w.text);
        kinds.insert(static_cast<int>(w.kind));
        const Failure failure{w.kind, "/曲库/歌曲.txt", w.reason};
        EXPECT_EQ(failureText(failure), w.text);
        // The line is the path, a colon and a space, then the same text; the path is not ASCII, so
        // its bytes must pass through unchanged.
        EXPECT_EQ(failureLine(failure), std::string("/曲库/歌曲.txt: ") + w.text);
    }
    // Cancelled is the last kind: the table holds each of them once.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(FailureKind::Cancelled) + 1);
    // The check above relies on kinds numbered from 0 without gaps, so a missing row makes the set
    // too small; this one finds a repeated row. New kinds have to go before Cancelled, or one
    // without a row would not be counted.
    EXPECT_EQ(kinds.size(), std::size(kWords));
}

// An Outcome made with no argument is a success, and a Failure converts to a failed one, which
// lets a function simply return either.
TEST(Failure, OutcomeIsDoneOrCarriesItsFailure) {
    const Outcome done;
    EXPECT_TRUE(done);
    const Outcome failed = Failure{FailureKind::CannotWrite, "a.xls", "Read-only file system"};
    // Asserted, not just expected, so that failure() is asked only of an Outcome that has one.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failureLine(failed.failure()), "a.xls: Read-only file system");
}
