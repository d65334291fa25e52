// Bad input and failing targets in the window: what the user sees, and that
// the list, the status line and existing files stay as they were.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

#include "app/application.h"
#include "gui_test_case.h"
#include "small_tmpfs.h"
#include "ui/code_export_panel.h"
#include "ui/controls.h"
#include "ui/failure_text.h"
#include "ui/progress_window.h"

using namespace karvelo;
using karvelo::testing::GuiTestCase;
using karvelo::testing::SmallTmpfs;

namespace {

// Joins the fields with "||" and no line end, so callers add "\r\n" themselves. By default a line
// has 28 fields, the code second and the name fourth; extraFields only lengthens the tail of "x"
// fields.
QByteArray song(const QByteArray& code, const QByteArray& name = "n", int extraFields = 0) {
    QByteArrayList fields = {"0", code, "f.mpg", name};
    for (int i = 0; i < 24 + extraFields; ++i) fields << "x";
    return fields.join("||");
}

// A file that cannot be opened gives a marker text instead of empty bytes, so comparing it with an
// expected content fails and is not mistaken for an empty file.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

#ifndef _WIN32
// lstat looks at the name itself and not at what a link leads to, so a link that an export had
// turned into a regular file would show. 0 stands for a name that cannot be looked up.
mode_t typeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// Reads a pipe from before an export until after it: the reader holds it
// open, so the export finds a reader, and reads on while it is written.
class PipeReader {
public:
    // `leaves`: gone after the first bytes.
    PipeReader(const QString& path, bool leaves) {
        // Opening a pipe for reading without O_NONBLOCK waits for a writer, and the export that
        // writes starts only after this constructor returns. The flag is cleared right after, so
        // that read() waits for bytes while a writer has the pipe open.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd_ < 0 || ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) return;
        // The thread works on this object's members through `this`, so the object must stay where
        // it is until finish() has joined the thread. If the pipe could not be set up, no thread
        // starts and reading() is false.
        thread_ = std::thread([this, leaves] {
            char piece[4096];
            // No writer yet, or none any more: the end once the export is over.
            for (bool done = false;;) {
                // With the flag cleared, 0 means that no writer has the pipe open, either before
                // the export opens it or after it closed it; the two cases look alike here, and
                // over_ tells them apart.
                const ssize_t got = ::read(fd_, piece, sizeof piece);
                if (got > 0) {
                    bytes_.append(piece, static_cast<qsizetype>(got));
                    // Closing the only reading end makes the export's later writes fail. The
                    // exchange leaves -1 behind, so finish() does not close the same descriptor a
                    // second time.
                    if (leaves) {
                        ::close(std::exchange(fd_, -1));
                        break;
                    }
                } else if (done || got < 0) {
                    break;
                } else {
                    // The loop ends one read after over_ was seen, not at once. If a read gives 0,
                    // the export then writes 20 bytes and finish() sets over_, this line takes
                    // over `true`, the next read still fetches the 20 bytes, and only the 0 after
                    // them ends the loop.
                    done = over_;
                    // Without a writer read() returns at once, so this loop spins until the export
                    // opens the pipe; yielding lets other threads run meanwhile.
                    std::this_thread::yield();
                }
            }
        });
    }
    ~PipeReader() { finish(); }
    bool reading() const { return thread_.joinable(); }
    // What came through the pipe, once the export is over.
    QByteArray finish() {
        // The order matters: the flag lets the thread end, the join makes fd_ and bytes_ free to
        // use without a lock, and only then is the descriptor closed. A second call, as from the
        // destructor, finds nothing to join or close and returns the same bytes.
        over_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        return bytes_;
    }

private:
    // Belongs to the reading thread while that runs and to finish() after the join; -1 means that
    // nothing is open.
    int fd_ = -1;
    // The one member both threads use at the same time, hence atomic.
    std::atomic<bool> over_{false};
    QByteArray bytes_;
    std::thread thread_;
};
#endif

}  // namespace

