// The code export on the real window: the panel, both boxes, the progress
// line and the file, driven through toolbar clicks with scripted dialogs.
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <optional>

#ifdef __linux__
#include <unistd.h>
#endif

#include "app/application.h"
#include "core/base/text_codec.h"
#include "gui_test_case.h"
#include "small_tmpfs.h"
#include "system_words.h"
#include "ui/code_export_panel.h"
#include "ui/controls.h"

using namespace karvelo;
using karvelo::testing::FakePlatform;
using karvelo::testing::GuiTestCase;
using karvelo::testing::SmallTmpfs;

namespace {

// Songs go into the application's model through addSongs(), then exportTo() queues the save
// dialog's answer and clicks the toolbar button. That click returns once the export has ended, so
// checks can follow at once. Anything that must happen in the middle of an export hangs on
// platform->onEvents, a hook that runs in the export's event rounds and has to be set before
// exportTo(). The expected texts of boxes and files are built from the same song tables by
// logLines() and codeLines(). The exports of one test share the panel, the model and the
// platform's records, so box texts and counts add up from one export to the next.
struct Song {
    const char* name;  // UTF-8
    const char* code;  // raw bytes
};
const Song kThreeSongs[] = {{"月亮代表我的心", "10000001"}, {"朋友", "10000002"}, {"甜蜜蜜", "10000003"}};
const Song kOneSong[] = {{"童年", "20000001"}};
const Song kEmptyCode[] = {{"无编码", ""}};

// Appends first..end to the model as one batch, repeated `times` times: three songs with 30 make
// 90 rows, and 0 appends an empty batch. Names are converted from UTF-8 to GBK on the way in,
// while codes go in byte for byte, so a test can use codes that are not valid text.
void addSongs(SongListModel& model, const Song* first, const Song* end, int times = 1) {
    SongBatch batch;
    for (int i = 0; i < times; ++i) {
        for (const Song* s = first; s != end; ++s) {
            const std::string name = gbkFromUtf8(s->name);
            batch.addRow({name, "singer", "国语", "流行", "0", "x.mpg", "DVD", "v", s->code});
        }
    }
    model.append(std::move(batch));
}

// Ends in a newline, so the lines of several songs can simply be joined; kFailure below has no
// newline, which the expected logs have to allow for.
QString logLine(const QString& name, const QString& code) {
    return "歌名为（" + name + "）的编码（" + code + "）已经成功导出\n";
}

QString logLines(const Song* first, const Song* end) {
    QString lines;
    for (const Song* s = first; s != end; ++s) lines += logLine(QString::fromUtf8(s->name), s->code);
    return lines;
}

// The file's form of the codes: raw bytes and CRLF behind each code, the last one included. The
// code box shows plain "\n" instead, so a box text can't be compared with this directly.
QByteArray codeLines(const Song* first, const Song* end) {
    QByteArray lines;
    for (const Song* s = first; s != end; ++s) lines += QByteArray(s->code) + "\r\n";
    return lines;
}

// The message for an export of an empty list. It carries no newline of its own, so a log line that
// comes next stands on the same line.
const QString kFailure = QStringLiteral("导出失败，请检查搜歌文件是否为8位编码");

// The marker text keeps a file that can't be opened apart from one that is empty, which would
// otherwise compare equal.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

using FileMap = QMap<QString, QByteArray>;

class CodeExportTest : public GuiTestCase {
    Q_OBJECT
public:
    CodeExportTest() : GuiTestCase({.folder = true}) {}

private slots:
    void runsOfTheRun_data();
    void runsOfTheRun();
    void fileHoldsTheCodesBytes();
    void progressLineAndPausesDuringTheExport();
    void boxesKeepTheirNewestLineInView();
    void closeButtonDuringTheExport();
    void exitDuringTheExport();
    void failedWrite_data();
    void failedWrite();

private:
    void clickExport() {
        QToolBar* bar = app->window().toolbar();
        QTest::mouseClick(bar->widgetForAction(app->window().toolbarAction(Command::CodeExport)), Qt::LeftButton);
    }
    // The answer has to be queued before the click, because the dialog takes it while the click is
    // still being handled. std::nullopt stands for a cancelled dialog.
    void exportTo(const std::optional<QString>& answer) {
        platform->dialogAnswers.push_back(answer);
        clickExport();
    }
    // Every file in the folder, with its bytes.
    FileMap files() const {
        FileMap map;
        for (const QString& name : QDir(dir->path()).entryList(QDir::Files | QDir::Hidden))
            map.insert(name, readFile(dir->filePath(name)));
        return map;
    }
    CodeExportPanel& panel() const { return *app->window().codeExportPanel(); }
    // Asks for the log box as well as the panel, so a panel that is visible with its box hidden
    // does not count as shown.
    bool panelShown() const { return panel().isVisible() && panel().logBox()->isVisible(); }
};

void CodeExportTest::runsOfTheRun_data() {
    // Steps: "3 songs", "1 song", "empty code" add rows; "export NAME" exports
    // to NAME in the test's folder; "cancel" cancels the dialog; "close"
    // clicks 按钮3.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<FileMap>("files");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<bool>("shown");

    const QString three = logLines(std::begin(kThreeSongs), std::end(kThreeSongs));
    const QByteArray threeCodes = codeLines(std::begin(kThreeSongs), std::end(kThreeSongs));
    // The codes are plain digits, so Latin-1 converts them unchanged; only the line ends differ
    // between file and box.
    const QString threeCodesShown = QString::fromLatin1(threeCodes).replace("\r\n", "\n");
    const QString threeDone = "操作进程： 共有3全部操作完毕";

    // Each file holds its own export's codes once; the boxes keep what every
    // export of the run showed.
    QTest::newRow("three songs twice") << QStringList{"3 songs", "export a.txt", "export b.txt"}
                                       << FileMap{{"a.txt", threeCodes}, {"b.txt", threeCodes}} << three + three
                                       << threeCodesShown + threeCodesShown << threeDone << true;
    // The second export goes over the whole list again: b.txt holds four codes, the log 3 + 4 = 7
    // lines, and the progress line counts this export's 4 rather than the 7 of the run.
    QTest::newRow("three songs, then one more")
        << QStringList{"3 songs", "export a.txt", "1 song", "export b.txt"}
        << FileMap{{"a.txt", threeCodes}, {"b.txt", threeCodes + "20000001\r\n"}}
        << three + three + logLine("童年", "20000001") << threeCodesShown + threeCodesShown + "20000001\n"
        << "操作进程： 共有4全部操作完毕" << true;
    QTest::newRow("one song") << QStringList{"1 song", "export a.txt"} << FileMap{{"a.txt", "20000001\r\n"}}
                              << logLine("童年", "20000001") << "20000001\n"
                              << "操作进程： 共有1全部操作完毕" << true;
    QTest::newRow("empty code") << QStringList{"empty code", "export a.txt"} << FileMap{{"a.txt", "\r\n"}}
                                << "歌名为（无编码）的编码（）已经成功导出\n"
                                << "\n"
                                << "操作进程： 共有1全部操作完毕" << true;
    // The first export of the empty list leaves the failure message and no a.txt. The second one
    // does write b.txt and adds no second message, so the two attempts are expected to differ.
    QTest::newRow("empty list first and second time")
        << QStringList{"export a.txt", "export b.txt"} << FileMap{{"b.txt", ""}} << kFailure << ""
        << "操作进程：" << true;
    // The failed first export writes no file, and the song's log line follows the message without
    // a line break, as kFailure ends without one.
    QTest::newRow("log line right behind the failure message")
        << QStringList{"export a.txt", "1 song", "export b.txt"} << FileMap{{"b.txt", "20000001\r\n"}}
        << kFailure + logLine("童年", "20000001") << "20000001\n"
        << "操作进程： 共有1全部操作完毕" << true;
    // Cancelling hides the panel but clears nothing: both boxes and the progress line still hold
    // the earlier export's text.
    QTest::newRow("cancel while shown") << QStringList{"3 songs", "export a.txt", "cancel"}
                                        << FileMap{{"a.txt", threeCodes}} << three << threeCodesShown << threeDone
                                        << false;
    QTest::newRow("cancel first") << QStringList{"3 songs", "cancel"} << FileMap{} << ""
                                  << ""
                                  << "操作进程：" << false;
    // Exporting to the same name again replaces the file, so a.txt holds the three codes once
    // while the boxes hold them twice. It also shows that closing the panel does not empty the
    // boxes.
    QTest::newRow("按钮3 then export again")
        << QStringList{"3 songs", "export a.txt", "close", "export a.txt"} << FileMap{{"a.txt", threeCodes}}
        << three + three << threeCodesShown + threeCodesShown << threeDone << true;
    QTest::newRow("按钮3 last") << QStringList{"3 songs", "export a.txt", "close"} << FileMap{{"a.txt", threeCodes}}
                                << three << threeCodesShown << threeDone << false;
}

void CodeExportTest::runsOfTheRun() {
    QFETCH(QStringList, steps);
    // The FileMap alias is needed here: written out, the comma between the map's two types would
    // split the macro's argument.
    QFETCH(FileMap, files);
    QFETCH(QString, log);
    QFETCH(QString, codes);
    QFETCH(QString, progress);
    QFETCH(bool, shown);

    for (const QString& step : steps) {
        if (step == "3 songs") {
            addSongs(app->songModel(), std::begin(kThreeSongs), std::end(kThreeSongs));
        } else if (step == "1 song") {
            addSongs(app->songModel(), std::begin(kOneSong), std::end(kOneSong));
        } else if (step == "empty code") {
            addSongs(app->songModel(), std::begin(kEmptyCode), std::end(kEmptyCode));
        } else if (step.startsWith("export ")) {
            // "export " is seven characters long, so mid(7) leaves the bare file name: "export
            // a.txt" gives "a.txt".
            exportTo(dir->filePath(step.mid(7)));
            QVERIFY(panelShown());
        } else if (step == "cancel") {
            exportTo(std::nullopt);
            QVERIFY(!panelShown());
        } else if (step == "close") {
            QTest::mouseClick(panel().closeButton(), Qt::LeftButton);
        } else {
            // A misspelt step in the table fails the row instead of being passed over.
            QFAIL(qPrintable("unknown step " + step));
        }
    }
    // this-> is required, because QFETCH has declared a local variable `files` that hides the
    // method of that name.
    QCOMPARE(this->files(), files);
    QCOMPARE(panel().logBox()->toPlainText(), log);
    QCOMPARE(panel().codeBox()->toPlainText(), codes);
    QCOMPARE(panel().progressLine()->text(), progress);
    QCOMPARE(panelShown(), shown);
    QVERIFY(platform->exits.empty());
}

void CodeExportTest::fileHoldsTheCodesBytes() {
    // Codes and names as the song-search files may hold them: 0x80 (the euro
    // sign in code page 936), invalid and truncated sequences.
    SongBatch batch;
    // The 8 is written as \x38 because a hex escape takes in all hex digits that follow: "\x808"
    // would be read as one escape. The code is expected in the box as 1234€8.
    batch.addRow({"\x80\xa8", "", "", "", "", "", "", "", "1234\x80\x38"});
    batch.addRow({"\xff\x81", "", "", "", "", "", "", "", "\x81\x20\xff"});
    // The name is 你好 in GBK. The code ends in a lead byte without its second byte, which the boxes
    // show as U+FFFD while the file keeps the byte 0x81.
    batch.addRow({"\xc4\xe3\xba\xc3", "", "", "", "", "", "", "", "0000\x81"});
    app->songModel().append(std::move(batch));

    exportTo(dir->filePath("typed"));  // a name typed without an extension

    QCOMPARE(platform->dialogsShown.size(), std::size_t{1});
    const FakePlatform::DialogShown& shown = platform->dialogsShown.front();
    QCOMPARE(shown.objectName, "通用对话框_公用1");
    QCOMPARE(shown.mode, FileDialogMode::Save);
    QCOMPARE(shown.title, "编码导出");
    QCOMPARE(shown.filter, "*.txt|*.txt");
    // The name gained .txt, and the codes arrive without any conversion, the invalid sequences
    // included.
    QCOMPARE(files(), (FileMap{{"typed.txt", QByteArray("1234\x80\x38\r\n\x81\x20\xff\r\n0000\x81\r\n")}}));
    // The boxes show the codes as the list shows them.
    QCOMPARE(panel().codeBox()->toPlainText(),
             "1234€8\n" + app->songModel().index(1, 8).data().toString() + "\n0000" + QChar(0xFFFD) + "\n");
    // section() picks the third log line without its line break, so the newline that logLine()
    // adds has to be chopped off before comparing.
    QCOMPARE(panel().logBox()->toPlainText().section('\n', 2, 2),
             logLine("你好", "0000" + QString(QChar(0xFFFD))).chopped(1));
}

void CodeExportTest::progressLineAndPausesDuringTheExport() {
    addSongs(app->songModel(), std::begin(kThreeSongs), std::end(kThreeSongs));
    QStringList seen;
    // Runs in the export's event rounds, where a user could see the window. A failed QVERIFY in
    // here leaves only the lambda, but the test is still marked as failed.
    platform->onEvents = [&] {
        seen << panel().progressLine()->text();
        QVERIFY(panelShown());
    };
    exportTo(dir->filePath("a.txt"));
    // Three rows give three rounds, and the line trails by one: the first round still shows the
    // bare heading, the second reports 1 done, the third 2. The finished text appears only after
    // the last round.
    QCOMPARE(seen, (QStringList{"操作进程：", "操作进程： 共有3个/已经完成1", "操作进程： 共有3个/已经完成2"}));
    // One pause of 1 for each row, the last row included.
    QCOMPARE(platform->pauses, (std::vector<int>{1, 1, 1}));
    QCOMPARE(panel().progressLine()->text(), "操作进程： 共有3全部操作完毕");
}

void CodeExportTest::boxesKeepTheirNewestLineInView() {
    // 30 rounds of three songs make 90 lines, enough to overflow both boxes.
    addSongs(app->songModel(), std::begin(kThreeSongs), std::end(kThreeSongs), 30);
    platform->onEvents = [&] {
        // Has to hold in the middle of the export too, so the boxes must scroll as lines arrive
        // and not just once at the end.
        for (EditBox* box : {panel().logBox(), panel().codeBox()})
            QCOMPARE(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    };
    exportTo(dir->filePath("a.txt"));
    for (EditBox* box : {panel().logBox(), panel().codeBox()}) {
        // Without this the next check could pass for nothing: in a box that doesn't overflow,
        // value and maximum are both 0.
        QVERIFY(box->verticalScrollBar()->maximum() > 0);
        QCOMPARE(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
    }
}

void CodeExportTest::closeButtonDuringTheExport() {
    addSongs(app->songModel(), std::begin(kThreeSongs), std::end(kThreeSongs));
    platform->onEvents = [&] {
        // Acts in the second round alone, when the export has begun and still has rows to go.
        if (platform->eventRounds != 2) return;
        QTest::mouseClick(panel().closeButton(), Qt::LeftButton);
        // No answer is queued for this click, and the single dialog counted below shows that it
        // never got as far as asking for a file.
        clickExport();  // refused while the export runs
    };
    exportTo(dir->filePath("a.txt"));
    QVERIFY(!panelShown());
    QCOMPARE(platform->dialogsShown.size(), std::size_t{1});
    const QByteArray threeCodes = codeLines(std::begin(kThreeSongs), std::end(kThreeSongs));
    // Closing the panel hides it without stopping the export: the file and the log are complete,
    // with all three songs.
    QCOMPARE(files(), (FileMap{{"a.txt", threeCodes}}));
    QCOMPARE(panel().logBox()->toPlainText(), logLines(std::begin(kThreeSongs), std::end(kThreeSongs)));
}

void CodeExportTest::exitDuringTheExport() {
    addSongs(app->songModel(), std::begin(kThreeSongs), std::end(kThreeSongs));
    // An earlier file at the target tells an abandoned export apart from one that has already
    // touched its file: the old bytes must survive.
    QVERIFY(writeFileAtomically(dir->filePath("a.txt").toStdString(), "old\r\n"));
    platform->onEvents = [&] {
        if (platform->eventRounds != 2) return;
        QToolBar* bar = app->window().toolbar();
        QTest::mouseClick(bar->widgetForAction(app->window().toolbarAction(Command::Exit)), Qt::LeftButton);
        // The exit is put off: the click only registers it, and the application may leave only
        // once control is back in the export.
        QVERIFY(platform->exits.empty());
    };
    exportTo(dir->filePath("a.txt"));
    QCOMPARE(platform->exits, std::vector<int>{0});
    // Two pauses for three songs: the export stops after the round in which Exit was clicked and
    // never reaches the third row.
    QCOMPARE(platform->pauses.size(), std::size_t{2});
    QCOMPARE(files(), (FileMap{{"a.txt", "old\r\n"}}));
}

void CodeExportTest::failedWrite_data() {
    QTest::addColumn<QString>("target");  // what lies at the chosen file name
    QTest::addColumn<bool>("afterFailureMessage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder" << false << karvelo::testing::folderWords();
    QTest::newRow("folder gone") << "missing folder" << false
                                 << karvelo::testing::missingWords(karvelo::testing::Missing::Folder);
    // The system's English words can stand here literally, as these three rows are skipped outside
    // Linux. The other rows get their words from helpers that know the platform.
    QTest::newRow("read-only folder") << "read-only folder" << false << "Permission denied";
    QTest::newRow("read-only file system") << "read-only file system" << false << "Read-only file system";
    QTest::newRow("full file system") << "full file system" << false << "No space left on device";
    QTest::newRow("folder after the failure message") << "folder" << true << karvelo::testing::folderWords();
}

void CodeExportTest::failedWrite() {
    QFETCH(QString, target);
    QFETCH(bool, afterFailureMessage);
    QFETCH(QString, reason);
#ifndef __linux__
    if (target.contains("file system") || target == "read-only folder") QSKIP("needs a file system of the test's own");
#else
    // Permission bits don't hold root back, so the write would succeed and the row would test
    // nothing.
    if (target == "read-only folder" && ::geteuid() == 0) QSKIP("root writes into read-only folders");
    // Declared at function level so that the file system outlives the block that creates it and is
    // there for the whole test; rows without a file system of their own leave it empty.
    std::optional<SmallTmpfs> tmpfs;
    if (target.contains("file system")) {
        tmpfs.emplace(dir->filePath("fs").toStdU16String());
        if (!tmpfs->mounted()) QSKIP("cannot mount a tmpfs here");
    }
#endif
    const QString old = "87654321\r\n";
    QString folder = dir->path();
    if (target == "missing folder") folder = dir->filePath("gone");
    if (target.contains("file system")) folder = dir->filePath("fs");
    if (target == "read-only folder") folder = dir->filePath("ro");
    const QString path = QDir(folder).filePath("codes.txt");
    if (target == "folder") {
        // Creates a folder that is itself named codes.txt, so the chosen file name is already
        // taken by something that can't be replaced by a file.
        QVERIFY(QDir().mkpath(path));
    } else if (target != "missing folder") {
        // The old file has to be written now, while the place is still writable; the steps that
        // take write access away come after this.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFileAtomically(path.toStdString(), old.toStdString()));
    }
    // Set up before the permission is taken away, so that the folder becomes writable again on
    // every way out, including a check that fails and returns early.
    const auto restore =
        qScopeGuard([&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    if (target == "read-only folder") QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
#ifdef __linux__
    if (target == "read-only file system") QVERIFY(tmpfs->makeReadOnly());
#endif
    // A full file system gets more codes than it can hold; the export behind
    // a failure message has none. An earlier export's lines stay in the
    // boxes, the failing export's rows claim nothing.
    const int songs = afterFailureMessage ? 0 : target == "full file system" ? 8000 : 1;
    addSongs(app->songModel(), std::begin(kOneSong), std::end(kOneSong), songs);
    // Fills the boxes first, always in the test's own folder, where it meets none of the
    // obstacles. With no songs, never.txt is asked for but not written.
    exportTo(dir->filePath(afterFailureMessage ? "never.txt" : "earlier.txt"));
    const QString logBefore = panel().logBox()->toPlainText();
    const QString codesBefore = panel().codeBox()->toPlainText();
    const std::size_t pausesBefore = platform->pauses.size();
    exportTo(path);

    // The file is named as the system writes paths (backslashes on Windows).
    const QString failure = "导出失败，无法写入文件“" + QDir::toNativeSeparators(path) + "”：" + reason;
    // Behind an earlier failure message a line break comes first, since that message has none.
    // Behind ordinary log lines, which end in one, nothing is added.
    QCOMPARE(panel().logBox()->toPlainText(), logBefore + (afterFailureMessage ? "\n" : "") + failure + "\n");
    // Holds for the full file system as well, although 8000 rows went by before the failure: none
    // of their codes may appear.
    QCOMPARE(panel().codeBox()->toPlainText(), codesBefore);
    QCOMPARE(panel().progressLine()->text(), "操作进程： 导出失败");
    // Only a disk that fills up fails after the rows went by; everything
    // else fails before the first of them.
    QCOMPARE(platform->pauses.size() - pausesBefore, std::size_t(target == "full file system" ? songs : 0));
    QVERIFY(!QFileInfo::exists(dir->filePath("never.txt")));
    if (target == "folder") {
        QVERIFY(QFileInfo(path).isDir());
    } else if (target == "missing folder") {
        QVERIFY(!QFileInfo::exists(folder));
    } else {
        QCOMPARE(readFile(path), old.toLatin1());
        // codes.txt must be the sole entry, hidden ones counted, so a failed write may not leave a
        // temporary file beside it.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"codes.txt"});
    }
}

QTEST_MAIN(CodeExportTest)
#include "code_export_test.moc"
