#include "export/progress_export.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>

#include "platform/file_dialog_control.h"
#include "platform/platform.h"
#include "ui/command_table.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"

namespace karvelo {

namespace {

QWidget* ownerOr(const CommandContext& context, QWidget* owner) { return owner ? owner : &context.window; }

}  // namespace

QString todaysFileName(const QString& prefix, const QString& extension) {
    return QStringLiteral("%1-%2.%3")
        .arg(prefix, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), extension);
}

QString songsFolder(const CommandContext& context, const FileDialogControl& dialog) {
    const FileDialogControl& shared = *context.window.sharedDialog();
    const QString lastFile = !dialog.fileName.isEmpty() ? dialog.fileName : shared.fileName;
    return !lastFile.isEmpty() ? QFileInfo(lastFile).absolutePath() : shared.initialDirectory;
}

QString besideTheSongs(const CommandContext& context, const FileDialogControl& dialog, const QString& name) {
    return QDir(songsFolder(context, dialog)).filePath(name);
}

void showExportFailure(const CommandContext& context, const Failure& failure, QWidget* owner) {
    context.platform.showMessage(QStringLiteral("导出失败，文件没有保存：\n%1\n\n%2")
                                     .arg(displayPath(failure.path), failureDisplayText(failure)),
                                 MessageIcon::Critical, QStringLiteral("导出失败"), ownerOr(context, owner));
}

Outcome runWithProgress(const CommandContext& context, int maximum,
                        const std::function<Outcome(const ProgressStep&)>& work, QWidget* owner, int from) {
    Platform& platform = context.platform;
    BusyCursor busy(platform);
    QPointer<ProgressWindow> progress = new ProgressWindow(ownerOr(context, owner));
    progress->show();
    progress->bar()->setMaximum(maximum);
    progress->bar()->setValue(from);
    const Outcome done = work([&](int value) {
        platform.processPendingEvents();
        if (progress && progress->isVisible()) progress->bar()->setValue(value);
        return !context.commands.stopRequested();
    });
    delete progress;  // which closes it: it takes no request to close while the work runs
    return done;
}

void writeWithProgress(const CommandContext& context, const QString& fileName, int maximum,
                       const std::function<Outcome(const ProgressStep&)>& write,
                       const std::function<QString()>& successNote, QWidget* owner, int from) {
    Platform& platform = context.platform;
    owner = ownerOr(context, owner);
    const Outcome written = runWithProgress(context, maximum, write, owner, from);
    if (!written) {
        // The program is ending: nothing was written.
        if (written.failure().kind != FailureKind::Cancelled) showExportFailure(context, written.failure(), owner);
        return;
    }
    const QString note = successNote ? successNote() : QString();
    platform.showMessage(note.isEmpty() ? QStringLiteral("导出成功!") : QStringLiteral("导出成功!\n\n") + note,
                         note.isEmpty() ? MessageIcon::Information : MessageIcon::Warning, QString(), owner);
    if (!platform.openFile(fileName))
        platform.showMessage(
            QStringLiteral("没有能打开这种文件的程序，文件没有打开。文件已保存在：\n%1").arg(displayPath(fileName)),
            MessageIcon::Warning, QStringLiteral("打开文件"), owner);
}

}  // namespace karvelo
