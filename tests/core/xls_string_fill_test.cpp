// The string table filled on two threads: every cell's index, every string
// and the records written exactly as adding the cells one by one on one
// thread gives them; and the detail workbook around the size from which it
// takes a second thread, byte for byte as row by row.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/byte_sink.h"
#include "core/base/text_codec.h"
#include "core/catalogue/song_list.h"
#include "core/formats/xls/biff8_workbook.h"
#include "core/formats/xls/shared_string_table.h"
#include "core/formats/xls/song_workbook.h"
#include "scratch_folder.h"

namespace karvelo {
namespace {

constexpr std::size_t kColumns = 3;

// Cell i of a table whose rows repeat some texts in every column and across
// columns, others never: short and long, one-byte and UTF-16, the empty
// text, a text the table holds before the fill, and one text spelled in both
// forms (é as one byte and as UTF-16 come to the same string).
std::u16string cellText(std::size_t i, std::size_t variety) {
    const std::size_t row = i / kColumns, column = i % kColumns;
    switch ((row * 7 + column) % 9) {
        case 0:
            return u"国语";
        case 1:
            return u"";
        case 2:
            return u"before";
        case 3:
            return u"\u00E9t\u00E9";
        case 4:
            return std::u16string(u"歌") + static_cast<char16_t>(u'a' + row % variety);
        case 5:
            return std::u16string(40 + row % 13, static_cast<char16_t>(u'x' + column));
        case 6:
            return u"code " + std::u16string(1, static_cast<char16_t>(0x4E00 + row % 20000));
        default:
            return u"s" + std::u16string(1, static_cast<char16_t>(u'0' + row % 10)) + u"\U0001F600";
    }
}

struct Filled {
    std::vector<std::uint32_t> indexes;
    std::string records;  // SST and EXTSST as written
    std::size_t strings = 0;
};

std::string recordsOf(const SharedStringTable& table, std::size_t cells) {
    std::string out;
    ByteSink sink([&out](std::string_view bytes) {
        out += bytes;
        return true;
    });
    table.write(sink, static_cast<std::uint32_t>(cells), 0);
    sink.flush();
    EXPECT_EQ(out.size(), table.writtenSize());
    return out;
}

Filled oneByOne(std::size_t cells, std::size_t variety) {
    SharedStringTable table;
    table.add(u"before");
    Filled filled;
    for (std::size_t i = 0; i < cells; ++i) filled.indexes.push_back(table.add(cellText(i, variety)));
    filled.records = recordsOf(table, cells);
    filled.strings = table.size();
    return filled;
}

Filled byFill(std::size_t cells, std::size_t variety, int threads, std::size_t pieceRows) {
    SharedStringTable table;
    table.add(u"before");
    Filled filled;
    filled.indexes.assign(cells, 0xDEADBEEF);
    std::array<std::string, 2> storage;  // each thread's key of the cell at hand
    const bool done = table.fill(
        cells, pieceRows * kColumns, threads,
        [&](SharedStringTable::Filler& filler, std::size_t first, std::size_t count, std::uint32_t* values) {
            for (std::size_t i = first; i < first + count; ++i) {
                const SharedStringTable::Key key = SharedStringTable::prepare(
                    cellText(i, variety), storage[static_cast<std::size_t>(filler.thread())]);
                if (filler.owns(key)) values[i - first] = filler.add(key, static_cast<std::uint32_t>(i));
            }
            return true;
        },
        filled.indexes.data());
    EXPECT_TRUE(done);
    filled.records = recordsOf(table, cells);
    filled.strings = table.size();
    // The table goes on as any other after a fill.
    EXPECT_EQ(table.add(cellText(0, variety)),
              filled.indexes.empty() ? table.add(cellText(0, variety)) : filled.indexes[0]);
    EXPECT_EQ(table.add(u"before"), 0u);
    return filled;
}

TEST(SharedStringFill, TwoThreadsGiveTheOneThreadIndexes) {
    struct Case {
        std::size_t rows;
        std::size_t variety;  // of the texts that repeat now and then
        std::size_t pieceRows;
    };
    const Case cases[] = {
        {0, 5, 4},        {1, 5, 4},        {2, 5, 1},       {9, 3, 2},           {100, 7, 1},       {1000, 50, 7},
        {1000, 50, 1000}, {1001, 50, 1000}, {5000, 600, 64}, {20000, 3000, 2048}, {20000, 20000, 8}, {40000, 9, 333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + ", variety " + std::to_string(c.variety) + ", pieces of " +
                     std::to_string(c.pieceRows));
        const Filled expected = oneByOne(c.rows * kColumns, c.variety);
        for (const int threads : {1, 2}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const Filled got = byFill(c.rows * kColumns, c.variety, threads, c.pieceRows);
            EXPECT_EQ(got.strings, expected.strings);
            EXPECT_EQ(got.indexes, expected.indexes);
            EXPECT_TRUE(got.records == expected.records);
        }
    }
}

// Stopped by the caller's thread, or failing on the second, a fill ends on
// both threads, and the table holds what was added, numbered.
TEST(SharedStringFill, StopsAndFailsOnEitherThread) {
    for (const int threads : {1, 2}) {
        for (const std::size_t stopAt : {0, 1, 5, 39}) {
            SharedStringTable table;
            std::vector<std::uint32_t> indexes(40 * 50 * kColumns);
            std::array<std::string, 2> storage;
            const bool done = table.fill(
                indexes.size(), 50 * kColumns, threads,
                [&](SharedStringTable::Filler& filler, std::size_t first, std::size_t count, std::uint32_t* values) {
                    if (filler.thread() == 0 && first / (50 * kColumns) == stopAt) return false;
                    for (std::size_t i = first; i < first + count; ++i) {
                        const auto key = SharedStringTable::prepare(cellText(i, 100),
                                                                    storage[static_cast<std::size_t>(filler.thread())]);
                        if (filler.owns(key)) values[i - first] = filler.add(key, static_cast<std::uint32_t>(i));
                    }
                    return true;
                },
                indexes.data());
            EXPECT_FALSE(done);
            const std::size_t had = table.size();
            EXPECT_EQ(table.add(u"not in any cell"), had);
            EXPECT_EQ(table.add(u"not in any cell"), had);
            EXPECT_EQ(table.size(), had + 1);
        }
        SharedStringTable table;
        std::vector<std::uint32_t> indexes(40 * 50 * kColumns);
        const auto fail = [&] {
            table.fill(
                indexes.size(), 50 * kColumns, threads,
                [&](SharedStringTable::Filler& filler, std::size_t first, std::size_t, std::uint32_t*) {
                    if (filler.thread() == threads - 1 && first >= 7 * 50 * kColumns)
                        throw std::runtime_error("no memory");
                    return true;
                },
                indexes.data());
        };
        EXPECT_THROW(fail(), std::runtime_error);
    }
}

// The detail workbook of lists of pieces and a part of one (2,048 rows) on
// one thread and two, with texts repeated across rows and columns and
// invalid bytes: byte for byte the workbook that adding row by row makes.
TEST(SharedStringFill, SongWorkbookOnOneThreadAndTwo) {
    testing::ScratchFolder scratch{"string_fill"};
    for (const std::size_t rows : {0, 1, 2047, 2048, 2049, 16384, 20481}) {
        SCOPED_TRACE("rows " + std::to_string(rows));
        SongList songs;
        SongBatch batch;
        for (std::size_t i = 0; i < rows; ++i) {
            const std::string n = std::to_string(i);
            const std::string name = gbkFromUtf8(i % 5 ? "歌" : "國語") + std::to_string(i % 1777);
            batch.addRow({name, gbkFromUtf8("歌手") + std::to_string(i % 301), gbkFromUtf8(i % 3 ? "国语" : "粤语"),
                          i % 11 ? "" : "\xFF\x81", std::to_string(i % 4), n + ".mpg", name, "MV", n});
            if (i % 5000 == 4999) {
                songs.append(std::move(batch));
                batch = SongBatch();
            }
        }
        songs.append(std::move(batch));
        const auto written = [&](int threads) {
            const std::string path = (scratch.path() / "fill.xls").string();
            EXPECT_TRUE(writeWorkbook(
                path, {}, [&](Biff8Workbook& book) { return addSongRows(book, songs, path, {}, nullptr, threads); }));
            std::ifstream in(path, std::ios::binary);
            return std::string{std::istreambuf_iterator<char>(in), {}};
        };

        const std::string rowByRow = (scratch.path() / "rows.xls").string();
        ASSERT_TRUE(writeWorkbook(rowByRow, {}, [&](Biff8Workbook& book) -> Outcome {
            SongRowWriter writer;
            SongRowWriter::Row row;
            for (std::size_t r = 0; r < songs.rowCount(); ++r) {
                for (int c = 0; c < kSongColumnCount; ++c) row[static_cast<std::size_t>(c)] = songs.cell(r, c);
                if (!writer.add(book, row)) return Failure{FailureKind::WorkbookTooLarge, rowByRow, {}};
            }
            return {};
        }));
        std::ifstream again(rowByRow, std::ios::binary);
        const std::string expected{std::istreambuf_iterator<char>(again), {}};
        for (const int threads : {1, 2}) {
            const std::string filled = written(threads);
            EXPECT_EQ(filled.size(), expected.size()) << threads << " threads";
            EXPECT_TRUE(filled == expected) << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace karvelo
