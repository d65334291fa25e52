// Bad input and failing targets in the window: what the user sees, and that
// the list, the status line and existing files stay as they were.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/application.h"
#include "gui_test_case.h"
#include "small_tmpfs.h"
#include "ui/code_export_panel.h"
#include "ui/controls.h"

using namespace karvelo;
using karvelo::testing::GuiTestCase;
using karvelo::testing::SmallTmpfs;

namespace {

QByteArray song(const QByteArray& code, const QByteArray& name = "n", int extraFields = 0) {
    QByteArrayList fields = {"0", code, "f.mpg", name};
    for (int i = 0; i < 24 + extraFields; ++i) fields << "x";
    return fields.join("||");
}

}  // namespace

class BadInputTest : public GuiTestCase {
    Q_OBJECT
public:
    BadInputTest() : GuiTestCase({.shown = false, .folder = true}) {}

private slots:
    void importsOfOddFiles_data();
    void importsOfOddFiles();
    void importOf300MegabyteFile();
    void unreadableFileKeepsListAndStatus();
    void exportsToFailingTargets_data();
    void exportsToFailingTargets();
    void windowAndBatchToolUseTheSameWords_data();
    void windowAndBatchToolUseTheSameWords();
};

void BadInputTest::importsOfOddFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("longestName");
    QTest::newRow("NUL in the middle") << song("1") + "\r\n" + song("2") + QByteArray(1, '\0') + "\r\n" + song("3")
                                       << 2 << 2 << 1;
    QTest::newRow("invalid GBK") << song("\x81\x30\xff", "\xfe\x30") << 1 << 1 << 2;
    QTest::newRow("a 10 MB line") << song("1", QByteArray(10'000'000, 'a')) << 1 << 1 << 10'000'000;
    QTest::newRow("a million fields") << song("1", "n", 1'000'000) + "\r\n" + song("2") << 2 << 2 << 1;
}

void BadInputTest::importsOfOddFiles() {
    QFETCH(QByteArray, content);
    QFETCH(int, rows);
    QFETCH(int, lines);
    QFETCH(int, longestName);
    run(Command::Import, write("songs.txt", content));
    QVERIFY(platform->messages.empty());
    QCOMPARE(app->songModel().rowCount(), rows);
    QCOMPARE(status(), QStringLiteral("消息：共分析出歌曲数%1个").arg(lines));
    int longest = 0;
    for (int r = 0; r < rows; ++r)
        longest = qMax(longest, static_cast<int>(app->songs().cell(static_cast<std::size_t>(r), SongColumn::Name).size()));
    QCOMPARE(longest, longestName);
}

void BadInputTest::importOf300MegabyteFile() {
    if (qEnvironmentVariableIsSet("KARVELO_SKIP_SLOW")) QSKIP("run as a ctest entry of its own, labelled slow");
    const QByteArray line = song("00000001", QByteArray("\xB8\xE8\xC7\xFA").repeated(20)) + "\r\n";
    const int count = 300'000'000 / static_cast<int>(line.size()) + 1;
    {
        QFile file(dir->filePath("big.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block = line.repeated(10000);
        for (int written = 0; written < count; written += 10000)
            file.write(written + 10000 <= count ? block : line.repeated(count - written));
    }
    run(Command::Import, dir->filePath("big.txt"));
    QCOMPARE(app->songModel().rowCount(), count);
    QCOMPARE(status(), QStringLiteral("消息：共分析出歌曲数%1个").arg(count));
}

void BadInputTest::unreadableFileKeepsListAndStatus() {
#ifndef __linux__
    QSKIP("needs Linux's /proc/self/mem, a file that opens but cannot be read");
#endif
    if (!QFile::exists("/proc/self/mem")) QSKIP("needs a file that opens but cannot be read");
    run(Command::Import, write("a.txt", song("1")));
    run(Command::Import, "/proc/self/mem");
    QCOMPARE(app->songModel().rowCount(), 1);
    QCOMPARE(status(), QStringLiteral("消息：共分析出歌曲数1个"));
    QCOMPARE(platform->messages.size(), 1u);
    QVERIFY(platform->messages[0].text.contains("/proc/self/mem"));
    QVERIFY(platform->messages[0].text.contains("Input/output error"));
}

void BadInputTest::exportsToFailingTargets_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("detail export, disk full") << Command::DetailExport << false << "No space left on device";
    QTest::newRow("detail export, read-only") << Command::DetailExport << true << "Read-only file system";
    QTest::newRow("code export, disk full") << Command::CodeExport << false << "No space left on device";
    QTest::newRow("code export, read-only") << Command::CodeExport << true << "Read-only file system";
}

void BadInputTest::exportsToFailingTargets() {
    QFETCH(Command, command);
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    SmallTmpfs tmpfs(dir->filePath("fs").toStdU16String());
    if (!tmpfs.mounted()) QSKIP("cannot mount a small file system here (needs root on Linux)");
    const QString target = dir->filePath("fs/old");
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    if (readOnly) QVERIFY(tmpfs.makeReadOnly());
    QByteArray text;
    // 2,000 songs with long codes: far more than the 64 KiB the file system holds.
    for (int i = 0; i < 2000; ++i) text += song(QByteArray::number(10000000 + i).repeated(12)) + "\r\n";
    run(Command::Import, write("many.txt", text));
    QCOMPARE(app->songModel().rowCount(), 2000);

    run(command, target);
    if (command == Command::DetailExport) {
        QCOMPARE(platform->messages.size(), 1u);
        QCOMPARE(platform->messages[0].icon, MessageIcon::Critical);
        QVERIFY2(platform->messages[0].text.contains(reason), qPrintable(platform->messages[0].text));
        QVERIFY(platform->openedFiles.isEmpty());
    } else {
        const QString log = app->window().codeExportPanel()->logBox()->toPlainText();
        QVERIFY2(log.trimmed().endsWith(reason), qPrintable(log.right(200)));
    }
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content"));
    QCOMPARE(QDir(dir->filePath("fs")).entryList(QDir::Files | QDir::Hidden), QStringList{"old"});
}

void BadInputTest::windowAndBatchToolUseTheSameWords_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("emptyList");
    QTest::newRow("import, missing file") << Command::Import << "nope.txt" << false;
    QTest::newRow("import, folder") << Command::Import << "folder.txt" << false;
    QTest::newRow("detail export, folder") << Command::DetailExport << "folder.xls" << false;
    QTest::newRow("detail export, read-only") << Command::DetailExport << "fs/old.xls" << false;
    QTest::newRow("code export, folder") << Command::CodeExport << "folder.txt" << false;
    QTest::newRow("code export, read-only") << Command::CodeExport << "fs/old.txt" << false;
    QTest::newRow("code export, empty list") << Command::CodeExport << "codes.txt" << true;
}

