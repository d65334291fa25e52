// The detail workbook export: take the rows in, measure, stream the file out
// through the atomic file writer. The songs' cells are code page 936 bytes,
// decoded here on their way into the workbook's string table.
#include "core/formats/xls/song_workbook.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "core/base/file_io.h"
#include "core/base/text_codec.h"
#include "core/catalogue/song_list.h"
#include "core/formats/xls/biff8_workbook.h"
#include "core/formats/xls/shared_string_table.h"

namespace karvelo {
namespace {

static_assert(kSongColumnCount <= 256, "a BIFF8 worksheet has at most 256 columns");

// Names, singers, files and codes are mostly unique; the other columns
// repeat a few texts. A catalogue has some three new texts a song (2.8 in a
// million songs, 3.3 in 65,535); the string table is sized for three and
// grows should there be more.
constexpr std::size_t kNewStringsPerSong = 3;

Outcome save(const Biff8Workbook& book, const std::string& path) {
    const auto plan = book.plan();
    if (!plan) return Failure{FailureKind::WorkbookTooLarge, path, {}};
    AtomicFileWriter file(path);
    if (!file.open()) return file.failure();
    ByteSink sink([&file](std::string_view bytes) { return file.write(bytes); });
    if (!book.write(sink, *plan)) {
        file.discard();
        if (!file.failure().reason.empty()) return file.failure();
        return Failure{FailureKind::InternalError, path, "工作簿的内容与事先测算的布局不符"};
    }
    if (!file.commit()) return file.failure();
    return {};
}

// One export: takes `count` rows in through addRow(book, r), which is false
// when the workbook has no room for row r, reporting after each; then saves.
Outcome exportRows(const std::string& path, std::size_t count, const XlsRowProgress& progress,
                   const std::function<bool(Biff8Workbook&, std::size_t)>& addRow) {
    return writeWorkbook(path, {}, [&](Biff8Workbook& book) -> Outcome {
        book.reserveRows(count, kNewStringsPerSong);
        for (std::size_t r = 0; r < count; ++r) {
            if (!addRow(book, r)) return Failure{FailureKind::WorkbookTooLarge, path, {}};
            if (progress && !progress(r + 1)) return Failure{FailureKind::Cancelled, path, {}};
        }
        return {};
    });
}

}  // namespace

Outcome writeWorkbook(const std::string& path, std::u16string_view firstTableName,
                      const std::function<Outcome(Biff8Workbook&)>& fill) {
    try {
        Biff8Workbook book(kSongWorkbookHeader, firstTableName);
        if (Outcome filled = fill(book); !filled) return filled;
        return save(book, path);
    } catch (const std::bad_alloc&) {
        return Failure{FailureKind::NoMemoryForWorkbook, path, {}};
    } catch (const std::exception& e) {
        return Failure{FailureKind::InternalError, path, e.what()};
    }
}

std::size_t cutCellLength(std::string_view bytes) {
    // A character takes one byte or two, so only a cell of more bytes than a
    // workbook cell holds characters can be too long.
    if (bytes.size() <= SharedStringTable::kMaxCharacters) return 0;
    const std::size_t characters = isAscii(bytes) ? bytes.size() : decodeGbk(bytes).size();
    return characters > SharedStringTable::kMaxCharacters ? characters : 0;
}

std::string cutCellPlace(const CutCell& cut) {
    const int column = cut.sheetColumn >= 0 ? cut.sheetColumn : cut.column;
    return (cut.sheetName.empty() ? "Sheet" + std::to_string(cut.sheet) : cut.sheetName) + "!" +
           static_cast<char>('A' + column) + std::to_string(cut.sheetRow);
}

SharedStringTable::Key SongCellKeys::keyOf(Column& column, std::string_view bytes) {
    if (isAscii(bytes)) return SharedStringTable::prepareLatin1(bytes);
    // Decoded straight into the column's buffer, which then holds the key.
    if (bytes.size() > column.unitRoom) {
        column.unitRoom = std::max({bytes.size(), 2 * column.unitRoom, std::size_t{64}});
        column.units = std::make_unique_for_overwrite<char16_t[]>(column.unitRoom);
    }
    char16_t* const units = column.units.get();
    return SharedStringTable::prepareInPlace(units, static_cast<std::size_t>(decodeGbkTo(bytes, units) - units));
}

SongCellKeys::Lookup SongCellKeys::look(std::size_t c, std::string_view bytes, SharedStringTable::Key& key) {
    Column& column = columns_[c];
    if (!column.probing || bytes.size() > RecentCell::kMaxBytes) {
        key = keyOf(column, bytes);
        return {};
    }
    // The bytes' own hash finds the entry; for a cell of ASCII it is also
    // its key's.
    const SharedStringTable::Key asBytes = SharedStringTable::prepareLatin1(bytes);
    RecentCell& recent = column.recent[asBytes.hash & (kRecentCells - 1)];
    ++column.probes;
    if (recent.size == bytes.size() && std::memcmp(recent.bytes, bytes.data(), bytes.size()) == 0) {
        ++column.hits;
        return {true, recent.value, nullptr};
    }
    key = isAscii(bytes) ? asBytes : keyOf(column, bytes);
    return {false, 0, &recent};
}

// A column goes on asking its cache while at least half its cells are found
// there; one that stops tries again after a while, as the catalogue may change
// (sorted by language, say).
void SongCellKeys::endTrial() {
    constexpr std::uint32_t kTrialsResting = 15;
    for (Column& column : columns_) {
        if (column.probing) {
            column.probing = column.hits * 2 >= column.probes;
            if (!column.probing) column.restingTrials = kTrialsResting;
        } else if (--column.restingTrials == 0) {
            column.probing = true;
        }
        column.probes = 0;
        column.hits = 0;
    }
    rowsInTrial_ = 0;
}

bool SongRowWriter::add(Biff8Workbook& book, const Row& cells) {
    if (!book.hasRoomForRow()) return false;
    // Each new cell's key first, its slot in the string table prefetched,
    // then the adds: the cells' slots load side by side, not one after another.
    SharedStringTable& strings = book.strings();
    std::array<std::uint8_t, kSongColumnCount> columnOf;
    std::size_t pending = 0;
    for (std::size_t c = 0; c < kSongColumnCount; ++c) {
        const SongCellKeys::Lookup known = cells_.look(c, cells[c], keys_[pending]);
        if (known.found) {
            indexes_[c] = known.value;
            continue;
        }
        recents_[pending] = known.recent;
        strings.prefetch(keys_[pending]);
        columnOf[pending++] = static_cast<std::uint8_t>(c);
    }
    std::array<std::uint32_t, kSongColumnCount> added;
    strings.add(keys_.data(), pending, added.data());
    for (std::size_t i = 0; i < pending; ++i) {
        indexes_[columnOf[i]] = added[i];
        SongCellKeys::keep(recents_[i], cells[columnOf[i]], added[i]);
    }
    book.addStringRow(indexes_);
    cells_.endRow();
    return true;
}

namespace {

// Rows the two threads take in between two meetings.
constexpr std::size_t kPieceRows = 2048;

// One thread's share of the list's cells during SharedStringTable::fill:
// every row read in turn, batch by batch, the cells of its half added and
// their strings' handles written (its cache keeps handles too).
class SongCellFiller {
public:
    // A cell whose text the other thread adds: its cache keeps that.
    static constexpr std::uint32_t kOthers = 0xFFFFFFFF;

