// "导入8位编码" in the window: the shared dialog, the list, the status line,
// and files that cannot be read.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "app/application.h"
#include "core/base/text_codec.h"
#include "gui_test_case.h"
#include "platform/qt_platform.h"
#include "songs/import_command.h"
#include "system_words.h"
#include "ui/song_list_view.h"

using namespace karvelo;
using karvelo::testing::FakePlatform;
using karvelo::testing::GuiTestCase;

namespace {

// A song line of 28 fields: name in field 3, singer in 8, code in 1.
QByteArray songLine(const char* name, const char* singer, const char* code) {
    // Fields not overwritten keep their placeholder, f0 to f27, so a test can tell which field a
    // list column shows: column 2 takes field 7, column 4 field 0 and column 8 the code in field
    // 1. The line has no line end; a caller that joins several adds its own.
    QByteArrayList fields;
    for (int i = 0; i < 28; ++i) fields << QByteArray("f") + QByteArray::number(i);
    fields[3] = QByteArray::fromStdString(gbkFromUtf8(name));
    fields[8] = QByteArray::fromStdString(gbkFromUtf8(singer));
    fields[1] = code;
    return fields.join("||");
}

}  // namespace

// Drives the import through the program's command dispatch against a fake platform, which answers
// dialogs from queues and records what was shown, asked and said. Tests then compare the model's
// rows, the status line and those records. Qt Test runs a slot once for each row that its _data
// twin adds, and the expected values need an application with no earlier imports for each row: "a
// workbook" expects the untouched status after rows that imported songs.
class ImportTest : public GuiTestCase {
    Q_OBJECT
public:
    ImportTest() : GuiTestCase({.shown = false, .folder = true, .modelChecked = true}) {}

private slots:
    void cancelChangesNothing();
    void importsAppendInFileOrder();
    void fileWithoutSongsChangesNothing_data();
    void fileWithoutSongsChangesNothing();
    void sameFileAgainAsksFirst_data();
    void sameFileAgainAsksFirst();
    void typedNameCompletion_data();
    void typedNameCompletion();
    void typedNameWithoutExtensionImportsTheXlsFile();
    void typedNameInTheRealOpenDialog_data();
    void typedNameInTheRealOpenDialog();
    void unreadableFilesKeepListAndStatus_data();
    void unreadableFilesKeepListAndStatus();
    void cellsShowDecodedText();
    void lineEnds_data();
    void lineEnds();
    void encodings_data();
    void encodings();

private:
    // Queues the dialog's answer before dispatching, because the command asks for its file while
    // dispatch is still running. An empty optional stands for a cancelled dialog, a path for a
    // chosen or typed name.
    void importFile(const std::optional<QString>& answer) {
        platform->dialogAnswers.push_back(answer);
        app->commands().dispatch(Command::Import);
    }
    QString cell(int row, int column) const { return app->songModel().index(row, column).data().toString(); }
};

void ImportTest::cancelChangesNothing() {
    // One song is imported first, so that there is a row and a status text which the cancelled
    // dialog could wrongly clear.
    importFile(write("a.txt", songLine("一", "甲", "00000001")));
    // The workbook export titles the shared dialog; opening has the platform's own title again.
    platform->dialogAnswers.push_back(std::nullopt);
    app->commands().dispatch(Command::DetailExport);
    QCOMPARE(platform->dialogsShown.back().title, QStringLiteral("明细导出"));
    // Drops the export's showing, so that the two records left are the two import dialogs and the
    // loop can hold both to the same settings.
    platform->dialogsShown.pop_back();
    importFile(std::nullopt);
    QCOMPARE(platform->dialogsShown.size(), 2u);
    for (const auto& shown : platform->dialogsShown) {
        QCOMPARE(shown.objectName, QStringLiteral("通用对话框_公用"));
        QCOMPARE(shown.mode, FileDialogMode::Open);
        QCOMPARE(shown.filter, QStringLiteral("*.txt|*.txt"));
        QCOMPARE(shown.initialDirectory, platform->exeDir);
        // An empty title is what proves the reset: the export has just put its own title on the
        // same dialog object.
        QVERIFY(shown.title.isEmpty());
    }
    QCOMPARE(app->songModel().rowCount(), 1);
    QCOMPARE(status(), QStringLiteral("消息：共分析出歌曲数1个"));
    QVERIFY(platform->messages.empty());
}