// One failure, met by the window and by karvelo-batch: the words behind the
// window's heading are the words the tool prints behind the file name.
void BadInputTest::windowAndBatchToolUseTheSameWords() {
#ifndef KARVELO_BATCH
    QSKIP("the batch tool is run only in a native build");
#else
    QFETCH(Command, command);
    QFETCH(QString, target);
    QFETCH(bool, emptyList);
    QVERIFY(QDir(dir->path()).mkdir("folder.txt") && QDir(dir->path()).mkdir("folder.xls"));
    std::unique_ptr<SmallTmpfs> tmpfs;
    if (target.startsWith("fs/")) {
        tmpfs = std::make_unique<SmallTmpfs>(dir->filePath("fs").toStdU16String());
        if (!tmpfs->mounted()) QSKIP("cannot mount a small file system here (needs root on Linux)");
        write(target, "old content");
        QVERIFY(tmpfs->makeReadOnly());
    }
    const QString songs = write("songs.txt", emptyList ? QByteArray("||\r\n") : song("00000001") + "\r\n");
    const QString path = dir->filePath(target);

    QStringList arguments;
    if (command == Command::DetailExport) arguments << "--xls" << path << songs;
    else if (command == Command::CodeExport) arguments << "--codes" << path << songs;
    else arguments << path;
    QProcess batch;
    batch.start(QStringLiteral(KARVELO_BATCH), arguments);
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitCode(), 1);
    const QString printed = QString::fromUtf8(batch.readAllStandardError());
    const QString prefix = "karvelo-batch: " + path + ": ";
    QVERIFY2(printed.startsWith(prefix) && printed.endsWith('\n') && printed.count('\n') == 1, qPrintable(printed));
    const QString words = printed.mid(prefix.size()).chopped(1);
    // UTF-8 whatever the locale's code set: nothing turned into U+FFFD.
    QVERIFY(!words.isEmpty() && !words.contains(QChar::ReplacementCharacter));

    if (command != Command::Import) run(Command::Import, songs);
    run(command, path);
    if (command == Command::Import) {
        QCOMPARE(platform->messages.size(), 1u);
        QCOMPARE(platform->messages[0].text, QStringLiteral("无法导入搜歌文件：\n%1\n\n%2").arg(path, words));
    } else if (command == Command::DetailExport) {
        QCOMPARE(platform->messages.size(), 1u);
        QCOMPARE(platform->messages[0].text, QStringLiteral("导出失败，文件没有保存：\n%1\n\n%2").arg(path, words));
    } else if (emptyList) {
        QCOMPARE(app->window().codeExportPanel()->logBox()->toPlainText(), words);
    } else {
        const QStringList lines = app->window().codeExportPanel()->logBox()->toPlainText().split('\n');
        QCOMPARE(lines.at(lines.size() - 2),
                 QStringLiteral("导出失败，无法写入文件“") + QDir::toNativeSeparators(path) + QStringLiteral("”：") + words);
    }
#endif
}

QTEST_MAIN(BadInputTest)
#include "bad_input_test.moc"
