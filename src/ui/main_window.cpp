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

#include <optional>

#include "core/catalogue/song_columns.h"
#include "platform/file_dialog_control.h"
#include "platform/platform.h"
#include "ui/code_export_panel.h"
#include "ui/command_table.h"
#include "ui/controls.h"
#include "ui/pictures.h"
#include "ui/song_list_view.h"
#include "ui/window_geometry.h"

namespace karvelo {

const QSize MainWindow::kOuterSize(864, 516);

namespace {

const QColor kRed(255, 0, 0);

struct ToolbarButton {
    Command command;  // the button shows the command's caption
    const char* tooltip;
    ToolbarPicture picture;
};

// The toolbar's items from left to right; nullopt is a separator.
const std::optional<ToolbarButton> kToolbarItems[] = {
    std::nullopt,
    ToolbarButton{Command::Import, "请导入8位编码的搜歌文件", ToolbarPicture::Import},
    ToolbarButton{Command::DetailExport, "将导入的8位编码的搜歌文件基本明细导出为Excel表格",
                  ToolbarPicture::ExportExcel},
    ToolbarButton{Command::CodeExport, "", ToolbarPicture::ExportCodes},
    std::nullopt,
    ToolbarButton{Command::Help, "", ToolbarPicture::Help},
    ToolbarButton{Command::About, "", ToolbarPicture::About},
    ToolbarButton{Command::UpdateCheck, "联网进行更新检查，只有最新版本才能获得更多的功能", ToolbarPicture::Update},
    ToolbarButton{Command::Exit, "", ToolbarPicture::Exit},
};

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
        if (type == CT_ToolButton) return contents + QSize(8, 2);
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    }
};

}  // namespace

MainWindow::MainWindow(Platform& platform, QAbstractItemModel& songModel, QWidget* parent)
    : QWidget(parent, Qt::Window | kTitleBarWithCloseBox) {
    setUpDesignedWindow(*this, "主窗口", QStringLiteral("KarveloV1.3"), kOuterSize);

    // Siblings created later lie above earlier ones, so the controls are made
    // from the bottom of the stack up: the designer lists the topmost first.
    buildSongView(songModel);
    buildToolbar();

    codeExportPanel_ = new CodeExportPanel(*this);

    banner_ = named(new PictureCanvas(this), "画板1");
    banner_->setGeometry(600, 3, 252, 57);
    banner_->setCursor(Qt::PointingHandCursor);

    bannerPressArea_ = named(new PressLabel(QStringLiteral("   "), this), "透明标签1");
    bannerPressArea_->setGeometry(592, -2, 264, 72);
    bannerPressArea_->setCursor(Qt::PointingHandCursor);

    usageNote_ = named(new FitLabel(QStringLiteral("正在统计使用情况"), this), "标签2");
    usageNote_->setGeometry(728, 448, 120, 16);
    usageNote_->setAutoFillBackground(true);
    setTextColour(usageNote_, kRed);
    usageNote_->hide();

    htmlView_ = named(new HtmlView(platform, this), "超文本浏览框1");
    htmlView_->setGeometry(880, 144, 80, 104);
    htmlView_->setFocusPolicy(Qt::StrongFocus);

    statusLine_ = named(new FitLabel(QStringLiteral("消息：无"), this), "透明标签2");
    statusLine_->setGeometry(14, 460, 408, 24);
    setTextColour(statusLine_, kRed);

    // Controls with no place on the screen.
    usageTimer_ = named(new QTimer(this), "时钟1");
    usageTimer_->setInterval(0);

    codeDialog_ = named(new FileDialogControl(this), "通用对话框_公用1");
    codeDialog_->mode = FileDialogMode::Save;
    codeDialog_->title = QStringLiteral("编码导出");
    codeDialog_->filter = QStringLiteral("*.txt|*.txt");
    codeDialog_->defaultExtension = QStringLiteral("xls");

    sharedDialog_ = named(new FileDialogControl(this), "通用对话框_公用");
    sharedDialog_->defaultExtension = QStringLiteral("xls");

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    setTabOrder(songView_, codeExportPanel_->closeButton());
    setTabOrder(codeExportPanel_->closeButton(), codeExportPanel_->logBox());
    setTabOrder(codeExportPanel_->logBox(), codeExportPanel_->codeBox());
    setTabOrder(codeExportPanel_->codeBox(), htmlView_);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildSongView(QAbstractItemModel& songModel) {
    songView_ = named(new SongListView(this), "超级列表框_主窗口");
    songView_->setGeometry(10, 64, 838, 399);
    songView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette palette = songView_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    songView_->setPalette(palette);
    songView_->setModel(&songModel);
    QHeaderView* header = songView_->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(0);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (const SongColumnInfo& column : kSongColumns)
        header->resizeSection(static_cast<int>(column.column), column.listWidth);
}

void MainWindow::buildToolbar() {
    toolbar_ = named(new QToolBar(this), "工具条_顶部");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto* style = new CompactToolbarStyle;
    style->setParent(toolbar_);
    toolbar_->setStyle(style);
    QFont font = toolbar_->font();
    font.setPixelSize(12);  // the size of the classic desktop font the layout was made with
    toolbar_->setFont(font);
    for (const std::optional<ToolbarButton>& item : kToolbarItems) {
        if (!item) {
            toolbar_->addSeparator();
            continue;
        }
        QAction* action = toolbar_->addAction(QIcon(toolbarPicture(item->picture)), captionOf(item->command));
        // Only three buttons have a tooltip; the others show none rather than
        // repeating their caption.
        QWidget* button = toolbar_->widgetForAction(action);
        button->setToolTip(QString::fromUtf8(item->tooltip));
        button->setStyle(style);
    }
    connect(toolbar_, &QToolBar::actionTriggered, this, [this](QAction* action) {
        emit toolbarItemClicked(static_cast<int>(toolbar_->actions().indexOf(action)));
    });
    toolbar_->setGeometry(8, 8, 583, toolbar_->sizeHint().height());
}

QString MainWindow::toolbarCaption(int index) const {
    const QList<QAction*> actions = toolbar_->actions();
    if (index < 0 || index >= actions.size() || actions.at(index)->isSeparator()) return {};
    return actions.at(index)->text();
}

void MainWindow::destroyHtmlView() { delete htmlView_; }

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window stays until the program ends; ending is the program's call.
    event->ignore();
    emit closeRequested();
}

}  // namespace karvelo
