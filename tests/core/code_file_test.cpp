#include "core/formats/code_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "core/base/file_io.h"
#include "scratch_folder.h"
#include "small_tmpfs.h"

using namespace karvelo;
using karvelo::testing::ScratchFolder;
namespace fs = std::filesystem;

namespace {

// SongList stays where it is made (it is neither copied nor moved).
void fill(SongList& songs, const std::vector<std::string>& codes) {
    SongBatch batch;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string name = "song " + std::to_string(i);
        batch.addRow({name, "singer", "lang", "cat", "0", "f.mpg", "q", "v", codes[i]});
    }
    songs.append(std::move(batch));
}

// The lines of rows [first, end) in row order; rows past the list's end are
// left out.
std::string codeLines(const SongList& songs, std::size_t first, std::size_t end) {
    end = std::min(end, songs.rowCount());
    std::string lines;
    for (std::size_t row = first; row < end; ++row) appendCodeLine(songs.cell(row, SongColumn::Code), lines);
    return lines;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

class CodeFile : public ::testing::Test {
protected:
    ScratchFolder scratch{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    const fs::path dir = scratch.path();
};

// Codes as the song-search files may hold them: 8 digits, empty, the euro
// byte 0x80, invalid and truncated GBK sequences, and not digits at all.
const std::vector<std::string> kOddCodes = {
    "12345678", "", "\x80", "\x81\x20\xff", "0000\x81", "ab c", "\xa1\xa1\xd6\xd0",
};
const std::string kOddCodeLines = "12345678\r\n\r\n\x80\r\n\x81\x20\xff\r\n0000\x81\r\nab c\r\n\xa1\xa1\xd6\xd0\r\n";

}  // namespace

TEST(CodeLines, AreTheCodesBytesEachFollowedByCrLf) {
    SongList songs;
    fill(songs, kOddCodes);
    struct Case {
        std::size_t first, end;
        std::string expected;
    };
    const Case cases[] = {
        {0, songs.rowCount(), kOddCodeLines},
        {1, 4, std::string("\r\n\x80\r\n\x81\x20\xff\r\n")},
        {5, 1000, std::string("ab c\r\n\xa1\xa1\xd6\xd0\r\n")},  // rows past the end left out
        {3, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end));
        EXPECT_EQ(codeLines(songs, c.first, c.end), c.expected);
    }
}

TEST_F(CodeFile, HoldsExactlyTheCodeLinesAndReplacesAnOldFile) {
    const fs::path target = dir / "codes.txt";
    std::ofstream(target, std::ios::binary) << "an old file, longer than the new one\r\n" << std::string(1000, 'x');
    SongList songs;
    fill(songs, kOddCodes);
    Outcome written = writeCodesFile(songs, target.string());
    ASSERT_TRUE(written) << failureLine(written.failure());
    EXPECT_EQ(slurp(target), kOddCodeLines);

    written = writeCodesFile(SongList(), target.string());
    ASSERT_TRUE(written) << failureLine(written.failure());
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_EQ(entries(dir), 1u);  // no temporary file left beside it
}

// Each export's file holds the rows that export went through, each once,
// whatever earlier exports of the run wrote: one after another to the same
// file, every file is exactly its own export's lines.
TEST_F(CodeFile, HoldsTheRowsOfItsOwnExportOnce) {
    SongList songs;
    fill(songs, {"1", "2", "3"});
    struct Case {
        std::size_t rows;  // the rows the export went through
        std::string expected;
    };
    const Case cases[] = {
        {3, "1\r\n2\r\n3\r\n"}, {3, "1\r\n2\r\n3\r\n"}, {0, ""},
        {2, "1\r\n2\r\n"},      {9, "1\r\n2\r\n3\r\n"},  // rows past the end left out
    };
    const fs::path target = dir / "codes.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        AtomicFileWriter writer(target.string());
        ASSERT_TRUE(writer.open()) << failureLine(writer.failure());
        const Outcome written = writeCodeLines(songs, c.rows, writer);
        ASSERT_TRUE(written) << failureLine(written.failure());
        EXPECT_EQ(slurp(target), c.expected);
    }
    EXPECT_EQ(entries(dir), 1u);
}

TEST_F(CodeFile, LargeListIsWrittenWhole) {
    // Several megabytes, more than one piece of the writer's buffer.
    std::vector<std::string> codes;
    for (int i = 0; i < 150000; ++i) codes.push_back(std::to_string(10000000 + i) + (i % 7 ? "" : "\x80"));
    SongList songs;
    fill(songs, codes);
    const fs::path target = dir / "many.txt";
    ASSERT_TRUE(writeCodesFile(songs, target.string()));
    EXPECT_EQ(slurp(target), codeLines(songs, 0, songs.rowCount()));
}

#ifdef __linux__
using karvelo::testing::SmallTmpfs;

TEST_F(CodeFile, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    enum class Target { Folder, MissingFolder, ReadOnlyFileSystem, FullFileSystem };
    struct Case {
        const char* name;
        Target target;
        const char* reason;
    };
    const Case cases[] = {
        {"folder", Target::Folder, "Is a directory"},
        {"missing folder", Target::MissingFolder, "No such file or directory"},
        {"read-only", Target::ReadOnlyFileSystem, "Read-only file system"},
        {"full", Target::FullFileSystem, "No space left on device"},
    };
    // Codes enough to overflow the 64 KiB file system.
    std::vector<std::string> codes(20000, "12345678");
    SongList songs;
    fill(songs, codes);
    const std::string old = "87654321\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        std::optional<SmallTmpfs> tmpfs;
        if (c.target == Target::ReadOnlyFileSystem || c.target == Target::FullFileSystem) {
            tmpfs.emplace(folder);
            if (!tmpfs->mounted()) {
                std::cout << "[  SKIPPED ] " << c.name << ": cannot mount a tmpfs here\n";
                continue;
            }
        } else if (c.target != Target::MissingFolder) {
            fs::create_directories(folder);
        }
        fs::path target = folder / "codes.txt";
        if (c.target == Target::Folder) fs::create_directories(target);
        if (c.target != Target::Folder && c.target != Target::MissingFolder)
            std::ofstream(target, std::ios::binary) << old;
        if (c.target == Target::ReadOnlyFileSystem) {
            ASSERT_TRUE(tmpfs->makeReadOnly());
        }

        const Outcome written = writeCodesFile(songs, target.string());
        ASSERT_FALSE(written);
        EXPECT_EQ(written.failure().kind, FailureKind::CannotWrite);
        EXPECT_EQ(written.failure().path, target.string());
        EXPECT_EQ(written.failure().reason, c.reason);
        switch (c.target) {
            case Target::Folder:
                EXPECT_TRUE(fs::is_directory(target));
                EXPECT_EQ(entries(folder), 1u);
                break;
            case Target::MissingFolder:
                EXPECT_FALSE(fs::exists(folder));
                break;
            default:
                EXPECT_EQ(slurp(target), old);
                EXPECT_EQ(entries(folder), 1u);
        }
    }
}
#endif
