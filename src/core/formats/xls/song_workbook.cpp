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

bool SongRowWriter::add(Biff8Workbook& book, const Row& cells) {
    if (!book.hasRoomForRow()) return false;
    // The cache grows with the workbook (64, 512, then 4,096 entries,
    // empty again each time), so a small workbook never clears a big one.
    const std::size_t cellsSoFar = book.rowCount() * kSongColumnCount;
    if (recent_.size() < kRecentCells && cellsSoFar >= recent_.size() * 4)
        recent_.assign(std::min(kRecentCells, std::max<std::size_t>(64, recent_.size() * 8)), RecentCell{});

    // Each cell's key first, its slot in the string table prefetched, then
    // the adds: the cells' slots load side by side, not one after another.
    SharedStringTable& strings = book.strings();
    std::array<std::uint32_t, kSongColumnCount> indexes{};
    std::array<SharedStringTable::Key, kSongColumnCount> keys{};
    std::array<RecentCell*, kSongColumnCount> recents{};
    std::array<bool, kSongColumnCount> known{};
    for (std::size_t c = 0; c < kSongColumnCount; ++c) {
        const std::string_view bytes = cells[c];
        if (bytes.size() <= RecentCell::kMaxBytes) {
            std::uint32_t hash = 2166136261u;  // FNV-1a
            for (char b : bytes) hash = (hash ^ static_cast<unsigned char>(b)) * 16777619u;
            RecentCell& recent = recent_[hash & (recent_.size() - 1)];
            if (recent.used && recent.size == bytes.size() &&
                std::memcmp(recent.bytes, bytes.data(), bytes.size()) == 0) {
                indexes[c] = recent.index;
                known[c] = true;
                continue;
            }
            recents[c] = &recent;
        }
        keys[c] = isAscii(bytes) ? SharedStringTable::prepareLatin1(bytes)
                                 : SharedStringTable::prepare(decodeGbk(bytes), storage_[c]);
        strings.prefetch(keys[c]);
    }
    for (std::size_t c = 0; c < kSongColumnCount; ++c) {
        if (known[c]) continue;
        indexes[c] = strings.add(keys[c]);
        if (RecentCell* recent = recents[c]) {
            const std::string_view bytes = cells[c];
            recent->index = indexes[c];
            recent->size = static_cast<std::uint8_t>(bytes.size());
            recent->used = true;
            if (!bytes.empty()) std::memcpy(recent->bytes, bytes.data(), bytes.size());
        }
    }
    book.addStringRow(indexes);
    return true;
}

Outcome writeSongWorkbook(const SongList& songs, const std::string& path, const XlsRowProgress& progress,
                          std::vector<CutCell>* cuts) {
    SongRowWriter rowWriter;
    SongRowWriter::Row row;
    return exportRows(path, songs.rowCount(), progress, [&](Biff8Workbook& book, std::size_t r) {
        for (int c = 0; c < kSongColumnCount; ++c) {
            row[c] = songs.cell(r, c);
            if (!cuts) continue;
            if (const std::size_t characters = cutCellLength(row[c]))
                cuts->push_back(CutCell{r / Biff8Workbook::kDataRowsPerSheet + 1,
                                        r % Biff8Workbook::kDataRowsPerSheet + 2,
                                        c,
                                        characters,
                                        {},
                                        -1});
        }
        return rowWriter.add(book, row);
    });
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
