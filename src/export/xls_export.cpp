// The detail export writes the workbook itself (no spreadsheet program is
// needed) to a temporary file beside the target, which replaces the target
// only once complete: a failure leaves an existing file as it was and says so
// instead of reporting success. A song-search file imported in this run is
// refused as a target before anything is built.
#include "export/xls_export.h"

#include <QPointer>
#include <QProgressBar>

#include "core/catalogue/imported_files.h"
#include "core/formats/xls/song_workbook.h"
#include "platform/file_dialog_control.h"
#include "platform/platform.h"
#include "ui/command_table.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/song_list_model.h"

namespace karvelo {

void XlsExport::run() {
    MainWindow& window = context_.window;
    Platform& platform = context_.platform;
    FileDialogControl& dialog = *window.sharedDialog();
    dialog.mode = FileDialogMode::Save;
    dialog.filter = QStringLiteral("*.xls|*.xls");
    dialog.title = QStringLiteral("明细导出");  // the code export's dialog says "编码导出"
    if (!platform.showFileDialog(dialog, &window)) return;
    const std::string path = dialog.fileName.toStdString();
    const auto showFailure = [&](const Failure& failure) {
        platform.showMessage(QStringLiteral("导出失败，文件没有保存：\n%1\n\n%2")
                                 .arg(displayPath(failure.path), failureDisplayText(failure)),
                             MessageIcon::Critical, QStringLiteral("导出失败"), &window);
    };
    if (const Outcome allowed = context_.importedFiles.checkExportTarget(path); !allowed) {
        showFailure(allowed.failure());
        return;
    }
    BusyCursor busy(platform);

    const SongList& songs = context_.songs.songs();
    QPointer<ProgressWindow> progress = new ProgressWindow(&window);
    progress->show();
    // The row count is taken once, before the first row.
    const int rows = static_cast<int>(songs.rowCount());
    progress->bar()->setMaximum(rows);

    const Outcome written = writeSongWorkbook(songs, path, [&](std::size_t) {
        platform.processPendingEvents();
        if (progress && progress->isVisible()) progress->bar()->setValue(progress->bar()->value() + 1);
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
    platform.openFile(dialog.fileName);
}

}  // namespace karvelo
