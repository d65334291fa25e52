// The songbook is written as the workbook is: to a temporary file beside the
// target that replaces it only once complete, so that a failure, or the
// program ending meanwhile, leaves an existing file as it was. A song-search
// file imported in this run is refused as a target before anything is built.
#include "export/songbook_export.h"

#include <QDate>

#include "core/base/file_io.h"
#include "core/catalogue/imported_files.h"
#include "core/songbook/songbook_file.h"
#include "export/progress_export.h"
#include "platform/platform.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"
#include "ui/song_list_model.h"

namespace karvelo {

SongbookExport::SongbookExport(CommandContext context) : context_(context) {
    dialog_.setObjectName(QStringLiteral("通用对话框_歌本"));
    dialog_.mode = FileDialogMode::Save;
    dialog_.title = QStringLiteral("导出歌本");
    dialog_.filter = QStringLiteral("*.pdf|*.pdf");
    dialog_.defaultExtension = QStringLiteral("pdf");
}

void SongbookExport::run() {
    MainWindow& window = context_.window;
    Platform& platform = context_.platform;
    const SongList& songs = context_.songs.songs();
    if (songs.rowCount() == 0) {
        platform.showMessage(failureDisplayText(Failure{FailureKind::NoSongsForSongbook, {}, {}}),
                             MessageIcon::Information, QString(), &window);
        return;
    }

    // Today's book, in the folder of the last file chosen (at first the one
    // the song-search files came from).
    dialog_.fileName = besideTheSongs(context_, dialog_, todaysFileName(QStringLiteral("歌本"), QStringLiteral("pdf")));
    if (!platform.showFileDialog(dialog_, &window)) return;
    const std::string path = dialog_.fileName.toStdString();
    if (const Outcome allowed = context_.importedFiles.checkExportTarget(path); !allowed) {
        showExportFailure(context_, allowed.failure());
        return;
    }
    writeSongbookWithProgress(context_, dialog_.fileName, songs, SongbookDetails{});
}

void writeSongbookWithProgress(const CommandContext& context, const QString& fileName, const SongList& songs,
                               SongbookDetails details, QWidget* owner) {
    const std::string path = fileName.toStdString();
    const QDate today = QDate::currentDate();
    details.date = songbookDate(today.year(), today.month(), today.day());
    if (const Outcome found = findSongbookFont(runningProgramFolder(), path, details.fontPath); !found) {
        showExportFailure(context, found.failure(), owner);
        return;
    }
    // The bar in thousandths: a book's pages are counted only once it is laid out.
    constexpr int kSteps = 1000;
    writeWithProgress(
        context, fileName, kSteps,
        [&](const ProgressStep& step) {
            return writeSongbook(songs, path, details, {}, [&](std::size_t placed, std::size_t total) {
                return step(total == 0 ? kSteps : static_cast<int>(placed * kSteps / total));
            });
        },
        {}, owner);
}

}  // namespace karvelo
