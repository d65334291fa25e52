// The songbook is written as the workbook is: to a temporary file beside the
// target that replaces it only once complete, so that a failure, or the
// program ending meanwhile, leaves an existing file as it was. A song-search
// file imported in this run is refused as a target before anything is built.
#include "export/songbook_export.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>

#include <limits>

#include "core/base/file_io.h"
#include "core/catalogue/imported_files.h"
#include "core/songbook/songbook_file.h"
#include "platform/platform.h"
#include "ui/command_table.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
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
    const auto showFailure = [&](const Failure& failure) {
        platform.showMessage(QStringLiteral("导出失败，文件没有保存：\n%1\n\n%2")
                                 .arg(displayPath(failure.path), failureDisplayText(failure)),
                             MessageIcon::Critical, QStringLiteral("导出失败"), &window);
    };
    if (songs.rowCount() == 0) {
        platform.showMessage(failureDisplayText(Failure{FailureKind::NoSongsForSongbook, {}, {}}),
                             MessageIcon::Information, QString(), &window);
        return;
    }

    // Today's book, in the folder of the last file chosen (at first the one
    // the song-search files came from).
    const QDate today = QDate::currentDate();
    const QString name = QStringLiteral("歌本-%1.pdf").arg(today.toString(QStringLiteral("yyyy-MM-dd")));
    const FileDialogControl& shared = *window.sharedDialog();
    const QString lastFile = !dialog_.fileName.isEmpty() ? dialog_.fileName : shared.fileName;
    const QString folder = !lastFile.isEmpty() ? QFileInfo(lastFile).absolutePath() : shared.initialDirectory;
    dialog_.fileName = QDir(folder).filePath(name);
    if (!platform.showFileDialog(dialog_, &window)) return;
    const std::string path = dialog_.fileName.toStdString();
    if (const Outcome allowed = context_.importedFiles.checkExportTarget(path); !allowed) {
        showFailure(allowed.failure());
        return;
    }
    SongbookDetails details;
    details.date = QStringLiteral("%1年%2月%3日").arg(today.year()).arg(today.month()).arg(today.day()).toStdString();
    if (const Outcome found = findSongbookFont(runningProgramFolder(), details.fontPath); !found) {
        showFailure(Failure{found.failure().kind, path, found.failure().reason});
        return;
    }
    BusyCursor busy(platform);

    QPointer<ProgressWindow> progress = new ProgressWindow(&window);
    progress->show();
    const Outcome written = writeSongbook(songs, path, details, [&](std::size_t placed, std::size_t total) {
        platform.processPendingEvents();
        if (progress && progress->isVisible()) {
            // Steps of a thousandth: the bar counts in int.
            progress->bar()->setMaximum(1000);
            progress->bar()->setValue(static_cast<int>(total == 0 ? 1000 : placed * 1000 / total));
        }
        return !context_.commands.stopRequested();
    });

    if (progress) {
        progress->close();
        delete progress;
    }
    busy.end();
    if (!written) {
        // The program is ending: nothing was written.
        if (written.failure().kind != FailureKind::Cancelled) showFailure(written.failure());
        return;
    }
    platform.showMessage(QStringLiteral("导出成功!"), MessageIcon::Information, QString(), &window);
    platform.openFile(dialog_.fileName);
}

}  // namespace karvelo
