// The main window 主窗口: a fixed-size form with the toolbar, the news banner,
// the song list, the status line and the code export panel. Controls carry the
// designer's names as object names; the window itself holds no logic beyond
// reporting toolbar clicks and requests to close.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/controls.h"

class QAbstractItemModel;
class QTimer;
class QToolBar;

namespace karvelo {

class CodeExportPanel;
class FileDialogControl;
class FitLabel;
class HtmlView;
class Platform;
class PictureCanvas;
class PressLabel;
class SongListView;

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    MainWindow(Platform& platform, QAbstractItemModel& songModel, QWidget* parent = nullptr);
    ~MainWindow() override;

    static const QSize kOuterSize;

    QString toolbarCaption(int index) const;
    QToolBar* toolbar() const { return toolbar_; }
    SongListView* songView() const { return songView_; }
    FitLabel* statusLine() const { return statusLine_; }
    QTimer* usageTimer() const { return usageTimer_; }
    HtmlView* htmlView() const { return htmlView_; }  // null once destroyed
    void destroyHtmlView();
    FitLabel* usageNote() const { return usageNote_; }
    PressLabel* bannerPressArea() const { return bannerPressArea_; }
    PictureCanvas* banner() const { return banner_; }
    CodeExportPanel* codeExportPanel() const { return codeExportPanel_; }
    FileDialogControl* codeDialog() const { return codeDialog_; }
    FileDialogControl* sharedDialog() const { return sharedDialog_; }

signals:
    // The index of the clicked toolbar item, separators counted.
    void toolbarItemClicked(int index);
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
    QTimer* usageTimer_ = nullptr;
    QPointer<HtmlView> htmlView_;
    FitLabel* usageNote_ = nullptr;
    PressLabel* bannerPressArea_ = nullptr;
    PictureCanvas* banner_ = nullptr;
    CodeExportPanel* codeExportPanel_ = nullptr;
    FileDialogControl* codeDialog_ = nullptr;
    FileDialogControl* sharedDialog_ = nullptr;
    bool closing_ = false;
};

}  // namespace karvelo
