/*
 * Builds the fixed-size main window and turns what the user does into two signals. The constructor
 * places the controls at fixed pixel positions, hands five of them to the news banner object and
 * links the tab order last, when the song list and the code panel exist. Each toolbar action
 * carries its command as data: a click reads it back and emits it, and the lookup by command
 * searches the same data. A request to close is refused here and passed on as a signal.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "platform/file_dialog_control.h"
#include "platform/platform.h"
#include "ui/code_export_panel.h"
#include "ui/command_table.h"
#include "ui/controls.h"
#include "ui/news_banner.h"
#include "ui/pictures.h"
#include "ui/song_list_view.h"
#include "ui/window_geometry.h"

namespace karvelo {

const QSize MainWindow::kOuterSize(864, 516);

namespace {

const QColor kRed(255, 0, 0);

// The toolbar's buttons fill the band above the song list without a frame or
// margins of their own around them.
class CompactToolbarStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ToolBarFrameWidth || metric == PM_ToolBarItemMargin) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        // The desktop style's own padding is left out: contents of 50 x 46 pixels give a button of
        // 54 x 48 in any style.
        if (type == CT_ToolButton) return contents + QSize(4, 2);
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    }
};

}  // namespace

// The page loader keeps a reference to the platform, so the platform must live at least as long as
// that child. The song model is only shown, not taken over: it still belongs to the caller.
MainWindow::MainWindow(Platform& platform, QAbstractItemModel& songModel, QWidget* parent)
    : QWidget(parent, Qt::Window | kTitleBarWithCloseBox) {
    setUpDesignedWindow(*this, "主窗口", QStringLiteral("KarveloV1.3"), kOuterSize);

    // Siblings created later lie above earlier ones, so the controls are made
    // from the bottom of the stack up: the designer lists the topmost first.
    buildSongView(songModel);
    buildToolbar();

    codeExportPanel_ = new CodeExportPanel(*this);

    auto* banner = named(new PictureCanvas(this), "画板1");
    banner->setGeometry(600, 3, 252, 57);
    banner->setCursor(Qt::PointingHandCursor);

    auto* bannerPressArea = named(new PressLabel(QStringLiteral("   "), this), "透明标签1");
    // Reaches past the picture on each side (8 pixels left, 4 right, 5 above, 10 below), so a
    // press just beside the picture counts too. Made after the picture, it lies on top and gets
    // the mouse first.
    bannerPressArea->setGeometry(592, -2, 264, 72);
    bannerPressArea->setCursor(Qt::PointingHandCursor);

    auto* usageNote = named(new FitLabel(QStringLiteral("正在统计使用情况"), this), "标签2");
    usageNote->setGeometry(728, 448, 120, 16);
    // The note lies over the foot of the song list, which reaches down to y 463. Without a filled
    // background the rows would show through its words.
    usageNote->setAutoFillBackground(true);
    setTextColour(usageNote, kRed);
    usageNote->hide();

    auto* pageLoader = named(new PageLoader(platform, this), "超文本浏览框1");
    // Begins at x 880, beyond the right edge of the 864 pixel wide window, so it is out of sight
    // without being hidden.
    pageLoader->setGeometry(880, 144, 80, 104);
    pageLoader->setFocusPolicy(Qt::StrongFocus);

    statusLine_ = named(new FitLabel(QStringLiteral("消息：无"), this), "透明标签2");
    // Overlaps the last 3 pixels of the song list (460 to 463) and stays readable because it is
    // made later.
    statusLine_->setGeometry(14, 460, 408, 24);
    setTextColour(statusLine_, kRed);

    // Controls with no place on the screen.
    auto* usageTimer = named(new QTimer(this), "时钟1");
    usageTimer->setInterval(0);
    newsBanner_ = new NewsBanner(*banner, *bannerPressArea, *usageNote, *pageLoader, *usageTimer, this);

    codeDialog_ = named(new FileDialogControl(this), "通用对话框_公用1");
    codeDialog_->mode = FileDialogMode::Save;
    codeDialog_->title = QStringLiteral("编码导出");
    codeDialog_->filter = QStringLiteral("*.txt|*.txt");
    codeDialog_->defaultExtension = QStringLiteral("xls");

    sharedDialog_ = named(new FileDialogControl(this), "通用对话框_公用");
    sharedDialog_->defaultExtension = QStringLiteral("xls");

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc takes the same way as the close box: close() leads to closeEvent(), which refuses and
    // emits closeRequested().
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // Each call puts its second widget right behind its first, so the pairs must be given in the
    // order of the chain.
    setTabOrder(songView_, codeExportPanel_->closeButton());
    setTabOrder(codeExportPanel_->closeButton(), codeExportPanel_->logBox());
    setTabOrder(codeExportPanel_->logBox(), codeExportPanel_->codeBox());
    setTabOrder(codeExportPanel_->codeBox(), pageLoader);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildSongView(QAbstractItemModel& songModel) {
    songView_ = named(new SongListView(this), "超级列表框_主窗口");
    songView_->setGeometry(10, 64, 838, 399);
    showSongColumns(*songView_, songModel);
}

void MainWindow::buildToolbar() {
    toolbar_ = named(new QToolBar(this), "工具条_顶部");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* style = new CompactToolbarStyle;
    // setStyle() does not take ownership, so the toolbar is made the style's parent and deletes
    // it.
    style->setParent(toolbar_);
    toolbar_->setStyle(style);
    QFont font = toolbar_->font();
    font.setPixelSize(12);  // the size of the classic desktop font the layout was made with
    toolbar_->setFont(font);
    for (const ToolbarCommand& row : kToolbarCommands) {
        if (row.separatorBefore) toolbar_->addSeparator();
        QAction* action = toolbar_->addAction(QIcon(toolbarPicture(row.picture)), captionOf(row.command));
        // The click handler and toolbarAction() both find the command through this data; an action
        // without it would be passed over by both.
        action->setData(QVariant::fromValue(row.command));
        QWidget* button = toolbar_->widgetForAction(action);
        button->setToolTip(QString::fromUtf8(row.tooltip.data(), static_cast<qsizetype>(row.tooltip.size())));
        // A style set on a widget does not reach its children, so each button is given it as well.
        button->setStyle(style);
    }
    // Separators, and any action that is not a command's, run nothing.
    connect(toolbar_, &QToolBar::actionTriggered, this, [this](QAction* action) {
        if (action->data().canConvert<Command>()) emit commandClicked(action->data().value<Command>());
    });
    // The height is asked for only now, since it depends on the font, the icons and the captions
    // set above. The right edge, 591, ends just before the banner's press area at 592.
    toolbar_->setGeometry(8, 8, 583, toolbar_->sizeHint().height());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window stays until the program ends; ending is the program's call.
    event->ignore();
    emit closeRequested();
}

// Searches the actions in toolbar order. The result is null for a command that has no button, so
// callers must check for it where that can happen.
QAction* MainWindow::toolbarAction(Command command) const {
    for (QAction* action : toolbar_->actions())
        if (action->data().canConvert<Command>() && action->data().value<Command>() == command) return action;
    return nullptr;
}

}  // namespace karvelo
