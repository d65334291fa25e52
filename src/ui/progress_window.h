// The progress window 进度窗口 of the workbook and songbook exports: a fixed,
// centred window with one progress bar 进度条1 and no title bar buttons. It
// stays up until the export that made it deletes it: Esc there does nothing,
// and neither does a request to close it (Alt+F4).
#pragma once

#include <QWidget>

class QProgressBar;

namespace karvelo {

class ProgressWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* owner);

    static const QSize kOuterSize;
    QProgressBar* bar() const { return bar_; }

protected:
    // The export would go on out of sight, its "导出成功!" coming without warning.
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar_;
};

}  // namespace karvelo
