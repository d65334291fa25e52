// The progress window 进度窗口 of the workbook and songbook exports: a fixed,
// centred window with one progress bar 进度条1 and no title bar buttons. It
// stays up until the export has ended; Esc there does nothing.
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

private:
    QProgressBar* bar_;
};

}  // namespace karvelo