// The status counts lines, not songs. File a has a song, a blank line and a song: 3 lines, 2 rows.
// File b has a song and a bare "||", which splits into two empty fields: 2 lines, 1 row. The line
// end after the last line adds no further line.
void ImportTest::importsAppendInFileOrder() {
    const QString a = write("a.txt", songLine("一", "甲", "00000001") + "\r\n\r\n" + songLine("二", "乙", "00000002"));
    const QString b = write("b.txt", songLine("三", "丙", "00000003") + "\r\n||\r\n");
    // Watches the model from before the first import. File a adds two rows, yet two imports must
    // give two signals, so rows have to be inserted as one block and not one at a time.
    QSignalSpy inserted(&app->songModel(), &QAbstractItemModel::rowsInserted);
    importFile(a);
    QCOMPARE(status(), QStringLiteral("消息：共分析出歌曲数3个"));
    importFile(b);
    QCOMPARE(status(), QStringLiteral("消息：共分析出歌曲数2个"));  // b's lines alone
    QCOMPARE(inserted.size(), 2);                                   // one notification per import
    QCOMPARE(app->songModel().rowCount(), 3);
    const QStringList names = {cell(0, 0), cell(1, 0), cell(2, 0)};
    QCOMPARE(names, (QStringList{"一", "二", "三"}));
    QCOMPARE(cell(2, 1), QStringLiteral("丙"));
    QCOMPARE(cell(2, 8), QStringLiteral("00000003"));
    // The other checks read the model directly; this one makes sure the list widget is attached to
    // a model with the same rows.
    QCOMPARE(app->window().songView()->model()->rowCount(), 3);
}

void ImportTest::fileWithoutSongsChangesNothing_data() {
    QTest::addColumn<QByteArray>("before");  // a file imported first, if any
    QTest::addColumn<QByteArray>("noSongs");
    QTest::addColumn<QString>("status");
    QByteArray utf16;  // a song line in UTF-16 without its mark: its first zero byte ends the text
    // Writes each ASCII character as its byte followed by a zero, which is UTF-16 with the low
    // byte first. The text then ends after the "f" of the first field, too little for a song.
    for (const char c : songLine("a", "b", "00000001")) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    QTest::newRow("empty, first import") << QByteArray() << QByteArray() << "消息：无";
    QTest::newRow("empty, after a song file")
        << songLine("一", "甲", "00000001") << QByteArray() << "消息：共分析出歌曲数1个";
    // The length is given because the array would otherwise end at the leading zero byte and be
    // empty, making this row the same as the one before it.
    QTest::newRow("a zero byte first") << songLine("一", "甲", "00000001") << QByteArray("\0\r\n||", 5)
                                       << "消息：共分析出歌曲数1个";
    // Three lines are present but none is a song, so the status must keep the earlier count of 1
    // and not change to 3.
    QTest::newRow("lines of two fields at most")
        << songLine("一", "甲", "00000001") << QByteArray("a||b\r\n\r\nc") << "消息：共分析出歌曲数1个";
    // Twelve bytes: eight of signature, a line end and two zeros. The explicit length keeps the
    // zeros, at which the literal would otherwise be cut.
    QTest::newRow("a workbook") << QByteArray() << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\r\n\0\0", 12)
                                << "消息：无";
    QTest::newRow("UTF-16 without a mark") << QByteArray() << utf16 << "消息：无";
}

