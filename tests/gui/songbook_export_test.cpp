// "导出歌本" in the window: the dialog 歌本设置 first (the languages with
// their songs, the book's form, the pages it takes, counted again as the
// choices change; the choices kept for the run), then the file dialog and
// its suggested name, the progress window, the message, opening the file;
// nothing written for an empty list, a refused target, a cancelled dialog or
// an exit meanwhile. The book's pages are read back by the batch tool's test
// (tests/songbook).
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <functional>

#include "app/application.h"
#include "core/base/text_codec.h"
#include "desktop.h"
#include "gui_test_case.h"
#include "system_words.h"
#include "ui/controls.h"
#include "ui/progress_window.h"
#include "ui/songbook_settings_dialog.h"

using namespace karvelo;
using karvelo::testing::FakePlatform;
using karvelo::testing::GuiTestCase;

namespace {

// Codes count up from 20000000, titles alternate between two texts and every third song, from the
// first on, is 粤语. Song 1 thus has code 20000001, title 月亮代表我的心1 and language 国语; the PDF check
// further down looks for that code.
QByteArray catalogue(int songs) {
    QByteArray text;
    for (int i = 0; i < songs; ++i)
        text += karvelo::testing::songSearchLine({{1, std::to_string(20000000 + i)},
                                                  {3, (i % 2 ? "月亮代表我的心" : "甜蜜蜜") + std::to_string(i)},
                                                  {7, i % 3 ? "国语" : "粤语"},
                                                  {8, "邓丽君"}});
    return text;
}

// A file that is missing or cannot be opened reads as empty bytes, so the checks on a book's first
// and last bytes fail plainly instead of stopping the run.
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
    void settingsComeFirst();
    void settingsOnTheDesktop();
    void choicesMakeTheBook_data();
    void choicesMakeTheBook();
    void choicesLastForTheRun();

private:
    // The songs imported; the settings then accepted as they are shown
    // (after `adjust`, when given), by a click on 确定.
    QString importSongs(int count, std::function<void(SongbookSettingsDialog&)> adjust = {}) {
        const QString songs = write("songs.txt", catalogue(count));
        run(Command::Import, songs);
        acceptSettings(std::move(adjust));
        return songs;
    }
    void acceptSettings(std::function<void(SongbookSettingsDialog&)> adjust = {}) {
        platform->acceptedModals = QStringList{QStringLiteral("歌本设置窗口")};
        platform->acceptedModal = [adjust](QDialog& window) {
            auto* settings = qobject_cast<SongbookSettingsDialog*>(&window);
            QVERIFY(settings);
            if (adjust) adjust(*settings);
            QVERIFY(settings->okButton()->isEnabled());
            QTest::mouseClick(settings->okButton(), Qt::LeftButton);
            QVERIFY(!settings->isVisible());
        };
    }
    // The pages the settings say: "约 N 页".
    static int pagesSaid(const SongbookSettingsDialog& settings) {
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("^约 (\\d+) 页$")).match(settings.pagesLabel()->text());
        return said.hasMatch() ? said.captured(1).toInt() : -1;
    }
    static QStringList languageRows(const SongbookSettingsDialog& settings) {
        QStringList rows;
        for (int r = 0; r < settings.languageList()->count(); ++r) {
            const QListWidgetItem* item = settings.languageList()->item(r);
            rows << (item->checkState() == Qt::Checked ? "+" : "-") + item->text();
        }
        return rows;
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
    // No path stands for a dialog left without a choice: the dialog is still recorded, but no
    // progress window, message or new file may follow.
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
    // A path is supplied although no dialog may open, so the export would have a target if the
    // empty list were not caught first.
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
    // Made for both rows, so the same leftovers are expected whichever target is refused.
    QDir(dir->path()).mkdir("folder.pdf");
    // Taken after the import and before the export; in the first row this file is itself the
    // target, so the comparison shows it was not overwritten.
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
    // The counter equals 3 only once, so Exit is dispatched a single time, in the middle of the
    // export, however many calls follow.
    platform->onEvents = [&] {
        if (++round == 3) app->commands().dispatch(Command::Exit);
    };
    run(Command::Songbook, old);
    QCOMPARE(platform->exits, std::vector<int>{0});
    QVERIFY(platform->messages.empty());
    QVERIFY(platform->openedFiles.isEmpty());
    // The target existed before the run, so an export cut short must leave its old bytes in place,
    // not merely avoid making a new file.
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
    acceptSettings();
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

// Before the file: the dialog 歌本设置 over the main window, the list's
// languages in the usual order with their songs, all ticked, the usual
// book's form, and the pages it takes, counted again as a choice changes;
// with no language ticked it cannot be accepted; cancelled, no file is asked
// for.
void SongbookExportTest::settingsComeFirst() {
    const QString songs = write("songs.txt", catalogue(300));
    run(Command::Import, songs);
    bool shown = false;
    platform->onModal = [&](QDialog& window) {
        auto* settings = qobject_cast<SongbookSettingsDialog*>(&window);
        QVERIFY(settings);
        shown = true;
        QCOMPARE(settings->objectName(), QStringLiteral("歌本设置窗口"));
        QCOMPARE(settings->windowTitle(), QStringLiteral("歌本设置"));
        QCOMPARE(settings->parentWidget(), &app->window());
        QVERIFY(platform->dialogsShown.size() == 1);  // the import's: no file asked for yet
        QCOMPARE(languageRows(*settings), (QStringList{"+国语（200 首）", "+粤语（100 首）"}));
        QCOMPARE(settings->paperBox()->currentText(), QStringLiteral("A4"));
        QCOMPARE(settings->columnsBox()->currentText(), QStringLiteral("2 栏"));
        QCOMPARE(settings->sizeBox()->currentText(), QStringLiteral("9 磅（小五）"));
        QCOMPARE(settings->indexBox()->currentText(), QStringLiteral("完整"));
        QCOMPARE(settings->bindingBox()->value(), 0);
        QVERIFY(settings->venueBox()->text().isEmpty());
        const int usual = pagesSaid(*settings);
        QVERIFY2(usual > 1, qPrintable(settings->pagesLabel()->text()));
        settings->sizeBox()->setCurrentIndex(2);  // 12 pt: more pages
        const int large = pagesSaid(*settings);
        QVERIFY(large > usual);
        settings->indexBox()->setCurrentIndex(2);  // no index: fewer
        const int noIndex = pagesSaid(*settings);
        QVERIFY(noIndex > 0 && noIndex < large);
        settings->languageList()->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(pagesSaid(*settings) < noIndex);
        settings->languageList()->item(1)->setCheckState(Qt::Unchecked);
        QCOMPARE(settings->pagesLabel()->text(), QStringLiteral("请至少选一种语种"));
        QVERIFY(!settings->okButton()->isEnabled());
        QTest::mouseClick(settings->cancelButton(), Qt::LeftButton);
    };
    run(Command::Songbook, dir->filePath("book.pdf"));
    QVERIFY(shown);
    QCOMPARE(platform->dialogsShown.size(), 1u);
    QVERIFY(platform->messages.empty());
    QCOMPARE(leftovers(), QStringList{"songs.txt"});
}

// On a real desktop: its designed outer size, fixed, owned by the main
// window and centred on it, every control inside the client.
void SongbookExportTest::settingsOnTheDesktop() {
    using namespace karvelo::testing;
    QVERIFY(QTest::qWaitForWindowExposed(&app->window()));
    QVERIFY(waitUntilPlaced(app->window(), [&] { return centredOnScreen(app->window()); }));
    run(Command::Import, write("songs.txt", catalogue(30)));
    bool checked = false;
    platform->onModal = [&](QDialog& window) {
        checkOwnedFixedWindow(window, app->window(), SongbookSettingsDialog::kOuterSize);
        if (QTest::currentTestFailed()) return;
        checked = true;
    };
    run(Command::Songbook, dir->filePath("book.pdf"));
    QVERIFY(checked);
    QCOMPARE(leftovers(), QStringList{"songs.txt"});  // closed: nothing written
}

// Each choice makes its book: the pages the settings said, the paper, the
// languages chosen in the order chosen, the venue's name.
void SongbookExportTest::choicesMakeTheBook_data() {
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("binding");
    QTest::addColumn<QString>("venue");
    QTest::addColumn<QString>("languages");  // what is done to the list: "down" the first, "untick" the second
    QTest::addColumn<QByteArray>("mediaBox");
    QTest::newRow("the usual book") << 0 << 1 << 0 << 0 << 0 << ""
                                    << "" << QByteArray("595.28 841.89");
    QTest::newRow("A5, three columns, compact") << 1 << 2 << 0 << 1 << 0 << ""
                                                << "" << QByteArray("419.53 595.28");
    QTest::newRow("B5, one column, 12 pt, no index, 粤语 first") << 2 << 0 << 2 << 2 << 0 << ""
                                                                 << "down" << QByteArray("515.91 728.5");
    QTest::newRow("A4, 10.5 pt, binding, venue, 国语 alone") << 0 << 1 << 1 << 0 << 10 << "星光KTV"
                                                             << "untick" << QByteArray("595.28 841.89");
}

void SongbookExportTest::choicesMakeTheBook() {
    QFETCH(int, paper);
    QFETCH(int, columns);
    QFETCH(int, size);
    QFETCH(int, index);
    QFETCH(int, binding);
    QFETCH(QString, venue);
    QFETCH(QString, languages);
    QFETCH(QByteArray, mediaBox);
    int said = -1;
    importSongs(300, [&](SongbookSettingsDialog& settings) {
        settings.paperBox()->setCurrentIndex(paper);
        settings.columnsBox()->setCurrentIndex(columns);
        settings.sizeBox()->setCurrentIndex(size);
        settings.indexBox()->setCurrentIndex(index);
        settings.bindingBox()->setValue(binding);
        settings.venueBox()->setText(venue);
        if (languages == "down") {
            settings.languageList()->setCurrentRow(0);
            QTest::mouseClick(settings.downButton(), Qt::LeftButton);
            QCOMPARE(languageRows(settings), (QStringList{"+粤语（100 首）", "+国语（200 首）"}));
        } else if (languages == "untick") {
            // The row's box unticked from the keyboard, as a user would.
            settings.languageList()->setCurrentRow(1);
            QTest::keyClick(settings.languageList(), Qt::Key_Space);
            QCOMPARE(languageRows(settings), (QStringList{"+国语（200 首）", "-粤语（100 首）"}));
        }
        said = pagesSaid(settings);
    });
    const QString path = dir->filePath("book.pdf");
    run(Command::Songbook, path);
    QCOMPARE(platform->messages.size(), 1u);
    QCOMPARE(platform->messages[0].text, QStringLiteral("导出成功!"));
    const QByteArray book = contents(path);
    const qsizetype tree = book.indexOf("/Type /Pages /Count ");
    QVERIFY(tree > 0);
    QCOMPARE(book.mid(tree + 20, 12).split(' ').front().toInt(), said);
    QVERIFY(book.contains("/MediaBox [0 0 " + mediaBox + "]"));
#ifndef Q_OS_WIN
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString front = QString::fromUtf8(text.readAllStandardOutput());
    const qsizetype guoyu = front.indexOf(QStringLiteral("国语（200 首）"));
    const qsizetype yueyu = front.indexOf(QStringLiteral("粤语（100 首）"));
    QVERIFY(guoyu >= 0);
    QCOMPARE(yueyu >= 0, languages != "untick");
    if (yueyu >= 0) QCOMPARE(yueyu < guoyu, languages == "down");
    QCOMPARE(front.contains(QStringLiteral("星光KTV")), !venue.isEmpty());
#endif
}

// The choices last for the run: the next book's settings show them.
void SongbookExportTest::choicesLastForTheRun() {
    importSongs(30, [](SongbookSettingsDialog& settings) {
        settings.paperBox()->setCurrentIndex(1);
        settings.indexBox()->setCurrentIndex(1);
        settings.venueBox()->setText(QStringLiteral("星光KTV"));
        settings.languageList()->setCurrentRow(1);
        QTest::mouseClick(settings.upButton(), Qt::LeftButton);
        settings.languageList()->item(1)->setCheckState(Qt::Unchecked);
    });
    run(Command::Songbook, dir->filePath("first.pdf"));
    QCOMPARE(platform->messages.size(), 1u);
    bool shown = false;
    acceptSettings([&](SongbookSettingsDialog& settings) {
        shown = true;
        QCOMPARE(settings.paperBox()->currentText(), QStringLiteral("A5"));
        QCOMPARE(settings.indexBox()->currentIndex(), 1);
        QCOMPARE(settings.venueBox()->text(), QStringLiteral("星光KTV"));
        QCOMPARE(languageRows(settings), (QStringList{"+粤语（10 首）", "-国语（20 首）"}));
    });
    run(Command::Songbook, dir->filePath("second.pdf"));
    QVERIFY(shown);
    QCOMPARE(platform->messages.size(), 2u);
}

QTEST_MAIN(SongbookExportTest)
#include "songbook_export_test.moc"
