#include "export/progress_export.h"

#include <QPointer>
#include <QProgressBar>

#include "platform/platform.h"
#include "ui/command_table.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"

namespace karvelo {

void showExportFailure(const CommandContext& context, const Failure& failure) {
    context.platform.showMessage(QStringLiteral("导出失败，文件没有保存：\n%1\n\n%2")
                                     .arg(displayPath(failure.path), failureDisplayText(failure)),
                                 MessageIcon::Critical, QStringLiteral("导出失败"), &context.window);
}

void writeWithProgress(const CommandContext& context, const QString& fileName, int maximum,
                       const std::function<Outcome(const ProgressStep&)>& write,
                       const std::function<QString()>& successNote) {
    Platform& platform = context.platform;
    BusyCursor busy(platform);
    QPointer<ProgressWindow> progress = new ProgressWindow(&context.window);
    progress->show();
    progress->bar()->setMaximum(maximum);

    const Outcome written = write([&](int value) {
        platform.processPendingEvents();
        if (progress && progress->isVisible()) progress->bar()->setValue(value);
        return !context.commands.stopRequested();
    });

    delete progress;  // which closes it: it takes no request to close while the export runs
    busy.end();
    if (!written) {
        // The program is ending: nothing was written.
        if (written.failure().kind != FailureKind::Cancelled) showExportFailure(context, written.failure());
        return;
    }
    const QString note = successNote ? successNote() : QString();
    platform.showMessage(note.isEmpty() ? QStringLiteral("导出成功!") : QStringLiteral("导出成功!\n\n") + note,
                         note.isEmpty() ? MessageIcon::Information : MessageIcon::Warning, QString(), &context.window);
    if (!platform.openFile(fileName))
        platform.showMessage(
            QStringLiteral("没有能打开这种文件的程序，文件没有打开。文件已保存在：\n%1").arg(displayPath(fileName)),
            MessageIcon::Warning, QStringLiteral("打开文件"), &context.window);
}

}  // namespace karvelo