// A file that gives no song at all is said so; the list, the status line and
// the files no export may overwrite stay as they were.
void ImportTest::fileWithoutSongsChangesNothing() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, noSongs);
    QFETCH(QString, status);
    // With nothing imported before, the status still has its starting text, which is what the rows
    // expecting "消息：无" compare.
    if (!before.isEmpty()) importFile(write("a.txt", before));
    const int rows = app->songModel().rowCount();
    const QString path = write("no-songs.txt", noSongs);
    importFile(path);
    QCOMPARE(app->songModel().rowCount(), rows);
    // The fetched column hides the method of the same name, so the method has to be called through
    // this.
    QCOMPARE(this->status(), status);
    QCOMPARE(platform->messages.size(), 1u);
    const auto& message = platform->messages.front();
    QCOMPARE(message.icon, MessageIcon::Critical);
    QCOMPARE(message.title, QStringLiteral("导入失败"));
    QCOMPARE(message.text, QStringLiteral("无法导入搜歌文件：\n%1\n\n没有导入任何歌曲：这个文件里没有搜歌文件的歌曲行")
                               .arg(QDir::toNativeSeparators(path)));
    // A file counts as imported only once it has given songs. Were this one remembered, exporting
    // over it would be refused and importing it again would bring up the repeat question.
    QVERIFY(app->importedFiles().checkExportTarget(path.toStdString()));
    QVERIFY(platform->questions.empty());
}

void ImportTest::sameFileAgainAsksFirst_data() {
    QTest::addColumn<QString>("again");  // how the file is chosen the second time
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asked");
    // Together the rows fix what "the same file" means: neither the path nor the content. A hard
    // link has another name and is asked about; a copy has equal bytes, and a new file the old
    // path, and neither is asked about.
    QTest::newRow("the same name, no") << "the same name" << false << true;
    QTest::newRow("the same name, yes") << "the same name" << true << true;
    QTest::newRow("a hard link, no") << "a hard link" << false << true;
    QTest::newRow("a copy") << "a copy" << false << false;
    QTest::newRow("a new file in its place") << "a new file in its place" << false << false;
}

// Importing a file a second time would add every song again: the user is
// asked first, and No (the default) changes nothing.
void ImportTest::sameFileAgainAsksFirst() {
    QFETCH(QString, again);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    const QByteArray text = songLine("一", "甲", "00000001") + "\r\n" + songLine("二", "乙", "00000002") + "\r\n";
    const QString path = write("songs.txt", text);
    importFile(path);
    // A second import in between shows that all imported files are remembered, not just the
    // latest. It also leaves the status at 1, so a refused repeat can be told from an accepted
    // one, which sets it to 2.
    importFile(write("other.txt", songLine("三", "丙", "00000003")));
    QString second = path;
    if (again == "a hard link") {
        second = dir->filePath("hard.txt");
        std::error_code error;
        // The path goes over as UTF-16, which the standard library converts by itself, so a folder
        // name outside the local code page still works.
        std::filesystem::create_hard_link(path.toStdU16String(), second.toStdU16String(), error);
        // Some file systems have no hard links; the row is then skipped, not failed.
        if (error) QSKIP("cannot make a hard link here");
    } else if (again == "a copy") {
        second = write("copy.txt", text);
    } else if (again == "a new file in its place") {
        // Saved anew by the venue's system: another file under the same name.
        const QString fresh = write("fresh.txt", text);
        // The new file is written while the old one still exists, so the two cannot share an
        // identity; a file system may give a deleted file's identity to the next one created. The
        // old file must go before the rename, since QFile::rename does not overwrite.
        QVERIFY(QFile::remove(path) && QFile::rename(fresh, path));
    }
    // The answer is queued for every row. Where no question is expected it stays unused, and the
    // count below catches a question that should not have come.
    platform->questionAnswers.push_back(yes);
    importFile(second);
    QCOMPARE(platform->questions.size(), asked ? 1u : 0u);
    if (asked) {
        const auto& question = platform->questions.front();
        QCOMPARE(question.title, QStringLiteral("导入"));
        // The path shown is the one chosen now, such as hard.txt, not the name under which the
        // file was first imported.
        QCOMPARE(question.text,
                 QStringLiteral("搜歌文件：\n%1\n\n这个文件已经导入过了，再导入一次会使每首歌重复。仍然导入吗？")
                     .arg(QDir::toNativeSeparators(second)));
    }
    const bool imported = !asked || yes;
    // Three rows are there before the repeat, two from songs.txt and one from other.txt. An
    // accepted repeat adds two more, giving 5; a refused one leaves 3.
    QCOMPARE(app->songModel().rowCount(), imported ? 5 : 3);
    QCOMPARE(status(), QStringLiteral("消息：共分析出歌曲数%1个").arg(imported ? 2 : 1));
    QVERIFY(platform->messages.empty());
}