// Drives imports and exports through run() and then compares three things: what the window shows,
// what the platform object recorded (message boxes, opened files, pauses, event rounds) and what
// is on the disk. Most targets lie in the test's own folder, reached through dir.
class BadInputTest : public GuiTestCase {
    Q_OBJECT
public:
    BadInputTest() : GuiTestCase({.shown = false, .folder = true}) {}

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills a table, and its partner runs
    // once for each row, reading the columns with QFETCH under the same names.
    void importsOfOddFiles_data();
    void importsOfOddFiles();
    void importOf300MegabyteFile();
    void unreadableFileKeepsListAndStatus();
    void exportsToFailingTargets_data();
    void exportsToFailingTargets();
    void exportsToSpecialTargets_data();
    void exportsToSpecialTargets();
    void exportsToTheImportedCatalogue_data();
    void exportsToTheImportedCatalogue();
    void windowAndBatchToolUseTheSameWords_data();
    void windowAndBatchToolUseTheSameWords();
    void everyFailureIsSaidInChinese();

private:
    CodeExportPanel& panel() const { return *app->window().codeExportPanel(); }
    // The window's account of an export: a code export's log box and
    // progress line, or the detail export's message boxes and the files it
    // opened.
    void checkExport(Command command, const QString& target, const QString& failureWords,
                     const QString& successLog) const {
        // Empty failureWords mean that the export must have succeeded; successLog counts only for
        // a code export that did. A check that fails in here returns from this helper alone, so
        // the caller's later lines still run, though the test is marked as failed.
        if (command == Command::CodeExport) {
            QVERIFY(panel().isVisible());
            if (failureWords.isEmpty()) {
                QCOMPARE(panel().logBox()->toPlainText(), successLog);
                QVERIFY(panel().progressLine()->text().endsWith("全部操作完毕"));
            } else {
                // The whole log is compared, so a failed code export may not leave lines about
                // songs exported successfully before the failure line.
                QCOMPARE(panel().logBox()->toPlainText(),
                         "导出失败，无法写入文件“" + QDir::toNativeSeparators(target) + "”：" + failureWords + "\n");
                QCOMPARE(panel().progressLine()->text(), "操作进程： 导出失败");
            }
            return;
        }
        // Success and failure of a detail export both give exactly one message box; only success
        // goes on to open the file.
        QCOMPARE(platform->messages.size(), 1u);
        const auto& message = platform->messages[0];
        if (failureWords.isEmpty()) {
            QCOMPARE(message.text, "导出成功!");
            QCOMPARE(platform->openedFiles, QStringList{target});
        } else {
            QCOMPARE(message.icon, MessageIcon::Critical);
            QCOMPARE(message.title, "导出失败");
            // The two-argument arg() replaces both places in one pass, so a path that contains
            // "%2" by itself would not be filled in with the failure's words.
            QCOMPARE(message.text, QStringLiteral("导出失败，文件没有保存：\n%1\n\n%2")
                                       .arg(QDir::toNativeSeparators(target), failureWords));
            QVERIFY(platform->openedFiles.isEmpty());
        }
    }
};

// `rows` is what the list model must hold and `lines` the count named in the status line;
// longestName is the size of the longest name cell, which shows whether a name was cut or lost.
void BadInputTest::importsOfOddFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("longestName");
    // Three records go in and two are expected. The NUL is added as QByteArray(1, '\0') because a
    // byte array made from a string literal ends at the first NUL.
    QTest::newRow("NUL in the middle") << song("1") + "\r\n" + song("2") + QByteArray(1, '\0') + "\r\n" + song("3") << 2
                                       << 2 << 1;
    // The name is two bytes that form no valid character, and a size of 2 is expected: neither
    // dropped nor joined into one.
    QTest::newRow("invalid GBK") << song("\x81\x30\xff", "\xfe\x30") << 1 << 1 << 2;
    QTest::newRow("a 10 MB line") << song("1", QByteArray(10'000'000, 'a')) << 1 << 1 << 10'000'000;
    // The first line has 1,000,028 fields. The second must still be found after it, and the
    // surplus fields must not leak into the name, which stays one character long.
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
    // Takes the maximum over the rows instead of looking at one row, so a name that grew in any
    // row shows as well.
    for (int r = 0; r < rows; ++r)
        longest =
            qMax(longest, static_cast<int>(app->songs().cell(static_cast<std::size_t>(r), SongColumn::Name).size()));
    QCOMPARE(longest, longestName);
}

