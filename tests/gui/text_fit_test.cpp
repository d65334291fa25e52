// Every caption of every window is whole on the screen with the fonts this
// machine has: labels, the group box's title, push buttons and the toolbar's
// buttons, with the maker's values of this build and with long ones, and with
// the longest captions the program writes at run time.
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

#include "app/application.h"
#include "gui_test_case.h"
#include "online/help_window.h"
#include "ui/code_export_panel.h"
#include "ui/comparison_window.h"
#include "ui/controls.h"
#include "ui/news_banner.h"
#include "ui/progress_window.h"
#include "ui/songbook_settings_dialog.h"

using namespace karvelo;
using karvelo::testing::GuiTestCase;

namespace {

QString describe(const QWidget& widget, const QString& text, QRect needed, QRect room) {
    return QStringLiteral("%1 \"%2\" in %3 px needs %4,%5 %6x%7 but has %8,%9 %10x%11")
        .arg(widget.objectName(), text)
        .arg(QFontInfo(widget.font()).pixelSize())
        .arg(needed.x())
        .arg(needed.y())
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.x())
        .arg(room.y())
        .arg(room.width())
        .arg(room.height());
}

// Whether a control hides what lies under it: a label without a background
// of its own draws only its caption.
bool opaque(const QWidget& widget) { return !qobject_cast<const QLabel*>(&widget) || widget.autoFillBackground(); }

// A control that lies above `widget` (a later sibling) and hides part of
// `rect`, given in the parent's coordinates.
const QWidget* coveringSibling(const QWidget& widget, QRect rect) {
    const QObjectList& siblings = widget.parentWidget()->children();
    for (qsizetype i = siblings.indexOf(&widget) + 1; i < siblings.size(); ++i) {
        const auto* above = qobject_cast<const QWidget*>(siblings.at(i));
        if (above && above->isVisible() && opaque(*above) && above->geometry().intersects(rect)) return above;
    }
    return nullptr;
}

// The text drawn at `drawn` (widget coordinates) must lie inside `room` and
// under no control above the widget.
void checkRoom(const QWidget& widget, const QString& text, QRect drawn, QRect room, QStringList& faults) {
    if (!room.contains(drawn)) faults << describe(widget, text, drawn, room);
    if (const QWidget* above = coveringSibling(widget, drawn.translated(widget.pos())))
        faults << widget.objectName() + QStringLiteral(" \"") + text + QStringLiteral("\" lies under ") +
                      above->objectName();
    if (QFontInfo(widget.font()).pixelSize() < FitLabel::kSmallestPixelSize)
        faults << widget.objectName() + QStringLiteral(" is drawn too small to read");
}

QStringList captionFaults(QWidget& window) {
    QStringList faults;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible()) continue;
        // QLabel draws a plain caption with these flags in its contents rectangle.
        const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect drawn =
            QFontMetrics(label->font(), label).boundingRect(label->contentsRect(), flags, label->text());
        checkRoom(*label, label->text(), drawn, label->contentsRect(), faults);
    }
    for (const QGroupBox* box : window.findChildren<QGroupBox*>()) {
        if (!box->isVisible()) continue;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // The style makes the title's rectangle as large as the title's ink;
        // it must stay within the box and clear of the controls in it.
        const QRect room = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        const QRect ink = QFontMetrics(box->font(), box).boundingRect(box->title());
        checkRoom(*box, box->title(), QRect(room.topLeft(), ink.size()), room.intersected(box->rect()), faults);
        for (const QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && opaque(*child) && child->geometry().intersects(room))
                faults << QStringLiteral("the title of ") + box->objectName() + QStringLiteral(" lies under ") +
                              child->objectName();
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisible()) continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QRect drawn = QFontMetrics(button->font(), button).boundingRect(room, Qt::AlignCenter, button->text());
        checkRoom(*button, button->text(), drawn, room, faults);
    }
    for (const QToolBar* bar : window.findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) continue;
            const auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            // A button that does not fit the bar would be moved into its overflow menu.
            if (!button || !button->isVisible()) {
                faults << QStringLiteral("the toolbar hides ") + action->text();
                continue;
            }
            // The caption under the 32 x 32 picture.
            const QFontMetrics metrics(button->font(), button);
            const QRect caption = metrics.boundingRect(button->text());
            const QRect room = button->contentsRect();
            if (caption.width() > room.width() || bar->iconSize().height() + metrics.height() > room.height())
                faults << describe(*button, button->text(),
                                   QRect(QPoint(), QSize(caption.width(), bar->iconSize().height() + metrics.height())),
                                   room);
        }
    }
    return faults;
}

}  // namespace