// clang-format off
void ImportTest::typedNameCompletion_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("files");  // in the folder before the dialog shows
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    // The modes go through the data table as int, a type Qt's data columns know without any
    // declaration, and are cast back in the test.
    const int open = static_cast<int>(FileDialogMode::Open);
    const int save = static_cast<int>(FileDialogMode::Save);
    // Opening looks at the disk: the name as typed wins if it exists, then the name with the
    // default extension, and failing both the typed name is returned unchanged. The filter's "txt"
    // plays no part, so an existing songs.txt is not found from "songs".
    QTest::newRow("open: only with the default extension") << open << QStringList{"songs.xls"} << "songs" << "songs.xls";
    QTest::newRow("open: as typed first") << open << QStringList{"songs", "songs.xls"} << "songs" << "songs";
    QTest::newRow("open: neither") << open << QStringList{} << "songs" << "songs";
    QTest::newRow("open: not the filter's extension") << open << QStringList{"songs.txt"} << "songs" << "songs";
    // A name that already contains a dot counts as having an extension, so it is left alone even
    // when songs.txt.xls is there to be found.
    QTest::newRow("open: typed with an extension") << open << QStringList{"songs.txt.xls"} << "songs.txt"
                                                   << "songs.txt";
    QTest::newRow("open: a name with a dot") << open << QStringList{"a.b.xls"} << "a.b" << "a.b";
    // Saving ignores what exists: "songs" becomes songs.txt from the filter although a file named
    // songs is in the folder.
    QTest::newRow("save: the filter's extension") << save << QStringList{"songs"} << "songs" << "songs.txt";
    QTest::newRow("save: typed with an extension") << save << QStringList{} << "songs.xls" << "songs.xls";
}
// clang-format on

namespace {

// The files stay empty because only their existence matters here. Failure is returned, not checked
// inside, since QVERIFY leaves only the function it stands in and the test would go on without its
// files.
bool createEmptyFiles(const QTemporaryDir& folder, const QStringList& names) {
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) return false;
    }
    return true;
}

// The import's settings of the shared dialog: filter "*.txt|*.txt", default extension "xls".
void setUpAsTheImport(FileDialogControl& dialog, FileDialogMode mode) {
    // The two extensions differ on purpose: a completed name ending in txt came from the filter,
    // one ending in xls from the default extension.
    dialog.mode = mode;
    dialog.filter = QStringLiteral("*.txt|*.txt");
    dialog.defaultExtension = QStringLiteral("xls");
}

}  // namespace

void ImportTest::typedNameCompletion() {
    QFETCH(int, mode);
    QFETCH(QStringList, files);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QTemporaryDir folder;
    QVERIFY(createEmptyFiles(folder, files));
    FileDialogControl dialog;
    setUpAsTheImport(dialog, static_cast<FileDialogMode>(mode));
    // Full paths are passed, because completion when opening depends on which files exist and a
    // bare name would be looked up in the working directory.
    QCOMPARE(dialog.completedFileName(folder.filePath(typed)), folder.filePath(chosen));
}

void ImportTest::typedNameWithoutExtensionImportsTheXlsFile() {
    // The file holds plain song text under a workbook's extension. It must still import, so the
    // content decides and not the name.
    write("songs.xls", songLine("一", "甲", "00000001"));
    importFile(dir->filePath("songs"));
    QVERIFY(platform->messages.empty());
    QCOMPARE(app->songModel().rowCount(), 1);
    // The dialog keeps the completed name, not the typed one, so later uses of the held name refer
    // to the file that was really read.
    QCOMPARE(app->window().sharedDialog()->fileName, dir->filePath("songs.xls"));
}

