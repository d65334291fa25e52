// "导出明细Excel" in the window: the shared dialog, the progress window, the
// message, opening the file; the workbook is read back by xlrd (on Windows by
// the fuzzer's strict reader).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "app/application.h"
#include "core/base/text_codec.h"
#include "core/catalogue/song_search_file.h"
#include "core/formats/xls/song_workbook.h"
#include "desktop.h"
#include "gui_test_case.h"
#include "platform/qt_platform.h"
#include "system_words.h"
#include "ui/progress_window.h"
#ifdef Q_OS_WIN
#include "xls_reader.h"
#endif

using namespace karvelo;
using namespace karvelo::testing;

namespace {

// Every sheet's rows as xlrd reads them, with each cell's type and format.
QJsonArray readWithXlrd(const QString& path) {
    // Each sheet comes out as a name and a list of rows, and each cell as a pair: its value, and
    // whether it is a text cell whose format is "@". formatting_info=True is what makes xlrd load
    // the cell formats that the second half looks up.
    static const char script[] = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheets = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        cells = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            cells.append([cell.value, cell.ctype == xlrd.XL_CELL_TEXT and fmt == "@"])
        rows.append(cells)
    sheets.append({"name": sheet.name, "rows": rows})
print(json.dumps(sheets))
)";
#ifdef Q_OS_WIN
    // No Python beside a Windows test: the strict reader of the core tests
    // and the fuzzer reads the file in its place, in the same shape.
    Q_UNUSED(script);
    QFile file(path);
    // A file that can't be opened gives an empty array, the same as a read error below, so the
    // callers' size checks catch both.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    QJsonArray sheets;
    try {
        const xlsread::XlsWorkbook book = xlsread::readXlsWorkbook(std::string_view(bytes.constData(), bytes.size()));
        for (const xlsread::XlsSheet& sheet : book.sheets) {
            QJsonArray rows;
            for (std::uint32_t r = 0; r < sheet.rowEnd; ++r) {
                QJsonArray cells;
                // The grid starts out as empty, non-text cells, because the reader lists only the
                // cells it found. A gap in a row therefore keeps its false flag and shows up in
                // rowTexts().
                for (std::uint32_t c = 0; c < sheet.columnEnd; ++c) cells.append(QJsonArray{QString(), false});
                rows.append(cells);
            }
            for (const xlsread::XlsCell& cell : sheet.cells) {  // string cells formatted as text, or a read error
                // toArray() gives a copy, so the changed row has to be stored back into rows;
                // without that the cell would be lost.
                QJsonArray row = rows[cell.row].toArray();
                row[cell.column] = QJsonArray{QString::fromStdU16String(book.strings.at(cell.stringIndex)), true};
                rows[cell.row] = row;
            }
            sheets.append(QJsonObject{{"name", QString::fromStdString(sheet.name)}, {"rows", rows}});
        }
    } catch (const xlsread::XlsReadError& error) {
        qWarning() << error.what();
        return {};
    }
    return sheets;
#else
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // A script that fails or takes longer than a minute gives an empty array, with Python's own
    // error text in the test log.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
#endif
}

// The flag is only ever cleared, never set, so one flag can gather the result over several rows;
// the caller must start it at true. A number cell gives an empty text here, since toString() does
// not convert it.
QStringList rowTexts(const QJsonArray& row, bool* allText) {
    QStringList texts;
    for (const auto& cell : row) {
        texts << cell.toArray().at(0).toString();
        if (!cell.toArray().at(1).toBool()) *allText = false;
    }
    return texts;
}

// The header row the core writes into every sheet; the read-back of the
// core's workbooks (tests/xls_readback) holds its texts.
QStringList workbookHeader() {
    QStringList titles;
    for (const std::u16string_view title : kSongWorkbookHeader)
        titles << QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size()));
    return titles;
}

}  // namespace

