#include "online/help_window.h"

#include <QPushButton>
#include <QStringList>

#include "online/info_commands.h"
#include "online/web_addresses.h"
#include "platform/platform.h"
#include "ui/controls.h"
#include "ui/window_geometry.h"

namespace karvelo {

const QSize HelpWindow::kOuterSize(470, 263);

namespace {

// A label breaks its caption where the designer put CR LF; Qt breaks at LF.
QString multiLineCaption(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

const QStringList kHelpLines = {
    QStringLiteral("帮助："),
    QString(),
    QStringLiteral("导入8位编码：软件将自动识别并生成基本数据到列表框中"),
    QStringLiteral("导出明细Excel：将导入后分析的类容导出为Excel"),
    QStringLiteral("导出8位编码：将导入后分析的类容中的8位编码导出为txt"),
    QString(),
    QStringLiteral("导出的8位编码可以快速使用在使用Vendra8位编码的服务器上使用"),
    QStringLiteral("加快店家的新歌列表上架速度，增加了顾客对店家新歌上架的了解"),
};

const QStringList kNoticeLines = {
    QStringLiteral("注意：本程序部分杀毒软件报毒是正常的，本程序未植入任何恶意程序和代码"),
    QStringLiteral("请在操作过程中备份您的数据，数据无价，请谨慎操作"),
};

FitLabel* addLabel(QWidget* window, const char* name, const QString& caption, QRect geometry, const QColor& colour,
                   bool multiLine) {
    auto* label = new FitLabel(caption, window);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(multiLine);
    // Labels paint the window colour behind their caption, so the notice
    // hides whatever of the help text runs under it.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

HelpWindowMakerTexts HelpWindowMakerTexts::ofBuild() { return {karvelo::makerLine(), karvelo::bugReportLine()}; }

HelpWindow::HelpWindow(Platform& platform, QWidget* owner)
    : HelpWindow(platform, owner, HelpWindowMakerTexts::ofBuild()) {}

HelpWindow::HelpWindow(Platform& platform, QWidget* owner, const HelpWindowMakerTexts& maker)
    : QDialog(owner, Qt::Dialog | kTitleBarWithCloseBox) {
    // Over the main window, wherever the user has put it.
    setUpDesignedWindow(*this, "帮助窗口", QStringLiteral("帮助"), kOuterSize, Centring::OnOwner);
    // The labels other than the help text use the desktop font at the size
    // the layout was made with, whatever the system's own size; each draws
    // its caption smaller where the fonts at hand would not fit it whole.
    QFont windowFont = font();
    windowFont.setPixelSize(12);
    setFont(windowFont);

    const QColor red(255, 0, 0);
    const QColor black(0, 0, 0);
    // Later siblings lie above earlier ones: the notice must cover the foot
    // of the help text.
    FitLabel* help = addLabel(this, "标签1", multiLineCaption(kHelpLines), QRect(0, 2, 464, 160), red, true);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    help->setFont(font);

    const QRect noticeGeometry(24, 138, 424, 24);
    // The notice covers the foot of the help text, which must end above it.
    help->setFitHeight(noticeGeometry.top() - help->y());

    addLabel(this, "标签4", multiLineCaption(kNoticeLines), noticeGeometry, black, true);
    addLabel(this, "标签3", maker.makerLine, QRect(80, 168, 304, 24), black, false);

    auto* openHome = new QPushButton(QStringLiteral("打开网址"), this);
    openHome->setObjectName(QStringLiteral("按钮1"));
    openHome->setGeometry(384, 168, 56, 24);
    openHome->setFocusPolicy(Qt::StrongFocus);
    connect(openHome, &QPushButton::clicked, this,
            [this, &platform] { openInBrowser(platform, homePageAddress(), this); });

    addLabel(this, "标签2", maker.bugReportLine, QRect(115, 192, 221, 32), black, false);
}

}  // namespace karvelo
