// The main window as designed, and the toolbar's dispatch, on real widgets.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/application.h"
#include "desktop.h"
#include "gui_test_case.h"
#include "online/web_addresses.h"
#include "ui/code_export_panel.h"
#include "ui/controls.h"
#include "ui/news_banner.h"
#include "ui/song_list_view.h"
#include "ui/window_geometry.h"

using namespace karvelo;
using namespace karvelo::testing;

// Checks the running window against literal tables of expected values: geometry, captions,
// colours, stacking, columns and dialogs. It then works the toolbar, keyboard and close box, and
// reads back the requests that the fake platform recorded. Exits are recorded there too, so a test
// can end the program and carry on. Slots ending in _data fill the rows for the slot of the same
// name. The command rules are tried on separate CommandTable objects, and the last test starts the
// built executable as a process of its own.
class MainWindowTest : public GuiTestCase {
    Q_OBJECT
private slots:
    void window();
    void windowLargerThanTheScreenKeepsItsTitleBarOnIt();
    void catalogue_data();
    void catalogue();
    void stackingOrder();
    void toolbar();
    void songListHeader();
    void dialogs();
    void toolbarClickRunsItsCommand_data();
    void toolbarClickRunsItsCommand();
    void everyCommandHasARunner();
    void clicksAreRefusedWhileACommandRuns();
    void exitWaitsForTheRunningCommand();
    void escapeAndCloseBoxEndTheProgram();
    void argumentsChangeNothing_data();
    void argumentsChangeNothing();

private:
    // The search goes through children at any depth, so widgets inside the export panel are found
    // as well; an unknown name gives null.
    QWidget* control(const QString& name) const { return app->window().findChild<QWidget*>(name); }
};

