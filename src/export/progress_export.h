// What the workbook and the songbook exports share: a file written while the
// progress window shows and the cursor is busy, then "导出成功!" and the file
// opened, or the failure in the "导出失败" box (nothing when the program is
// ending meanwhile).
#pragma once

#include <QString>

#include <functional>

#include "core/base/failure.h"
#include "ui/command_context.h"

namespace karvelo {

// Moves the progress bar to `value` (of the maximum given below) after
// letting events run; false when the program is to end, which the writer
// answers by stopping with FailureKind::Cancelled.
using ProgressStep = std::function<bool(int value)>;

// The "导出失败" box for a file that was not written.
void showExportFailure(const CommandContext& context, const Failure& failure);

// Runs `write` with the progress window up, its bar counting to `maximum`,
// then reports as above, with what `successNote` gives (what the file had to
// leave out) under "导出成功!"; `fileName` is the file opened on success, or,
// where no program opens it, the place it was saved is told.
void writeWithProgress(const CommandContext& context, const QString& fileName, int maximum,
                       const std::function<Outcome(const ProgressStep&)>& write,
                       const std::function<QString()>& successNote = {});

}  // namespace karvelo