void BadInputTest::importOf300MegabyteFile() {
    // The variable counts as set whatever its value, even when it is empty.
    if (qEnvironmentVariableIsSet("KARVELO_SKIP_SLOW")) QSKIP("run as a ctest entry of its own, labelled slow");
    const QByteArray line = song("00000001", QByteArray("\xB8\xE8\xC7\xFA").repeated(20)) + "\r\n";
    // A line has 174 bytes: 118 of fields, 54 of separators and 2 of line end. 300,000,000 / 174
    // gives 1,724,137, which falls 162 bytes short, so one more line takes the file just past 300
    // million bytes.
    const int count = 300'000'000 / static_cast<int>(line.size()) + 1;
    {
        // The block closes the file before the import, so that what QFile still buffers is written
        // by then.
        QFile file(dir->filePath("big.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block = line.repeated(10000);
        // Writes in blocks of 10,000 lines to keep memory small. Of 1,724,138 lines, 172 whole
        // blocks make 1,720,000, and the last round writes the remaining 4,138.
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
    // A good import first, so that there is a list and a status line which the failing import
    // could spoil.
    run(Command::Import, write("a.txt", song("1")));
    // The file opens normally, but reading from its start means reading memory at address 0, which
    // is not mapped, and fails with an I/O error. The failure thus comes after the open succeeded.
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
    // The file system stays mounted while this object lives, so the checks at the end still see
    // the folder as the export left it.
    SmallTmpfs tmpfs(dir->filePath("fs").toStdU16String());
    if (!tmpfs.mounted()) QSKIP("cannot mount a small file system here (needs root on Linux)");
    const QString target = dir->filePath("fs/old");
    {
        // The old file is written and closed before the file system turns read-only; afterwards it
        // could not be made at all.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    if (readOnly) QVERIFY(tmpfs.makeReadOnly());
    // A code takes 8 digits times 12, or 96 bytes, and 98 with its line end, so a code export
    // needs about 196,000 bytes. The list itself is saved outside the small file system and
    // therefore always fits.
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
        // Only the end of the log is compared and only its last 200 characters are printed on
        // failure, to keep the output readable.
        QVERIFY2(log.trimmed().endsWith(reason), qPrintable(log.right(200)));
    }
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content"));
    // Hidden files are listed too, so a temporary file left behind by the failed export would be
    // noticed.
    QCOMPARE(QDir(dir->filePath("fs")).entryList(QDir::Files | QDir::Hidden), QStringList{"old"});
}

// A target that exists and is not a regular file is written into as it is
// (a device, a pipe) or refused, and never replaced. Device nodes are made in
// the test's folder where the test may (as root): a regression would replace
// a copy, not the system's own /dev/null.
void BadInputTest::exportsToSpecialTargets_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // the failure's words; empty when the export succeeds
    for (const Command command : {Command::CodeExport, Command::DetailExport}) {
        const char* name = command == Command::CodeExport ? "code export" : "detail export";
#ifdef _WIN32
        QTest::addRow("%s, NUL", name) << command << "NUL"
                                       << "";
#else
        QTest::addRow("%s, null device", name) << command << "null device"
                                               << "";
        QTest::addRow("%s, link to the null device", name) << command << "link to the null device"
                                                           << "";
        QTest::addRow("%s, full device", name) << command << "full device"
                                               << "No space left on device";
        QTest::addRow("%s, pipe with a reader", name) << command << "pipe with a reader"
                                                      << "";
        QTest::addRow("%s, pipe whose reader leaves", name) << command << "pipe whose reader leaves"
                                                            << "Broken pipe";
        // The reason is the program's own text, taken from failureDisplayText, whereas the other
        // failing rows expect the system's words.
        QTest::addRow("%s, socket", name)
            << command << "socket" << failureDisplayText(Failure{FailureKind::NotARegularFile, {}, {}});
#endif
    }
}

void BadInputTest::exportsToSpecialTargets() {
    QFETCH(Command, command);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
#ifdef _WIN32
    // The save dialog gives NUL an extension, and whether NUL.txt is the
    // device differs between Windows versions; the core's tests and the
    // batch tool's write into NUL itself.
    QSKIP("no device has a name the save dialog gives");
#endif
    // More than a pipe holds unread, for a reader that leaves early.
    QByteArray songs = song("00000001") + "\r\n" + song("00000002") + "\r\n";
    // 40,000 songs at 10 bytes a code make 400,000 bytes, while a Linux pipe holds 65,536 by
    // default; a smaller export could fit into the pipe and end before the reader's leaving was
    // felt.
    if (kind.contains("leaves")) songs = songs.repeated(20000);
    run(Command::Import, write("songs.txt", songs));
    QString target = kind;
#ifndef _WIN32
    // The names have the extension the save dialog would give them.
    const QString extension = command == Command::CodeExport ? ".txt" : ".xls";
    target = dir->filePath("target" + extension);
    QString device;  // what the target leads to
    std::unique_ptr<PipeReader> reader;
    if (kind.contains("device")) {
        const bool full = kind == "full device";
        const bool root = ::geteuid() == 0;
        // As root, the "full device" row of a code export makes its own node device.txt and
        // exports straight into it. Without root, target.txt becomes a link to /dev/full.
        device = root ? dir->filePath("device" + extension) : full ? "/dev/full" : "/dev/null";
        if (root && ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, full ? 7 : 3)) != 0)
            QSKIP("cannot make a device node here");
        // Without root, the system's device has no name with an extension.
        if (kind.startsWith("link") || !root)
            QVERIFY(QFile::link(device, target));
        else
            target = device;
    } else if (kind.startsWith("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        // The reader must be there before the export starts, since opening a pipe for writing
        // waits until someone reads. The check below stops the test if the reader did not start.
        reader = std::make_unique<PipeReader>(target, kind.contains("leaves"));
        QVERIFY(reader->reading());
    } else if (kind == "socket") {
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socketName = QFile::encodeName(target);
        // The name must be shorter than sun_path, not just as long, so that at least one zero of
        // the cleared structure remains as its end. With Linux's 108 bytes that allows 107.
        QVERIFY(static_cast<std::size_t>(socketName.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, socketName.constData(), static_cast<std::size_t>(socketName.size()));
        // Binding creates the socket file, which stays in the folder after the descriptor is
        // closed.
        QCOMPARE(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(sock);
    }
    const mode_t typeBefore = typeOf(target);
#endif
    const QString successLog = "歌名为（n）的编码（00000001）已经成功导出\n歌名为（n）的编码（00000002）已经成功导出\n";
    run(command, target);
    checkExport(command, target, reason, successLog);
#ifndef _WIN32
    // The reader that leaves is left out, as how much it got depends on timing; its destructor
    // joins the thread. For the other, finish() returns only once everything written has been
    // read.
    if (reader && reason.isEmpty()) {
        const QByteArray through = reader->finish();
        if (command == Command::CodeExport)
            QCOMPARE(through, QByteArray("00000001\r\n00000002\r\n"));
        else
            QVERIFY(through.startsWith("\xD0\xCF\x11\xE0"));  // a compound file
    }
    QCOMPARE(typeOf(target), typeBefore);
    // The type of the target may be that of a link, so the device behind it is checked separately:
    // it must still be a character device.
    if (!device.isEmpty()) QCOMPARE(typeOf(device), mode_t{S_IFCHR});
#endif
    // QDir::System is needed because Qt lists pipes, sockets and device nodes only with it.
    QCOMPARE(QDir(dir->path()).entryList({"*.part-*"}, QDir::AllEntries | QDir::System | QDir::Hidden), QStringList{});
}

// The song-search file imported in this run is never an export's target,
// whatever name leads to it; another file is written as usual.
void BadInputTest::exportsToTheImportedCatalogue_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("name");  // how the target is named
    QTest::addColumn<bool>("refused");
    for (const Command command : {Command::CodeExport, Command::DetailExport}) {
        const char* what = command == Command::CodeExport ? "code export" : "detail export";
        QTest::addRow("%s, the file", what) << command << "the file" << true;
        QTest::addRow("%s, a hard link", what) << command << "a hard link" << true;
#ifndef _WIN32  // a Windows build follows no links of Unix (Wine)
        QTest::addRow("%s, a symbolic link", what) << command << "a symbolic link" << true;
#endif
        QTest::addRow("%s, the file imported earlier", what) << command << "the file imported earlier" << true;
        QTest::addRow("%s, a new file in its place", what) << command << "a new file in its place" << true;
        // The copy has the same bytes as the imported file but is another file, so the content
        // alone must not lead to a refusal.
        QTest::addRow("%s, a copy", what) << command << "a copy" << false;
    }
}

void BadInputTest::exportsToTheImportedCatalogue() {
    QFETCH(Command, command);
    QFETCH(QString, name);
    QFETCH(bool, refused);
    const QByteArray catalogue = song("00000001") + "\r\n";
    const QString earlier = write("earlier.txt", song("00000000") + "\r\n");
    const QString songs = write("songs.txt", catalogue);
    // Two imports, so that the older file must be remembered too. The second adds to the list: the
    // successful export below reports 00000000 first and then 00000001.
    run(Command::Import, earlier);
    run(Command::Import, songs);
    QString target = songs;
    std::error_code error;
    if (name == "a hard link") {
        target = dir->filePath("hard.txt");
        // With an error code passed in, a file system without links does not throw; the test is
        // skipped further down instead.
        std::filesystem::create_hard_link(songs.toStdU16String(), target.toStdU16String(), error);
    } else if (name == "a symbolic link") {
        target = dir->filePath("link.txt");
        std::filesystem::create_symlink(songs.toStdU16String(), target.toStdU16String(), error);
    } else if (name == "the file imported earlier") {
        target = earlier;
    } else if (name == "a copy") {
        target = write("copy.txt", catalogue);
    } else if (name == "a new file in its place") {
        // The venue's system saved the catalogue anew since: the name is still the catalogue's.
        const QString fresh = write("fresh.txt", catalogue);
        // The old file is removed first because QFile::rename does not overwrite. The result is a
        // different file under the imported name, so comparing file identities alone would not
        // recognise it.
        QVERIFY(QFile::remove(songs) && QFile::rename(fresh, songs));
    }
    if (error) QSKIP(qPrintable("cannot make the link here: " + QString::fromStdString(error.message())));
    const QByteArray before = readFile(target);
    // Taken after the imports, since the count runs on and only the export's share matters.
    const int roundsBefore = platform->eventRounds;

    run(command, target);
    const QString words =
        refused ? failureDisplayText(Failure{FailureKind::ImportedSongSearchFile, {}, {}}) : QString();
    const QString successLog = "歌名为（n）的编码（00000000）已经成功导出\n歌名为（n）的编码（00000001）已经成功导出\n";
    checkExport(command, target, words, successLog);
    // Holds for the copy as well: an export that is allowed must not touch the imported file
    // either.
    QCOMPARE(readFile(songs), catalogue);
    if (refused) {
        QCOMPARE(readFile(target), before);
        // Refused before any row: no progress window's event round, no pause.
        QCOMPARE(platform->eventRounds, roundsBefore);
        QVERIFY(platform->pauses.empty());
    } else {
        QVERIFY(readFile(target) != before);
    }
}

void BadInputTest::windowAndBatchToolUseTheSameWords_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("emptyList");
    QTest::newRow("import, missing file") << Command::Import << "nope.txt" << false;
    QTest::newRow("import, folder") << Command::Import << "folder.txt" << false;
    QTest::newRow("import, no songs") << Command::Import << "no-songs.txt" << false;
    QTest::newRow("detail export, folder") << Command::DetailExport << "folder.xls" << false;
    QTest::newRow("detail export, read-only") << Command::DetailExport << "fs/old.xls" << false;
    QTest::newRow("code export, folder") << Command::CodeExport << "folder.txt" << false;
    QTest::newRow("code export, read-only") << Command::CodeExport << "fs/old.txt" << false;
    QTest::newRow("code export, empty list") << Command::CodeExport << "codes.txt" << true;
    QTest::newRow("detail export, the song-search file") << Command::DetailExport << "songs.txt" << false;
    QTest::newRow("code export, the song-search file") << Command::CodeExport << "songs.txt" << false;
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
    // Declared outside the if, so that the read-only file system stays mounted for both the tool's
    // run and the window's.
    std::unique_ptr<SmallTmpfs> tmpfs;
    if (target.startsWith("fs/")) {
        tmpfs = std::make_unique<SmallTmpfs>(dir->filePath("fs").toStdU16String());
        if (!tmpfs->mounted()) QSKIP("cannot mount a small file system here (needs root on Linux)");
        // Written after the mount, which would hide a file put into the folder earlier, and before
        // the file system turns read-only.
        write(target, "old content");
        QVERIFY(tmpfs->makeReadOnly());
    }
    const QString songs = write("songs.txt", emptyList ? QByteArray("||\r\n") : song("00000001") + "\r\n");
    if (target == "no-songs.txt") write(target, "||\r\n");
    const QString path = dir->filePath(target);

    QStringList arguments;
    if (command == Command::DetailExport)
        arguments << "--xls" << path << songs;
    else if (command == Command::CodeExport)
        arguments << "--codes" << path << songs;
    else
        arguments << path;
    QProcess batch;
    batch.start(QStringLiteral(KARVELO_BATCH), arguments);
    QVERIFY(batch.waitForFinished(60000));
    QString printed = QString::fromUtf8(batch.readAllStandardError());
    // A file without songs is told of, and is no failure of the run by itself.
    const QString noSongs = "karvelo-batch: " + (emptyList ? songs : path) + ": " +
                            failureDisplayText(Failure{FailureKind::NoSongsInFile, {}, {}}) + "\n";
    // An empty list makes the tool print two lines, first that the song file holds no songs, then
    // the export's failure. The first is cut off so that the checks below see one line in every
    // case.
    if (emptyList) {
        QVERIFY2(printed.startsWith(noSongs), qPrintable(printed));
        printed = printed.mid(noSongs.size());
    }
    // Only importing a file without songs ends with 0; the export of an empty list fails with 1
    // although it starts from the same kind of file.
    QCOMPARE(batch.exitCode(), target == "no-songs.txt" ? 0 : 1);
    const QString prefix = "karvelo-batch: " + path + ": ";
    QVERIFY2(printed.startsWith(prefix) && printed.endsWith('\n') && printed.count('\n') == 1, qPrintable(printed));
    const QString words = printed.mid(prefix.size()).chopped(1);
    // UTF-8 whatever the locale's code set: nothing turned into U+FFFD.
    QVERIFY(!words.isEmpty() && !words.contains(QChar::ReplacementCharacter));

    if (command != Command::Import) run(Command::Import, songs);
    platform->messages.clear();  // the import of the empty list said it held no song
    run(command, path);
    if (command == Command::Import) {
        QCOMPARE(platform->messages.size(), 1u);
        QCOMPARE(platform->messages[0].text,
                 QStringLiteral("无法导入搜歌文件：\n%1\n\n%2").arg(QDir::toNativeSeparators(path), words));
    } else if (command == Command::DetailExport) {
        QCOMPARE(platform->messages.size(), 1u);
        QCOMPARE(platform->messages[0].text,
                 QStringLiteral("导出失败，文件没有保存：\n%1\n\n%2").arg(QDir::toNativeSeparators(path), words));
    } else if (emptyList) {
        // With nothing to export, the log holds the bare words, without the heading that names a
        // file.
        QCOMPARE(app->window().codeExportPanel()->logBox()->toPlainText(), words);
    } else {
        const QStringList lines = app->window().codeExportPanel()->logBox()->toPlainText().split('\n');
        // The log ends with a line break, so the last element after the split is empty and the
        // failure stands one before it: "a\nb\n" gives "a", "b" and "", and index 3 - 2 is "b".
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("导出失败，无法写入文件“") +
                                                 QDir::toNativeSeparators(path) + QStringLiteral("”：") + words);
    }
#endif
}

