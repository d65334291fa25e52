// The main window 主窗口: a fixed-size form with the toolbar, the news banner,
// the song list, the status line and the code export panel. Controls carry the
// designer's names as object names; the window itself holds no logic beyond
// reporting toolbar clicks and requests to close.
#pragma once

#include <QString>
#include <QWidget>

#include "ui/command_table.h"
#include "ui/controls.h"

class QAbstractItemModel;
class QAction;
class QToolBar;

namespace karvelo {

class CodeExportPanel;
class FileDialogControl;
class FitLabel;
class NewsBanner;
class Platform;
class SongListView;

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    MainWindow(Platform& platform, QAbstractItemModel& songModel, QWidget* parent = nullptr);
    ~MainWindow() override;

    static const QSize kOuterSize;

    QToolBar* toolbar() const { return toolbar_; }
    // The toolbar's button of a command.
    QAction* toolbarAction(Command command) const;
    SongListView* songView() const { return songView_; }
    FitLabel* statusLine() const { return statusLine_; }
    NewsBanner& newsBanner() const { return *newsBanner_; }
    CodeExportPanel* codeExportPanel() const { return codeExportPanel_; }
    FileDialogControl* codeDialog() const { return codeDialog_; }
    FileDialogControl* sharedDialog() const { return sharedDialog_; }

signals:
    // A click on a toolbar button.
    void commandClicked(Command command);
    // The close box or Esc: the program decides whether and when to end.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void buildSongView(QAbstractItemModel& songModel);

    QToolBar* toolbar_ = nullptr;
    SongListView* songView_ = nullptr;
    FitLabel* statusLine_ = nullptr;
    NewsBanner* newsBanner_ = nullptr;
    CodeExportPanel* codeExportPanel_ = nullptr;
    FileDialogControl* codeDialog_ = nullptr;
    FileDialogControl* sharedDialog_ = nullptr;
};

}  // namespace karvelo