// clang-format off
void ImportTest::typedNameInTheRealOpenDialog_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");  // empty: the dialog says the file is missing and stays open
    QTest::newRow("only with the default extension") << QStringList{"songs.xls"} << "songs" << "songs.xls";
    QTest::newRow("as typed first") << QStringList{"songs", "songs.xls"} << "songs" << "songs";
    QTest::newRow("a file chosen by its full name") << QStringList{"songs.txt"} << "songs.txt" << "songs.txt";
    QTest::newRow("neither") << QStringList{"songs.txt"} << "songs" << "";
}
// clang-format on

// Qt's own dialog, typed into as a user would.
void ImportTest::typedNameInTheRealOpenDialog() {
#ifdef Q_OS_WIN
    QSKIP("Windows shows its own open dialog, not Qt's, which this drives");
#endif
    QFETCH(QStringList, files);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QTemporaryDir folder;
    QVERIFY(createEmptyFiles(folder, files));
    FileDialogControl control;
    setUpAsTheImport(control, FileDialogMode::Open);
    // Only a bare name is typed later, so the dialog must start in this folder for the name to
    // resolve there.
    control.initialDirectory = folder.path();

    bool warned = false;
    // Set up before the dialog is shown, because showFileDialog does not return until the dialog
    // closes; the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) {
            // Without its name field the dialog cannot be driven. Rejecting it ends the modal
            // loop, so the comparisons at the end fail and the test does not hang.
            if (dialog) dialog->reject();
            return;
        }
        // A missing file brings up a warning over the dialog; close it, then the dialog.
        QTimer::singleShot(0, [&warned, dialog = QPointer<QFileDialog>(dialog)] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warned = true;
                box->accept();
            }
            // An accepted dialog is already hidden and must not be rejected afterwards; one still
            // visible refused the name and would wait for ever.
            if (dialog && dialog->isVisible()) dialog->reject();
        });
        edit->setText(QFileInfo(folder.filePath(typed)).fileName());
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QtPlatform qt;
    const bool accepted = qt.showFileDialog(control, nullptr);
    QCOMPARE(accepted, !chosen.isEmpty());
    // The warning must appear exactly when no file matched, so a dialog that merely failed to open
    // does not pass for a refused name.
    QCOMPARE(warned, chosen.isEmpty());
    if (accepted) QCOMPARE(control.fileName, folder.filePath(chosen));
}

// clang-format off
void ImportTest::unreadableFilesKeepListAndStatus_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.txt" << karvelo::testing::missingWords(karvelo::testing::Missing::File);
    QTest::newRow("folder") << "folder" << karvelo::testing::folderWords();
}
// clang-format on

void ImportTest::unreadableFilesKeepListAndStatus() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // Made for both rows, though just the "folder" row imports it: a path that exists but cannot
    // be read as a file.
    QDir(dir->path()).mkdir("folder");
    importFile(write("a.txt", songLine("一", "甲", "00000001")));
    const QString path = dir->filePath(name);
    importFile(path);
    QCOMPARE(app->songModel().rowCount(), 1);
    QCOMPARE(status(), QStringLiteral("消息：共分析出歌曲数1个"));
    QCOMPARE(platform->messages.size(), 1u);
    const auto& message = platform->messages.front();
    QCOMPARE(message.icon, MessageIcon::Critical);
    QVERIFY2(message.text.contains(QDir::toNativeSeparators(path)), qPrintable(message.text));
    // The message must carry the reason as well as the path; the expected words come from a
    // helper, so they are not spelled out here.
    QVERIFY2(message.text.contains(reason), qPrintable(message.text));
}