class XlsExportTest : public GuiTestCase {
    Q_OBJECT
public:
    // The program is started, but start() does not wait for the main window to be on screen; a
    // test that depends on this waits for itself. The folder gives each test an empty place to
    // export into.
    XlsExportTest() : GuiTestCase({.shown = false, .folder = true}) {}

private slots:
    void cancelLoadsNothing();
    void writesWorkbookThenReportsAndOpens();
    void whatTheReportAddsToSuccess_data();
    void whatTheReportAddsToSuccess();
    void progressWindowAsDesigned();
    void barStepsOncePerSong();
    void escapeOrCloseOnProgressWindowDoesNothing_data();
    void escapeOrCloseOnProgressWindowDoesNothing();
    void writeFailureIsReportedAndOpensNothing();
    void exitDuringExportWritesNothing();
    void eventRoundRunsPostedEventsAndSoonTheWindowSystems();

private:
    // Makes songs whose fields tell where they came from: song 2 has "00000002" in field 1, "歌2"
    // in field 3 and "-3" in field 0, while every other field holds its own number, such as "f8".
    // A column filled from the wrong field is then visible in the workbook.
    void addSongs(int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            QByteArrayList fields;
            for (int f = 0; f < 28; ++f) fields << "f" + QByteArray::number(f);
            fields[1] = QByteArray::number(i).rightJustified(8, '0');
            // Only the character needs converting to GBK; the digits added after it have the same
            // bytes in both encodings.
            fields[3] = QByteArray::fromStdString(gbkFromUtf8("歌")) + QByteArray::number(i);
            fields[0] = "-3";
            text += fields.join("||") + "\r\n";
        }
        app->songModel().append(parseSongSearchText(text.toStdString()).songs);
    }
    // The answer must be queued before the command runs, because the scripted dialog takes it from
    // the queue while dispatch() is still at work.
    void exportTo(const QString& answer) {
        platform->dialogAnswers.push_back(answer);
        app->commands().dispatch(Command::DetailExport);
    }
    QStringList leftovers() const {
        return QDir(dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Finds the window by its object name and gives null while there is none, which the tests use
    // to tell whether it exists.
    ProgressWindow* progressWindow() const { return app->window().findChild<ProgressWindow*>("进度窗口"); }
};

void XlsExportTest::cancelLoadsNothing() {
    addSongs(2);
    platform->dialogAnswers.push_back(std::nullopt);
    int windowsSeen = 0;
    // Looks during every event round, since the check after the command alone would miss a window
    // that had appeared and gone again.
    platform->onEvents = [&] { windowsSeen += progressWindow() ? 1 : 0; };
    app->commands().dispatch(Command::DetailExport);
    const auto& shown = platform->dialogsShown.back();
    QCOMPARE(shown.objectName, QStringLiteral("通用对话框_公用"));
    QCOMPARE(shown.mode, FileDialogMode::Save);
    QCOMPARE(shown.filter, QStringLiteral("*.xls|*.xls"));
    QCOMPARE(shown.defaultExtension, QStringLiteral("xls"));
    QCOMPARE(shown.title, QStringLiteral("明细导出"));
    QCOMPARE(windowsSeen, 0);
    QVERIFY(!progressWindow());
    QVERIFY(platform->messages.empty());
    QVERIFY(platform->openedFiles.isEmpty());
}

void XlsExportTest::writesWorkbookThenReportsAndOpens() {
    addSongs(3);
    const QString typed = dir->filePath("songs");  // no extension typed
    const QString path = typed + ".xls";
    QJsonArray seenAtMessage;
    bool progressGoneAtMessage = false;
    // Runs inside showMessage(), so it records the file and the window as they are while the
    // message is up, not as they are after the command has returned.
    platform->onMessage = [&](const FakePlatform::Message&) {
        seenAtMessage = readWithXlrd(path);  // complete and closed by then
        progressGoneAtMessage = !progressWindow();
    };
    exportTo(typed);
    QCOMPARE(platform->messages.size(), 1u);
    QCOMPARE(platform->messages[0].text, QStringLiteral("导出成功!"));
    QCOMPARE(platform->messages[0].icon, MessageIcon::Information);
    QVERIFY(platform->messages[0].title.isEmpty());
    QVERIFY(progressGoneAtMessage);
    QCOMPARE(platform->openedFiles, QStringList{path});
    // The dialog keeps the completed name, with the ".xls" that was not typed.
    QCOMPARE(app->window().sharedDialog()->fileName, path);

    QCOMPARE(seenAtMessage.size(), 1);
    const QJsonObject sheet = seenAtMessage[0].toObject();
    QCOMPARE(sheet["name"].toString(), QStringLiteral("Sheet1"));
    const QJsonArray rows = sheet["rows"].toArray();
    // The header and three songs.
    QCOMPARE(rows.size(), 4);
    bool allText = true;
    QCOMPARE(rowTexts(rows[0].toArray(), &allText), workbookHeader());
    // Row 0 is the header, so row 3 is the song numbered 2. The expected texts also fix the column
    // order: fields 3, 8, 7, 6, 0, 2, 25, 27 and 1.
    QCOMPARE(rowTexts(rows[3].toArray(), &allText),
             (QStringList{"歌2", "f8", "f7", "f6", "-3", "f2", "f25", "f27", "00000002"}));
    QVERIFY(allText);
    // The workbook must be the only entry, so a temporary file left beside it would fail here.
    QCOMPARE(leftovers(), QStringList{"songs.xls"});
}

void XlsExportTest::whatTheReportAddsToSuccess_data() {
    QTest::addColumn<int>("longNames");  // songs whose names pass a cell's 32,767 characters
    QTest::addColumn<bool>("opens");     // a program opens the workbook
    QTest::addColumn<QString>("report");
    QTest::newRow("cells cut") << 2 << true
                               << "导出成功!\n\n有 2 个单元格的文字超过了 .xls 单元格最多能容纳的 32767 个字符，"
                                  "只保存了前 32767 个字符。第一个是 Sheet1!A3（歌曲名字），原有 40001 个字符。";
    QTest::newRow("no program opens it") << 0 << false << "导出成功!";
}

// Success is said with what the workbook had to cut, and where no program
// could open the file, where it was saved.
void XlsExportTest::whatTheReportAddsToSuccess() {
    QFETCH(int, longNames);
    QFETCH(bool, opens);
    QFETCH(QString, report);
    addSongs(1);
    QByteArray text;
    for (int i = 0; i < longNames; ++i) {
        QByteArrayList fields;
        for (int f = 0; f < 28; ++f) fields << "f" + QByteArray::number(f);
        fields[3] = QByteArray(40001 + i, 'a');
        text += fields.join("||") + "\r\n";
    }
    if (longNames) app->songModel().append(parseSongSearchText(text.toStdString()).songs);
    platform->fileOpens = opens;
    const QString path = dir->filePath("songs.xls");
    exportTo(path);
    QCOMPARE(platform->messages.size(), opens ? 1u : 2u);
    QCOMPARE(platform->messages[0].text, report);
    QCOMPARE(platform->messages[0].icon, longNames ? MessageIcon::Warning : MessageIcon::Information);
    QCOMPARE(platform->openedFiles, QStringList{path});
    if (!opens) {
        QCOMPARE(platform->messages[1].text,
                 "没有能打开这种文件的程序，文件没有打开。文件已保存在：\n" + QDir::toNativeSeparators(path));
        QCOMPARE(platform->messages[1].icon, MessageIcon::Warning);
        QCOMPARE(platform->messages[1].title, QStringLiteral("打开文件"));
    }
}

void XlsExportTest::progressWindowAsDesigned() {
    addSongs(2);
    bool checked = false;
    // A failed check in this callback leaves only the callback; QtTest still records the failure,
    // and the export runs on to its end.
    platform->onEvents = [&] {
        ProgressWindow* w = progressWindow();
        if (!w || checked) return;
        // Set before the checks, so that they run in one round only, even when one of them fails.
        checked = true;
        QCOMPARE(w->windowTitle(), QStringLiteral("导出中请稍候......"));
        QVERIFY(w->isVisible());
        QCOMPARE(settledOuterSize(*w, QSize(419, 87)), QSize(419, 87));
        // Equal limits mean that the user can't resize the window.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(titleBarButtons(*w), Qt::WindowFlags());
        // Owned by the main window, so that a click there does not bury it.
        QCOMPARE(w->parentWidget(), &app->window());
        QCOMPARE(w->windowHandle()->transientParent(), app->window().windowHandle());
        QVERIFY(!w->isModal());
        if (onXDesktop()) {
            QVERIFY(xProperty(*w, QStringLiteral("WM_TRANSIENT_FOR"))
                        .endsWith(QStringLiteral("0x%1").arg(app->window().winId(), 0, 16)));
            QVERIFY(xProperty(*w, QStringLiteral("_NET_WM_ICON")).contains(QLatin1String("64 x 64")));
        }
        // Tried repeatedly, because a window manager may move the window some time after it is
        // shown.
        QTRY_VERIFY(centredOnScreen(*w));
        QProgressBar* bar = w->findChild<QProgressBar*>("进度条1");
        QVERIFY(bar);
        QCOMPARE(bar->geometry(), QRect(8, 16, 400, 24));
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), 0);
    };
    exportTo(dir->filePath("a.xls"));
    // Without this the test would pass even if the window never appeared, as none of the checks
    // above would have run.
    QVERIFY(checked);
}

