// The previous file is only read, and never an export's target. The
// comparison holds the event loop while it works (under the busy cursor):
// a million songs against a million take well under a second. The new
// songs' exports run inside the window, modal over the main window, with
// the progress window and the failure rules of the full exports; a target
// that is a song-search file of this run, or the previous file, is refused
// before anything is written.
#include "compare/comparison_command.h"

#include <QPushButton>

#include <algorithm>
#include <climits>
#include <new>
#include <optional>
#include <stdexcept>

#include "core/base/file_io.h"
#include "core/catalogue/catalogue_comparison.h"
#include "core/catalogue/imported_files.h"
#include "core/catalogue/previous_catalogue.h"
#include "core/formats/code_file.h"
#include "core/formats/xls/comparison_workbook.h"
#include "export/progress_export.h"
#include "export/songbook_export.h"
#include "platform/platform.h"
#include "ui/comparison_window.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"
#include "ui/song_list_model.h"

namespace karvelo {
namespace {

// The extension fills both halves of the filter, so "xls" gives "*.xls|*.xls". The name arrives as
// UTF-8 bytes because callers pass Chinese text in plain literals.
void setUpSaveDialog(FileDialogControl& dialog, const char* name, const QString& title, const QString& extension) {
    dialog.setObjectName(QString::fromUtf8(name));
    dialog.mode = FileDialogMode::Save;
    dialog.title = title;
    dialog.filter = QStringLiteral("*.%1|*.%1").arg(extension);
    dialog.defaultExtension = extension;
}

}  // namespace

// The four dialogs are members, set up once, so what they hold lasts from one run() to the next.
// run() relies on this: it works out a starting folder for the open dialog only while that dialog
// holds no file name.
ComparisonCommand::ComparisonCommand(CommandContext context, SongbookChoices& choices)
    : context_(context), songbookChoices_(choices) {
    openDialog_.setObjectName(QStringLiteral("通用对话框_对比"));
    openDialog_.mode = FileDialogMode::Open;
    openDialog_.title = QStringLiteral("选择上一次的搜歌文件或编码文件");
    openDialog_.filter = QStringLiteral("*.txt|*.txt");
    setUpSaveDialog(codesDialog_, "通用对话框_新歌编码", QStringLiteral("导出新歌编码"), QStringLiteral("txt"));
    setUpSaveDialog(detailDialog_, "通用对话框_新歌明细", QStringLiteral("导出新歌明细"), QStringLiteral("xls"));
    setUpSaveDialog(songbookDialog_, "通用对话框_新歌歌本", QStringLiteral("导出新歌歌本"), QStringLiteral("pdf"));
}

// Goes from checks to reading, comparing and showing, and returns early at the first step that
// fails or is cancelled. The lists and the comparison are locals that the window's handlers use by
// reference, so they must stay alive until the window closes.
void ComparisonCommand::run() {
    MainWindow& window = context_.window;
    Platform& platform = context_.platform;
    const SongList& songs = context_.songs.songs();
    const auto tell = [&](const QString& path, const Failure& failure) {
        platform.showMessage(QStringLiteral("无法对比：\n%1\n\n%2").arg(displayPath(path), failureDisplayText(failure)),
                             MessageIcon::Critical, QStringLiteral("新歌对比"), &window);
    };
    if (songs.rowCount() == 0) {
        platform.showMessage(failureDisplayText(Failure{FailureKind::NoSongsToCompare, {}, {}}),
                             MessageIcon::Information, QString(), &window);
        return;
    }

    // Where the song-search files came from, the previous ones most likely too.
    if (openDialog_.fileName.isEmpty()) openDialog_.initialDirectory = songsFolder(context_, openDialog_);
    if (!platform.showFileDialog(openDialog_, &window)) return;
    const QString chosen = openDialog_.fileName;
    const std::string previousPath = chosen.toStdString();
    // A file already imported in this run is refused here, before any of it is read as the
    // previous catalogue.
    if (context_.importedFiles.contains(previousPath)) {
        tell(chosen, Failure{FailureKind::PreviousIsImported, previousPath, {}});
        return;
    }

    BusyCursor busy(platform);
    PreviousCatalogueRead read = readPreviousCatalogue(previousPath);
    std::optional<Failure> failure = std::move(read.failure);
    CatalogueComparison comparison;
    // A list of its own with just the rows named in comparison.newRows; the window's model, the
    // codes file and the songbook are all made from it, while the workbook goes back to the full
    // list.
    SongList newSongs;
    if (!failure) {
        // Comparing and copying the new rows both allocate, so running out of memory in either
        // becomes an ordinary failure shown with the file's path.
        try {
            comparison = compareCatalogues(songs, read.previous);
            newSongs = songsOfRows(songs, comparison.newRows);
        } catch (const std::bad_alloc&) {
            failure = Failure{FailureKind::NoMemoryToImport, previousPath, {}};
        }
    }
    // Ended by hand, since the object's scope lasts until run() returns and the busy state would
    // otherwise still hold under the message box or the modal window.
    busy.end();
    if (failure) {
        tell(chosen, *failure);
        return;
    }

    SongListModel newModel(newSongs);
    ComparisonWindow shown(&window, newModel,
                           ComparisonCounts{comparison.newRows.size(), comparison.removedRows.size(),
                                            comparison.changes.size(), comparison.repeatedCodes});

    // The dialog, then the target checked; the file name chosen, or nothing.
    const auto suggested = [&](FileDialogControl& dialog, const QString& prefix, const QString& extension) {
        return besideTheSongs(context_, dialog, todaysFileName(prefix, extension));
    };
    // Yields a path only when the dialog was accepted and both checks passed. A refused target is
    // reported and ends this export; the dialog is not opened again, so the user clicks the button
    // once more.
    const auto chooseTarget = [&](FileDialogControl& dialog, const QString& prefix,
                                  const QString& extension) -> std::optional<QString> {
        // Set on every call, so a name picked for an earlier export is replaced by today's
        // suggestion.
        dialog.fileName = suggested(dialog, prefix, extension);
        if (!platform.showFileDialog(dialog, &shown)) return std::nullopt;
        const std::string path = dialog.fileName.toStdString();
        Outcome allowed = context_.importedFiles.checkExportTarget(path);
        // Asked only when the first check allowed the path, so that an earlier refusal keeps its
        // own reason.
        if (allowed && sameFile(path, previousPath)) allowed = Failure{FailureKind::PreviousAsTarget, path, {}};
        if (!allowed) {
            showExportFailure(context_, allowed.failure(), &shown);
            return std::nullopt;
        }
        return dialog.fileName;
    };
    QObject::connect(&shown, &ComparisonWindow::exportCodesClicked, &shown, [&] {
        const auto file = chooseTarget(codesDialog_, QStringLiteral("新歌编码"), QStringLiteral("txt"));
        if (!file) return;
        // The codes are written in a single call, so the progress has one step, reported when that
        // call returns.
        writeWithProgress(
            context_, *file, 1,
            [&](const ProgressStep& step) {
                const Outcome written = writeCodesFile(newSongs, file->toStdString());
                step(1);
                return written;
            },
            {}, &shown);
    });
    QObject::connect(&shown, &ComparisonWindow::exportDetailClicked, &shown, [&] {
        const auto file = chooseTarget(detailDialog_, QStringLiteral("新歌明细"), QStringLiteral("xls"));
        if (!file) return;
        // The total counts repeated rows, not the repeated codes shown in the window: 3 new, 2
        // removed, 1 changed and 4 repeated rows make 10. Progress is an int, so the total and the
        // rows done are both capped at INT_MAX and still meet at the end.
        const std::size_t rows = comparison.newRows.size() + comparison.removedRows.size() + comparison.changes.size() +
                                 comparison.repeatedRows.size();
        // Filled by the writer through the pointer. The note is passed as a function because the
        // list is still empty when the call is made.
        std::vector<CutCell> cuts;
        writeWithProgress(
            context_, *file, static_cast<int>(std::min<std::size_t>(rows, INT_MAX)),
            [&](const ProgressStep& step) {
                return writeComparisonWorkbook(
                    songs, read.previous, comparison, file->toStdString(),
                    [&](std::size_t done) { return step(static_cast<int>(std::min<std::size_t>(done, INT_MAX))); },
                    &cuts);
            },
            [&] { return QString::fromStdString(cutCellsNote(cuts)); }, &shown);
    });
    // The new songs' book, in the settings of the full book.
    QObject::connect(&shown, &ComparisonWindow::exportSongbookClicked, &shown, [&] {
        const QString name = suggested(songbookDialog_, QStringLiteral("新歌速递"), QStringLiteral("pdf"));
        // The settings come before the save dialog; without a draft nothing more is asked and no
        // file is touched.
        std::unique_ptr<SongbookDraft> draft = chooseSongbook(context_, newSongs, name, songbookChoices_, &shown);
        if (!draft) return;
        const auto file = chooseTarget(songbookDialog_, QStringLiteral("新歌速递"), QStringLiteral("pdf"));
        if (!file) return;
        SongbookDetails details;
        details.title = "新歌速递";
        details.songsWord = "首新歌";
        writeSongbookWithProgress(context_, *file, *draft, details, songbookChoices_.options, &shown);
    });
    // The handlers above capture this function's locals by reference, which holds because they are
    // tied to the window and it is destroyed before those locals.
    platform.runModal(shown);
}

}  // namespace karvelo
