// "导出歌本" in the window: its dialog and suggested name, the progress
// window, the message, opening the file; nothing written for an empty list,
// a refused target or an exit meanwhile. The book's pages are read back by
// the batch tool's test (tests/songbook).
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QTest>

#include <algorithm>

#include "app/application.h"
#include "core/base/text_codec.h"
#include "gui_test_case.h"
#include "system_words.h"
#include "ui/progress_window.h"

using namespace karvelo;
using karvelo::testing::FakePlatform;
using karvelo::testing::GuiTestCase;

namespace {

QByteArray catalogue(int songs) {
    QByteArray text;
    for (int i = 0; i < songs; ++i)
        text += karvelo::testing::songSearchLine({{1, std::to_string(20000000 + i)},
                                                  {3, (i % 2 ? "月亮代表我的心" : "甜蜜蜜") + std::to_string(i)},
                                                  {7, i % 3 ? "国语" : "粤语"},
                                                  {8, "邓丽君"}});
    return text;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class SongbookExportTest : public GuiTestCase {
    Q_OBJECT
public:
    SongbookExportTest() : GuiTestCase({.shown = false, .folder = true}) {}

private slots:
    void dialogOffersTodaysBookBesideTheSongs();
    void writesTheBookThenReportsAndOpens();
    void emptyListSaysSoAndAsksForNoFile();
    void refusedTargetsKeepTheirFiles_data();
    void refusedTargetsKeepTheirFiles();
    void exitDuringExportWritesNothing();
    void nothingToListWritesNoBook();

private:
    QString importSongs(int count) {
        const QString songs = write("songs.txt", catalogue(count));
        run(Command::Import, songs);
        return songs;
    }
    QStringList leftovers() const {
        return QDir(dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    ProgressWindow* progressWindow() const { return app->window().findChild<ProgressWindow*>("进度窗口"); }
    static QString todaysName() {
        return QStringLiteral("歌本-%1.pdf").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }
};

void SongbookExportTest::dialogOffersTodaysBookBesideTheSongs() {
    importSongs(3);
    run(Command::Songbook, std::nullopt);
    const auto& shown = platform->dialogsShown.back();
    QCOMPARE(shown.objectName, QStringLiteral("通用对话框_歌本"));
    QCOMPARE(shown.mode, FileDialogMode::Save);
    QCOMPARE(shown.filter, QStringLiteral("*.pdf|*.pdf"));
    QCOMPARE(shown.defaultExtension, QStringLiteral("pdf"));
    QCOMPARE(shown.title, QStringLiteral("导出歌本"));
    QCOMPARE(shown.fileNameBefore, dir->filePath(todaysName()));
    QVERIFY(!progressWindow());
    QVERIFY(platform->messages.empty());
    QCOMPARE(leftovers(), QStringList{"songs.txt"});
    // The workbook's dialog keeps its own settings.
    run(Command::DetailExport, std::nullopt);
    QCOMPARE(platform->dialogsShown.back().defaultExtension, QStringLiteral("xls"));
}

void SongbookExportTest::writesTheBookThenReportsAndOpens() {
    importSongs(300);
    const QString typed = dir->filePath("book");  // no extension typed
    const QString path = typed + ".pdf";
    QList<int> steps;
    int maximum = 0;
    platform->onEvents = [&] {
        if (ProgressWindow* w = progressWindow()) {
            steps << w->bar()->value();
            maximum = w->bar()->maximum();
        }
    };
    QByteArray atMessage;
    platform->onMessage = [&](const FakePlatform::Message&) { atMessage = contents(path); };
    run(Command::Songbook, typed);
    QCOMPARE(platform->messages.size(), 1u);
    QCOMPARE(platform->messages[0].text, QStringLiteral("导出成功!"));
    QCOMPARE(platform->messages[0].icon, MessageIcon::Information);
    QCOMPARE(platform->openedFiles, QStringList{path});
    QVERIFY(!progressWindow());
    // Complete when reported: one page after another, the bar moving up.
    QVERIFY(atMessage.startsWith("%PDF-1.7\n"));
    QVERIFY(atMessage.endsWith("%%EOF\n"));
    QVERIFY2(steps.size() >= 5, qPrintable(QString::number(steps.size())));
    QVERIFY(std::is_sorted(steps.begin(), steps.end()));
    QVERIFY(steps.front() < steps.back());
    QCOMPARE(maximum, 1000);
    // The window takes its events from the start, before the songs are put
    // in order; the bar stands at a third once they are, then moves page by page.
    QCOMPARE(steps.front(), 0);
    QVERIFY2(steps.contains(333), qPrintable(QString::number(steps[1]) + " " + QString::number(steps[2])));
    QCOMPARE(leftovers(), (QStringList{"book.pdf", "songs.txt"}));
#ifndef Q_OS_WIN
    // Dated today, with the songs in it.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("3"), path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    const QDate today = QDate::currentDate();
    QVERIFY2(words.contains(QStringLiteral("%1年%2月%3日").arg(today.year()).arg(today.month()).arg(today.day())),
             qPrintable(words.left(200)));
    QVERIFY(words.contains(QStringLiteral("20000001")));
    QVERIFY(words.contains(QStringLiteral("邓丽君")));
#endif
}

void SongbookExportTest::emptyListSaysSoAndAsksForNoFile() {
    run(Command::Songbook, dir->filePath("book.pdf"));
    QVERIFY(platform->dialogsShown.empty());
    QCOMPARE(platform->messages.size(), 1u);
    QCOMPARE(platform->messages[0].text, QStringLiteral("没有歌曲可以导出，请先导入搜歌文件"));
    QVERIFY(platform->openedFiles.isEmpty());
    QVERIFY(leftovers().isEmpty());
}

void SongbookExportTest::refusedTargetsKeepTheirFiles_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("words");
    QTest::newRow("the song-search file") << "songs.txt"
                                          << "这是本次导入的搜歌文件";
    QTest::newRow("a folder") << "folder.pdf" << karvelo::testing::folderWords();
}

void SongbookExportTest::refusedTargetsKeepTheirFiles() {
    QFETCH(QString, target);
    QFETCH(QString, words);
    const QString songs = importSongs(3);
    QDir(dir->path()).mkdir("folder.pdf");
    const QByteArray before = contents(songs);
    run(Command::Songbook, dir->filePath(target));
    QCOMPARE(platform->messages.size(), 1u);
    const auto& message = platform->messages[0];
    QCOMPARE(message.icon, MessageIcon::Critical);
    QVERIFY2(message.text.contains(QDir::toNativeSeparators(dir->filePath(target))), qPrintable(message.text));
    QVERIFY2(message.text.contains(words), qPrintable(message.text));
    QVERIFY(platform->openedFiles.isEmpty());
    QCOMPARE(contents(songs), before);
    QCOMPARE(leftovers(), (QStringList{"folder.pdf", "songs.txt"}));
}

void SongbookExportTest::exitDuringExportWritesNothing() {
    importSongs(600);
    const QString old = write("a.pdf", "old");
    int round = 0;
    platform->onEvents = [&] {
        if (++round == 3) app->commands().dispatch(Command::Exit);
    };
    run(Command::Songbook, old);
    QCOMPARE(platform->exits, std::vector<int>{0});
    QVERIFY(platform->messages.empty());
    QVERIFY(platform->openedFiles.isEmpty());
    QCOMPARE(contents(old), QByteArray("old"));
    QCOMPARE(leftovers(), (QStringList{"a.pdf", "songs.txt"}));
}

// Rows with neither a code nor a title list nothing one could order: a list
// of nothing else writes no book, and says why.
void SongbookExportTest::nothingToListWritesNoBook() {
    QByteArray text;
    for (int i = 0; i < 50; ++i)
        text += karvelo::testing::songSearchLine({{1, ""}, {3, " "}, {7, "国语"}, {8, "邓丽君"}});
    run(Command::Import, write("songs.txt", text));
    const QString old = write("a.pdf", "old");
    run(Command::Songbook, old);
    QCOMPARE(platform->messages.size(), 1u);
    QCOMPARE(platform->messages[0].icon, MessageIcon::Critical);
    QVERIFY2(platform->messages[0].text.contains(QStringLiteral("既没有编码也没有歌名")),
             qPrintable(platform->messages[0].text));
    QVERIFY(platform->openedFiles.isEmpty());
    QCOMPARE(contents(old), QByteArray("old"));
    QCOMPARE(leftovers(), (QStringList{"a.pdf", "songs.txt"}));
}

QTEST_MAIN(SongbookExportTest)
#include "songbook_export_test.moc"
