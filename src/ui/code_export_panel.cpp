/*
 * Lays out the panel and its log box at fixed places and fills them while an export runs. Rows
 * notes where both boxes end when it is made, collects code and log text in two strings, and moves
 * them into the boxes when a repaint is due or finish() is called. takeBack() cuts both boxes at
 * the noted ends, so text before those ends must not change during the run.
 */
#include "ui/code_export_panel.h"

#include <QPushButton>
#include <QTextBlock>

#include <utility>

#include "ui/controls.h"

namespace karvelo {
namespace {

const QString kLineEnd = QStringLiteral("\r\n");
const QColor kMagenta(255, 0, 255);

QString progressText(std::size_t total, std::size_t done) {
    return QStringLiteral("操作进程： 共有") + QString::number(total) + QStringLiteral("个/已经完成") +
           QString::number(done);
}

QString finalProgressText(std::size_t total) {
    return QStringLiteral("操作进程： 共有") + QString::number(total) + QStringLiteral("全部操作完毕");
}

QString failedProgressText() { return QStringLiteral("操作进程： 导出失败"); }

QString logLine(const QString& name, const QString& code) {
    return QStringLiteral("歌名为（") + name + QStringLiteral("）的编码（") + code + QStringLiteral("）已经成功导出") +
           kLineEnd;
}

}  // namespace

CodeExportPanel::CodeExportPanel(QWidget& window) : QGroupBox(QStringLiteral(" 导出8位编码 "), &window) {
    setObjectName(QStringLiteral("分组框1"));
    setGeometry(232, 104, 448, 296);
    // The panel covers the song list under it, so the list neither shows
    // through nor repaints whenever the progress line changes.
    setAutoFillBackground(true);
    // Hidden explicitly, since Qt shows a child along with its parent unless the child itself was
    // hidden.
    hide();
    codeBox_ = named(new EditBox(this), "编辑框1");
    codeBox_->setGeometry(227, 112, 141, 155);
    progressLine_ = named(new FitLabel(QStringLiteral("操作进程："), this), "标签1");
    progressLine_->setGeometry(11, 17, 221, 16);
    setTextColour(progressLine_, kMagenta);
    closeButton_ = named(new QPushButton(QStringLiteral("确定"), this), "按钮3");
    closeButton_->setGeometry(392, 11, 48, 24);
    connect(closeButton_, &QPushButton::clicked, this, &CodeExportPanel::dismiss);

    // Made right after the panel, so that it lies just above it.
    logBox_ = named(new EditBox(&window), "编辑框2");
    // These are window coordinates: the box spans (241,143) to (670,391), inside the panel's
    // (232,104) to (680,400).
    logBox_->setGeometry(241, 143, 429, 248);
    logBox_->hide();
}

// The log box is the window's child, so it does not go with the panel by itself. If the window has
// deleted it first, the QPointer is null and the delete does nothing.
CodeExportPanel::~CodeExportPanel() { delete logBox_; }

void CodeExportPanel::open() {
    show();
    logBox_->show();
}

void CodeExportPanel::dismiss() {
    hide();
    logBox_->hide();
}

void CodeExportPanel::setLog(const QString& text) { logBox_->setContent(text); }

void CodeExportPanel::appendLogLine(const QString& text) {
    QString line = text + kLineEnd;
    // A log that ends in a line break has an empty last block, as has an empty log, so neither
    // gets a blank line; after an unfinished "a", the text "b" still starts its own line.
    if (!logBox_->document()->lastBlock().text().isEmpty()) line.prepend(kLineEnd);
    logBox_->appendText(line);
}

void CodeExportPanel::showFailure(const QString& line) {
    appendLogLine(line);
    progressLine_->setText(failedProgressText());
}

bool CodeExportPanel::logIsEmpty() const { return logBox_->isContentEmpty(); }

CodeExportPanel::Rows::Rows(CodeExportPanel& panel, std::size_t total)
    : panel_(panel),
      total_(total),
      codesStart_(panel.codeBox_->endPosition()),
      logStart_(panel.logBox_->endPosition()) {
    sinceRepaint_.start();
    allowRepaint(false);
}

CodeExportPanel::Rows::~Rows() { allowRepaint(true); }

void CodeExportPanel::Rows::add(std::size_t done, const QString& name, const QString& code) {
    pendingCodes_ += code + kLineEnd;
    pendingLog_ += logLine(name, code);
    panel_.progressLine_->setText(progressText(total_, done));
    if (done == total_) panel_.progressLine_->setText(finalProgressText(total_));
}

void CodeExportPanel::Rows::takeBack() {
    // Waiting text is dropped too, or a later finish() would put it into the boxes after all.
    pendingCodes_.clear();
    pendingLog_.clear();
    panel_.codeBox_->removeFrom(codesStart_);
    panel_.logBox_->removeFrom(logStart_);
}

void CodeExportPanel::Rows::allowRepaint(bool allow) {
    // Each widget is switched by itself: the log box is not the panel's child, so the panel's own
    // setting would not reach it.
    for (QWidget* widget : {static_cast<QWidget*>(panel_.codeBox_), static_cast<QWidget*>(panel_.logBox_),
                            static_cast<QWidget*>(panel_.progressLine_)})
        widget->setUpdatesEnabled(allow);
}

void CodeExportPanel::Rows::showPending() {
    // The exchange leaves the string empty, so no line is appended twice.
    if (!pendingCodes_.isEmpty()) panel_.codeBox_->appendText(std::exchange(pendingCodes_, QString()));
    if (!pendingLog_.isEmpty()) panel_.logBox_->appendText(std::exchange(pendingLog_, QString()));
}

}  // namespace karvelo
