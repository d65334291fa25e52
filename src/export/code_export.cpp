#include "export/code_export.h"

#include <QDir>

#include "core/export/code_file.h"
#include "core/platform/file_io.h"
#include "platform/file_dialog_control.h"
#include "platform/gbk_text.h"
#include "platform/platform.h"
#include "songs/song_list_model.h"
#include "ui/code_export_panel.h"
#include "ui/command_table.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"

namespace karvelo {
namespace {

QString writeFailureLine(const QString& fileName, const Failure& failure) {
    return QStringLiteral("导出失败，无法写入文件“") + QDir::toNativeSeparators(fileName) +
           QStringLiteral("”：") + failureDisplayText(failure);
}

}  // namespace

CodeExport::CodeExport(CommandContext context) : context_(context) {}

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

    const SongList& songs = context_.songs.songs();
    const std::size_t total = songs.rowCount();
    {
        CodeExportPanel::Rows rows(panel, total);
        for (std::size_t done = 1; done <= total; ++done) {
            rows.pause([&platform] { platform.pause(1); });
            // Nothing has been written yet, so stopping here leaves no file behind.
            if (context_.commands.stopRequested()) return;
            const std::size_t row = done - 1;
            rows.add(done, textFromGbk(songs.cell(row, SongColumn::Name)),
                     textFromGbk(songs.cell(row, SongColumn::Code)));
        }
        rows.finish();
    }
    exports_.push_back(total);

    // The log box gains a line for every exported row, and the failure
    // message when it would stay empty: that is at the end of the run's first
    // export if that one found no rows, and never later.
    if (exports_.size() == 1 && total == 0) {
        panel.setLog(failureDisplayText(Failure{FailureKind::NoCodesToExport, fileName.toStdString(), {}}));
        return;
    }
    writeFile(fileName);
}

void CodeExport::writeFile(const QString& fileName) {
    const Outcome written = writeCodesFile(context_.songs.songs(), exports_, fileName.toStdString());
    if (written) return;
    context_.window.codeExportPanel()->appendLogLine(writeFailureLine(fileName, written.failure()));
}

}  // namespace karvelo
