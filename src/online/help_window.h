// The help window 帮助窗口: usage notes, a notice, the maker's line and
// bug-report address, and a button that opens the maker's home page. It is
// built afresh for every showing and keeps nothing between them.
#pragma once

#include <QDialog>

namespace karvelo {

class Platform;

class HelpWindow final : public QDialog {
    Q_OBJECT
public:
    // No owner: the window has a taskbar entry of its own.
    explicit HelpWindow(Platform& platform);

    static const QSize kOuterSize;
};

}  // namespace karvelo