void XlsExportTest::barStepsOncePerSong() {
    addSongs(5);
    QList<QPair<int, int>> seen;  // (position, maximum) as each row's events run
    platform->onEvents = [&] {
        // The callback runs before the bar has moved on for the current song, so the first round
        // sees 0 and the fifth sees 4, not 5.
        if (ProgressWindow* w = progressWindow()) seen << qMakePair(w->bar()->value(), w->bar()->maximum());
    };
    exportTo(dir->filePath("a.xls"));
    // Exactly one round for each song, with none added before the first or after the last.
    QCOMPARE(platform->eventRounds, 5);
    QCOMPARE(seen, (QList<QPair<int, int>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));

    // An empty list: the header alone, bar maximum 0, still reported and opened.
    app.reset();
    // The old program is destroyed first; the assignment alone would build the new one while the
    // old one still used the same platform. The new one starts with no songs.
    app = std::make_unique<Application>(*platform);
    // The platform outlives the program that was replaced, so its records of the first export have
    // to be cleared by hand.
    platform->messages.clear();
    platform->openedFiles.clear();
    exportTo(dir->filePath("empty.xls"));
    QCOMPARE(platform->messages.back().text, QStringLiteral("导出成功!"));
    const QJsonArray sheets = readWithXlrd(dir->filePath("empty.xls"));
    QCOMPARE(sheets[0].toObject()["rows"].toArray().size(), 1);
}

