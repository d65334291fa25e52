#include "online/help_window.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QTextLayout>

#include "online/web_addresses.h"
#include "platform/platform.h"
#include "ui/pictures.h"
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

// The window was laid out in 宋体, which draws every character in a cell as
// high as the font's pixel size and half or all of it wide, with lines as
// high as the cells: 16-pixel lines for the help text, 12-pixel ones for the
// notice. Other fonts add a few pixels a line and run a little wider, which
// would push the help text's last line under the notice, break a help line
// that 宋体 fits, and cut the notice's second line off. A multi-line label
// therefore keeps 宋体's line pitch, and keeps on one line, squeezed by those
// few pixels, a line that 宋体 fits.
qreal designedWidth(const QString& line, int pixelSize) {
    qreal halfCells = 0;
    for (const QChar c : line) halfCells += c.unicode() >= 0x2E80 ? 2 : 1;  // CJK and full-width forms
    return halfCells * pixelSize / 2;
}

class MultiLineLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const int pitch = QFontInfo(font()).pixelSize();
        const QFontMetricsF metrics(font());
        QTextOption option(alignment());
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        qreal top = 0;
        for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
            const qreal natural = metrics.horizontalAdvance(paragraph);
            const bool squeeze = natural > width() && designedWidth(paragraph, pitch) <= width();
            QTextLayout layout(paragraph, font());
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(squeeze ? natural + 1 : width());
                line.setPosition(QPointF(0, top));
                top += pitch;
            }
            layout.endLayout();
            painter.save();
            if (squeeze) painter.scale(width() / natural, 1);
            layout.draw(&painter, QPointF(0, 0));
            painter.restore();
        }
    }
};

QLabel* addLabel(QWidget* window, const char* name, const QString& caption, QRect geometry,
                 const QColor& colour, bool multiLine) {
    QLabel* label = multiLine ? new MultiLineLabel(caption, window) : new QLabel(caption, window);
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

HelpWindow::HelpWindow(Platform& platform)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("帮助窗口"));
    setWindowTitle(QStringLiteral("帮助"));
    setWindowIcon(applicationIcon());
    OuterSize::keep(*this, kOuterSize);
    // The labels other than the help text use the desktop font at the size
    // the layout was made with, whatever the system's own size.
    QFont windowFont = font();
    windowFont.setPixelSize(12);
    setFont(windowFont);

    const QColor red(255, 0, 0);
    const QColor black(0, 0, 0);
    // Later siblings lie above earlier ones: the notice must cover the foot
    // of the help text.
    QLabel* help = addLabel(this, "标签1", multiLineCaption(kHelpLines), QRect(0, 2, 464, 160), red, true);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    help->setFont(font);

    addLabel(this, "标签4", multiLineCaption(kNoticeLines), QRect(24, 138, 424, 24), black, true);
    addLabel(this, "标签3", makerLine(), QRect(80, 168, 304, 24), black, false);

    auto* openHome = new QPushButton(QStringLiteral("打开网址"), this);
    openHome->setObjectName(QStringLiteral("按钮1"));
    openHome->setGeometry(384, 168, 56, 24);
    openHome->setFocusPolicy(Qt::StrongFocus);
    connect(openHome, &QPushButton::clicked, this, [&platform] { platform.openUrl(homePageAddress()); });

    addLabel(this, "标签2", bugReportLine(), QRect(115, 192, 221, 32), black, false);
}

}  // namespace karvelo
