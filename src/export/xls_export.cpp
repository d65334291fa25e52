// The detail export writes the workbook itself (no spreadsheet program is
// needed) to a temporary file beside the target, which replaces the target
// only once complete: a failure leaves an existing file as it was and says so
// instead of reporting success. A song-search file imported in this run is
// refused as a target before anything is built.
#include "export/xls_export.h"

#include "core/catalogue/imported_files.h"
#include "core/formats/xls/song_workbook.h"
#include "export/progress_export.h"
#include "platform/file_dialog_control.h"
#include "platform/platform.h"
#include "ui/main_window.h"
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
    if (const Outcome allowed = context_.importedFiles.checkExportTarget(path); !allowed) {
        showExportFailure(context_, allowed.failure());
        return;
    }
    const SongList& songs = context_.songs.songs();
    // The row count is taken once, before the first row; the bar steps once a row.
    std::vector<CutCell> cuts;
    writeWithProgress(
        context_, dialog.fileName, static_cast<int>(songs.rowCount()),
        [&](const ProgressStep& step) {
            return writeSongWorkbook(
                songs, path, [&](std::size_t rowsDone) { return step(static_cast<int>(rowsDone)); }, &cuts);
        },
        [&] { return QString::fromStdString(cutCellsNote(cuts)); });
}

}  // namespace karvelo
