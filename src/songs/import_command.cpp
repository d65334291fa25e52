// The import keeps the list and the status line as they were whenever it
// cannot finish: a cancelled dialog, a file imported before that the user
// does not want twice, a file that cannot be read, one too large for memory,
// or one without a single song (empty, a workbook chosen by mistake).
// Otherwise every song of the file arrives in one step.
#include "songs/import_command.h"

#include <QLabel>
#include <QStringList>

#include <limits>
#include <new>
#include <optional>

#include "core/catalogue/imported_files.h"
#include "core/catalogue/song_search_file.h"
#include "platform/file_dialog_control.h"
#include "platform/platform.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"
#include "ui/song_list_model.h"

namespace karvelo {
namespace {

QString failureMessage(const QString& path, const Failure& failure) {
    return QStringLiteral("无法导入搜歌文件：\n%1\n\n%2").arg(displayPath(path), failureDisplayText(failure));
}

}  // namespace

QString ImportCommand::statusText(std::int64_t lines) {
    return QStringLiteral("消息：共分析出歌曲数") + QString::number(lines) + QStringLiteral("个");
}

void ImportCommand::run() {
    MainWindow& window = context_.window;
    FileDialogControl& dialog = *window.sharedDialog();
    dialog.mode = FileDialogMode::Open;
    dialog.filter = QStringLiteral("*.txt|*.txt");
    dialog.title.clear();  // the platform's own title for opening, not the export's
    if (!context_.platform.showFileDialog(dialog, &window)) return;

    const QString path = dialog.fileName;
    const std::string file = path.toStdString();
    // The same file again (under any name) would add every song a second time.
    if (context_.importedFiles.contains(file) &&
        !context_.platform.askYesNo(
            QStringLiteral("搜歌文件：\n%1\n\n这个文件已经导入过了，再导入一次会使每首歌重复。仍然导入吗？")
                .arg(displayPath(path)),
            QStringLiteral("导入"), &window))
        return;
    BusyCursor busy(context_.platform);

    SongSearchRead read = readSongSearchFile(file);
    std::optional<Failure> failure = std::move(read.failure);
    SongSearchParse& parse = read.parse;
    // A file without a single song is no catalogue: it is said so, and adds nothing.
    if (!failure && parse.songs.rowCount() == 0) failure = Failure{FailureKind::NoSongsInFile, file, {}};
    // Read, it is the catalogue, whether its songs fit or not: no export may overwrite it.
    if (!failure) context_.importedFiles.add(file);
    const std::size_t held = context_.songs.songs().rowCount();
    // The list counts its rows in int.
    if (!failure && parse.songs.rowCount() > static_cast<std::size_t>(std::numeric_limits<int>::max()) - held)
        failure = Failure{FailureKind::ListTooLong, file, {}};
    if (!failure) {
        try {
            context_.songs.append(std::move(parse.songs));
            // The import never returns to the event loop while it reads, so
            // the caption written once with the last line's number is what
            // the user would see after it anyway.
            window.statusLine()->setText(statusText(parse.lineCount));
            // Imported, but songs may not read as they should.
            QStringList warnings;
            for (const std::string& warning : importWarnings(parse)) warnings << QString::fromStdString(warning);
            if (!warnings.isEmpty()) {
                busy.end();
                context_.platform.showMessage(QStringLiteral("搜歌文件：\n%1\n\n%2")
                                                  .arg(displayPath(path), warnings.join(QStringLiteral("\n\n"))),
                                              MessageIcon::Warning, QStringLiteral("导入警告"), &window);
            }
            return;
        } catch (const std::bad_alloc&) {
            failure = Failure{FailureKind::NoMemoryToImport, file, {}};
        }
    }
    busy.end();
    context_.platform.showMessage(failureMessage(path, *failure), MessageIcon::Critical, QStringLiteral("导入失败"),
                                  &window);
}

}  // namespace karvelo