class TextFitTest : public GuiTestCase {
    Q_OBJECT
private slots:
    void mainWindow_data();
    void mainWindow();
    void helpWindow_data();
    void helpWindow();
    void progressWindow();
    void comparisonWindow_data();
    void comparisonWindow();
    void songbookSettings_data();
    void songbookSettings();
    void captionThatGrowsShrinksTheFontAndOneThatShrinksRestoresIt();
    void captionSetAsAPlainLabelIsFittedBeforeItIsDrawn_data();
    void captionSetAsAPlainLabelIsFittedBeforeItIsDrawn();
};

void TextFitTest::mainWindow_data() {
    QTest::addColumn<QString>("status");    // empty: as at start
    QTest::addColumn<QString>("progress");  // empty: as at start
    QTest::newRow("as at start") << QString() << QString();
    QTest::newRow("a million songs imported and exported") << "消息：共分析出歌曲数1000000个"
                                                           << "操作进程： 共有1000000个/已经完成1000000";
    QTest::newRow("a million songs, export done") << "消息：共分析出歌曲数1000000个"
                                                  << "操作进程： 共有1000000全部操作完毕";
    QTest::newRow("the most songs the list holds") << "消息：共分析出歌曲数2147483647个"
                                                   << "操作进程： 共有2147483647个/已经完成2147483647";
}

