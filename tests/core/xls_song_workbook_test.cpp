// The whole workbook: sheets split at 65,535 songs, BOUNDSHEET offsets, exact
// string-table counts; and the export to a file, which is all or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include "core/base/text_codec.h"
#include "core/catalogue/song_list.h"
#include "core/formats/xls/biff8_workbook.h"
#include "core/formats/xls/song_workbook.h"
#include "scratch_folder.h"
#include "xls_reader.h"

namespace karvelo {
namespace {

namespace fs = std::filesystem;
using xlsread::readCompoundFile;
using xlsread::readRecords;
using xlsread::u16At;
using xlsread::u32At;

// Decimal digits, each put in front of the last. The body runs once before the test, so 0 gives
// "0" and not an empty string.
std::u16string number(std::size_t n) {
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n);
    return s;
}

// Row i: column A unique, column k of the others cycles through k + 1 texts.
std::array<std::u16string, 9> textRow(std::size_t i) {
    std::array<std::u16string, 9> row;
    row[0] = u"歌" + number(i);
    // The column number in front keeps the texts of different columns apart. Row 5 has 1:1 in
    // column 1, 2:2 in column 2 and 8:5 in column 8, so columns 1 to 8 can add at most 2 + 3 + ...
    // + 9 = 44 unique strings.
    for (std::size_t k = 1; k < 9; ++k) row[k] = number(k) + u":" + number(i % (k + 1));
    return row;
}

// Plans the workbook and writes it with that same plan, collecting the bytes in memory. Both steps
// must succeed for the test to pass.
std::string writeToMemory(const Biff8Workbook& book) {
    const auto plan = book.plan();
    EXPECT_TRUE(plan);
    std::string file;
    ByteSink sink([&file](std::string_view b) {
        file.append(b);
        return true;
    });
    EXPECT_TRUE(book.write(sink, *plan));
    return file;
}

// The parameter is the number of songs, not counting header rows.
class WorkbookSheets : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WorkbookSheets, SheetsOffsetsAndStringCounts) {
    const std::size_t songs = GetParam();
    Biff8Workbook book(kSongWorkbookHeader);
    // Starts with the header texts. They are written on every sheet but stored only once in the
    // string table.
    std::set<std::u16string> unique(kSongWorkbookHeader.begin(), kSongWorkbookHeader.end());
    for (std::size_t i = 0; i < songs; ++i) {
        const auto row = textRow(i);
        SongTextRow view;
        for (std::size_t c = 0; c < 9; ++c) {
            view[c] = row[c];
            unique.insert(row[c]);
        }
        ASSERT_TRUE(book.addRow(view));
    }
    // A sheet holds 65,536 rows, one of them the header. An empty list still gets one sheet; 65535
    // songs give 1, 65536 give 131070 / 65535 = 2.
    const std::size_t sheets = songs == 0 ? 1 : (songs + 65534) / 65535;
    const auto file = readCompoundFile(writeToMemory(book));
    const std::string_view stream = file.stream;

