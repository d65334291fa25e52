/*
 * Checks the wording of failures by running a table of kinds, reasons and expected texts through
 * failureText and failureLine. The same loop collects the kinds in a set, whose size then shows
 * whether the table is complete. A second test covers Outcome, which converts to true when done
 * and otherwise hands back the Failure it was built from.
 */
#include "core/base/failure.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace karvelo;

namespace {

struct Words {
    FailureKind kind;
    // Goes into the Failure as input. Empty where the kind alone decides the text; in the font row
    // it is the path that the text quotes.
    const char* reason;
    // Expected from failureText, so it has no path; failureLine puts the path and ": " in front.
    const char* text;
};

// Every kind once: the words the window shows behind its heading and the
// batch tool prints behind the file name.
const Words kWords[] = {
    {FailureKind::CannotRead, "Input/output error", "Input/output error"},
    {FailureKind::CannotWrite, "No space left on device", "No space left on device"},
    {FailureKind::WriteLeftIncomplete, "File too large",
     "File too large (the file was being written in place and is left incomplete)"},
    {FailureKind::NotARegularFile, "",
     "a special file that is neither a regular file, a character device nor a pipe: nothing is written"},
    {FailureKind::FileInUse, "另一个程序正在使用此文件，进程无法访问",
     "另一个程序正在使用此文件，进程无法访问\n"
     "文件正被另一个程序使用（例如在表格程序中打开着）。请在那个程序中关闭它，然后再试一次。"},
    {FailureKind::ReadOnlyFile, "", "文件设有只读属性，没有被替换。请去掉它的只读属性，或者另选一个文件名。"},
    {FailureKind::ImportedSongSearchFile, "",
     "a song-search file imported in this run, which the export would overwrite: nothing is written"},
    {FailureKind::NoMemoryToImport, "", "not enough memory to import the file"},
    {FailureKind::NoMemoryForWorkbook, "", "not enough memory to build the workbook"},
    {FailureKind::SongTextTooLarge, "", "more than 4 GiB of song text in one file"},
    {FailureKind::ListTooLong, "", "the list cannot hold more than 2147483647 songs"},
    {FailureKind::WorkbookTooLarge, "", "the workbook would pass 2 GB, the most an .xls file can hold"},
    {FailureKind::NoCodesToExport, "", "导出失败，请检查搜歌文件是否为8位编码"},
    {FailureKind::NoSongsForSongbook, "", "没有歌曲可以导出，请先导入搜歌文件"},
    {FailureKind::NoSongbookFont, "fonts/wqy-microhei.ttc",
     "the font the songbook is drawn with is missing (looked for fonts/wqy-microhei.ttc); please reinstall Karvelo"},
    {FailureKind::NoMemoryForSongbook, "", "not enough memory to lay out the songbook"},
    {FailureKind::InternalError, "the workbook's layout does not match its measurement",
     "internal error: the workbook's layout does not match its measurement"},
    {FailureKind::Cancelled, "", "stopped before the file was written"},
};

}  // namespace

TEST(Failure, EveryKindHasItsWords) {
    std::set<int> kinds;
    for (const Words& w : kWords) {
        SCOPED_TRACE(w.text);
        // The set drops repeats, so its size counts distinct kinds, not rows.
        kinds.insert(static_cast<int>(w.kind));
        const Failure failure{w.kind, "/曲库/歌曲.txt", w.reason};
        EXPECT_EQ(failureText(failure), w.text);
        EXPECT_EQ(failureLine(failure), std::string("/曲库/歌曲.txt: ") + w.text);
    }
    // Cancelled is the last kind: the table holds each of them once.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(FailureKind::Cancelled) + 1);
    // Catches a kind listed twice: 19 rows with one repeat would still give 18 kinds.
    EXPECT_EQ(kinds.size(), std::size(kWords));
}

TEST(Failure, OutcomeIsDoneOrCarriesItsFailure) {
    const Outcome done;
    EXPECT_TRUE(done);
    // Relies on the implicit conversion from Failure; an explicit constructor would not compile
    // here.
    const Outcome failed = Failure{FailureKind::CannotWrite, "a.xls", "Read-only file system"};
    // ASSERT, not EXPECT: the next line calls failure(), which needs an Outcome that failed.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failureLine(failed.failure()), "a.xls: Read-only file system");
}