void ImportTest::cellsShowDecodedText() {
    QByteArray line = songLine("東方之珠", "羅大佑", "00012345");
    // "f7" occurs once in the line, since f17 and f27 do not contain it, so field 7 alone is
    // changed. The literal is split because a hexadecimal escape would otherwise take in the digit
    // 0 that follows.
    line.replace("f7",
                 "\x80\xFF\x81"
                 "0");  // euro, a private-use byte, a broken pair
    importFile(write("a.txt", line));
    QCOMPARE(cell(0, 0), QStringLiteral("東方之珠"));
    QCOMPARE(cell(0, 1), QStringLiteral("羅大佑"));
    // The expected text comes from the program's own decoder, so this shows only that the list
    // uses it. The two checks after it pin the result itself: the euro sign first and a
    // replacement character for the broken pair.
    QCOMPARE(cell(0, 2), QString::fromStdU16String(decodeGbk("\x80\xFF\x81"
                                                             "0")));
    QVERIFY(cell(0, 2).startsWith(QStringLiteral("€")));
    QVERIFY(cell(0, 2).contains(QChar(0xFFFD)));
    // The leading zeros survive because the code is kept as text, never as a number.
    QCOMPARE(cell(0, 8), QStringLiteral("00012345"));
}

void ImportTest::lineEnds_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("warned");  // lone line breaks left inside CR LF lines
    const QByteArray a = songLine("一", "甲", "00000001"), b = songLine("二", "乙", "00000002"),
                     c = songLine("三", "丙", "00000003");
    QTest::newRow("CR LF") << a + "\r\n" + b + "\r\n" << 2 << 2 << false;
    // The last line has no line end and still counts, giving 3 lines from two breaks.
    QTest::newRow("LF") << a + "\n" + b + "\n" + c << 3 << 3 << false;
    QTest::newRow("CR") << a + "\r" + b << 2 << 2 << false;
    QTest::newRow("LF and CR") << a + "\n" + b + "\r" + c << 3 << 3 << false;
    // One CR LF anywhere makes CR LF the only line end. The lone LF then stays inside a line, so b
    // and c join into one: three songs written, 2 lines and 2 rows, and a warning.
    QTest::newRow("CR LF and a lone LF") << a + "\r\n" + b + "\n" + c + "\r\n" << 2 << 2 << true;
    QTest::newRow("CR LF and a lone CR") << a + "\r" + b + "\r\n" + c << 2 << 2 << true;
}

void ImportTest::lineEnds() {
    QFETCH(QByteArray, text);
    QFETCH(int, rows);
    QFETCH(int, lines);
    QFETCH(bool, warned);
    const QString path = write("lines.txt", text);
    importFile(path);
    // Imported either way; told only when songs may have been joined.
    QCOMPARE(app->songModel().rowCount(), rows);
    QCOMPARE(status(), ImportCommand::statusText(lines));
    // Where a and b are joined by a lone CR, the line has 55 fields and field 1 is still a's, so
    // the first row keeps its code.
    QCOMPARE(cell(0, 8), QStringLiteral("00000001"));
    QCOMPARE(platform->messages.size(), warned ? 1u : 0u);
    if (warned) {
        const auto& message = platform->messages.front();
        QCOMPARE(message.icon, MessageIcon::Warning);
        QCOMPARE(message.title, QStringLiteral("导入警告"));
        QVERIFY2(message.text.contains(QDir::toNativeSeparators(path)), qPrintable(message.text));
        QVERIFY2(message.text.contains(QStringLiteral("行内还有 1 个单独的换行符")), qPrintable(message.text));
    }
}

