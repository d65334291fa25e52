// The import keeps the list and the status line as they were whenever it
// cannot finish: a cancelled dialog, a file that cannot be read, or one too
// large for memory. An empty file adds no row and leaves the status line.
// Otherwise every song of the file arrives in one step.
#include "songs/import_command.h"

#include <QLabel>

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
    BusyCursor busy(context_.platform);

    const QString path = dialog.fileName;
    const std::string file = path.toStdString();
    SongSearchRead read = readSongSearchFile(file);
    std::optional<Failure> failure = std::move(read.failure);
    // Read, it is the catalogue, whether its songs fit or not: no export may overwrite it.
    if (!failure) context_.importedFiles.add(file);
    SongSearchParse& parse = read.parse;
    const std::size_t held = context_.songs.songs().rowCount();
    // The list counts its rows in int.
    if (!failure && parse.songs.rowCount() > static_cast<std::size_t>(std::numeric_limits<int>::max()) - held)
        failure = Failure{FailureKind::ListTooLong, file, {}};
    if (!failure) {
        try {
            context_.songs.append(std::move(parse.songs));
            // The import never returns to the event loop while it reads, so
            // the caption written once with the last line's number is what
            // the user would see after it anyway. An empty text holds no
            // line, as the empty rest after a final CR LF is none, so an
            // empty file leaves the status line as it was.
            if (parse.lineCount > 0) window.statusLine()->setText(statusText(parse.lineCount));
            // Imported, but line breaks other than CR LF may have joined songs.
            if (parse.strayLineBreaks > 0)
                context_.platform.showMessage(
                    QStringLiteral("搜歌文件：\n%1\n\n%2")
                        .arg(displayPath(path), QString::fromStdString(strayLineBreakWarning(parse.strayLineBreaks))),
                    MessageIcon::Warning, QStringLiteral("导入警告"), &window);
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