// Whatever the failure, the window's words are Chinese: the program's own
// texts never English, the system's reasons as the system gives them (a
// Chinese system's here). Only names stay as they are: the program's, the
// file format's and the units'.
void BadInputTest::everyFailureIsSaidInChinese() {
    // Three letters or more count as an English word; shorter runs pass. A match must equal one of
    // the names below in full, so "xlsx" would not pass as "xls".
    const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    // Besides names, the values the batch tool's songbook options take.
    const QStringList names = {QStringLiteral("Karvelo"), QStringLiteral("xls"),     QStringLiteral("GiB"),
                               QStringLiteral("full"),    QStringLiteral("compact"), QStringLiteral("none")};
    // The "txt" of this path is not among the names, so a failure text that repeated the path
    // would fail the check too.
    const std::string path = "/曲库/歌曲.txt";
    // Relies on Cancelled being the last kind and on the values running from 0 without gaps; a
    // kind added behind it would go unchecked.
    for (int k = 0; k <= static_cast<int>(FailureKind::Cancelled); ++k) {
        const auto kind = static_cast<FailureKind>(k);
        const QString words = failureDisplayText(Failure{kind, path, "拒绝访问"});
        QVERIFY2(!words.isEmpty(), qPrintable(QString::number(k)));
        for (const auto& match : english.globalMatch(words))
            QVERIFY2(names.contains(match.captured()), qPrintable(QString::number(k) + ": " + words));
    }
}

// The class with Q_OBJECT is defined in this source file and not in a header, so moc's output has
// to be included here, after the class.
QTEST_MAIN(BadInputTest)
#include "bad_input_test.moc"
