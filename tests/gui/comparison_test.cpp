// "新歌对比" in the window: the open dialog, the window 新歌对比 with its
// counts and the new songs in a list drawn as the main window's, the three
// exports of the new songs (each with its save dialog, its default name, the
// progress window and the full exports' failure rules), no new song, and the
// previous files that are refused. The book's pages and the workbook's sheets
// are read back by the batch tool's tests too (tests/songbook,
// tests/xls_readback).
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/application.h"
#include "core/base/text_codec.h"
#include "desktop.h"
#include "gui_test_case.h"
#include "ui/comparison_window.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/song_list_view.h"
#include "ui/songbook_settings_dialog.h"
#include "xls_reader.h"

using namespace karvelo;
using karvelo::testing::FakePlatform;
using karvelo::testing::GuiTestCase;
using karvelo::testing::songSearchLine;

namespace {

// The window is modal, so its checks can't follow the command that opens it: compare() imports
// listNow(), writes the previous file, hangs the test's lambda on platform->onModal and then runs
// the command, which returns when the window is done. Inside the lambda, tests click buttons and
// queue answers for the save dialogs; messages, dialogs and opened files are read from the
// platform's records afterwards. These records cover the import as well, which the expected counts
// include. A flag set at the end of a lambda proves that it ran through, since a failed check
// inside it leaves only the lambda.
QByteArray song(const std::string& code, const std::string& name, const std::string& singer = "邓丽君") {
    return songSearchLine({{1, code}, {3, name}, {7, "国语"}, {8, singer}});
}

// Ten songs now; the previous catalogue lacked the last three, had one more,
// and knew the first under another name.
QByteArray listNow() {
    QByteArray text;
    for (int i = 0; i < 10; ++i) text += song(std::to_string(10000000 + i), "歌" + std::to_string(i));
    return text;
}
// Against listNow() this gives 3 new songs (10000007 to 10000009), 1 gone (19999999) and 1 changed
// (10000000, 旧名 to 歌0). The six codes between are the same in both and count nowhere.
QByteArray listBefore() {
    QByteArray text = song("10000000", "旧名");
    for (int i = 1; i < 7; ++i) text += song(std::to_string(10000000 + i), "歌" + std::to_string(i));
    return text + song("19999999", "下架的歌");
}

// A file that can't be opened gives the same empty array as an empty one, so callers compare with
// bytes they expect to be there.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The local date with the year first and dashes, in the form the default file names carry.
QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

class ComparisonTest : public GuiTestCase {
    Q_OBJECT
public:
    ComparisonTest() : GuiTestCase({.shown = false, .folder = true}) {}

private slots:
    void emptyListSaysSoAndAsksForNoFile();
    void cancelledDialogShowsNothing();
    void windowShowsTheCountsAndTheNewSongs();
    void windowOnTheDesktop();
    void noNewSongDisablesTheExports();
    void newSongsExportedFromTheWindow_data();
    void newSongsExportedFromTheWindow();
    void newSongsBookTakesTheFullBooksChoices();
    void refusedTargetsKeepTheirFiles_data();
    void refusedTargetsKeepTheirFiles();
    void previousFilesThatAreRefused_data();
    void previousFilesThatAreRefused();

private:
    // Imports the list, writes the previous file and compares; `inside` runs
    // while the window is up.
    void compare(const QByteArray& previous, const std::function<void(ComparisonWindow&)>& inside,
                 const QString& previousName = QStringLiteral("上一次.txt")) {
        // The import has to come first, as a comparison with an empty list is turned away. It also
        // uses up one dialog, so a comparison has shown two by the time its window is up.
        run(Command::Import, write(QStringLiteral("songs.txt"), listNow()));
        const QString path = write(previousName, previous);
        // The new songs' book: its settings over the window, accepted.
        platform->acceptedModals = QStringList{QStringLiteral("歌本设置窗口")};
        // A modal window of another type fails the test here; the settings window is named in
        // acceptedModals and goes to the acceptedModal hook instead. The lambda refers to
        // `inside`, which lives only until compare() returns, so the window has to come and go
        // within this call.
        platform->onModal = [&](QDialog& window) {
            auto* shown = qobject_cast<ComparisonWindow*>(&window);
            QVERIFY(shown);
            inside(*shown);
        };
        run(Command::Compare, path);
    }
    static QStringList codesShown(const ComparisonWindow& window) {
        QStringList codes;
        const QAbstractItemModel* model = window.songView()->model();
        // Column 8 holds the code, the ninth field of a row. The order of the rows is kept, so
        // tests can check the sorting too.
        for (int r = 0; r < model->rowCount(); ++r) codes << model->index(r, 8).data().toString();
        return codes;
    }
    // Sorted by name, as QDir does by default, so the lists in the tests have Latin names before
    // Chinese ones. Hidden files are not listed.
    QStringList leftovers() const { return QDir(dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
};

void ComparisonTest::emptyListSaysSoAndAsksForNoFile() {
    // The previous file is a good one, so the refusal can come only from the empty list; no dialog
    // may be shown even though an answer stands ready.
    run(Command::Compare, write("上一次.txt", listBefore()));
    QVERIFY(platform->dialogsShown.empty());
    QCOMPARE(platform->messages.size(), 1u);
    QCOMPARE(platform->messages[0].text, QStringLiteral("没有歌曲可以对比，请先导入搜歌文件"));
    QCOMPARE(platform->modalRuns, 0);
}

void ComparisonTest::cancelledDialogShowsNothing() {
    run(Command::Import, write("songs.txt", listNow()));
    run(Command::Compare, std::nullopt);
    // The last record is meant, since the import has put its own dialog in front of it.
    const auto& shown = platform->dialogsShown.back();
    QCOMPARE(shown.objectName, QStringLiteral("通用对话框_对比"));
    QCOMPARE(shown.mode, FileDialogMode::Open);
    QCOMPARE(shown.title, QStringLiteral("选择上一次的搜歌文件或编码文件"));
    QCOMPARE(shown.filter, QStringLiteral("*.txt|*.txt"));
    QCOMPARE(shown.initialDirectory, dir->path());  // where the songs came from
    QCOMPARE(platform->modalRuns, 0);
    QVERIFY(platform->messages.empty());
}

void ComparisonTest::windowShowsTheCountsAndTheNewSongs() {
    const std::size_t busyBefore = platform->busyChanges.size();
    bool checked = false;
    compare(listBefore(), [&](ComparisonWindow& window) {
        // The comparison ran under the busy cursor, which has ended.
        QCOMPARE(platform->busyDepth, 0);
        // One change to the busy cursor and one back make at least two; the count was taken before
        // compare(), so the import lies within it.
        QVERIFY(platform->busyChanges.size() >= busyBefore + 2);
        QCOMPARE(window.objectName(), QStringLiteral("新歌对比窗口"));
        QCOMPARE(window.windowTitle(), QStringLiteral("新歌对比"));
        QCOMPARE(window.parentWidget(), &app->window());
        QCOMPARE(window.countsLabel()->text(), QStringLiteral("新歌 3 首    下架 1 首    变更 1 首    编码重复 0 个"));
        QVERIFY(!window.noNewSongsLabel()->isVisible());
        // The new songs, in list order, drawn as the main window's list.
        QCOMPARE(codesShown(window), (QStringList{"10000007", "10000008", "10000009"}));
        // The first new song is the eighth of listNow(), whose names count from 0.
        QCOMPARE(window.songView()->model()->index(0, 0).data().toString(), QStringLiteral("歌7"));
        const SongListView* main = app->window().songView();
        // Widths and headings of the nine columns are compared with the main window's own instead
        // of fixed numbers, so the test follows a change made to both lists.
        for (int c = 0; c < 9; ++c) {
            QCOMPARE(window.songView()->header()->sectionSize(c), main->header()->sectionSize(c));
            QCOMPARE(window.songView()->model()->headerData(c, Qt::Horizontal),
                     main->model()->headerData(c, Qt::Horizontal));
        }
        for (QPushButton* button : {window.codesButton(), window.detailButton(), window.songbookButton()})
            QVERIFY(button->isEnabled());
        QCOMPARE(window.closeButton()->text(), QStringLiteral("关闭"));
        QTest::mouseClick(window.closeButton(), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        checked = true;
    });
    // Stays false if the window never came up or if a check in the lambda returned early.
    QVERIFY(checked);
    QCOMPARE(platform->modalRuns, 1);
    QVERIFY(platform->messages.empty());
}

void ComparisonTest::windowOnTheDesktop() {
    using namespace karvelo::testing;
    QVERIFY(QTest::qWaitForWindowExposed(&app->window()));
    // The main window must be in its final place before the comparison window opens, because the
    // check below judges the new window against its owner.
    QVERIFY(waitUntilPlaced(app->window(), [&] { return centredOnScreen(app->window()); }));
    bool checked = false;
    compare(listBefore(), [&](ComparisonWindow& window) {
        checkOwnedFixedWindow(window, app->window(), ComparisonWindow::kOuterSize);
        // A check that fails in the helper returns only from the helper, so the lambda has to ask
        // for itself before it reports success.
        if (QTest::currentTestFailed()) return;
        checked = true;
    });
    QVERIFY(checked);
}

void ComparisonTest::noNewSongDisablesTheExports() {
    bool checked = false;
    // The same bytes under another file name: every song is known, all four counts are 0, and the
    // comparison is still allowed. It is the imported file itself that gets refused, not equal
    // content.
    compare(listNow(), [&](ComparisonWindow& window) {
        QCOMPARE(window.countsLabel()->text(), QStringLiteral("新歌 0 首    下架 0 首    变更 0 首    编码重复 0 个"));
        QVERIFY(window.noNewSongsLabel()->isVisible());
        QCOMPARE(window.noNewSongsLabel()->text(), QStringLiteral("没有新歌"));
        QCOMPARE(window.songView()->model()->rowCount(), 0);
        // Both are needed: the state shows that the buttons are off, and the click shows that no
        // export starts behind it, as the dialog count stays at two.
        for (QPushButton* button : {window.codesButton(), window.detailButton(), window.songbookButton()}) {
            QVERIFY(!button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);  // a disabled button runs nothing
        }
        QCOMPARE(platform->dialogsShown.size(), 2u);  // the import's and the comparison's
        checked = true;
    });
    QVERIFY(checked);
}

// One row for each export button, which the test finds by its object name. The offered name also
// decides, by its ending, how the written file is checked.
void ComparisonTest::newSongsExportedFromTheWindow_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("offered");
    QTest::newRow("codes") << "按钮_导出新歌编码"
                           << "通用对话框_新歌编码"
                           << "导出新歌编码"
                           << "*.txt|*.txt"
                           << "新歌编码-" + today() + ".txt";
    QTest::newRow("detail") << "按钮_导出新歌明细"
                            << "通用对话框_新歌明细"
                            << "导出新歌明细"
                            << "*.xls|*.xls"
                            << "新歌明细-" + today() + ".xls";
    // The default name starts with 新歌速递, the heading looked for on the book's first page, and not
    // with 新歌歌本 as the button and the dialog do.
    QTest::newRow("songbook") << "按钮_导出新歌歌本"
                              << "通用对话框_新歌歌本"
                              << "导出新歌歌本"
                              << "*.pdf|*.pdf"
                              << "新歌速递-" + today() + ".pdf";
}

void ComparisonTest::newSongsExportedFromTheWindow() {
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, offered);
    const QString target = dir->filePath(offered);
    bool progressShown = false;
    bool clicked = false;
    QWidget* settingsOwner = nullptr;
    // Compared by address alone after the window has closed, never followed.
    QWidget* comparisonWindow = nullptr;
    // The new songs' book takes the settings the full book does: here A5.
    platform->acceptedModal = [&](QDialog& settings) {
        settingsOwner = settings.parentWidget();
        settings.findChild<QComboBox*>(QStringLiteral("组合框_纸张"))->setCurrentIndex(1);
    };
    compare(listBefore(), [&](ComparisonWindow& window) {
        comparisonWindow = &window;
        // The progress window over the comparison window while the file is written.
        platform->onEvents = [&] {
            // The progress window exists for part of the export only, so it may be missing in a
            // round. |= keeps a sighting from any round.
            if (auto* progress = window.findChild<ProgressWindow*>()) progressShown |= progress->isVisible();
        };
        // Queued here rather than before compare(), so that the import and the open dialog don't
        // come upon it first.
        platform->dialogAnswers.push_back(target);
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
        // The hook refers to `window`, which is valid only inside this lambda, so it must not be
        // left in place for later event rounds.
        platform->onEvents = nullptr;
        clicked = true;
    });
    QVERIFY(clicked);
    const FakePlatform::DialogShown& shown = platform->dialogsShown.back();
    QCOMPARE(shown.objectName, dialog);
    QCOMPARE(shown.mode, FileDialogMode::Save);
    QCOMPARE(shown.title, title);
    QCOMPARE(shown.filter, filter);
    // The dialog comes up with the full path already filled in, folder and default name, before
    // anything is chosen.
    QCOMPARE(shown.fileNameBefore, target);  // today's name beside the songs
    QVERIFY(progressShown);
    QCOMPARE(platform->messages.size(), 1u);
    QCOMPARE(platform->messages[0].text, QStringLiteral("导出成功!"));
    QCOMPARE(platform->openedFiles, QStringList{target});
    const QByteArray written = contents(target);
    if (offered.endsWith(".txt")) {
        // The new codes alone, in list order and each with CRLF.
        QCOMPARE(written, QByteArray("10000007\r\n10000008\r\n10000009\r\n"));
    } else if (offered.endsWith(".xls")) {
        const xlsread::XlsWorkbook book = xlsread::readXlsWorkbook(written.toStdString());
        QStringList names;
        for (const auto& sheet : book.sheets) names << QString::fromStdString(sheet.name);
        QCOMPARE(names, (QStringList{"新歌", "下架", "变更", "编码重复"}));
        QCOMPARE(book.sheets[0].rowEnd, 4u);  // the header and three new songs
        // rowEnd counts the header too: 2 is the header and the song that is gone, the next 2 the
        // header and the renamed song, and 1 a header with nothing under it.
        QCOMPARE(book.sheets[1].rowEnd, 2u);
        QCOMPARE(book.sheets[2].rowEnd, 2u);
        QCOMPARE(book.sheets[3].rowEnd, 1u);
    } else {
        QVERIFY(written.startsWith("%PDF-"));
        QCOMPARE(settingsOwner, comparisonWindow);
        // A5 in PDF points of 1/72 inch: 148 mm / 25.4 * 72 = 419.53 and 210 mm / 25.4 * 72 =
        // 595.28. It proves that the paper chosen in the hook reached the book.
        QVERIFY(written.contains("/MediaBox [0 0 419.53 595.28]"));
#ifndef Q_OS_WIN
        QProcess text;
        // "-l 1" stops after the first page and "-" sends the text to standard output, so no
        // further file lands in the test's folder.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-l"), QStringLiteral("1"), target, QStringLiteral("-")});
        // Also false if pdftotext can't be started, so a machine without it fails here and not at
        // the text checks below.
        QVERIFY(text.waitForFinished(30000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(words.contains(QStringLiteral("新歌速递")), qPrintable(words));
        QVERIFY2(words.contains(QStringLiteral("共 3 首新歌")), qPrintable(words));
#endif
    }
    QCOMPARE(contents(dir->filePath("上一次.txt")), listBefore());  // only read
}

// The choices made for the full book are the new songs' book's, and back:
// its settings show them; cancelled there, no file is asked for; accepted,
// the book is of them.
void ComparisonTest::newSongsBookTakesTheFullBooksChoices() {
    run(Command::Import, write(QStringLiteral("songs.txt"), listNow()));
    // Needed here as well, because this book is made before compare() sets the same name.
    platform->acceptedModals = QStringList{QStringLiteral("歌本设置窗口")};
    platform->acceptedModal = [](QDialog& window) {
        auto& settings = *qobject_cast<SongbookSettingsDialog*>(&window);
        settings.paperBox()->setCurrentIndex(1);    // A5
        settings.columnsBox()->setCurrentIndex(2);  // 3 栏
        settings.indexBox()->setCurrentIndex(1);    // 紧凑
        settings.venueBox()->setText(QStringLiteral("星光"));
        // Typing goes on behind the text just set, which makes 星光KTV; the second half reaches the
        // box through key events as a user's would.
        QTest::keyClicks(settings.venueBox(), QStringLiteral("KTV"));  // typed (QtTest types ASCII alone)
        QTest::mouseClick(settings.okButton(), Qt::LeftButton);
    };
    run(Command::Songbook, dir->filePath(QStringLiteral("full.pdf")));
    QCOMPARE(platform->messages.size(), 1u);
    // Includes the two dialogs that compare() is about to show, so inside the lambda the number
    // holds until the first save dialog of the new book.
    const std::size_t dialogsBefore = platform->dialogsShown.size() + 2;  // and compare()'s import and open
    const QString target = dir->filePath(QStringLiteral("new.pdf"));
    int shown = 0;
    compare(listBefore(), [&](ComparisonWindow& window) {
        // Replaces the hook that made the choices. This one only reads them, so the values it
        // finds must have been carried over from the full book.
        platform->acceptedModal = [&](QDialog& dialog) {
            auto& settings = *qobject_cast<SongbookSettingsDialog*>(&dialog);
            ++shown;
            QCOMPARE(settings.paperBox()->currentText(), QStringLiteral("A5"));
            QCOMPARE(settings.columnsBox()->currentText(), QStringLiteral("3 栏"));
            QCOMPARE(settings.indexBox()->currentIndex(), 1);
            QCOMPARE(settings.venueBox()->text(), QStringLiteral("星光KTV"));
            // The settings are filled from the new songs and not from the list of ten: one
            // language with 3 songs.
            QCOMPARE(settings.languageList()->count(), 1);
            QCOMPARE(settings.languageList()->item(0)->text(), QStringLiteral("国语（3 首）"));
            // Cancels the first time and accepts the second, so a cancelled dialog must leave the
            // window ready for another try with the choices unchanged.
            QTest::mouseClick(shown == 1 ? settings.cancelButton() : settings.okButton(), Qt::LeftButton);
        };
        QTest::mouseClick(window.songbookButton(), Qt::LeftButton);
        QCOMPARE(platform->dialogsShown.size(), dialogsBefore);  // cancelled: no file asked for
        // Queued only after the cancelled round, which must not ask for a file and so would have
        // left the answer lying in the queue.
        platform->dialogAnswers.push_back(target);
        QTest::mouseClick(window.songbookButton(), Qt::LeftButton);
        QCOMPARE(platform->dialogsShown.size(), dialogsBefore + 1);
    });
    // Counts both settings windows, and with them proves that the checks in the hook were reached.
    QCOMPARE(shown, 2);
    // Two books and two sources: the cancelled round has left no file.
    QCOMPARE(leftovers(), (QStringList{"full.pdf", "new.pdf", "songs.txt", "上一次.txt"}));
    const QByteArray written = contents(target);
    // The A5 page again, this time chosen for the full book and never set for this one.
    QVERIFY(written.contains("/MediaBox [0 0 419.53 595.28]"));
#ifndef Q_OS_WIN
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), target, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    // Both must stand on the first page: the venue carried over from the full book and the heading
    // that belongs to the new songs' book.
    QVERIFY2(words.contains(QStringLiteral("星光KTV")) && words.contains(QStringLiteral("新歌速递")),
             qPrintable(words));
#endif
}

// Each row aims an export at a file the comparison was made from, and the message must say which
// of the two it is.
void ComparisonTest::refusedTargetsKeepTheirFiles_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("words");
    QTest::newRow("codes onto the previous file") << "按钮_导出新歌编码"
                                                  << "上一次.txt"
                                                  << "这是对比所用的上一次的文件";
    QTest::newRow("detail onto the previous file") << "按钮_导出新歌明细"
                                                   << "上一次.txt"
                                                   << "这是对比所用的上一次的文件";
    // The imported list is protected in the same way as the previous file, with words of its own.
    QTest::newRow("book onto the song-search file") << "按钮_导出新歌歌本"
                                                    << "songs.txt"
                                                    << "这是本次导入的搜歌文件";
}

void ComparisonTest::refusedTargetsKeepTheirFiles() {
    QFETCH(QString, button);
    QFETCH(QString, target);
    QFETCH(QString, words);
    compare(listBefore(), [&](ComparisonWindow& window) {
        // The chosen file exists already and is one of the sources, so the refusal has to come
        // after the dialog and before the first byte is written.
        platform->dialogAnswers.push_back(dir->filePath(target));
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
        // The window stays for another try.
        QVERIFY(window.isVisible());
    });
    QCOMPARE(platform->messages.size(), 1u);
    QCOMPARE(platform->messages[0].icon, MessageIcon::Critical);
    QCOMPARE(platform->messages[0].title, QStringLiteral("导出失败"));
    QVERIFY2(platform->messages[0].text.contains(words), qPrintable(platform->messages[0].text));
    // An export that succeeds opens its file; a refused one must not.
    QVERIFY(platform->openedFiles.isEmpty());
    QCOMPARE(contents(dir->filePath("上一次.txt")), listBefore());
    // Byte for byte, since a target that was emptied or partly written before the refusal would
    // show here.
    QCOMPARE(contents(dir->filePath("songs.txt")), listNow());
    // No third file: the export must not turn to another name, such as one with its own extension
    // added, when the chosen one is refused.
    QCOMPARE(leftovers(), (QStringList{"songs.txt", "上一次.txt"}));
}

void ComparisonTest::previousFilesThatAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("words");
    QTest::newRow("an empty file") << "上一次.txt" << QByteArray() << "这个文件既不是搜歌文件，也不是导出的编码文件";
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first of them, after eight bytes instead of twelve.
    QTest::newRow("a workbook") << "上一次.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12)
                                << "这个文件既不是搜歌文件，也不是导出的编码文件";
    // Refused because it is the very file that was imported, though its content is a valid list.
    // The test doesn't write it again.
    QTest::newRow("the song-search file itself") << "songs.txt" << listNow() << "不能和它自己对比";
    QTest::newRow("a folder") << "folder" << QByteArray() << "";
}

void ComparisonTest::previousFilesThatAreRefused() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, words);
    run(Command::Import, write("songs.txt", listNow()));
    QString path = dir->filePath(name);
    // Three ways to prepare the path: a folder is created, songs.txt is there already from the
    // import, and any other name is written with the row's bytes.
    if (name == "folder") {
        QVERIFY(QDir(dir->path()).mkdir(name));
    } else if (name != "songs.txt") {
        path = write(name, bytes);
    }
    run(Command::Compare, path);
    // The refusal comes before the window: no modal window ran, and the message is all there is to
    // see.
    QCOMPARE(platform->modalRuns, 0);
    QCOMPARE(platform->messages.size(), 1u);
    const FakePlatform::Message& message = platform->messages[0];
    QCOMPARE(message.icon, MessageIcon::Critical);
    QCOMPARE(message.title, QStringLiteral("新歌对比"));
    // The message names the file in the system's own form, with backslashes on Windows, so the
    // path has to be converted before the search.
    QVERIFY2(message.text.contains(QDir::toNativeSeparators(path)), qPrintable(message.text));
    QVERIFY2(message.text.contains(words), qPrintable(message.text));
    // The busy cursor has to end on the refusal path too, not only when a comparison succeeds.
    QCOMPARE(platform->busyDepth, 0);
    // A folder has no bytes to compare; the refused files must be unchanged.
    if (name != "folder") QCOMPARE(contents(path), name == "songs.txt" ? listNow() : bytes);
}

QTEST_MAIN(ComparisonTest)
#include "comparison_test.moc"
