#include "ui/progress_window.h"

#include <QProgressBar>
#include <QShortcut>

#include "ui/main_window.h"

namespace karvelo {

const QSize ProgressWindow::kOuterSize(419, 87);

ProgressWindow::ProgressWindow(QWidget* owner)
    // Owned by the main window so that it stays above it while the main
    // window goes on taking clicks; a title bar without any buttons.
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("进度窗口"));
    setWindowTitle(QStringLiteral("导出中请稍候......"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(kOuterSize);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("进度条1"));
    bar_->setGeometry(8, 16, 400, 24);
    bar_->setOrientation(Qt::Horizontal);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

void ProgressWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fixOuterSize(*this, kOuterSize);
    centreOnScreen(*this, kOuterSize);
}

}  // namespace karvelo
