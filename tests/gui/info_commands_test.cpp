// "关于", "帮助" and "检查更新" from the toolbar's dispatch, on real widgets.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

#include "app/application.h"
#include "desktop.h"
#include "gui_test_case.h"
#include "online/maker.h"
#include "online/web_addresses.h"
#include "platform/qt_platform.h"
#include "ui/controls.h"

using namespace karvelo;
using namespace karvelo::testing;

namespace {

const QString kHelpText = QStringLiteral(
    "帮助：\n"
    "\n"
    "导入8位编码：软件将自动识别并生成基本数据到列表框中\n"
    "导出明细Excel：将导入后分析的类容导出为Excel\n"
    "导出8位编码：将导入后分析的类容中的8位编码导出为txt\n"
    "\n"
    "导出的8位编码可以快速使用在使用Vendra8位编码的服务器上使用\n"
    "加快店家的新歌列表上架速度，增加了顾客对店家新歌上架的了解");

const QString kNotice = QStringLiteral(
    "注意：本程序部分杀毒软件报毒是正常的，本程序未植入任何恶意程序和代码\n"
    "请在操作过程中备份您的数据，数据无价，请谨慎操作");

// The first visible top-level widget of a type, as the user would find it.
template <typename T>
T* openWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible()) return found;
    return nullptr;
}

}  // namespace

class InfoCommandsTest : public GuiTestCase {
    Q_OBJECT
private slots:
    void aboutBox();
    void aboutBoxOnScreen();
    void updateCheck();
    void helpWindow();
    void helpWindowControls_data();
    void helpWindowControls();
    void helpTextEndsAboveTheNotice();
    void helpWindowIsBuiltAfresh();
    void escapeClosesOnlyTheHelpWindow();
    void helpReturnsWhenTheModalWindowCloses();
    void helpWindowStaysAboveItsOwner();
    void noBrowserIsSaid();
    void homeButtonOpensThePageEachTime();
};

void InfoCommandsTest::aboutBox() {
    app->commands().dispatch(Command::About);
    QCOMPARE(platform->messages.size(), size_t(1));
    const FakePlatform::Message& box = platform->messages.front();
    QCOMPARE(box.title, QStringLiteral("关于"));
    QCOMPARE(box.icon, MessageIcon::Information);
    const QStringList lines = box.text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);  // also: no CR LF after the last line
    QCOMPARE(lines.at(0), QString::fromUtf8(KARVELO_ABOUT_LINE1));
    QCOMPARE(lines.at(1), QString::fromUtf8(KARVELO_ABOUT_LINE2));
    QCOMPARE(lines.at(2), makerHost());
    QVERIFY(!box.text.contains(QLatin1Char('/')));
}

// What the user really sees: the Qt platform's box for the same call.
void InfoCommandsTest::aboutBoxOnScreen() {
    QtPlatform qt;
    Application real(qt);  // not started: no connection check, no network
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = openWindow<QMessageBox>();
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    real.commands().dispatch(Command::About);
    QCOMPARE(title, QStringLiteral("关于"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(text.split(QStringLiteral("\r\n")).size(), 3);
}

void InfoCommandsTest::updateCheck() {
    app->commands().dispatch(Command::UpdateCheck);
    app->commands().dispatch(Command::UpdateCheck);
    const QString update = updatePageAddress();
    QCOMPARE(platform->openedUrls, QStringList({update, update}));
    QVERIFY(platform->messages.empty());
    QCOMPARE(platform->modalRuns, 0);
}

void InfoCommandsTest::helpWindow() {
    bool checked = false;
    platform->onModal = [&](QDialog& window) {
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.objectName(), QStringLiteral("帮助窗口"));
        QCOMPARE(window.windowTitle(), QStringLiteral("帮助"));
        QCOMPARE(settledOuterSize(window, QSize(470, 263)), QSize(470, 263));
        // The program's icon, not the platform's generic one.
        QCOMPARE(window.windowIcon().pixmap(32).toImage(), app->window().windowIcon().pixmap(32).toImage());
        if (onXDesktop()) QVERIFY(xProperty(window, QStringLiteral("_NET_WM_ICON")).contains(QLatin1String("64 x 64")));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        // Owned by the main window, so that it cannot fall behind the window it blocks.
        QCOMPARE(window.parentWidget(), &app->window());
        QCOMPARE(window.windowHandle()->transientParent(), app->window().windowHandle());
        if (onXDesktop())
            QCOMPARE(xProperty(window, QStringLiteral("WM_TRANSIENT_FOR"))
                         .section(QLatin1Char('#'), 1)
                         .trimmed()
                         .toULongLong(nullptr, 16),
                     static_cast<qulonglong>(app->window().winId()));
        QCOMPARE(titleBarButtons(window), Qt::WindowFlags(Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
        QTRY_VERIFY(centredOn(window, app->window()));
        // The notice lies over the foot of the help text.
        QCOMPARE(window.childAt(100, 150), window.findChild<QLabel*>(QStringLiteral("标签4")));
        checked = true;
    };
    // The help window is centred on the main window where it is when the help
    // opens: a busy desktop may still be placing it.
    QVERIFY(QTest::qWaitForWindowExposed(&app->window()));
    QVERIFY(waitUntilPlaced(app->window(), [&] { return centredOnScreen(app->window()); }));
    app->commands().dispatch(Command::Help);
    QCOMPARE(platform->modalRuns, 1);
    QVERIFY(checked);
}

void InfoCommandsTest::helpWindowControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("colour");  // invalid: the platform's own
    QTest::addColumn<bool>("multiLine");
    const QColor red(255, 0, 0);
    const QColor black(0, 0, 0);
    const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name) << QString::fromUtf8(name); };
    row("标签1") << "QLabel" << QRect(0, 2, 464, 160) << kHelpText << red << true;
    row("标签4") << "QLabel" << QRect(24, 138, 424, 24) << kNotice << black << true;
    row("标签3") << "QLabel" << QRect(80, 168, 304, 24)
                 << QString::fromUtf8(KARVELO_MAKER_LINE) + QStringLiteral("   ") + makerHost() << black << false;
    row("按钮1") << "QPushButton" << QRect(384, 168, 56, 24) << "打开网址" << QColor() << false;
    row("标签2") << "QLabel" << QRect(115, 192, 221, 32)
                 << QStringLiteral("BUG提交请发邮件到") + QString::fromUtf8(KARVELO_MAKER_EMAIL) +
                        QStringLiteral("        ")
                 << black << false;
}