void XlsExportTest::escapeOrCloseOnProgressWindowDoesNothing_data() {
    QTest::addColumn<bool>("escape");  // else a request to close it, as Alt+F4 makes
    QTest::newRow("Esc") << true;
    QTest::newRow("close") << false;
}

void XlsExportTest::escapeOrCloseOnProgressWindowDoesNothing() {
    QFETCH(bool, escape);
    addSongs(4);
    // A desktop activates the main window some time after showing it.
    QVERIFY(QTest::qWaitForWindowActive(&app->window()));
    int round = 0;
    bool pressed = false;
    QList<QPair<bool, int>> afterEsc;  // (window shown, bar position) at each round after the press
    platform->onEvents = [&] {
        ProgressWindow* w = progressWindow();
        if (pressed) afterEsc << qMakePair(w && w->isVisible(), w ? w->bar()->value() : -1);
        if (++round != 2) return;
        // The user presses Esc in the progress window, which has the focus,
        // or asks to close it.
        w->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), w);
        if (escape)
            QTest::keyClick(w, Qt::Key_Escape);
        else
            QVERIFY(!w->close());
        pressed = true;
        afterEsc << qMakePair(w->isVisible(), w->bar()->value());
    };
    exportTo(dir->filePath("a.xls"));
    // The window stayed up and went on counting to the end, and the program
    // did not take the key for its own Esc.
    QCOMPARE(afterEsc, (QList<QPair<bool, int>>{{true, 1}, {true, 2}, {true, 3}}));
    QVERIFY(platform->exits.empty());
    QVERIFY(!platform->messages.empty());
    QCOMPARE(platform->messages.back().text, QStringLiteral("导出成功!"));
    QCOMPARE(platform->openedFiles, QStringList{dir->filePath("a.xls")});
    QCOMPARE(readWithXlrd(dir->filePath("a.xls"))[0].toObject()["rows"].toArray().size(), 5);
}