    // Reading stops at the first EOF record, so this covers the workbook globals and none of the
    // sheets.
    const auto globals = readRecords(stream);
    std::vector<std::uint32_t> sheetOffsets;
    for (const auto& r : globals) {
        if (r.id == 0x85) {
            sheetOffsets.push_back(u32At(r.payload, 0));
            // The name starts at byte 8, after the four-byte offset, two bytes of flags, the
            // length and the option byte. Names count from 1 in the order of the records.
            EXPECT_EQ(r.payload.substr(8), "Sheet" + std::to_string(sheetOffsets.size()));
        }
        if (r.id == 0xFC) {
            // Nine cells for every song and nine for the header of every sheet: 65536 songs on 2
            // sheets give 9 * 65538 = 589842.
            EXPECT_EQ(u32At(r.payload, 0), 9 * (songs + sheets)) << "string cells";
            EXPECT_EQ(u32At(r.payload, 4), unique.size()) << "unique strings";
        }
    }
    // Must stop the test on a mismatch, because the loop below indexes sheetOffsets by sheet
    // number.
    ASSERT_EQ(sheetOffsets.size(), sheets);
    for (std::size_t s = 0; s < sheets; ++s) {
        SCOPED_TRACE("sheet " + std::to_string(s + 1));
        // Starts at the offset from BOUNDSHEET and ends with the sheet's own EOF. A wrong offset
        // shows up at once, as the first record would not be a worksheet BOF.
        const auto records = readRecords(stream, sheetOffsets[s]);
        ASSERT_GE(records.size(), 4u);
        EXPECT_EQ(records.front().id, 0x0809u);
        EXPECT_EQ(u16At(records.front().payload, 2), 0x10u) << "worksheet BOF";
        // Header plus this sheet's share of the songs. For 65536 songs the first sheet has 65536
        // rows and the second has 2. The inner min keeps the unsigned subtraction from wrapping.
        const std::size_t rows = 1 + std::min<std::size_t>(65535, songs - std::min(songs, s * 65535));
        // The field at offset 4 is one past the last row, which equals the number of rows since
        // they start at 0.
        EXPECT_EQ(u32At(records[1].payload, 4), rows) << "DIMENSIONS";
        std::size_t cells = 0;
        std::size_t expectedRow = 0, expectedColumn = 0;
        for (const auto& r : records) {
            if (r.id != 0xFD) continue;
            ++cells;
            // Cells must come row by row and left to right, without gaps, each on XF 16. The loop
            // stops at the first bad cell, because every later one would be reported as well.
            if (u16At(r.payload, 0) != expectedRow || u16At(r.payload, 2) != expectedColumn ||
                u16At(r.payload, 4) != 16u) {
                ADD_FAILURE() << "cell " << cells << " out of order or not on the text XF";
                break;
            }
            if (++expectedColumn == 9) expectedColumn = 0, ++expectedRow;
        }
        EXPECT_EQ(cells, 9 * rows);
        // The last record is the EOF, so WINDOW2 is the one before it.
        const auto window2 = records[records.size() - 2];
        ASSERT_EQ(window2.id, 0x23Eu);
        EXPECT_EQ((u16At(window2.payload, 0) & 0x200) != 0, s == 0) << "only the first sheet is selected";
    }
}

// No songs, a few, one full sheet, one song more than that, and two full sheets plus one song,
// which needs a third.
INSTANTIATE_TEST_SUITE_P(RowCounts, WorkbookSheets, ::testing::Values(0, 3, 65535, 65536, 131071));

TEST(Biff8Workbook, StopsWritingAtTheFirstFailedWrite) {
    Biff8Workbook book(kSongWorkbookHeader);
    for (std::size_t i = 0; i < 2000; ++i) {
        const auto row = textRow(i);
        ASSERT_TRUE(book.addRow(SongTextRow{row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8]}));
    }
    const auto plan = book.plan();
    ASSERT_TRUE(plan);
    // Fails the first call, the second, and one well into the output. The cell records alone take
    // 2001 * 9 * 14 = 252126 bytes, far more than twenty buffers of 4096.
    for (const int failingCall : {0, 1, 20}) {
        int calls = 0;
        // The counter goes up on every call, the failing one included, so the total must end at
        // failingCall + 1.
        ByteSink sink([&](std::string_view) { return calls++ != failingCall; }, 4096);
        EXPECT_FALSE(book.write(sink, *plan)) << failingCall;
        EXPECT_EQ(calls, failingCall + 1) << "nothing may be written after a failure";
    }
}

// A song list and a scratch folder holding an existing workbook that no
// failed or cancelled export may touch.
class SongWorkbookFile : public ::testing::Test {
protected:
    void SetUp() override {
        target_ = (dir_ / "songs.xls").string();
        // The temporary stream closes at the end of the statement, so the old content is in the
        // file before the test body runs.
        std::ofstream(target_, std::ios::binary) << kOldContent;
        for (std::size_t first = 0; first < 3000; first += 250) {
            SongBatch batch;  // small batches: the list holds several chunks
            for (std::size_t i = first; i < first + 250; ++i) {
                // Adding 10000000 and dropping the leading 1 pads the code to seven digits: 42
                // becomes 0000042.
                const std::string code = std::to_string(10000000 + i).substr(1);
                const std::string name = gbkFromUtf8("歌曲") + std::to_string(i);
                batch.addRow({name, gbkFromUtf8("歌手"), gbkFromUtf8("国语"), "", "-3", "a.mpg", "", "", code});
            }
            songs_.append(std::move(batch));
        }
    }
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // which matches no expected content.
    std::string contentOf(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Looks for stray files as well as changed content, so a partly written temporary file left in
    // the folder would fail the test. The folder must be readable again by the time this runs.
    void expectOnlyTheOldTarget() const {
        EXPECT_EQ(contentOf(target_), kOldContent);
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename(), "songs.xls") << "left behind: " << entry.path();
    }

    static constexpr const char* kOldContent = "an earlier export";
    // Must stay above dir_, which is initialised from it: members are set up in the order they are
    // declared.
    testing::ScratchFolder scratch_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    const fs::path dir_ = scratch_.path();
    std::string target_;
    SongList songs_;
};

