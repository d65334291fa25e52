// The detail workbook export: take the rows in, measure, stream the file out
// through the atomic file writer.
#include "core/export/xls/song_workbook.h"

#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "core/export/xls/biff8_workbook.h"
#include "core/platform/file_io.h"
#include "core/songs/song_list.h"

namespace karvelo {
namespace {

Outcome save(const Biff8Workbook& book, const std::string& path) {
    // Measuring comes before the file is opened, so a workbook that is too large fails without any
    // file work.
    const auto plan = book.plan();
    if (!plan) return Failure{FailureKind::WorkbookTooLarge, path, {}};
    AtomicFileWriter file(path);
    if (!file.open()) return file.failure();
    // The sink holds a reference to `file`, which is declared first and so outlives it. A failed
    // file write is passed on to the sink as false.
    ByteSink sink([&file](std::string_view bytes) { return file.write(bytes); });
    if (!book.write(sink, *plan)) {
        file.discard();
        // book.write returns false for two causes. A reason recorded by the file writer means the
        // disk write failed; without one, the written positions did not match the plan.
        if (!file.failure().reason.empty()) return file.failure();
        return Failure{FailureKind::InternalError, path, "the workbook's layout does not match its measurement"};
    }
    if (!file.commit()) return file.failure();
    return {};
}

// Runs one export, turning exhausted memory and codec failures into failures.
template <typename AddRows>
Outcome exportRows(const std::string& path, AddRows addRows) {
    try {
        Biff8Workbook book(kSongWorkbookHeader);
        // A failure while taking rows in, cancellation included, returns before save(), so no file
        // has been opened by then.
        if (std::optional<Failure> early = addRows(book)) return *std::move(early);
        return save(book, path);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler must stay ahead of the general
        // one to keep its own failure kind.
        return Failure{FailureKind::NoMemoryForWorkbook, path, {}};
    } catch (const std::exception& e) {
        return Failure{FailureKind::InternalError, path, e.what()};
    }
}

// Takes `count` rows in through addRow(book, r), reporting after each.
template <typename AddRow>
Outcome writeRows(const std::string& path, std::size_t count, const XlsRowProgress& progress, AddRow addRow) {
    return exportRows(path, [&](Biff8Workbook& book) -> std::optional<Failure> {
        // Reserving inside the callback keeps it within exportRows's try block, so a list too big
        // for memory is reported as a failure, usually before any row is read.
        book.reserveRows(count);
        for (std::size_t r = 0; r < count; ++r) {
            if (!addRow(book, r)) return Failure{FailureKind::WorkbookTooLarge, path, {}};
            // The callback receives 1 up to `count`; an empty one is skipped. Returning false
            // cancels even after the last row, as nothing has been saved yet.
            if (progress && !progress(r + 1)) return Failure{FailureKind::Cancelled, path, {}};
        }
        return std::nullopt;
    });
}

}  // namespace

Outcome writeSongWorkbook(const SongList& songs, const std::string& path, const XlsRowProgress& progress) {
    // One row array serves the whole export; all nine columns are set again for each `r`.
    Biff8Workbook::GbkRow row;
    return writeRows(path, songs.rowCount(), progress, [&](Biff8Workbook& book, std::size_t r) {
        for (int c = 0; c < Biff8Workbook::kColumns; ++c) row[c] = songs.cell(r, c);
        return book.addGbkRow(row);
    });
}

Outcome writeTextWorkbook(std::span<const std::array<std::u16string_view, 9>> rows, const std::string& path,
                          const XlsRowProgress& progress) {
    return writeRows(path, rows.size(), progress,
                     [&](Biff8Workbook& book, std::size_t r) { return book.addRow(rows[r]); });
}

}  // namespace karvelo