void InfoCommandsTest::helpWindowControls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QColor, colour);
    QFETCH(bool, multiLine);
    bool checked = false;
    platform->onModal = [&](QDialog& window) {
        QWidget* control = window.findChild<QWidget*>(name);
        QVERIFY(control);
        QVERIFY(control->inherits(qPrintable(kind)));
        QCOMPARE(control->parentWidget(), &window);
        QCOMPARE(control->geometry(), geometry);
        QVERIFY(control->isVisible());
        if (auto* label = qobject_cast<QLabel*>(control)) {
            QCOMPARE(label->text(), caption);
            QCOMPARE(label->wordWrap(), multiLine);
            QCOMPARE(label->palette().color(QPalette::WindowText), colour);
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
            const auto* help = window.findChild<QLabel*>(QStringLiteral("标签1"));
            QCOMPARE(label->alignment(), help->alignment());  // one setting for all labels
        } else {
            auto* button = qobject_cast<QPushButton*>(control);
            QCOMPARE(button->text(), caption);
            QVERIFY(button->focusPolicy() & Qt::TabFocus);
        }
        // A label's caption may be drawn smaller than designed, to fit the
        // fonts at hand, but in the same face.
        const auto* label = qobject_cast<FitLabel*>(control);
        const QFont font = label ? label->designedFont() : control->font();
        if (name == QStringLiteral("标签1")) {
            QCOMPARE(font.family(), QStringLiteral("宋体"));
            QCOMPARE(font.pixelSize(), 16);
            QCOMPARE(font.weight(), QFont::Normal);
            QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
        } else {
            QCOMPARE(font, window.font());
        }
        if (label) {
            QFont drawn = label->font();
            QVERIFY(drawn.pixelSize() <= font.pixelSize());
            drawn.setPixelSize(font.pixelSize());
            QCOMPARE(drawn, font);
        }
        checked = true;
    };
    app->commands().dispatch(Command::Help);
    QVERIFY(checked);
}

// The notice covers the help text's rectangle from its 136th pixel row down;
// the eight help lines, none of them broken, must all end above it, whatever
// font stands in for 宋体.
void InfoCommandsTest::helpTextEndsAboveTheNotice() {
    int lowestInk = -1;
    platform->onModal = [&](QDialog& window) {
        auto* help = window.findChild<QLabel*>(QStringLiteral("标签1"));
        const auto* notice = window.findChild<QLabel*>(QStringLiteral("标签4"));
        const QImage image = help->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.red() > 160 && pixel.green() < 110 && pixel.blue() < 110) lowestInk = y;
            }
        QVERIFY(lowestInk < notice->y() - help->y());
        QVERIFY(lowestInk > 7 * 16);  // the eighth line is there
    };
    app->commands().dispatch(Command::Help);
    QVERIFY(lowestInk >= 0);
}

void InfoCommandsTest::helpWindowIsBuiltAfresh() {
    QStringList first;
    QStringList second;
    QStringList* seen = &first;
    platform->onModal = [&](QDialog& window) {
        for (const QLabel* label : window.findChildren<QLabel*>()) *seen << label->objectName() + label->text();
        // Nothing done to one showing may reach the next.
        for (QLabel* label : window.findChildren<QLabel*>()) label->setText(QStringLiteral("changed"));
        window.findChild<QPushButton*>()->setText(QStringLiteral("changed"));
    };
    app->commands().dispatch(Command::Help);
    seen = &second;
    app->commands().dispatch(Command::Help);
    QCOMPARE(platform->modalRuns, 2);
    QCOMPARE(first.size(), 4);
    QCOMPARE(second, first);
    QVERIFY(!openWindow<QDialog>());
}