void MainWindowTest::window() {
    MainWindow& w = app->window();
    QCOMPARE(w.objectName(), QStringLiteral("主窗口"));
    QCOMPARE(w.windowTitle(), QStringLiteral("KarveloV1.3"));
    // The designed size is the outer one, frame and title bar included, and
    // it holds once a window manager has framed the window, and after it has
    // been minimised and restored.
    QCOMPARE(settledOuterSize(w, QSize(864, 516)), QSize(864, 516));
    QCOMPARE(w.minimumSize(), w.maximumSize());  // cannot be resized
    QCOMPARE(titleBarButtons(w), Qt::WindowFlags(Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(!w.windowIcon().isNull());
    QTRY_VERIFY(centredOnScreen(w));
    if (onXDesktop()) QVERIFY(xProperty(w, QStringLiteral("_NET_WM_ICON")).contains(QLatin1String("64 x 64")));

    const QRect before = outerGeometry(w);
    QVERIFY(minimiseAndRestore(w));
    // Back where it was and as large, once the desktop has given it the
    // focus again.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(waitUntilPlaced(w, [&] { return outerGeometry(w) == before; }));
    QCOMPARE(outerSize(w), QSize(864, 516));
}

// At a high scale on a small screen a designed window can be larger than the
// screen: centring it would put its title bar above the screen's top, where
// the user could no longer move it.
void MainWindowTest::windowLargerThanTheScreenKeepsItsTitleBarOnIt() {
    const QRect free = app->window().screen()->availableGeometry();
    QWidget large;
    setUpDesignedWindow(large, "大窗口", QStringLiteral("大窗口"), free.size() + QSize(300, 200));
    large.show();
    QVERIFY(QTest::qWaitForWindowExposed(&large));
    // Placed by the desktop once it has given the window the focus: the
    // desktop's own placement must not have undone the program's. Give or
    // take the frame the platform adds when placing it (Wine reports a frame
    // of its own, a few pixels off the one the X desktop draws).
    QVERIFY(QTest::qWaitForWindowActive(&large));
    QVERIFY(waitUntilPlaced(large, [&] {
        const QRect outer = outerGeometry(large);
        return outer.top() >= free.top() - 3 && outer.left() >= free.left() - 3;
    }));
}

// Each row is named after the widget's object name, which catalogue() uses to find it. Geometry is
// relative to the widget's parent: 按钮3 at (392, 11) sits in the panel at (232, 104), so it appears
// at (624, 115) in the window.
void MainWindowTest::catalogue_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("colour");  // invalid: the default
    QTest::addColumn<bool>("handCursor");
    QTest::addColumn<bool>("focus");

    const QColor none;
    const QColor red(255, 0, 0);
    // The return type must be spelled out: without it the lambda would return QTestData by value,
    // and that type cannot be copied.
    auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
    row("透明标签2") << "karvelo::FitLabel" << QRect(14, 460, 408, 24) << true << "消息：无" << red << false << false;
    row("超文本浏览框1") << "karvelo::PageLoader" << QRect(880, 144, 80, 104) << true << "" << none << false << true;
    row("标签2") << "karvelo::FitLabel" << QRect(728, 448, 120, 16) << false << "正在统计使用情况" << red << false
                 << false;
    row("透明标签1") << "karvelo::PressLabel" << QRect(592, -2, 264, 72) << true << "   " << none << true << false;
    row("画板1") << "karvelo::PictureCanvas" << QRect(600, 3, 252, 57) << true << "" << none << true << false;
    row("编辑框2") << "karvelo::EditBox" << QRect(241, 143, 429, 248) << false << "" << none << false << true;
    row("分组框1") << "karvelo::CodeExportPanel" << QRect(232, 104, 448, 296) << false << " 导出8位编码 " << none
                   << false << false;
    row("按钮3") << "QPushButton" << QRect(392, 11, 48, 24) << false << "确定" << none << false << true;
    row("标签1") << "karvelo::FitLabel" << QRect(11, 17, 221, 16) << false << "操作进程：" << QColor(255, 0, 255)
                 << false << false;
    row("编辑框1") << "karvelo::EditBox" << QRect(227, 112, 141, 155) << false << "" << none << false << true;
    // The height of -1 marks a height that is not fixed by the design; catalogue() then checks
    // position and width, and sets a limit for the bottom edge.
    row("工具条_顶部") << "QToolBar" << QRect(8, 8, 583, -1) << true << "" << none << false << false;
    row("超级列表框_主窗口") << "karvelo::SongListView" << QRect(10, 64, 838, 399) << true << "" << none << false
                             << true;
}

void MainWindowTest::catalogue() {
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);
    QFETCH(QString, caption);
    QFETCH(QColor, colour);
    QFETCH(bool, handCursor);
    QFETCH(bool, focus);

    // The data tag arrives as the raw bytes of the row's name, so these Chinese names have to be
    // decoded as UTF-8 to match the object names.
    QWidget* widget = control(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(widget);
    // The meta-object gives the most derived class that declares Q_OBJECT, with its namespace, so
    // a plain QLabel in place of a FitLabel fails.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
    if (geometry.height() < 0) {  // the toolbar takes the height of its buttons
        QCOMPARE(widget->pos(), geometry.topLeft());
        QCOMPARE(widget->width(), geometry.width());
        // The song list starts at y = 64. As bottom() is y + height - 1, a toolbar at y = 8 may be
        // at most 56 high: 8 + 56 - 1 = 63.
        QVERIFY(widget->geometry().bottom() < 64);
    } else {
        QCOMPARE(widget->geometry(), geometry);
    }
    // Visibility is judged up to the main window, so a child of the hidden export panel counts as
    // hidden even if it was never hidden itself.
    QCOMPARE(widget->isVisibleTo(&app->window()), visible);
    // Stays empty for a widget that none of the casts below match, which is why such rows carry an
    // empty caption.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) text = box->title();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        text = edit->toPlainText();
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    QCOMPARE(text, caption);
    // Rows given the default-constructed colour are invalid and skip this check.
    if (colour.isValid()) QCOMPARE(widget->palette().color(QPalette::WindowText), colour);
    QCOMPARE(widget->cursor().shape(), handCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QCOMPARE(widget->focusPolicy() != Qt::NoFocus, focus);
}

void MainWindowTest::stackingOrder() {
    // Top of the stack first, as designed; children() is bottom to top.
    const QStringList designed = {"透明标签2", "超文本浏览框1", "标签2",       "透明标签1",        "画板1",
                                  "编辑框2",   "分组框1",       "工具条_顶部", "超级列表框_主窗口"};
    // Prepending turns the bottom-to-top order round: children a, b, c become c, b, a, ready to
    // compare with the list above.
    QStringList actual;
    for (QObject* child : app->window().children())
        if (child->isWidgetType() && designed.contains(child->objectName())) actual.prepend(child->objectName());
    QCOMPARE(actual, designed);
    QStringList inPanel;
    // Unlike the loop above, this one does not filter by name, so an extra widget in the panel
    // fails the comparison.
    for (QObject* child : app->window().codeExportPanel()->children())
        if (child->isWidgetType()) inPanel.prepend(child->objectName());
    QCOMPARE(inPanel, (QStringList{"按钮3", "标签1", "编辑框1"}));
}

void MainWindowTest::toolbar() {
    struct Item {
        QString caption;
        QString tooltip;
    };
    const QList<Item> items = {
        {"", ""},
        {"导入8位编码", "请导入8位编码的搜歌文件"},
        {"导出明细Excel", "将导入的8位编码的搜歌文件基本明细导出为Excel表格"},
        {"导出8位编码", ""},
        {"导出歌本", "将导入的歌曲按语种、字数和拼音排好，导出为可打印的PDF歌本"},
        {"新歌对比", "与上一次的搜歌文件或导出的编码文件对比，找出新歌、下架和变更的歌曲"},
        {"", ""},
        {"帮助", ""},
        {"关于", ""},
        {"检查更新", "联网进行更新检查，只有最新版本才能获得更多的功能"},
        {"退出", ""},
    };
    QToolBar* bar = app->window().toolbar();
    const QList<QAction*> actions = bar->actions();
    QCOMPARE(actions.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(actions[i]->isSeparator(), items[i].caption.isEmpty());
        QCOMPARE(actions[i]->isSeparator() ? QString() : actions[i]->text(), items[i].caption);
        if (actions[i]->isSeparator()) continue;
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(actions[i]));
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QVERIFY(!actions[i]->isCheckable());
        QCOMPARE(button->toolTip(), items[i].tooltip);
        QCOMPARE(actions[i]->icon().actualSize(QSize(32, 32)), QSize(32, 32));
        // Every button fits into the toolbar's designed width.
        QVERIFY(button->geometry().right() < 583);
    }
}

void MainWindowTest::songListHeader() {
    SongListView* view = app->window().songView();
    // The tester checks the model's consistency as soon as it is constructed, and again on the
    // model's signals, and reports violations as test failures.
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(view->model()->rowCount(), 0);
    QVERIFY(view->header()->isVisible());
    const QStringList titles = {"歌曲名字", "歌手名字", "歌曲语种", "歌曲类别", "音量衰减",
                                "歌曲文件", "质量",     "版本",     "歌曲编码"};
    // The last column, the song's code, takes no room; sectionSize() also gives 0 for a hidden
    // section. The other widths add up to 830, within the view's 838.
    const QList<int> widths = {200, 150, 80, 100, 100, 100, 40, 60, 0};
    QCOMPARE(view->model()->columnCount(), 9);
    for (int c = 0; c < 9; ++c) {
        QCOMPARE(view->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        QCOMPARE(view->header()->sectionSize(c), widths[c]);
    }
    QCOMPARE(view->palette().color(QPalette::Base), QColor(Qt::white));
}

// The shared dialog serves both import and detail export, which give it their own mode and filter
// when they run; the code dialog has its settings from the start.
void MainWindowTest::dialogs() {
    const FileDialogControl* shared = app->window().sharedDialog();
    QCOMPARE(shared->objectName(), QStringLiteral("通用对话框_公用"));
    // The created event points the shared dialog at the executable's folder.
    QCOMPARE(shared->initialDirectory, platform->exeDir);
    QCOMPARE(shared->defaultExtension, QStringLiteral("xls"));
    QVERIFY(shared->title.isEmpty());
    const FileDialogControl* codes = app->window().codeDialog();
    QCOMPARE(codes->objectName(), QStringLiteral("通用对话框_公用1"));
    QCOMPARE(codes->mode, FileDialogMode::Save);
    QCOMPARE(codes->title, QStringLiteral("编码导出"));
    QCOMPARE(codes->filter, QStringLiteral("*.txt|*.txt"));
    QVERIFY(codes->initialDirectory.isEmpty());
    QVERIFY(codes->fileName.isEmpty());
    // A name without an extension gets the dialog's own one appended.
    QCOMPARE(codes->completedFileName("/tmp/codes"), QStringLiteral("/tmp/codes.txt"));

    QVERIFY(app->window().findChild<QTimer*>("时钟1"));
    // Once started, a timer with interval 0 fires on every pass of the event loop, so it matters
    // that this one is idle.
    QVERIFY(!app->window().newsBanner().usageTimer().isActive());
    QCOMPARE(app->window().newsBanner().usageTimer().interval(), 0);
}

namespace {

// What the program asked of the platform, one line per request, in order
// within each kind.
QStringList requests(const FakePlatform& platform, const QStringList& modalWindows) {
    // The loops fix the order of kinds, whatever the order in time: a message shown before a file
    // dialog is still listed after it.
    QStringList seen;
    for (const FakePlatform::DialogShown& dialog : platform.dialogsShown)
        seen << QStringLiteral("file dialog %1 %2 %3")
                    .arg(dialog.objectName, dialog.mode == FileDialogMode::Save ? "save" : "open", dialog.filter);
    for (const FakePlatform::Message& message : platform.messages) seen << "message " + message.text;
    for (const QString& window : modalWindows) seen << "modal window " + window;
    for (const QString& address : platform.openedUrls) seen << "browser " + address;
    for (const QString& file : platform.openedFiles) seen << "open file " + file;
    for (const int status : platform.exits) seen << "end " + QString::number(status);
    return seen;
}

}  // namespace

void MainWindowTest::toolbarClickRunsItsCommand_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("requests");  // of the real command, its dialogs cancelled
    QTest::newRow("separator 0") << 0 << QStringList();
    QTest::newRow("import") << 1 << QStringList{"file dialog 通用对话框_公用 open *.txt|*.txt"};
    QTest::newRow("detail export") << 2 << QStringList{"file dialog 通用对话框_公用 save *.xls|*.xls"};
    QTest::newRow("code export") << 3 << QStringList{"file dialog 通用对话框_公用1 save *.txt|*.txt"};
    QTest::newRow("songbook") << 4 << QStringList{"message 没有歌曲可以导出，请先导入搜歌文件"};
    QTest::newRow("comparison") << 5 << QStringList{"message 没有歌曲可以对比，请先导入搜歌文件"};
    QTest::newRow("separator 6") << 6 << QStringList();
    QTest::newRow("help") << 7 << QStringList{"modal window 帮助窗口"};
    QTest::newRow("about") << 8 << QStringList{"message " + aboutText()};
    QTest::newRow("update check") << 9 << QStringList{"browser " + updatePageAddress()};
    QTest::newRow("exit") << 10 << QStringList{"end 0"};
    QTest::newRow("an action of no command") << 42 << QStringList();
}

void MainWindowTest::toolbarClickRunsItsCommand() {
    QFETCH(int, index);
    QFETCH(QStringList, requests);
    QStringList modalWindows;
    platform->onModal = [&modalWindows](QDialog& window) { modalWindows << window.objectName(); };
    MainWindow& window = app->window();
    const QList<QAction*> actions = window.toolbar()->actions();
    QAction stranger(QStringLiteral("导入8位编码"));  // a caption, but no command
    // The stray action bears the import command's caption, so a handler that went by caption alone
    // would open a file dialog and fail the row.
    QAction* action = index < actions.size() ? actions.at(index) : &stranger;
    if (!action->isSeparator() && action != &stranger) {
        QTest::mouseClick(window.toolbar()->widgetForAction(action), Qt::LeftButton);
    } else {
        // A separator, or an action that is not a command's, reaches the
        // toolbar's handler and runs nothing.
        emit window.toolbar()->actionTriggered(action);
    }
    // The leading :: is needed because the fetched column, also called requests, hides the
    // function.
    QCOMPARE(::requests(*platform, modalWindows), requests);

    // Captions match byte for byte: with a space behind it, none runs.
    if (!action->isSeparator() && action != &stranger) app->commands().dispatch(action->text() + QLatin1Char(' '));
    // The same list as before shows that the second dispatch added nothing: "帮助" opened one
    // window, "帮助 " opened none.
    QCOMPARE(::requests(*platform, modalWindows), requests);
}

void MainWindowTest::everyCommandHasARunner() {
    QCOMPARE(app->commands().withoutRunner(), std::vector<Command>{});
    // A nearly empty table shows that withoutRunner() does report gaps, which gives the empty
    // result above its meaning.
    CommandTable table(*platform);
    table.set(Command::Help, [] {});
    QCOMPARE(table.withoutRunner().size(), kCommandCount - 2);  // neither Exit nor Help
}

void MainWindowTest::clicksAreRefusedWhileACommandRuns() {
    CommandTable table(*platform);
    QStringList ran;
    table.set(Command::DetailExport, [&] {
        ran << "export";
        table.dispatch(Command::About);  // arrives while the export lets events run
    });
    // Set before the first dispatch, so About is turned away because the export is running and not
    // for want of a runner.
    table.set(Command::About, [&] { ran << "about"; });
    table.dispatch(Command::DetailExport);
    QCOMPARE(ran, (QStringList{"export"}));
    // The earlier click was dropped, not queued, and the table accepts commands again once the
    // export has returned.
    table.dispatch(Command::About);
    QCOMPARE(ran, (QStringList{"export", "about"}));
}

void MainWindowTest::exitWaitsForTheRunningCommand() {
    CommandTable table(*platform);
    bool sawStop = false;
    table.set(Command::CodeExport, [&] {
        // Exit is treated differently from other commands that arrive during a run: it is kept as
        // a stop request, which the running command can see, and carried out with status 0 once
        // that command returns.
        table.dispatch(Command::Exit);
        // A failure here returns from the lambda alone; sawStop then stays false, so the check
        // after the dispatch fails too.
        QVERIFY(platform->exits.empty());  // not while the command is running
        sawStop = table.stopRequested();
    });
    table.dispatch(Command::CodeExport);
    QVERIFY(sawStop);
    QCOMPARE(platform->exits, std::vector<int>{0});
}

void MainWindowTest::escapeAndCloseBoxEndTheProgram() {
    QTRY_COMPARE(QApplication::activeWindow(), &app->window());  // the desktop gives it the focus
    QTest::keyClick(&app->window(), Qt::Key_Escape);
    QCOMPARE(platform->exits, std::vector<int>{0});
    // The first application is destroyed before the second is built; assigning directly would have
    // both alive on one platform for a while. Clearing the exits afterwards leaves the close box
    // as the source of the one recorded below.
    app.reset();
    platform->exits.clear();
    app = std::make_unique<Application>(*platform);
    app->start();
    app->window().close();  // the close box
    QCOMPARE(platform->exits, std::vector<int>{0});
}

void MainWindowTest::argumentsChangeNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("file names and options") << QStringList{"--help", "songs.txt", "-x"};
    // Were Qt to read these, it would retitle and mirror the window, or, for
    // a platform that does not exist, end the program before any window.
    QTest::newRow("Qt's options") << QStringList{"-qwindowtitle", "X",         "-reverse",   "-style",
                                                 "nonexistent",   "-platform", "nonexistent"};
    QTest::newRow("Qt's platform alone") << QStringList{"-platform", "nonexistent"};
}