// clang-format off
void ImportTest::encodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");  // the first song's, as the list shows it
    QTest::addColumn<int>("replaced");  // byte sequences shown as U+FFFD, which the user is told of
    // Builds the song as Unicode text, unlike songLine, which gives GBK bytes; each row then
    // encodes the same text in its own way.
    const auto song = [](const QString& name) {
        QStringList fields;
        for (int i = 0; i < 28; ++i) fields << QStringLiteral("f%1").arg(i);
        fields[3] = name;
        return fields.join(QStringLiteral("||")) + QStringLiteral("\r\n");
    };
    // U+20000 lies beyond the basic plane: four bytes in UTF-8 and a surrogate pair in UTF-16, so
    // a reader that handles only single units would spoil the name.
    const QString text = song(QStringLiteral("小幸运 \U00020000")) + song(QStringLiteral("b"));
    const auto utf16 = [](const QString& s, bool big) {
        QByteArray out;
        for (const QChar unit : s) {
            // Splits each unit by arithmetic and not by copying memory, so the byte order does not
            // depend on the machine running the test.
            const char low = static_cast<char>(unit.unicode() & 0xFF), high = static_cast<char>(unit.unicode() >> 8);
            out += big ? high : low;
            out += big ? low : high;
        }
        return out;
    };
    const auto gbk = [](const QString& s) { return QByteArray::fromStdString(gbkFromUtf8(s.toStdString())); };
    QTest::newRow("GBK") << gbk(song(QStringLiteral("小幸运"))) << QStringLiteral("小幸运") << 0;
    QTest::newRow("UTF-8") << text.toUtf8() << QStringLiteral("小幸运 \U00020000") << 0;
    QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + text.toUtf8() << QStringLiteral("小幸运 \U00020000") << 0;
    QTest::newRow("UTF-16 LE") << "\xFF\xFE" + utf16(text, false) << QStringLiteral("小幸运 \U00020000") << 0;
    QTest::newRow("UTF-16 BE") << "\xFE\xFF" + utf16(text, true) << QStringLiteral("小幸运 \U00020000") << 0;
    // In GBK 小牛 is D0 A1 C5 A3, which also forms two valid two-byte UTF-8 characters. Being valid
    // UTF-8 is therefore not enough for a file to be read as UTF-8.
    QTest::newRow("GBK valid as UTF-8") << gbk(song(QStringLiteral("小牛"))) << QStringLiteral("小牛") << 0;
    // 蜜 is E8 9C 9C. The pattern includes the separator, so only the second 蜜 loses its last byte,
    // and the two bytes left count as one replacement.
    QTest::newRow("UTF-8, a title cut inside a character")
        << song(QStringLiteral("甜蜜蜜")).toUtf8().replace("\xE8\x9C\x9C||", "\xE8\x9C||") + text.toUtf8()
        << QStringLiteral("甜蜜\uFFFD") << 1;
    // 东方之珠 is B6 AB B7 BD D6 AE D6 E9 in GBK. Read as UTF-8, the first four bytes are invalid one
    // by one, D6 AE happens to be a character, and D6 and E9 fail separately: 4 + 2 = 6. The
    // intact lines around it keep the file from being taken for GBK.
    QTest::newRow("UTF-8, a line in GBK") << text.toUtf8() + gbk(song(QStringLiteral("东方之珠"))) + text.toUtf8()
                                          << QStringLiteral("小幸运 \U00020000") << 6;
}
// clang-format on

void ImportTest::encodings() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(int, replaced);
    const QString path = write("encoded.txt", bytes);
    importFile(path);
    // Read as its characters, silently where nothing was lost.
    QCOMPARE(platform->messages.size(), replaced ? 1u : 0u);
    if (replaced) {
        const auto& message = platform->messages.front();
        QCOMPARE(message.icon, MessageIcon::Warning);
        QCOMPARE(message.title, QStringLiteral("导入警告"));
        QCOMPARE(message.text,
                 QStringLiteral("搜歌文件：\n%1\n\n文件按 UTF-8 读入，但其中有 %2 处字节不是有效的 UTF-8 字符，"
                                "已显示为 \uFFFD：那里的文字已经损坏，请检查原文件。")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(replaced));
    }
    // The rows hold from one to five songs, so only the presence of a first one is required before
    // its cells are read.
    QVERIFY(app->songModel().rowCount() >= 1);
    QCOMPARE(cell(0, 0), name);
    QCOMPARE(cell(0, 4), QStringLiteral("f0"));  // no byte order mark glued to the first field
}

QTEST_MAIN(ImportTest)
#include "import_test.moc"
