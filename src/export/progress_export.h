// What the workbook and the songbook exports share: a file written while the
// progress window shows and the cursor is busy, then "导出成功!" and the file
// opened, or the failure in the "导出失败" box (nothing when the program is
// ending meanwhile).
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "core/base/failure.h"
#include "ui/command_context.h"

namespace karvelo {

// Moves the progress bar to `value` (of the maximum given below) after
// letting events run; false when the program is to end, which the writer
// answers by stopping with FailureKind::Cancelled.
using ProgressStep = std::function<bool(int value)>;

class FileDialogControl;

// "PREFIX-YYYY-MM-DD.EXTENSION", today's date.
QString todaysFileName(const QString& prefix, const QString& extension);
// The folder of the last file `dialog` chose, or where it chose none yet, of
// the last file the shared dialog chose (at first the one the song-search
// files came from), or the shared dialog's first folder.
QString songsFolder(const CommandContext& context, const FileDialogControl& dialog);
// `name` in that folder.
QString besideTheSongs(const CommandContext& context, const FileDialogControl& dialog, const QString& name);

// The "导出失败" box for a file that was not written, over `owner` (the
// main window when null).
void showExportFailure(const CommandContext& context, const Failure& failure, QWidget* owner = nullptr);

// Runs `work` with the progress window up over `owner` (the main window when
// null), its bar counting from `from` to `maximum`, under the busy cursor: its
// outcome, Cancelled when the program is to end meanwhile.
Outcome runWithProgress(const CommandContext& context, int maximum,
                        const std::function<Outcome(const ProgressStep&)>& work, QWidget* owner = nullptr,
                        int from = 0);

// Runs `write` with the progress window up, its bar counting to `maximum`,
// then reports as above, with what `successNote` gives (what the file had to
// leave out) under "导出成功!"; `fileName` is the file opened on success, or,
// where no program opens it, the place it was saved is told. The progress
// window and the messages belong to `owner`, the main window when null; its
// bar starts at `from`.
void writeWithProgress(const CommandContext& context, const QString& fileName, int maximum,
                       const std::function<Outcome(const ProgressStep&)>& write,
                       const std::function<QString()>& successNote = {}, QWidget* owner = nullptr, int from = 0);

}  // namespace karvelo