void MainWindowTest::argumentsChangeNothing() {
    QFETCH(QStringList, arguments);
    // The real program, started from another folder with arguments, comes up
    // on the platform its environment names and keeps running until ended.
    QProcess karvelo;
    karvelo.setWorkingDirectory(QDir::tempPath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without an X desktop the child gets Qt's offscreen platform, so it can come up with no
    // display.
    if (!onXDesktop()) env.insert("QT_QPA_PLATFORM", "offscreen");
    karvelo.setProcessEnvironment(env);
    karvelo.start(QStringLiteral(KARVELO_EXECUTABLE), arguments);
    QVERIFY(karvelo.waitForStarted());
    // Running out the 1.5 seconds is the success here: false means that the program was still
    // alive.
    const bool ended = karvelo.waitForFinished(1500);
    const QByteArray errors = karvelo.readAllStandardError();
    // The program's error output serves as the failure message. On an early return the QProcess
    // destructor kills the child.
    QVERIFY2(!ended, errors.constData());
    // The rows use this word as a style and as a platform name; Qt names a platform plugin it
    // cannot find in its error output, so the word would betray that the option was read.
    QVERIFY2(!errors.contains("nonexistent"), errors.constData());
    if (onXDesktop()) {
        // The desktop shows the designed title, not one from the command line.
        const auto windows = [] { return runTool(QStringLiteral("xwininfo"), {"-root", "-tree"}); };
        QTRY_VERIFY(windows().contains(QLatin1String("\"KarveloV1.3\": (")));
        // Checked after the designed title has been seen, when the window is known to exist;
        // before that, the absence of "X" would prove nothing.
        QVERIFY(!windows().contains(QLatin1String("\"X\": (")));
    }
    karvelo.kill();
    // Waiting lets the killed process finish before its QProcess object is destroyed.
    karvelo.waitForFinished();
}

// Supplies main() with a QApplication and runs the slots. The .moc include is needed because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
