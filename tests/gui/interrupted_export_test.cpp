// The window interrupted in the middle of an export: the songbook, written
// on the GUI thread between event rounds while a thread of its own compresses
// the pages. The program is this test itself, started again to run
// exportUntilInterrupted, which installs the interrupt handlers as main() does
// and holds the export where it is; the test then signals it (on Linux SIGTERM,
// SIGINT, SIGHUP, to the main thread or another, and SIGKILL; on Windows it
// ends it as the task manager does) and checks that no file is left beside
// the target and the old one is as it was.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "core/base/interrupt_cleanup.h"
#include "gui_test_case.h"
#include "song_search_text.h"
#include "ui/progress_window.h"

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace karvelo;
using karvelo::testing::GuiTestCase;

namespace {

// Set for the program the test starts: the folder the book goes to.
constexpr char kChildFolder[] = "KARVELO_INTERRUPTED_EXPORT_FOLDER";
const QByteArray kOld = "the old book, which an interrupted export keeps";
const QString kTarget = QStringLiteral("歌本.pdf");

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#ifdef Q_OS_LINUX
// The files in `folder` that process `pid` holds open, as /proc names them.
QStringList heldFiles(qint64 pid, const QString& folder) {
    QStringList held;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QString name = QFile::symLinkTarget(fds.filePath(fd));
        if (name.startsWith(folder + '/')) held << name;
    }
    return held;
}

// A thread of process `pid` other than its main thread, 0 when it has none.
qint64 anotherThread(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (task.toLongLong() != pid) return task.toLongLong();
    return 0;
}
#endif

}  // namespace

class InterruptedExportTest : public GuiTestCase {
    Q_OBJECT
public:
    InterruptedExportTest() : GuiTestCase({.shown = false, .folder = true}) {}

private slots:
    void interruptLeavesNothingBehind_data();
    void interruptLeavesNothingBehind();
    void exportUntilInterrupted();
};

void InterruptedExportTest::interruptLeavesNothingBehind_data() {
    QTest::addColumn<int>("signal");  // 0: ended as the task manager ends a program
    QTest::addColumn<bool>("toAnotherThread");
#ifdef Q_OS_LINUX
    QTest::newRow("SIGTERM") << int{SIGTERM} << false;
    QTest::newRow("SIGTERM to another thread") << int{SIGTERM} << true;
    QTest::newRow("SIGINT") << int{SIGINT} << false;
    QTest::newRow("SIGHUP to another thread") << int{SIGHUP} << true;
    QTest::newRow("SIGKILL") << int{SIGKILL} << false;
#else
    QTest::newRow("ended") << 0 << false;
#endif
}

void InterruptedExportTest::interruptLeavesNothingBehind() {
    QFETCH(int, signal);
    QFETCH(bool, toAnotherThread);
    const QString folder = dir->filePath("out");
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + '/' + kTarget;
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(kOld) == kOld.size());
    old.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildFolder, folder);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {"exportUntilInterrupted", "-nocrashhandler"});
    QVERIFY(program.waitForStarted());
    // QtTest's own lines come first.
    QByteArray line;
    while (line != "under way" && (program.canReadLine() || program.waitForReadyRead(-1)))
        line = program.readLine().trimmed();
    QCOMPARE(line, QByteArray("under way"));

#ifdef Q_OS_LINUX
    // The book's file is open, without a name.
    const QStringList held = heldFiles(program.processId(), folder);
    QCOMPARE(held.size(), 1);
    QVERIFY2(held[0].endsWith(" (deleted)"), qPrintable(held[0]));
    const qint64 pid = program.processId();
    const qint64 thread = toAnotherThread ? anotherThread(pid) : pid;
    QVERIFY(thread != 0);
    QCOMPARE(::syscall(SYS_tgkill, pid, thread, signal), 0L);
    QVERIFY(program.waitForFinished(-1));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), signal);
#else
    Q_UNUSED(signal);
    Q_UNUSED(toAnotherThread);
    // Named while it is written, and deleted by the system with its handle.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    program.kill();
    QVERIFY(program.waitForFinished(-1));
#endif
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{kTarget});
    QCOMPARE(contents(target), kOld);
}

// The program the test above starts: a songbook export held in its tenth
// event round, with its file open, until the program is ended.
void InterruptedExportTest::exportUntilInterrupted() {
    const QString folder = qEnvironmentVariable(kChildFolder);
    if (folder.isEmpty()) QSKIP("the program that interruptLeavesNothingBehind starts and ends");
    removeTemporaryFilesOnInterrupt();
    QByteArray songs;
    for (int i = 0; i < 2000; ++i)
        songs += karvelo::testing::songSearchLine(
            {{1, std::to_string(20000000 + i)}, {3, "甜蜜蜜" + std::to_string(i)}, {7, "国语"}, {8, "邓丽君"}});
    run(Command::Import, write("songs.txt", songs));
    // Held in the first event round after a page: the songs are in order
    // (a third of the bar) and the book's file is open.
    platform->onEvents = [&] {
        const auto* progress = app->window().findChild<ProgressWindow*>(QStringLiteral("进度窗口"));
        if (!progress || progress->bar()->value() <= progress->bar()->maximum() / 3) return;
        std::fputs("under way\n", stdout);
        std::fflush(stdout);
        for (;;) QThread::sleep(60);
    };
    platform->acceptedModals = QStringList{QStringLiteral("歌本设置窗口")};
    run(Command::Songbook, folder + '/' + kTarget);
    QFAIL("the export ended before it was interrupted");
}

QTEST_MAIN(InterruptedExportTest)
#include "interrupted_export_test.moc"