void XlsExportTest::writeFailureIsReportedAndOpensNothing() {
    addSongs(2);
    QDir(dir->path()).mkdir("folder.xls");
    exportTo(dir->filePath("folder.xls"));
    QCOMPARE(platform->messages.size(), 1u);
    const auto& message = platform->messages[0];
    QCOMPARE(message.icon, MessageIcon::Critical);
    QVERIFY2(message.text.contains(QDir::toNativeSeparators(dir->filePath("folder.xls"))), qPrintable(message.text));
    QVERIFY2(message.text.contains(karvelo::testing::folderWords()), qPrintable(message.text));
    QVERIFY(platform->openedFiles.isEmpty());
    QVERIFY(!progressWindow());
    QCOMPARE(leftovers(), QStringList{"folder.xls"});
}

void XlsExportTest::exitDuringExportWritesNothing() {
    addSongs(5);
    // An earlier file stands at the target, so the test can tell an untouched file from one that
    // was truncated or replaced.
    QFile old(dir->filePath("a.xls"));
    old.open(QIODevice::WriteOnly);
    old.write("old");
    old.close();
    int round = 0;
    platform->onEvents = [&] {
        // The exit comes in the middle of the export, in the third of five rounds. The scripted
        // endProcess() only records the status and returns, so control comes back to the export,
        // which has to stop by itself.
        if (++round == 3) app->commands().dispatch(Command::Exit);
    };
    exportTo(dir->filePath("a.xls"));
    // One exit, with status 0; a second call would add an entry and fail.
    QCOMPARE(platform->exits, std::vector<int>{0});
    QVERIFY(platform->messages.empty());
    QVERIFY(platform->openedFiles.isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    QCOMPARE(leftovers(), QStringList{"a.xls"});
}

QTEST_MAIN(XlsExportTest)
// The program's own event round, which the export runs once per song: what
// the program posted (repaints among them) every time, and what comes
// through the event dispatcher (timers here, the user's input in the window)
// within a millisecond or two.
void XlsExportTest::eventRoundRunsPostedEventsAndSoonTheWindowSystems() {
    // The real platform is used here, since the scripted one has an event round of its own that
    // would prove nothing about the program's.
    QtPlatform qt;
    QObject target;
    int posted = 0;
    for (int round = 1; round <= 3; ++round) {
        // The queued connection posts the call even though target lives in this same thread; a
        // direct one would run at once and test nothing.
        QMetaObject::invokeMethod(
            &target, [&] { ++posted; }, Qt::QueuedConnection);
        qt.processPendingEvents();
        // Checked after each round: a call left over for a later round would make the count lag
        // behind.
        QCOMPARE(posted, round);
    }
    QTimer timer;
    timer.setSingleShot(true);
    int fired = 0;
    connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start(0);
    // Sleeping handles no events, so the timer can't fire here. It is due by the time of the next
    // round, and enough time has passed that this round has to ask the dispatcher as well.
    QThread::msleep(3);
    qt.processPendingEvents();
    QCOMPARE(fired, 1);
}

#include "xls_export_test.moc"
