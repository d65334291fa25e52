// The help window 帮助窗口: usage notes, a notice, the maker's line and
// bug-report address, and a button that opens the maker's home page. It is
// built afresh for every showing and keeps nothing between them.
#pragma once

#include <QDialog>
#include <QString>

namespace karvelo {

class Platform;

// The help window's two lines that name the maker, as the build fixed them
// unless given otherwise.
struct HelpWindowMakerTexts {
    QString makerLine;
    QString bugReportLine;
    static HelpWindowMakerTexts ofBuild();
};

class HelpWindow final : public QDialog {
    Q_OBJECT
public:
    // Owned by `owner` (the main window): it stays above it and is centred
    // on it, and the owner takes no input while it is open.
    HelpWindow(Platform& platform, QWidget* owner);
    HelpWindow(Platform& platform, QWidget* owner, const HelpWindowMakerTexts& maker);

    static const QSize kOuterSize;
};

}  // namespace karvelo