void InfoCommandsTest::escapeClosesOnlyTheHelpWindow() {
    bool closed = false;
    platform->onModal = [&](QDialog& window) {
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The user presses Esc once the desktop has given the window the focus.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
        QTest::keyClick(target, Qt::Key_Escape);
        closed = !window.isVisible();
    };
    app->commands().dispatch(Command::Help);
    QVERIFY(closed);
    QVERIFY(app->window().isVisible());
    QVERIFY(!app->commands().stopRequested());
    QVERIFY(platform->exits.empty());
    // The program goes on: the next command runs.
    app->commands().dispatch(Command::UpdateCheck);
    QCOMPARE(platform->openedUrls.size(), 1);
}

// On the Qt platform the help command waits in the window's own modal loop
// until the user closes it.
void InfoCommandsTest::helpReturnsWhenTheModalWindowCloses() {
    QtPlatform qt;
    Application real(qt);
    bool wasModal = false;
    bool wasOpen = false;
    QTimer::singleShot(0, [&] {
        QDialog* window = openWindow<QDialog>();
        QVERIFY(window);
        wasOpen = true;
        wasModal = window->windowModality() == Qt::ApplicationModal;
        QTest::keyClick(window, Qt::Key_Escape);
    });
    real.commands().dispatch(Command::Help);
    QVERIFY(wasOpen);
    QVERIFY(wasModal);
    QVERIFY(!openWindow<QDialog>());
}

// On the Qt platform, where the user has moved the main window: the help
// window opens over it, and a click on the main window meanwhile goes nowhere
// and leaves the help window above it.
void InfoCommandsTest::helpWindowStaysAboveItsOwner() {
    QtPlatform qt;
    Application real(qt);  // not started: no connection check, no network
    MainWindow& main = real.window();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QRect free = main.screen()->availableGeometry();
    QVERIFY(waitUntilPlaced(main, [&] { return centredOnScreen(main); }));
    // Moved as the program places its windows: the client where the frame
    // the platform reports puts the frame's corner on the target.
    const QPoint target = free.topLeft() + QPoint(10, 10);
    const QMargins frame = main.windowHandle()->frameMargins();
    main.setGeometry(QRect(target + QPoint(frame.left(), frame.top()), main.size()));
    // A busy desktop moves it a while later: the help window opens once the
    // desktop has it there and the program has seen it there.
    QVERIFY(waitUntilPlaced(main, [&] { return outerGeometry(main).topLeft() == target; }));
    bool checked = false;
    // Checked once the help window is up; it is closed whatever the checks
    // find, so that a failure cannot leave the modal loop waiting.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) return;
        poll.stop();
        const auto closing = qScopeGuard([window] { window->close(); });
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(centredOn(*window, main));
        QTest::mouseClick(main.findChild<QWidget*>(QStringLiteral("超级列表框_主窗口")), Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY(window->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), window);
        if (onXDesktop()) {
            // The window manager's stacking order, bottom to top.
            const auto above = [&] {
                const QString stacking = runTool(
                    QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
                const QStringList ids = stacking.section(QLatin1Char('#'), 1).split(QLatin1Char(','));
                const auto place = [&](const QWidget& w) {
                    for (qsizetype i = 0; i < ids.size(); ++i)
                        if (ids[i].trimmed().toULongLong(nullptr, 16) == static_cast<qulonglong>(w.winId())) return i;
                    return qsizetype{-1};
                };
                return place(*window) > place(main);
            };
            QTRY_VERIFY(above());
        }
        checked = true;
    });
    poll.start(20);
    real.commands().dispatch(Command::Help);
    QVERIFY(checked);
}

// Where no browser can be started, the user is told so and given the address,
// rather than seeing nothing happen.
void InfoCommandsTest::noBrowserIsSaid() {
    platform->browserOpens = false;
    app->commands().dispatch(Command::UpdateCheck);
    bool stayedOpen = false;
    platform->onModal = [&](QDialog& window) {
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
        stayedOpen = window.isVisible();
    };
    app->commands().dispatch(Command::Help);
    QVERIFY(stayedOpen);
    QCOMPARE(platform->openedUrls, QStringList({updatePageAddress(), homePageAddress()}));
    QCOMPARE(platform->messages.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const FakePlatform::Message& message = platform->messages[i];
        QVERIFY(message.text.startsWith(QStringLiteral("无法打开浏览器")));
        QVERIFY(message.text.endsWith(platform->openedUrls[static_cast<qsizetype>(i)]));
        QCOMPARE(message.icon, MessageIcon::Warning);
    }
}

void InfoCommandsTest::homeButtonOpensThePageEachTime() {
    bool stayedOpen = false;
    platform->onModal = [&](QDialog& window) {
        auto* button = window.findChild<QPushButton*>(QStringLiteral("按钮1"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        stayedOpen = window.isVisible();
    };
    app->commands().dispatch(Command::Help);
    const QString home = homePageAddress();
    QCOMPARE(platform->openedUrls, QStringList({home, home}));
    QVERIFY(stayedOpen);
}

QTEST_MAIN(InfoCommandsTest)
#include "info_commands_test.moc"