TEST_F(SongWorkbookFile, WritesTheWorkbookAndReportsEachRow) {
    std::vector<std::size_t> reported;
    const auto result = writeSongWorkbook(songs_, target_, [&](std::size_t rows) {
        reported.push_back(rows);
        return true;
    });
    ASSERT_TRUE(result) << failureLine(result.failure());
    // One call for each song with the running count, 1 to 3000. The header row is not reported.
    ASSERT_EQ(reported.size(), 3000u);
    EXPECT_EQ(reported.front(), 1u);
    EXPECT_EQ(reported.back(), 3000u);
    const auto file = readCompoundFile(contentOf(target_));
    // The length 4 is given because the last byte is zero: id 0x0809 and size 16, the workbook's
    // opening BOF.
    EXPECT_EQ(file.stream.substr(0, 4), std::string("\x09\x08\x10\x00", 4));
    const auto book = xlsread::readXlsWorkbook(contentOf(target_));
    ASSERT_EQ(book.sheets.size(), 1u);
    // 3000 songs and the header. Empty fields count too, since they are written as cells holding
    // the empty string.
    EXPECT_EQ(book.sheets[0].cells.size(), std::size_t{kSongColumnCount} * 3001);
}

TEST_F(SongWorkbookFile, CancelWritesNothing) {
    std::size_t calls = 0;
    const auto result = writeSongWorkbook(songs_, target_, [&](std::size_t rows) {
        ++calls;
        // Returning false asks for the cancel. It happens on the third call, and the count of 3
        // shows that the callback is not called again.
        return rows < 3;
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().kind, FailureKind::Cancelled);
    EXPECT_EQ(calls, 3u);
    expectOnlyTheOldTarget();
}

TEST_F(SongWorkbookFile, FailuresNameTheFileAndKeepTheOldOne) {
    struct Case {
        const char* name;
        std::function<std::string()> prepare;  // returns the path to write, or "" to skip
        std::function<void()> restore;
    };
#ifndef _WIN32
    // Declared outside the table because both lambdas of the disk-full case capture these by
    // reference: prepare changes the process state and restore puts the old values back.
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    void (*oldHandler)(int) = SIG_DFL;
#endif
    const std::vector<Case> cases = {
        {"target is a folder",
         [&] {
             // A folder already stands at the path to be written. It stays empty, which lets
             // fs::remove delete it afterwards.
             fs::create_directory(dir_ / "folder.xls");
             return (dir_ / "folder.xls").string();
         },
         [&] { fs::remove(dir_ / "folder.xls"); }},
        {"folder does not exist", [&] { return (dir_ / "missing" / "songs.xls").string(); }, [] {}},
#ifndef _WIN32
        {"read-only folder",
         [&]() -> std::string {
             if (geteuid() == 0) return "";  // root writes anyway
             // Without write permission on the folder no file in it can be created, renamed or
             // removed.
             fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
             return target_;
         },
         [&] { fs::permissions(dir_, fs::perms::owner_all); }},
        // The disk fills: the system refuses bytes past a file size limit.
        {"disk full",
         [&] {
             // By default SIGXFSZ ends the process. Once ignored, a write past the limit fails
             // with an error that the export can report.
             oldHandler = std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = oldLimit;
             // Only the soft limit is lowered, so an ordinary user may raise it again. The 3001
             // rows take over 370,000 bytes of cell records, well past 64 KiB.
             small.rlim_cur = 64 * 1024;
             setrlimit(RLIMIT_FSIZE, &small);
             return target_;
         },
         [&] {
             // The limit goes up before the handler returns, so the default action is never in
             // force under the small limit.
             setrlimit(RLIMIT_FSIZE, &oldLimit);
             std::signal(SIGXFSZ, oldHandler);
         }},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.prepare();
        if (path.empty()) {
            std::cout << "not run as root (it may write anywhere): " << c.name << "\n";
            continue;
        }
        const auto result = writeSongWorkbook(songs_, path);
        // Comes before the assertions: a failed ASSERT leaves the test at once and would keep the
        // size limit or the permissions for what runs next. It also removes the case's folder
        // before expectOnlyTheOldTarget looks for leftovers.
        c.restore();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.failure().kind, FailureKind::CannotWrite);
        EXPECT_EQ(result.failure().path, path);
        EXPECT_FALSE(result.failure().reason.empty());
        expectOnlyTheOldTarget();
    }
}

}  // namespace
}  // namespace karvelo
