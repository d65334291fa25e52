// What a window looks like to the desktop it is on. On an X desktop the
// window manager's own view is asked (xwininfo, xprop), not Qt's, so a test
// sees the frame the user sees; elsewhere Qt's view is all there is.
#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace karvelo::testing {

inline bool onXDesktop() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

inline QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// An X property of the window as xprop prints it, or empty when not set.
inline QString xProperty(const QWidget& window, const QString& name) {
    const QString out =
        runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()), name});
    return out.contains(QLatin1String("not found")) ? QString() : out.trimmed();
}

// The outer rectangle, frame and title bar included, as the desktop has it:
// on X the window manager's (the client's place on the root window and the
// frame it announced in _NET_FRAME_EXTENTS), elsewhere the platform window's.
// (QWidget::frameGeometry() is a copy of the frame that can lag behind, or
// not be there yet, on a busy desktop.)
inline QRect outerGeometry(const QWidget& window) {
    if (!onXDesktop()) return window.windowHandle() ? window.windowHandle()->frameGeometry() : window.frameGeometry();
    const QString info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    const auto number = [&](const char* key) {
        return QRegularExpression(QString::fromLatin1(key) + QStringLiteral(":\\s*(-?\\d+)"))
            .match(info)
            .captured(1)
            .toInt();
    };
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const QStringList extents =
        xProperty(window, QStringLiteral("_NET_FRAME_EXTENTS")).section(QLatin1Char('='), 1).split(QLatin1Char(','));
    int left = 0, right = 0, top = 0, bottom = 0;
    if (extents.size() == 4) {
        left = extents[0].trimmed().toInt();
        right = extents[1].trimmed().toInt();
        top = extents[2].trimmed().toInt();
        bottom = extents[3].trimmed().toInt();
    }
    return {number("Absolute upper-left X") - left, number("Absolute upper-left Y") - top,
            number("Width") + left + right, number("Height") + top + bottom};
}

// The outer size, frame and title bar included.
inline QSize outerSize(const QWidget& window) { return outerGeometry(window).size(); }

// The program has seen the window where the desktop has put it: Qt's own
// view of the platform window, frame included, is the desktop's.
inline bool seenWhereItIs(const QWidget& window) {
    return window.windowHandle() && window.windowHandle()->frameGeometry() == outerGeometry(window);
}

// Window managers frame a window a little after it shows: waits for the
// expected outer size, and gives the last size seen either way.
inline QSize settledOuterSize(const QWidget& window, QSize expected) {
    QSize seen;
    static_cast<void>(QTest::qWaitFor([&] { return (seen = outerSize(window)) == expected; }, 5000));
    return seen;
}

// The title bar buttons a window asks for, its system menu among them.
inline Qt::WindowFlags titleBarButtons(const QWidget& window) {
    return window.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint);
}

// Centred on its screen's free area, give or take the frame the platform
// adds when placing it; a window larger than that area keeps its top and left
// edges (its title bar) on it. As the desktop has it.
inline bool centredOnScreen(const QWidget& window) {
    const QRect free = window.screen()->availableGeometry();
    const QRect outer = outerGeometry(window);
    QRect expected(QPoint(0, 0), outer.size());
    expected.moveCenter(free.center());
    if (expected.left() < free.left()) expected.moveLeft(free.left());
    if (expected.top() < free.top()) expected.moveTop(free.top());
    const QPoint offset = outer.topLeft() - expected.topLeft();
    return qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3;
}

// Centred on another window's frame, give or take the frame; as the desktop
// has both.
inline bool centredOn(const QWidget& window, const QWidget& owner) {
    const QPoint offset = outerGeometry(window).center() - outerGeometry(owner).center();
    return qAbs(offset.x()) <= 3 && qAbs(offset.y()) <= 3;
}

// Waits until the desktop has the window where `placed` says, and the
// program has seen it there (at most five seconds); whether both came true.
template <typename Placed>
bool waitUntilPlaced(const QWidget& window, Placed placed) {
    return QTest::qWaitFor([&] { return placed() && seenWhereItIs(window); }, 5000);
}

// A designed window over its owner, as the desktop shows it: its outer size,
// fixed, owned by `owner`, a close button and the system menu only, centred on
// the owner where the screen holds the owner whole (the offscreen platform's
// 800 x 600 does not: both are kept on it), every control inside the client
// whatever frame the desktop draws. Fails the running test otherwise.
inline void checkOwnedFixedWindow(QWidget& window, const QWidget& owner, QSize outer) {
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(settledOuterSize(window, outer), outer);
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.windowHandle()->transientParent(), owner.windowHandle());
    QCOMPARE(titleBarButtons(window), Qt::WindowFlags(Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
    if (window.screen()->availableGeometry().contains(outerGeometry(owner))) QTRY_VERIFY(centredOn(window, owner));
    for (const QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(window.rect().contains(control->geometry()), qPrintable(control->objectName()));
}

// Minimises the window and brings it back, as a user would from the taskbar.
inline bool minimiseAndRestore(QWidget& window) {
    window.showMinimized();
    if (onXDesktop() && !QTest::qWaitFor([&] { return !window.windowHandle()->isExposed(); }, 5000)) return false;
    window.showNormal();
    window.activateWindow();
    return QTest::qWaitForWindowExposed(&window);
}

}  // namespace karvelo::testing
