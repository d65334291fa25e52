// The detail workbook export: take the rows in, measure, stream the file out
// through the atomic file writer.
#include "core/export/xls/song_workbook.h"

#include <exception>
#include <new>

#include "core/export/xls/biff8_workbook.h"
#include "core/songs/song_list.h"

namespace karvelo {
namespace {

XlsResult failure(const std::string& path, std::string reason) {
    XlsResult result;
    result.error = FileError{path, std::move(reason)};
    return result;
}

XlsResult tooLarge(const std::string& path) {
    return failure(path, "the workbook would pass 2 GB, the most an .xls file can hold");
}

XlsResult save(const Biff8Workbook& book, const std::string& path) {
    const auto plan = book.plan();
    if (!plan) return tooLarge(path);
    AtomicFileWriter file(path);
    if (!file.open()) return failure(path, file.error().reason);
    ByteSink sink([&file](std::string_view bytes) { return file.write(bytes); });
    if (!book.write(sink, *plan)) {
        file.discard();
        if (!file.error().reason.empty()) return failure(path, file.error().reason);
        return failure(path, "internal error: the workbook's layout does not match its measurement");
    }
    if (!file.commit()) return failure(path, file.error().reason);
    XlsResult result;
    result.ok = true;
    return result;
}

// Runs one export, turning exhausted memory and codec failures into results.
template <typename AddRows>
XlsResult exportRows(const std::string& path, AddRows addRows) {
    try {
        Biff8Workbook book(kSongWorkbookHeader);
        XlsResult early;
        if (!addRows(book, early)) return early;
        return save(book, path);
    } catch (const std::bad_alloc&) {
        return failure(path, "not enough memory to build the workbook");
    } catch (const std::exception& e) {
        return failure(path, e.what());
    }
}

// Takes `count` rows in through addRow(book, r), reporting after each.
template <typename AddRow>
XlsResult writeRows(const std::string& path, std::size_t count, const XlsRowProgress& progress, AddRow addRow) {
    return exportRows(path, [&](Biff8Workbook& book, XlsResult& early) {
        book.reserveRows(count);
        for (std::size_t r = 0; r < count; ++r) {
            if (!addRow(book, r)) {
                early = tooLarge(path);
                return false;
            }
            if (progress && !progress(r + 1)) {
                early.cancelled = true;
                return false;
            }
        }
        return true;
    });
}

}  // namespace

XlsResult writeSongWorkbook(const SongList& songs, const std::string& path, const XlsRowProgress& progress) {
    Biff8Workbook::GbkRow row;
    return writeRows(path, songs.rowCount(), progress, [&](Biff8Workbook& book, std::size_t r) {
        for (int c = 0; c < Biff8Workbook::kColumns; ++c) row[c] = songs.cell(r, c);
        return book.addGbkRow(row);
    });
}

XlsResult writeTextWorkbook(std::span<const std::array<std::u16string_view, 9>> rows, const std::string& path,
                            const XlsRowProgress& progress) {
    return writeRows(path, rows.size(), progress,
                     [&](Biff8Workbook& book, std::size_t r) { return book.addRow(rows[r]); });
}

}  // namespace karvelo
