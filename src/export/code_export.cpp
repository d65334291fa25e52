#include "export/code_export.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>

#include <utility>

#include "ui/command_table.h"
#include "core/export/code_file.h"
#include "core/platform/file_io.h"
#include "platform/platform.h"
#include "songs/song_list_model.h"
#include "ui/controls.h"
#include "ui/failure_text.h"
#include "ui/main_window.h"

namespace karvelo {
namespace {

const QString kLineEnd = QStringLiteral("\r\n");

QString progressText(std::size_t total, std::size_t done) {
    return QStringLiteral("操作进程： 共有") + QString::number(total) + QStringLiteral("个/已经完成") +
           QString::number(done);
}

QString finalProgressText(std::size_t total) {
    return QStringLiteral("操作进程： 共有") + QString::number(total) + QStringLiteral("全部操作完毕");
}

QString logLine(const QString& name, const QString& code) {
    return QStringLiteral("歌名为（") + name + QStringLiteral("）的编码（") + code +
           QStringLiteral("）已经成功导出") + kLineEnd;
}

QString writeFailureLine(const QString& fileName, const Failure& failure) {
    return QStringLiteral("导出失败，无法写入文件“") + QDir::toNativeSeparators(fileName) +
           QStringLiteral("”：") + failureDisplayText(failure) + kLineEnd;
}

}  // namespace

CodeExport::CodeExport(CommandContext context) : context_(context) {
    QPushButton* button = context_.window.codePanelButton();
    closeButton_ = QObject::connect(button, &QPushButton::clicked, button, [this] { closePanel(); });
}

CodeExport::~CodeExport() { QObject::disconnect(closeButton_); }

void CodeExport::run() {
    MainWindow& window = context_.window;
    Platform& platform = context_.platform;
    if (!platform.showFileDialog(*window.codeDialog(), &window)) {
        closePanel();
        return;
    }
    window.codePanel()->show();
    window.logBox()->show();
    const QString fileName = window.codeDialog()->fileName;

    const SongList& songs = context_.songs.songs();
    EditBox* codeBox = window.codeBox();
    EditBox* logBox = window.logBox();
    FitLabel* progress = window.progressLine();
    const std::size_t total = songs.rowCount();
    // Each pause lets the window handle its events, but repainting a log of
    // many thousand lines after every row would cost far more than the row
    // itself: the panel is repainted at most about sixty times a second.
    QWidget* const panel[] = {codeBox, logBox, progress};
    auto allowRepaint = [&panel](bool allow) {
        for (QWidget* widget : panel) widget->setUpdatesEnabled(allow);
    };
    struct RepaintAtEnd {
        decltype(allowRepaint)& allow;
        ~RepaintAtEnd() { allow(true); }
    } repaintAtEnd{allowRepaint};
    // Both boxes take their new lines in batches, when the panel is about to
    // be repainted and at the end: appending to a document of many thousand
    // lines costs more than the row itself, and unseen lines need no layout.
    QString pendingCodes;
    QString pendingLog;
    auto flush = [&] {
        if (!pendingCodes.isEmpty()) codeBox->appendText(std::exchange(pendingCodes, QString()));
        if (!pendingLog.isEmpty()) logBox->appendText(std::exchange(pendingLog, QString()));
    };
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    allowRepaint(false);
    for (std::size_t done = 1; done <= total; ++done) {
        const bool repaint = sinceRepaint.elapsed() >= 16;
        if (repaint) {
            flush();
            allowRepaint(true);
            sinceRepaint.restart();
        }
        platform.pause(1);
        if (repaint) allowRepaint(false);
        // Nothing has been written yet, so stopping here leaves no file behind.
        if (context_.commands.stopRequested()) return;
        const std::size_t row = done - 1;
        const std::string_view codeBytes = songs.cell(row, SongColumn::Code);
        const QString code = SongListModel::displayText(codeBytes);
        appendCodeLine(codeBytes, codeBytes_);
        pendingCodes += code + kLineEnd;
        pendingLog += logLine(SongListModel::displayText(songs.cell(row, SongColumn::Name)), code);
        progress->setText(progressText(total, done));
        if (done == total) progress->setText(finalProgressText(total));
    }
    flush();

    if (logBox->isContentEmpty()) {
        logBox->setContent(failureDisplayText(Failure{FailureKind::NoCodesToExport, fileName.toStdString(), {}}));
        return;
    }
    writeFile(fileName);
}

void CodeExport::writeFile(const QString& fileName) {
    const Outcome written = writeFileAtomically(fileName.toStdString(), codeBytes_);
    if (written) return;
    EditBox* logBox = context_.window.logBox();
    // The failure gets a line of its own, also behind an earlier failure
    // message, which ends without a line break.
    QString line = writeFailureLine(fileName, written.failure());
    if (!logBox->document()->lastBlock().text().isEmpty()) line.prepend(kLineEnd);
    logBox->appendText(line);
}

void CodeExport::closePanel() {
    context_.window.codePanel()->hide();
    context_.window.logBox()->hide();
}

}  // namespace karvelo
