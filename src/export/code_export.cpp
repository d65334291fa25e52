#include "export/code_export.h"

#include "core/base/file_io.h"
#include "core/catalogue/imported_files.h"
#include "core/formats/code_file.h"
#include "platform/file_dialog_control.h"
#include "platform/gbk_text.h"
#include "platform/platform.h"
#include "ui/code_export_panel.h"
#include "ui/command_table.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"
#include "ui/song_list_model.h"

namespace karvelo {
namespace {

QString writeFailureLine(const QString& fileName, const Failure& failure) {
    return QStringLiteral("导出失败，无法写入文件“") + displayPath(fileName) + QStringLiteral("”：") +
           failureDisplayText(failure);
}

}  // namespace

CodeExport::CodeExport(CommandContext context) : context_(context) {}

// Each export writes the codes of the rows it went through, once, from the
// list's own bytes (decoding them for the boxes and encoding them again would
// turn invalid sequences into other bytes). The boxes keep what earlier
// exports of the run showed; the file holds this export's codes alone, as it
// goes to the karaoke server, where a code twice is wrong data.
void CodeExport::run() {
    MainWindow& window = context_.window;
    Platform& platform = context_.platform;
    CodeExportPanel& panel = *window.codeExportPanel();
    if (!platform.showFileDialog(*window.codeDialog(), &window)) {
        panel.dismiss();
        return;
    }
    panel.open();
    BusyCursor busy(platform);
    const QString fileName = window.codeDialog()->fileName;
    const std::string path = fileName.toStdString();
    const auto failed = [&](const Failure& failure) { panel.showFailure(writeFailureLine(fileName, failure)); };

    const SongList& songs = context_.songs.songs();
    const std::size_t total = songs.rowCount();
    if (const Outcome allowed = context_.importedFiles.checkExportTarget(path); !allowed) {
        failed(allowed.failure());
        return;
    }
    // The log box gains a line for every exported row, and the failure
    // message when it would stay empty: at the end of the run's first export
    // if that one finds no rows, and never later.
    if (total == 0 && panel.logIsEmpty()) {
        panel.setLog(failureDisplayText(Failure{FailureKind::NoCodesToExport, path, {}}));
        return;
    }
    // The target is opened before any row shows as exported: a folder that
    // is gone, or a file that may not be written, fails here.
    AtomicFileWriter writer(path);
    if (!writer.open()) {
        failed(writer.failure());
        return;
    }

    CodeExportPanel::Rows rows(panel, total);
    for (std::size_t done = 1; done <= total; ++done) {
        rows.pause([&platform] { platform.pause(1); });
        // Nothing has been written yet: the writer leaves no file behind.
        if (context_.commands.stopRequested()) return;
        const std::size_t row = done - 1;
        rows.add(done, textFromGbk(songs.cell(row, SongColumn::Name)), textFromGbk(songs.cell(row, SongColumn::Code)));
    }
    rows.finish();
    const Outcome written = writeCodeLines(songs, total, writer);
    if (written) return;
    // Not written after all (a disk that filled up): no line may claim it.
    rows.takeBack();
    failed(written.failure());
}

}  // namespace karvelo