void TextFitTest::mainWindow() {
    QFETCH(QString, status);
    QFETCH(QString, progress);
    MainWindow& window = app->window();
    // Everything that can show, shown: the usage note and the code panel.
    window.newsBanner().usageNote().show();
    window.codeExportPanel()->show();
    if (!status.isEmpty()) window.statusLine()->setText(status);
    if (!progress.isEmpty()) window.codeExportPanel()->progressLine()->setText(progress);
    QCoreApplication::processEvents();
    const QStringList faults = captionFaults(window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TextFitTest::helpWindow_data() {
    QTest::addColumn<QString>("makerLine");  // empty: this build's
    QTest::addColumn<QString>("bugReportLine");
    QTest::newRow("this build's maker") << QString() << QString();
    // Values a maker might well build with: a company's full name, a long
    // host and a long address.
    QTest::newRow("long maker values")
        << QStringLiteral("卡尔维洛文化传播有限公司技术部 出品   download.karvelo-studio.com.cn")
        << QStringLiteral("BUG提交请发邮件到support.karaoke@karvelo-studio.com.cn        ");
    QTest::newRow("long host, short name") << QStringLiteral("KV 出品   www.karaoke-song-tools.karvelo-studio.com.cn")
                                           << QStringLiteral("BUG提交请发邮件到b@k.cn        ");
}

void TextFitTest::helpWindow() {
    QFETCH(QString, makerLine);
    QFETCH(QString, bugReportLine);
    const HelpWindowMakerTexts maker =
        makerLine.isEmpty() ? HelpWindowMakerTexts::ofBuild() : HelpWindowMakerTexts{makerLine, bugReportLine};
    HelpWindow window(*platform, nullptr, maker);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QStringList faults = captionFaults(window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TextFitTest::progressWindow() {
    ProgressWindow window(&app->window());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList faults = captionFaults(window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TextFitTest::comparisonWindow_data() {
    QTest::addColumn<std::size_t>("count");  // of each kind
    QTest::newRow("no new song") << std::size_t{0};
    QTest::newRow("a million of each") << std::size_t{1000000};
    QTest::newRow("the most songs the list holds") << std::size_t{2147483647};
}

void TextFitTest::comparisonWindow() {
    QFETCH(std::size_t, count);
    ComparisonWindow window(&app->window(), app->songModel(), ComparisonCounts{count, count, count, count});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QStringList faults = captionFaults(window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TextFitTest::songbookSettings_data() {
    QTest::addColumn<int>("pages");  // the count the dialog says; 0: no language ticked
    QTest::newRow("a few pages") << 4;
    QTest::newRow("a million songs' book") << 99999;
    QTest::newRow("no language ticked") << 0;
}

// Every caption of 歌本设置, the page count its largest, whatever it says.
void TextFitTest::songbookSettings() {
    QFETCH(int, pages);
    const std::vector<SongbookLanguage> languages = {
        {"国语", 1000000}, {"粤语", 200000}, {"闽南语", 30000}, {"英语", 4000}, {"其他", 5}};
    SongbookChoices choices;
    if (pages == 0) choices.leftOut = {"国语", "粤语", "闽南语", "英语", "其他"};
    SongbookSettingsDialog window(&app->window(), languages, choices,
                                  [pages](const SongbookOptions&) -> std::optional<int> { return pages; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QStringList faults = captionFaults(window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The status line takes a longer caption at run time; the font comes back to
// its designed size once the caption fits it again.
void TextFitTest::captionThatGrowsShrinksTheFontAndOneThatShrinksRestoresIt() {
    FitLabel* status = app->window().statusLine();
    const QFont designed = status->designedFont();
    QCOMPARE(status->font(), designed);
    const QString tooLong =
        QStringLiteral("消息：共分析出歌曲数") + QString(60, QLatin1Char('9')) + QStringLiteral("个");
    status->setText(tooLong);
    QVERIFY(!status->fits(designed));
    QVERIFY(status->fits(status->font()));
    QVERIFY(QFontInfo(status->font()).pixelSize() < QFontInfo(designed).pixelSize());
    status->setText(QStringLiteral("消息：共分析出歌曲数3个"));
    QCOMPARE(status->font(), designed);
    // While its updates are off the label is measured when it is next drawn.
    status->setUpdatesEnabled(false);
    status->setText(tooLong);
    status->setUpdatesEnabled(true);
    status->repaint();
    QVERIFY(status->fits(status->font()));
    QVERIFY(QFontInfo(status->font()).pixelSize() < QFontInfo(designed).pixelSize());
}

// Code that knows the label only as a QLabel, or a connection to QLabel's
// slot, reaches QLabel's own setText and setWordWrap: the label is measured
// before it is next drawn all the same.
void TextFitTest::captionSetAsAPlainLabelIsFittedBeforeItIsDrawn_data() {
    QTest::addColumn<std::function<void(QLabel&, const QString&)>>("set");
    QTest::newRow("through a QLabel pointer") << std::function<void(QLabel&, const QString&)>(
        [](QLabel& label, const QString& text) { label.setText(text); });
    QTest::newRow("through a connection")
        << std::function<void(QLabel&, const QString&)>([](QLabel& label, const QString& text) {
               QLineEdit source;
               QObject::connect(&source, &QLineEdit::textChanged, &label, &QLabel::setText);
               source.setText(text);
           });
}

void TextFitTest::captionSetAsAPlainLabelIsFittedBeforeItIsDrawn() {
    QFETCH(std::function<void(QLabel&, const QString&)>, set);
    FitLabel* status = app->window().statusLine();
    const QFont designed = status->designedFont();
    const QString tooLong =
        QStringLiteral("消息：共分析出歌曲数") + QString(60, QLatin1Char('9')) + QStringLiteral("个");
    QLabel& plain = *status;
    set(plain, tooLong);
    QCOMPARE(status->text(), tooLong);
    status->repaint();
    QVERIFY(!status->fits(designed));
    QVERIFY(status->fits(status->font()));
    set(plain, QStringLiteral("消息：无"));
    status->repaint();
    QCOMPARE(status->font(), designed);
}

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
