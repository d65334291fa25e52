// The import keeps the list and the status line as they were whenever it
// cannot finish: a cancelled dialog, a file that cannot be read, or one too
// large for memory. An empty file adds no row and leaves the status line.
// Otherwise every song of the file arrives in one step.
#include "songs/import_command.h"

#include <QLabel>

#include <limits>
#include <new>
#include <stdexcept>

#include "platform/file_dialog_control.h"
#include "platform/platform.h"
#include "songs/song_list_model.h"
#include "core/songs/song_search_file.h"
#include "ui/main_window.h"

namespace karvelo {
namespace {

QString failureText(const QString& path, const QString& reason) {
    return QStringLiteral("无法导入搜歌文件：\n%1\n\n%2").arg(path, reason);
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
    if (!context_.platform.showFileDialog(dialog, &window)) return;

    const QString path = dialog.fileName;
    QString reason;
    try {
        SongSearchRead read = readSongSearchFile(path.toStdString());
        if (!read.ok) {
            reason = QString::fromStdString(read.error.reason);
        } else {
            SongSearchParse& parse = read.parse;
            const std::size_t held = context_.songs.songs().rowCount();
            if (parse.songs.rowCount() > static_cast<std::size_t>(std::numeric_limits<int>::max()) - held) {
                reason = QStringLiteral("the list cannot hold more than %1 songs")
                             .arg(std::numeric_limits<int>::max());
            } else {
                context_.songs.append(std::move(parse.songs));
                // The import never returns to the event loop while it reads, so
                // the caption written once with the last line's number is what
                // the user would see after it anyway. An empty text holds no
                // line, as the empty rest after a final CR LF is none, so an
                // empty file leaves the status line as it was.
                if (parse.lineCount > 0) window.statusLine()->setText(statusText(parse.lineCount));
                return;
            }
        }
    } catch (const std::bad_alloc&) {
        reason = QStringLiteral("not enough memory to import the file");
    } catch (const std::length_error&) {
        reason = QStringLiteral("the file is larger than 4 GiB");
    }
    context_.platform.showMessage(failureText(path, reason), MessageIcon::Critical,
                                  QStringLiteral("导入失败"), &window);
}

}  // namespace karvelo
