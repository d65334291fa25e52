#include "ui/progress_window.h"

#include <QCloseEvent>
#include <QProgressBar>

#include "ui/window_geometry.h"

namespace karvelo {

const QSize ProgressWindow::kOuterSize(419, 87);

ProgressWindow::ProgressWindow(QWidget* owner)
    // Owned by the main window so that it stays above it while the main
    // window goes on taking clicks: desktops keep a window above its owner
    // only for dialog-like windows, so this is one, though not modal. A title
    // bar without any buttons.
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setUpDesignedWindow(*this, "进度窗口", QStringLiteral("导出中请稍候......"), kOuterSize);
    setAttribute(Qt::WA_DeleteOnClose, false);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("进度条1"));
    bar_->setGeometry(8, 16, 400, 24);
    bar_->setOrientation(Qt::Horizontal);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    // No Esc here: the export would go on out of sight, and its "导出成功!"
    // would come without warning. (Esc in the main window ends the program,
    // the export with it.)
}

void ProgressWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace karvelo