    explicit SongCellFiller(const SongList& songs) : songs_(songs) {}

    // The rows of cells [first, first + count), each cell's value into values.
    template <typename EachRow>
    bool addPiece(SharedStringTable::Filler& filler, std::size_t first, std::size_t count, std::uint32_t* values,
                  EachRow&& eachRow) {
        std::array<std::string_view, kSongColumnCount> row;
        for (std::size_t cell = first; cell < first + count; cell += kSongColumnCount, values += kSongColumnCount) {
            while (inBatch_ == songs_.batch(batch_).rowCount()) {
                ++batch_;
                inBatch_ = 0;
            }
            songs_.batch(batch_).cellsOfRow(inBatch_++, row);
            std::size_t pending = 0;
            for (std::size_t c = 0; c < kSongColumnCount; ++c) {
                const SongCellKeys::Lookup known = cells_.look(c, row[c], keys_[pending]);
                if (known.found) {
                    if (known.value != kOthers) values[c] = known.value;
                } else if (!filler.owns(keys_[pending])) {
                    SongCellKeys::keep(known.recent, row[c], kOthers);
                } else {
                    recents_[pending] = known.recent;
                    filler.prefetch(keys_[pending]);
                    columnOf_[pending++] = static_cast<std::uint8_t>(c);
                }
            }
            std::array<std::uint32_t, kSongColumnCount> cells, handles;
            for (std::size_t i = 0; i < pending; ++i) cells[i] = static_cast<std::uint32_t>(cell + columnOf_[i]);
            filler.add(keys_.data(), pending, cells.data(), handles.data());
            for (std::size_t i = 0; i < pending; ++i) {
                const std::size_t c = columnOf_[i];
                values[c] = handles[i];
                SongCellKeys::keep(recents_[i], row[c], handles[i]);
            }
            cells_.endRow();
            if (!eachRow(cell / kSongColumnCount, row)) return false;
        }
        return true;
    }

private:
    const SongList& songs_;
    std::size_t batch_ = 0;
    std::size_t inBatch_ = 0;
    SongCellKeys cells_;
    std::array<SharedStringTable::Key, kSongColumnCount> keys_;
    std::array<SongCellKeys::RecentCell*, kSongColumnCount> recents_;
    std::array<std::uint8_t, kSongColumnCount> columnOf_;
};

}  // namespace

Outcome writeSongWorkbook(const SongList& songs, const std::string& path, const XlsRowProgress& progress,
                          std::vector<CutCell>* cuts) {
    return writeWorkbook(path, {}, [&](Biff8Workbook& book) { return addSongRows(book, songs, path, progress, cuts); });
}

Outcome addSongRows(Biff8Workbook& book, const SongList& songs, const std::string& path, const XlsRowProgress& progress,
                    std::vector<CutCell>* cuts, int threads) {
    const std::size_t rows = songs.rowCount();
    book.reserveRows(rows, kNewStringsPerSong);
    const auto indexes = book.addStringRows(rows);
    if (!indexes) return Failure{FailureKind::WorkbookTooLarge, path, {}};
    // Both threads read every row; the caller's also finds the cells cut and
    // tells the progress.
    const auto eachRow = [&](std::size_t r, const std::array<std::string_view, kSongColumnCount>& row) {
        if (cuts)
            for (int c = 0; c < kSongColumnCount; ++c)
                if (const std::size_t characters = cutCellLength(row[static_cast<std::size_t>(c)]))
                    cuts->push_back(CutCell{r / Biff8Workbook::kDataRowsPerSheet + 1,
                                            r % Biff8Workbook::kDataRowsPerSheet + 2,
                                            c,
                                            characters,
                                            {},
                                            -1});
        return !progress || progress(r + 1);
    };
    std::array<SongCellFiller, 2> fillers{SongCellFiller(songs), SongCellFiller(songs)};
    const bool filled = book.strings().fill(
        rows * kSongColumnCount, kPieceRows * kSongColumnCount,
        threads > 0                          ? threads
        : rows >= kSongWorkbookTwoThreadRows ? 2
                                             : 1,
        [&](SharedStringTable::Filler& filler, std::size_t first, std::size_t count, std::uint32_t* values) {
            if (filler.thread() == 0) return fillers[0].addPiece(filler, first, count, values, eachRow);
            return fillers[1].addPiece(filler, first, count, values, [](std::size_t, const auto&) { return true; });
        },
        indexes->data());
    if (!filled) return Failure{FailureKind::Cancelled, path, {}};
    if (!book.hasRoomForRows(0)) return Failure{FailureKind::WorkbookTooLarge, path, {}};
    return {};
}

Outcome writeTextWorkbook(std::span<const SongTextRow> rows, const std::string& path, const XlsRowProgress& progress) {
    return exportRows(path, rows.size(), progress,
                      [&](Biff8Workbook& book, std::size_t r) { return book.addRow(rows[r]); });
}

std::string cutCellsNote(const std::vector<CutCell>& cuts) {
    if (cuts.empty()) return {};
    const CutCell& first = cuts.front();
    std::string title;
    for (const char16_t unit : kSongWorkbookHeader[static_cast<std::size_t>(first.column)]) appendUtf8(title, unit);
    const std::string most = std::to_string(SharedStringTable::kMaxCharacters);
    return "有 " + std::to_string(cuts.size()) + " 个单元格的文字超过了 .xls 单元格最多能容纳的 " + most +
           " 个字符，只保存了前 " + most + " 个字符。第一个是 " + cutCellPlace(first) + "（" + title + "），原有 " +
           std::to_string(first.characters) + " 个字符。";
}

}  // namespace karvelo
