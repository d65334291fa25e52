// The progress window 进度窗口 of the detail export: a fixed, centred window
// with one progress bar 进度条1 and no title bar buttons. Esc closes it; the
// export goes on without it.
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
